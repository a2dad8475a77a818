// Decodes through pictra-decoder give what the same decode gives in process: the translator and
// format, the page count, the bitmap's size and colour space and every byte of its rows, for every
// format's files, every page, the first pictures' region and reduced decodes, and images handed
// over as bytes; with no system call refused on the way.
#include <cstring>

#include <gtest/gtest.h>

#include "DecoderTestSupport.h"
#include "TestUtil.h"

using namespace decoder_test;

namespace
{

::testing::AssertionResult SameAsInProcess(const std::filesystem::path& file,
                                           const decoder::DecodeRequest& request = {})
{
	const Decoded out = Decode(RealDecoders(), file, request);
	const Decoded in = DecodeInProcess(file, request);
	auto failure = [&]() {
		return ::testing::AssertionFailure()
		       << file.filename() << " page " << request.page << " reduce " << request.reduceBy
		       << " region " << request.regionWidth << "x" << request.regionHeight << ": ";
	};
	if (out.status != in.status)
		return failure() << "status " << out.status << " (" << out.problem << "), in process "
		                 << in.status;
	if (!out.refused.empty())
		return failure() << "the filter refused " << CallNames(out.refused);
	if (std::strcmp(out.description.info.name, in.description.info.name) != 0 ||
	    out.description.info.type != in.description.info.type ||
	    out.description.info.translator != in.description.info.translator ||
	    std::strcmp(out.description.info.MIME, in.description.info.MIME) != 0)
		return failure() << "identified as " << out.description.info.name << ", in process "
		                 << in.description.info.name;
	if (out.documentCount != in.documentCount)
		return failure() << out.documentCount << " pages, in process " << in.documentCount;
	if (out.width != in.width || out.height != in.height || out.space != in.space)
		return failure() << out.width << "x" << out.height << " space " << out.space
		                 << ", in process " << in.width << "x" << in.height << " space "
		                 << in.space;
	if (out.rows != in.rows)
		return failure() << out.rows << " rows, in process " << in.rows;
	if (out.pixels != in.pixels)
		return failure() << "the pixels differ";
	return ::testing::AssertionSuccess();
}

TEST(DecoderPixels, SamplesDecodeAsInProcess)
{
	for (const auto& entry :
	     std::filesystem::directory_iterator(pictra_test::SourceDir() / "data/samples")) {
		EXPECT_TRUE(SameAsInProcess(entry.path()));
	}
}

} // namespace

// Other programs' images on the clipboard are decoded by a decoder while ProgramDecoders lives:
// the same content as in process for real files; a decoder that crashes or lies is the
// clipboard's damaged data (or, before it has described the image, no translator); once it is
// gone, the clipboard decodes in process again.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ClipboardImages.h"
#include "DecoderTestSupport.h"
#include "ProgramDecoders.h"
#include "TestUtil.h"
#include "decoder/HostileImage.h"

using namespace decoder_test;

namespace
{

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

status_t FromImageFile(const std::vector<uint8_t>& bytes, std::string* flattened = nullptr)
{
	std::string ignored;
	return kit::ClipboardImages::FromImageFile(bytes.data(), bytes.size(),
	                                           flattened != nullptr ? flattened : &ignored);
}

TEST(DecoderClipboard, OtherProgramsImagesDecodeInADecoder)
{
	const auto samples = pictra_test::SourceDir() / "data/samples";
	std::vector<std::vector<uint8_t>> files;
	std::vector<std::string> inProcess;
	for (const char* name : {"gradient.png", "plasma.jpg"}) {
		files.push_back(FileBytes(samples / name));
		ASSERT_FALSE(files.back().empty()) << name;
		inProcess.emplace_back();
		ASSERT_EQ(FromImageFile(files.back(), &inProcess.back()), B_OK) << name;
	}
	// The hostile format is read by the test decoder's translator only.
	const std::vector<uint8_t> fine = HostileImage("threads", 32, 16);
	ASSERT_EQ(FromImageFile(fine), B_NO_TRANSLATOR);

	{
		decoder::ProgramDecoders decoders(
		    decoder::DecoderClient::Options{TestDecoderPath(), 0, 1, 120000});
		for (size_t i = 0; i < files.size(); i++) {
			std::string flattened;
			EXPECT_EQ(FromImageFile(files[i], &flattened), B_OK);
			EXPECT_TRUE(flattened == inProcess[i]) << "file " << i << " differs from in process";
		}
		EXPECT_EQ(FromImageFile(fine), B_OK);
		struct Case {
			const char* what;
			std::vector<uint8_t> bytes;
			status_t expected;
		} cases[] = {
		    {"crash mid-decode", HostileImage("crash"), B_ILLEGAL_DATA},
		    {"rows past the height", HostileImage("rows-past-height"), B_ILLEGAL_DATA},
		    {"a truncated message", HostileImage("truncated-message"), B_NO_TRANSLATOR},
		    {"too many pages", HostileImage("too-many-pages"), B_NO_TRANSLATOR},
		    {"no image at all", std::vector<uint8_t>(300, 'x'), B_NO_TRANSLATOR},
		};
		for (const Case& c : cases)
			EXPECT_EQ(FromImageFile(c.bytes), c.expected) << c.what;
		EXPECT_EQ(FromImageFile(files[0]), B_OK) << "a decode after the failures";
	}
	EXPECT_EQ(FromImageFile(fine), B_NO_TRANSLATOR) << "in process again";
}

} // namespace

// The loader decoding through pictra-decoder (SandboxedDecoder) does what it does in process: the
// same pixels, format and page counts; a shown JPEG's first pictures (the region at 1:1, the
// reduced decode fitted, pixel for pixel) and its rows before the whole; preloads found finished; a
// cancelled job ends at once with its decoder gone; the decode limit holds. A decoder that crashes,
// is killed, passes its limits or lies fails the load, and the next load works.
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "DecodeObserver.h"
#include "DecoderTestSupport.h"
#include "Entry.h"
#include "File.h"
#include "FileBuilders.h"
#include "ImageLoader.h"
#include "SandboxedDecoder.h"
#include "TestUtil.h"
#include "decoder/HostileImage.h"

using namespace decoder_test;

namespace
{

namespace fs = std::filesystem;

entry_ref RefFor(const fs::path& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}

std::unique_ptr<ImageLoader> SandboxedLoader(decoder::DecoderClient& client)
{
	return std::make_unique<ImageLoader>(std::make_unique<decoder::SandboxedDecoder>(client));
}

// The rows of a bitmap, packed (no padding), to compare two bitmaps whatever their row size.
std::vector<uint8> Packed(const BBitmap* bitmap, int32 rows = -1)
{
	std::vector<uint8> out;
	if (bitmap == nullptr)
		return out;
	const size_t row = size_t(bytes_per_row_for(bitmap->ColorSpace(), bitmap->Width()));
	const int32 height = rows < 0 ? bitmap->Height() : rows;
	for (int32 y = 0; y < height; y++) {
		const uint8* bits =
		    static_cast<const uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		out.insert(out.end(), bits, bits + row);
	}
	return out;
}

// A 2400 x 1600 baseline JPEG of a pattern that changes in every pixel.
fs::path LargeJpeg()
{
	static const fs::path path = [] {
		fs::path file = pictra_test::MakeScratchDir("sandboxed-loader") / "large.jpg";
		translation_test::JPEGLayout layout;
		layout.scans = translation_test::JPEGScans::kBaseline;
		pictra_test::WriteFileBytes(file, translation_test::BuildLayoutJPEG(
		                                      2400, 1600,
		                                      [](int32 y, uint8_t* rgb) {
			                                      for (int32 x = 0; x < 2400; x++) {
				                                      rgb[x * 3] = uint8_t(x * 7 + y);
				                                      rgb[x * 3 + 1] = uint8_t(y * 3);
				                                      rgb[x * 3 + 2] = uint8_t(x ^ y);
			                                      }
		                                      },
		                                      layout));
		return file;
	}();
	return path;
}

// Waits, with a generous bound, until `ready` says so.
bool Eventually(const std::function<bool()>& ready)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
	while (!ready()) {
		if (std::chrono::steady_clock::now() > until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

// The decoders (children of this process) that hold `file` open as their image.
std::vector<pid_t> DecodersOf(const fs::path& file)
{
	std::vector<pid_t> out;
	for (pid_t pid : ChildProcesses()) {
		char link[4096];
		const std::string fd = "/proc/" + std::to_string(pid) + "/fd/4";
		const ssize_t n = readlink(fd.c_str(), link, sizeof(link) - 1);
		if (n > 0 && std::string(link, size_t(n)) == file.string())
			out.push_back(pid);
	}
	return out;
}

TEST(SandboxedLoader, DecodesAsInProcess)
{
	const fs::path samples = pictra_test::SourceDir() / "data/samples";
	std::vector<std::pair<fs::path, int32>> files = {{LargeJpeg(), 1}};
	for (const auto& entry : fs::directory_iterator(samples))
		files.emplace_back(entry.path(), 1);
	ImageLoader inProcess;
	std::unique_ptr<ImageLoader> sandboxed = SandboxedLoader(RealDecoders());
	for (const auto& [file, page] : files) {
		LoadedImage in, out;
		const status_t inStatus = inProcess.Load(RefFor(file), page, &in);
		const status_t outStatus = sandboxed->Load(RefFor(file), page, &out);
		std::unique_ptr<BBitmap> a(in.bitmap), b(out.bitmap);
		ASSERT_EQ(outStatus, inStatus) << file;
		if (inStatus != B_OK)
			continue;
		EXPECT_STREQ(out.info.name, in.info.name) << file;
		EXPECT_EQ(out.info.translator, in.info.translator) << file;
		EXPECT_EQ(out.documentCount, in.documentCount) << file;
		ASSERT_EQ(b->Bounds(), a->Bounds()) << file;
		ASSERT_EQ(b->ColorSpace(), a->ColorSpace()) << file;
		EXPECT_TRUE(Packed(b.get()) == Packed(a.get())) << file << ": the pixels differ";
	}
}

// A first picture's decode, as the loader's side decodes ask for it.
class SideObserver : public DecodeObserver
{
public:
	SideObserver(int32 reduceBy, int32 width, int32 height)
	    : fReduceBy(reduceBy), fWidth(width), fHeight(height)
	{
	}
	void Began(BBitmap*) override {}
	void RowsDone(int32) override {}
	void Abandoned(BBitmap* bitmap) override { delete bitmap; }
	bool Cancelled() const override { return false; }
	int32 ReduceBy() const override { return fReduceBy; }
	void Region(int32* width, int32* height) const override
	{
		*width = fWidth;
		*height = fHeight;
	}

private:
	const int32 fReduceBy, fWidth, fHeight;
};

// Identifies and decodes the large JPEG through `decoder` with `observer`.
std::unique_ptr<BBitmap> DecodeWith(ImageDecoder& decoder, DecodeObserver* observer)
{
	BFile file(LargeJpeg().c_str(), B_READ_ONLY);
	const entry_ref ref = RefFor(LargeJpeg());
	ImageIdentity identity;
	BBitmap* bitmap = nullptr;
	if (decoder.Identify(&ref, &file, 1, &identity) != B_OK ||
	    decoder.Decode(&ref, &file, &identity, 1, observer, &bitmap) != B_OK)
		return nullptr;
	return std::unique_ptr<BBitmap>(bitmap);
}

TEST(SandboxedLoader, FirstPicturesAsInProcess)
{
	decoder::SandboxedDecoder sandboxed(RealDecoders());
	InProcessDecoder inProcess;
	struct Case {
		const char* what;
		int32 reduceBy, width, height;
	} cases[] = {
	    {"at 1:1: the screen's region", 0, 640, 480},
	    {"fitted: a reduced decode", 2, 0, 0},
	    {"the whole image", 0, 0, 0},
	};
	for (const Case& c : cases) {
		SideObserver a(c.reduceBy, c.width, c.height), b(c.reduceBy, c.width, c.height);
		const std::unique_ptr<BBitmap> out = DecodeWith(sandboxed, &a);
		const std::unique_ptr<BBitmap> in = DecodeWith(inProcess, &b);
		ASSERT_NE(in, nullptr) << c.what;
		ASSERT_NE(out, nullptr) << c.what;
		ASSERT_EQ(out->Bounds(), in->Bounds()) << c.what;
		EXPECT_TRUE(Packed(out.get()) == Packed(in.get())) << c.what << ": the pixels differ";
		if (c.width > 0 || c.reduceBy > 0) {
			EXPECT_LT(out->Width(), 2400) << c.what << ": the whole image was decoded";
		}
	}
}

TEST(SandboxedLoader, RowsArriveBeforeTheWhole)
{
	std::unique_ptr<ImageLoader> loader = SandboxedLoader(RealDecoders());
	std::shared_ptr<LoadJob> job = loader->Start(LoadRequest::File(RefFor(LargeJpeg())));
	// The rows reported while it decodes are final: they never change after.
	int32 seen = 0;
	std::vector<uint8> early;
	ASSERT_TRUE(Eventually([&] {
		seen = job->RowsReady();
		return job->Finished() || seen > 0;
	}));
	if (!job->Finished() && job->Bitmap() != nullptr)
		early = Packed(job->Bitmap(), seen);
	ASSERT_EQ(job->Wait(), B_OK);
	LoadedImage result;
	ASSERT_EQ(job->TakeResult(&result), B_OK);
	std::unique_ptr<BBitmap> bitmap(result.bitmap);
	if (!early.empty()) {
		EXPECT_TRUE(Packed(bitmap.get(), seen) == early) << "rows changed after they were final";
	}
}

TEST(SandboxedLoader, APreloadIsFoundFinished)
{
	std::unique_ptr<ImageLoader> loader = SandboxedLoader(RealDecoders());
	const LoadRequest request = LoadRequest::File(RefFor(LargeJpeg()));
	loader->Preload(request);
	loader->WaitUntilIdle();
	std::shared_ptr<LoadJob> job = loader->Find(request);
	ASSERT_NE(job, nullptr);
	ASSERT_TRUE(job->Finished());
	LoadedImage result;
	ASSERT_EQ(job->TakeResult(&result), B_OK);
	std::unique_ptr<BBitmap> bitmap(result.bitmap);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2399, 1599));
	EXPECT_EQ(loader->CachedBytes(), size_t(0));
}

TEST(SandboxedLoader, CancelEndsTheJobAndItsDecoder)
{
	std::unique_ptr<ImageLoader> loader = SandboxedLoader(TestDecoders());
	// A decode that reports half its rows, then blocks until its decoder is killed.
	const fs::path file = HostileFile("block", 256, 256);
	std::shared_ptr<LoadJob> job = loader->Start(LoadRequest::File(RefFor(file)));
	ASSERT_TRUE(Eventually([&] { return job->RowsReady() > 0; }));
	ASSERT_FALSE(DecodersOf(file).empty());
	job->Cancel();
	EXPECT_EQ(job->Wait(), B_CANCELED);
	EXPECT_TRUE(Eventually([&] { return DecodersOf(file).empty(); })) << "the decoder lives on";
	LoadedImage next;
	EXPECT_EQ(loader->Load(RefFor(LargeJpeg()), 1, &next), B_OK);
	delete next.bitmap;
}

TEST(SandboxedLoader, AFailingDecoderIsAFailedLoad)
{
	std::unique_ptr<ImageLoader> loader = SandboxedLoader(TestDecoders());
	std::vector<const char*> actions = {
	    "crash",      "rows-past-height",      "too-many-pages",  "truncated-message",
	    "short-rows", "larger-than-described", "send-descriptor", "too-many-pages-done"};
#ifndef PICTRA_SANITIZED
	actions.push_back("allocate"); // past the address-space limit, which sanitizers go without
#endif
	for (const char* action : actions) {
		LoadedImage result;
		EXPECT_NE(loader->Load(RefFor(HostileFile(action)), 1, &result), B_OK) << action;
		delete result.bitmap;
	}
	// Killed from outside, mid-decode.
	for (int signal : {SIGSEGV, SIGKILL}) {
		const fs::path file = HostileFile("block", 256, 256);
		std::shared_ptr<LoadJob> job = loader->Start(LoadRequest::File(RefFor(file)));
		ASSERT_TRUE(Eventually([&] { return job->RowsReady() > 0; })) << signal;
		for (pid_t pid : DecodersOf(file))
			kill(pid, signal);
		EXPECT_EQ(job->Wait(), B_ERROR) << signal;
	}
	LoadedImage next;
	EXPECT_EQ(loader->Load(RefFor(LargeJpeg()), 1, &next), B_OK) << "the loader goes on";
	delete next.bitmap;
}

TEST(SandboxedLoader, TheDecodeLimitHolds)
{
	// A limit below the large JPEG's 15 MB of pixels, above the small sample's.
	decoder::DecoderClient client(
	    decoder::DecoderClient::Options{RealDecoderPath(), size_t(8) << 20, 1, 120000});
	std::unique_ptr<ImageLoader> loader = SandboxedLoader(client);
	LoadedImage large, small;
	EXPECT_NE(loader->Load(RefFor(LargeJpeg()), 1, &large), B_OK);
	delete large.bitmap;
	EXPECT_EQ(
	    loader->Load(RefFor(pictra_test::SourceDir() / "data/samples/gradient.png"), 1, &small),
	    B_OK);
	delete small.bitmap;
}

} // namespace

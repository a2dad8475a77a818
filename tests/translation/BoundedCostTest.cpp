// Small hostile files cost memory in proportion to the image they decode to and bounded work:
// huge canvases with tiny frames, thousands of frames restored to the previous canvas, pages deep
// in an animation, turned TIFF pages, single-strip TIFFs, RLE bitmaps, progressive JPEGs with
// many scans. Each decode's peak is checked twice: by the decode's own budget figures and by a
// measurement that sees every allocation (the sanitizer's allocation hooks, or in other builds
// the kernel's resident-memory high-water mark). Times are printed, never asserted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "../../fuzz/AllocationCounter.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "FileBuilders.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"
#include "translators/AnimationCache.h"
#include "translators/CodecModule.h"
#include "translators/DecodeBudget.h"
#include "translators/Translator.h"

using namespace translation_test;

namespace
{

constexpr size_t kMB = size_t(1) << 20;
// Memory any decode may take beyond what the bitmap accounts for: row buffers, library state,
// the encoded file, the process's own noise.
constexpr size_t kSlack = 16 * kMB;

size_t StatusKB(const char* field)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	const std::string prefix = std::string(field) + ":";
	while (std::getline(status, line))
		if (line.rfind(prefix, 0) == 0)
			return size_t(std::stoull(line.substr(prefix.size())));
	return 0;
}

struct Cost {
	status_t status = B_ERROR;
	DecodeBudget::Figures figures;
	size_t measured = 0;  // peak bytes the decode took, as the counter or the kernel saw them
	uint64 allocated = 0; // bytes allocated in all (allocation counter only)
	double seconds = 0;
};

// Identifies and decodes `page` of `file` through the roster, measuring what it takes.
Cost Measure(const Bytes& file, int32 page = 1, const std::function<void()>& call = nullptr)
{
	Cost cost;
	const bool counted = allocation_counter::Available();
	size_t baseline = 0;
	if (counted) {
		allocation_counter::Start();
	} else {
		std::ofstream("/proc/self/clear_refs") << "5"; // resets the high-water mark
		baseline = StatusKB("VmRSS");
	}
	const auto start = std::chrono::steady_clock::now();
	if (call) {
		call();
	} else {
		BMemoryIO io(file.data(), file.size());
		BMessage extension;
		extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
		BBitmapStream out;
		cost.status = BTranslatorRoster::Default()->Translate(&io, nullptr, &extension, &out,
		                                                      B_TRANSLATOR_BITMAP);
		BBitmap* bitmap = nullptr;
		out.DetachBitmap(&bitmap);
		delete bitmap;
	}
	cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	cost.figures = DecodeBudget::LastDecode();
	if (counted) {
		cost.measured = allocation_counter::Peak();
		cost.allocated = allocation_counter::Total();
	} else {
		const size_t high = StatusKB("VmHWM");
		cost.measured = high > baseline ? (high - baseline) * 1024 : 0;
	}
	return cost;
}

void Report(const std::string& name, size_t fileSize, const Cost& c)
{
	std::printf(
	    "[ cost     ] %-58s %7zu bytes in: %s, bitmap %5.1f MB, peak %6.1f MB (%s), "
	    "budget peak %6.1f MB, work %llu, %.2f s\n",
	    name.c_str(), fileSize, status_text(c.status), double(c.figures.bitmap) / kMB,
	    double(c.measured) / kMB, allocation_counter::Available() ? "allocations" : "resident",
	    double(c.figures.peak) / kMB, static_cast<unsigned long long>(c.figures.work), c.seconds);
}

// A 1x1 lossless frame at (x, 0).
WebPFrame Pixel(int x)
{
	RgbaImage pixel{1, 1, {200, 10, 30, 255}};
	WebPFrame f;
	f.x = x;
	f.bitstream = WebPBitstream(pixel, true);
	return f;
}

Bytes WebPCanvas(int width, int height, int frames)
{
	std::vector<WebPFrame> list;
	for (int i = 0; i < frames; i++)
		list.push_back(Pixel((i * 2 * 9973) % width & ~1));
	return BuildAnimatedWebP(width, height, false, list);
}

Bytes RestoredPixels(int side, int frames)
{
	std::vector<GifFrame> list;
	for (int i = 0; i < frames; i++) {
		GifFrame f;
		f.left = (i * 7) % side;
		f.top = (i * 13) % side;
		f.disposal = 3; // restore to previous
		list.push_back(f);
	}
	return BuildGif(side, side, list);
}

// A progressive colour JPEG of `width` x `height` with the luma sampled `h` x `v` against the
// chroma, of a picture with detail in every block.
Bytes ProgressiveJPEG(int32 width, int32 height, int h, int v)
{
	JPEGLayout layout;
	layout.h = h;
	layout.v = v;
	return BuildLayoutJPEG(
	    width, height,
	    [&](int32 y, uint8_t* rgb) {
		    for (int32 x = 0; x < width; x++) {
			    rgb[size_t(x) * 3] = uint8_t(x * 3 + y);
			    rgb[size_t(x) * 3 + 1] = uint8_t((x ^ y) & 0x3f);
			    rgb[size_t(x) * 3 + 2] = uint8_t(y * 5 - x);
		    }
	    },
	    layout);
}

class BoundedCost : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fDir = pictra_test::MakeScratchDir("cost");
		// The codec libraries' own pages, mapped when the first file of theirs is read, are no
		// decode's cost.
		LoadCodecModule();
	}
	void TearDown() override { kit::RosterAccess::SetDecodeLimitForTesting(0); }
	std::filesystem::path fDir;
};

TEST_F(BoundedCost, MemoryStaysWithinTheBitmapAndHalfOfIt)
{
	struct Case {
		const char* name;
		std::function<Bytes()> make;
		int32 page;
		status_t status;
		// Memory the format itself needs beyond the bitmap, as a fraction of it (the
		// coefficients of a progressive JPEG); everything else is slack.
		double format;
		uint64 maxWork; // 0: not checked
		size_t limit;   // the decode limit, 0 for the machine's
	};
	const int side = 4096;
	const Case cases[] = {
	    {"webp 4096 x 4096 canvas with one 1x1 frame", [&] { return WebPCanvas(side, side, 1); }, 1,
	     B_OK, 0, 0, 0},
	    {"webp 1048576 x 12 canvas with 60 frames, last page",
	     [&] { return WebPCanvas(1 << 20, 12, 60); }, 60, B_OK, 0, 0, 0},
	    {"webp 16777216 x 12 canvas under a 64 MB limit",
	     [&] { return WebPCanvas(1 << 24, 12, 60); }, 1, B_NO_MEMORY, 0, 0, 64 * kMB},
	    {"gif 4000 x 4000, 1000 pixels restored to previous, last page",
	     [&] { return RestoredPixels(4000, 1000); }, 1000, B_OK, 0, 1, 0},
	    {"gif 8000 x 8000, 50 pixels restored to previous, last page",
	     [&] { return RestoredPixels(8000, 50); }, 50, B_OK, 0, 1, 0},
	    {"tiff 4096 x 4096 grey, orientation 8",
	     [&] { return BuildGreyTIFF(fDir, side, side, 16, 8); }, 1, B_OK, 0, 0, 0},
	    {"tiff 4096 x 4096 grey, orientation 6, one strip",
	     [&] { return BuildGreyTIFF(fDir, side, side, side, 6); }, 1, B_OK, 0, 0, 0},
	    {"tiff 4096 x 4096 grey in one deflate strip",
	     [&] { return BuildGreyTIFF(fDir, side, side, side, 1); }, 1, B_OK, 0, 0, 0},
	    {"bmp 4096 x 4096 RLE8 of nothing but its end", [&] { return BuildEmptyRLE8(side, side); },
	     1, B_OK, 0, 0, 0},
	    // A progressive JPEG keeps its coefficients in the rows of its bitmap not yet written, but
	    // for what passes their bytes (4:4:4 has 6 bytes of coefficients a pixel against 4).
	    {"jpeg 4096 x 4096 grey progressive", [&] { return BuildGreyJPEG(side, side, 1); }, 1, B_OK,
	     0, 6 * uint64(side) * side, 0},
	    {"jpeg 4096 x 4096 grey progressive, limit little above the bitmap",
	     [&] { return BuildGreyJPEG(side, side, 1); }, 1, B_OK, 0, 0, 72 * kMB},
	    {"jpeg 4096 x 4096 4:4:4 progressive, limit below bitmap and coefficients",
	     [&] { return ProgressiveJPEG(side, side, 1, 1); }, 1, B_NO_MEMORY, 0.5, 0, 80 * kMB},
	    {"jpeg 8192 x 6144 4:2:0 progressive", [&] { return ProgressiveJPEG(8192, 6144, 2, 2); }, 1,
	     B_OK, 0, 0, 0},
	    {"jpeg 8192 x 8192 4:4:4 progressive", [&] { return ProgressiveJPEG(8192, 8192, 1, 1); }, 1,
	     B_OK, 0.5, 0, 0},
	    {"jpeg 4096 x 4096 grey with 100 scans", [&] { return BuildGreyJPEG(side, side, 100); }, 1,
	     B_DECODE_WORK_LIMIT, 0.5, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes file = c.make();
		ASSERT_FALSE(file.empty());
		kit::RosterAccess::SetDecodeLimitForTesting(c.limit);
		const Cost cost = Measure(file, c.page);
		kit::RosterAccess::SetDecodeLimitForTesting(0);
		Report(c.name, file.size(), cost);
		EXPECT_EQ(cost.status, c.status) << status_text(cost.status);
		const DecodeBudget::Figures& f = cost.figures;
		const size_t allowed = size_t(double(f.bitmap) * (1 + c.format)) + kSlack;
		EXPECT_LE(f.peak, allowed);
		EXPECT_LE(f.peak, f.limit);
		EXPECT_LE(cost.measured, allowed) << "more was taken than the decode accounted for";
		EXPECT_LE(double(cost.measured), 1.5 * double(f.bitmap) + double(kSlack));
		if (c.maxWork != 0) {
			EXPECT_LE(f.work, c.maxWork);
		}
		if (c.status == B_DECODE_WORK_LIMIT) {
			// Refused at the scan that passed the limit, before its pixels were decoded.
			EXPECT_GT(f.work, f.workLimit);
			EXPECT_LE(f.work, f.workLimit + uint64(side) * side);
		}
	}
}

// Asking for a page deep in an animation composites at most a bounded number of pixels; paging
// forward from the page before costs one frame, because the canvas of the last page is kept.
TEST_F(BoundedCost, PagingForwardCostsOneFrame)
{
	const int side = 256;
	const uint64 canvas = uint64(side) * side;
	struct Case {
		const char* name;
		std::function<Bytes(int frames)> make;
		uint64 frame;   // the work of one frame: its pixels
		uint64 extra;   // what a decode may composite beyond one canvas
		bool keyFrames; // every frame repaints the whole canvas
	};
	auto gif = [&](int frames, bool transparent) {
		std::vector<GifFrame> list;
		for (int i = 0; i < frames; i++) {
			GifFrame f;
			f.width = f.height = side;
			f.transparent = transparent ? 0 : -1;
			f.index = 1 - (i & 1) * int(!transparent);
			list.push_back(f);
		}
		return BuildGif(side, side, list);
	};
	// Frames two columns narrower than the canvas are no key frames; a full one is.
	auto webp = [&](int frames, int width) {
		const Bytes bitstream = WebPBitstream(TestPicture(width, side, true), true);
		std::vector<WebPFrame> list;
		for (int i = 0; i < frames; i++) {
			WebPFrame f;
			f.width = width;
			f.height = side;
			f.blend = false;
			f.bitstream = bitstream;
			list.push_back(f);
		}
		return BuildAnimatedWebP(side, side, true, list);
	};
	const Case cases[] = {
	    {"gif, transparent frames", [&](int n) { return gif(n, true); }, canvas, uint64(1) << 26,
	     false},
	    {"gif, opaque frames", [&](int n) { return gif(n, false); }, canvas, uint64(1) << 26, true},
	    {"webp, frames short of the canvas", [&](int n) { return webp(n, side - 2); },
	     uint64(side - 2) * side, uint64(1) << 27, false},
	    {"webp, frames replacing the canvas", [&](int n) { return webp(n, side); }, canvas,
	     uint64(1) << 27, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The deepest page one decode reaches from the first frame, and a few beyond it.
		const int32 deepest = int32((c.extra + canvas) / c.frame);
		const int32 frames = deepest + 8;
		const Bytes file = c.make(frames);
		AnimationCache::Clear();
		Cost last = Measure(file, frames);
		Report(std::string(c.name) + ", last page at once", file.size(), last);
		if (c.keyFrames) {
			EXPECT_EQ(last.status, B_OK);
			EXPECT_EQ(last.figures.work, c.frame);
			continue;
		}
		EXPECT_EQ(last.status, B_DECODE_WORK_LIMIT);
		EXPECT_LE(last.figures.work, last.figures.workLimit + c.frame);

		const Cost reached = Measure(file, deepest);
		Report(std::string(c.name) + ", deepest page at once", file.size(), reached);
		EXPECT_EQ(reached.status, B_OK);
		EXPECT_EQ(reached.figures.work, uint64(deepest) * c.frame);
		const RgbaImage direct = RosterDecodeBytes(file, deepest).image;

		// The same page composited onto the cached canvas of the page before.
		AnimationCache::Clear();
		ASSERT_EQ(RosterDecodeBytes(file, deepest - 1).status, B_OK);
		const DecodeResult paged = RosterDecodeBytes(file, deepest);
		ASSERT_EQ(paged.status, B_OK);
		EXPECT_EQ(DecodeBudget::LastDecode().work, c.frame);
		EXPECT_EQ(MaxDifference(paged.image, direct), 0);

		for (int32 page = deepest + 1; page <= frames; page++) {
			SCOPED_TRACE(page);
			const Cost next = Measure(file, page);
			ASSERT_EQ(next.status, B_OK);
			EXPECT_EQ(next.figures.work, c.frame);
			if (page == frames)
				Report(std::string(c.name) + ", last page after the one before", file.size(), next);
		}
	}
}

// Identifying a GIF of many frames reads them one by one: the memory it takes does not grow
// with the number of frames.
TEST_F(BoundedCost, IdentifyingManyFramesKeepsNoneOfThem)
{
	for (int frames : {2000, 20000}) {
		SCOPED_TRACE(frames);
		std::vector<GifFrame> list(static_cast<size_t>(frames));
		const Bytes file = BuildGif(16, 16, list);
		image_description description{};
		status_t status = B_ERROR;
		const Cost cost = Measure(file, 1, [&] {
			BMemoryIO io(file.data(), file.size());
			translator_info info{};
			status = kit::RosterAccess::Describe(BTranslatorRoster::Default(), &io, nullptr, &info,
			                                     &description);
		});
		std::printf("[ cost     ] identify gif of %d frames: %.2f s, %llu bytes allocated\n",
		            frames, cost.seconds, static_cast<unsigned long long>(cost.allocated));
		ASSERT_EQ(status, B_OK);
		// Past the page cap the count stops at the cap and says there are more.
		const int cap = int(B_TRANSLATOR_MAX_DOCUMENT_COUNT);
		EXPECT_EQ(description.pageCount, std::min(frames, cap));
		EXPECT_EQ(description.morePages, frames > cap);
		EXPECT_LE(cost.measured, kMB);
		if (allocation_counter::Available()) {
			EXPECT_LE(cost.allocated, 200 * uint64(frames) + kMB);
		}
	}
}

// libtiff reads a palette page whose colour map is cut short as greyscale; it is damaged.
TEST_F(BoundedCost, TIFFPaletteWithoutItsColourMapIsDamaged)
{
	Bytes file = BuildPaletteTIFF(fDir, 40, 30);
	ASSERT_EQ(RosterDecodeBytes(file).status, B_OK);
	// Move the colour map (the tag 320 value, 3 x 256 shorts) to the end of the file, so that
	// cutting there cuts it alone.
	auto get32 = [&](size_t at) {
		return uint32_t(file[at]) | (uint32_t(file[at + 1]) << 8) | (uint32_t(file[at + 2]) << 16) |
		       (uint32_t(file[at + 3]) << 24);
	};
	const uint32_t ifd = get32(4);
	const size_t entries = size_t(file[ifd]) | (size_t(file[ifd + 1]) << 8);
	size_t entry = 0;
	for (size_t i = 0; i < entries; i++)
		if ((file[ifd + 2 + 12 * i] | (file[ifd + 3 + 12 * i] << 8)) == 320)
			entry = ifd + 2 + 12 * i;
	ASSERT_NE(entry, 0u);
	const uint32_t colorMap = get32(entry + 8);
	const Bytes map(file.begin() + long(colorMap), file.begin() + long(colorMap) + 1536);
	const uint32_t moved = uint32_t(file.size() + (file.size() & 1));
	file.resize(moved);
	file.insert(file.end(), map.begin(), map.end());
	for (int i = 0; i < 4; i++)
		file[entry + 8 + size_t(i)] = uint8_t(moved >> (8 * i));
	const DecodeResult intact = RosterDecodeBytes(file);
	ASSERT_EQ(intact.status, B_OK);

	for (const size_t keep : {size_t(0), size_t(2), size_t(768), size_t(1535)}) {
		SCOPED_TRACE(keep);
		const Bytes cut(file.begin(), file.begin() + long(moved + keep));
		const DecodeResult r = RosterDecodeBytes(cut);
		EXPECT_EQ(r.status, B_ILLEGAL_DATA) << status_text(r.status);
		EXPECT_TRUE(r.image.rgba.empty());
	}
}

// HEIF, AVIF and JPEG XL decoders keep whole images of their own (libheif's planes and
// interleaved copy, libjxl's frame buffers); what they take must be what the decode reserved
// for them, and a limit that cannot hold it refuses the decode.
TEST_F(BoundedCost, LibraryDecodersStayWithinWhatTheDecodeReserved)
{
	const int side = 2048;
	const RgbaImage opaque = TestPicture(side, side, false);
	const RgbaImage alpha = TestPicture(side, side, true);
	WritePAM(fDir / "opaque.pam", opaque);
	WritePAM(fDir / "alpha.pam", alpha);
	ASSERT_TRUE(translation_test::Run("cd " + Quote(fDir) +
	                                  " && convert opaque.pam opaque.png && convert alpha.pam "
	                                  "alpha.png"));
	auto encode = [&](const std::string& command, const std::string& out) {
		EXPECT_TRUE(
		    translation_test::Run("cd " + Quote(fDir) + " && " + command + " >/dev/null 2>&1"));
		return pictra_test::ReadFileBytes(fDir / out);
	};
	JXLOptions lossy;
	lossy.distance = 1;
	lossy.effort = 3;
	JXLOptions lossless;
	lossless.alpha = true;
	lossless.effort = 1;
	JXLOptions animated;
	animated.effort = 1;
	std::vector<RgbaImage> frames;
	for (int i = 0; i < 4; i++)
		frames.push_back(TestPicture(512 + 0 * i, 512, false));
	struct Case {
		const char* name;
		std::function<Bytes()> make;
		int32 page;
	};
	const Case cases[] = {
	    {"heic 2048 x 2048",
	     [&] { return encode("heif-enc -q 60 -o o.heic opaque.png", "o.heic"); }, 1},
	    {"avif 2048 x 2048 with alpha",
	     [&] { return encode("avifenc -s 10 alpha.png a.avif", "a.avif"); }, 1},
	    {"avif 2048 x 2048 10-bit",
	     [&] { return encode("avifenc -s 10 -d 10 opaque.png t.avif", "t.avif"); }, 1},
	    {"jxl 2048 x 2048 lossy", [&] { return BuildJXL({opaque}, lossy); }, 1},
	    {"jxl 2048 x 2048 lossless with alpha", [&] { return BuildJXL({alpha}, lossless); }, 1},
	    {"jxl 512 x 512 animation, last page", [&] { return BuildJXL(frames, animated); }, 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes file = c.make();
		ASSERT_FALSE(file.empty());
		const Cost cost = Measure(file, c.page);
		Report(c.name, file.size(), cost);
		EXPECT_EQ(cost.status, B_OK) << status_text(cost.status);
		const DecodeBudget::Figures& f = cost.figures;
		EXPECT_LE(cost.measured, f.peak + kSlack) << "more was taken than the decode accounted for";

		// Under a limit that holds the bitmap but not what the library needs besides.
		kit::RosterAccess::SetDecodeLimitForTesting(f.bitmap + kMB);
		const Cost refused = Measure(file, c.page);
		kit::RosterAccess::SetDecodeLimitForTesting(0);
		EXPECT_EQ(refused.status, B_NO_MEMORY) << status_text(refused.status);
		EXPECT_LE(refused.measured, f.bitmap + 2 * kMB + kSlack);
	}
}

// A raw bitmap stream whose header declares more pixels than the stream holds is cut short: every
// translator that reads bitmap streams refuses it before allocating what it declares.
TEST_F(BoundedCost, ABitmapStreamCutShortCostsNothing)
{
	// 32 bytes: a header (bounds of one pixel, rows of 0x10000002 bytes, colour space 3, as much
	// data) and no pixels.
	Bytes stream = {'b', 'i', 't', 's'};
	stream.resize(20, 0);
	for (const uint32_t field : {0x10000002u, 3u, 0x10000002u})
		for (int shift = 24; shift >= 0; shift -= 8)
			stream.push_back(uint8_t(field >> shift));
	translator_id* ids = nullptr;
	int32 count = 0;
	ASSERT_EQ(BTranslatorRoster::Default()->GetAllTranslators(&ids, &count), B_OK);
	std::unique_ptr<translator_id[]> owned(ids);
	for (int32 i = 0; i < count; i++) {
		SCOPED_TRACE(int(ids[i]));
		status_t status = B_OK;
		const Cost cost = Measure(stream, 1, [&] {
			BMemoryIO io(stream.data(), stream.size());
			BBitmapStream out;
			status = BTranslatorRoster::Default()->Translate(ids[i], &io, nullptr, &out,
			                                                 B_TRANSLATOR_BITMAP);
		});
		EXPECT_NE(status, B_OK);
		EXPECT_LE(cost.measured, kMB) << status_text(status);
	}
}

// An 8192 x 8192 AVIF decodes through libavif beside the bitmap: dav1d's picture (and its state,
// its threads', the alpha decoder's) is what the decode reserved, and where memory is measured as
// resident pages, the picture's pages already converted have gone back to the system: the peak
// stays near the bitmap, whatever the chroma.
TEST_F(BoundedCost, LargeAVIFPeaksNearItsBitmap)
{
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
	GTEST_SKIP() << "ThreadSanitizer's shadow of these bitmaps takes more than this machine shares";
#endif
#endif
	const int side = 8192;
	WritePAM(fDir / "large.pam", TestPicture(side, side, false));
	ASSERT_TRUE(translation_test::Run("cd " + Quote(fDir) + " && convert large.pam large.png"));
	struct Case {
		const char* name;
		const char* options;
	};
	const Case cases[] = {
	    {"avif 8192 x 8192 4:4:4", "-y 444"},
	    {"avif 8192 x 8192 4:2:0", "-y 420"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(translation_test::Run("cd " + Quote(fDir) + " && avifenc -s 10 -j 4 " +
		                                  c.options + " large.png large.avif >/dev/null 2>&1"));
		const Bytes file = pictra_test::ReadFileBytes(fDir / "large.avif");
		const Cost cost = Measure(file);
		Report(c.name, file.size(), cost);
		ASSERT_EQ(cost.status, B_OK) << status_text(cost.status);
		const DecodeBudget::Figures& f = cost.figures;
		EXPECT_LE(cost.measured, f.peak + kSlack) << "more was taken than the decode accounted for";
		if (!allocation_counter::Available()) {
			EXPECT_LE(double(cost.measured), 1.25 * double(f.bitmap) + double(kSlack));
		}
	}
}

// Large valid images decode whatever the share of memory they take, as long as the machine can
// give what their decode needs: JPEG XL grey images of 12000 x 12000 and 16384 x 16384 (0.55 and
// 1 GiB bitmaps), made by libjxl's encoder from frames an eighth of their size, which the decoder
// upsamples.
TEST_F(BoundedCost, LargeValidImagesDecode)
{
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
	GTEST_SKIP()
	    << "ThreadSanitizer's shadow of a 1 GiB bitmap takes more than this machine shares";
#endif
#endif
	for (const int side : {12000, 16384}) {
		SCOPED_TRACE(side);
		JXLOptions options;
		options.grey = true;
		options.distance = 1;
		options.effort = 1;
		options.resampling = 8;
		const Bytes file = BuildJXL({TestPicture(side / 8, side / 8, false)}, options);
		ASSERT_FALSE(file.empty());
		const size_t bitmap = size_t(side) * size_t(side) * 4;
		ASSERT_GT(DecodeBudget::MachineMemory(), 3 * bitmap)
		    << "too little memory is available to run this test";
		int32 width = 0, height = 0;
		bool grey = true;
		status_t status = B_ERROR;
		Cost cost = Measure(file, 1, [&] {
			BMemoryIO io(file.data(), file.size());
			BBitmapStream out;
			status = BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, &out,
			                                                 B_TRANSLATOR_BITMAP);
			ASSERT_EQ(status, B_OK) << status_text(status);
			BBitmap* decoded = nullptr;
			ASSERT_EQ(out.DetachBitmap(&decoded), B_OK);
			std::unique_ptr<BBitmap> owned(decoded);
			width = int32(decoded->Bounds().IntegerWidth() + 1);
			height = int32(decoded->Bounds().IntegerHeight() + 1);
			const auto* bits = static_cast<const uint8*>(decoded->Bits());
			for (size_t i = 0; i < decoded->BitsLength64() && grey; i += 4)
				grey = bits[i] == bits[i + 1] && bits[i] == bits[i + 2];
		});
		cost.status = status;
		Report("jxl " + std::to_string(side) + " x " + std::to_string(side) + " grey", file.size(),
		       cost);
		EXPECT_EQ(width, side);
		EXPECT_EQ(height, side);
		EXPECT_TRUE(grey);
		EXPECT_EQ(cost.figures.bitmap, bitmap);
		EXPECT_LE(cost.measured, bitmap + bitmap / 2 + file.size() + kSlack);
	}
}

// Small files that declare a small image and make the codec libraries allocate a large one: a PNG
// chunk whose length says nearly two gigabytes (libpng takes a chunk's declared length before
// reading it), HEIF and AVIF images whose ispe says 16 x 12 over a coded picture of 4096 x 4096,
// and a grid whose single tile is that picture. Refused, or decoded as the file declares, at the
// cost of their bitmap and not of what the stream claims.
TEST_F(BoundedCost, SmallDeclaredImagesCostWhatTheyDeclare)
{
	const RgbaImage flat{4096, 4096, std::vector<uint8_t>(size_t(4096) * 4096 * 4, 128)};
	WritePAM(fDir / "flat.pam", flat);
	ASSERT_TRUE(translation_test::Run("cd " + Quote(fDir) + " && convert flat.pam flat.png"));
	auto encode = [&](const std::string& command, const std::string& out) {
		EXPECT_TRUE(
		    translation_test::Run("cd " + Quote(fDir) + " && " + command + " >/dev/null 2>&1"));
		return pictra_test::ReadFileBytes(fDir / out);
	};
	// Every ispe of the file set to `width` x `height`.
	auto declare = [](Bytes file, uint32_t width, uint32_t height) {
		const std::string ispe = "ispe";
		for (auto at = std::search(file.begin(), file.end(), ispe.begin(), ispe.end());
		     at != file.end(); at = std::search(at + 1, file.end(), ispe.begin(), ispe.end())) {
			const size_t i = size_t(at - file.begin()) + 8;
			for (int k = 0; k < 4; k++) {
				file[i + size_t(k)] = uint8_t(width >> (24 - 8 * k));
				file[i + 4 + size_t(k)] = uint8_t(height >> (24 - 8 * k));
			}
		}
		return file;
	};
	// A chunk of `type` after the header that declares `length` bytes and holds a few.
	auto hugeChunk = [](const Bytes& png, const char* type, uint32_t length) {
		Bytes out(png.begin(), png.begin() + 33);
		for (int s = 24; s >= 0; s -= 8)
			out.push_back(uint8_t(length >> s));
		out.insert(out.end(), type, type + 4);
		const Bytes rest(png.begin() + 33, png.end());
		out.insert(out.end(), rest.begin(), rest.end());
		return out;
	};
	const Bytes png = BuildPNG(TestPicture(16, 12, true), PNGColour{true});
	struct Case {
		const char* name;
		Bytes file;
		bool identify; // identification, else the decode
	};
	const Case cases[] = {
	    {"png, iCCP chunk of 2 GB, identified", hugeChunk(png, "iCCP", 0x7ffffff0u), true},
	    {"png, iCCP chunk of 2 GB, decoded", hugeChunk(png, "iCCP", 0x7ffffff0u), false},
	    {"png, tEXt chunk of 512 MB, identified", hugeChunk(png, "tEXt", 0x20000025u), true},
	    {"png, zTXt chunk of 2 GB, decoded", hugeChunk(png, "zTXt", 0x7ffffff0u), false},
	    {"heic 4096 x 4096 declared 16 x 12",
	     declare(encode("heif-enc -q 50 -o flat.heic flat.png", "flat.heic"), 16, 12), false},
	    {"avif 4096 x 4096 declared 16 x 12",
	     declare(encode("avifenc -s 10 flat.png flat.avif", "flat.avif"), 16, 12), false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_GT(c.file.size(), 40u);
		status_t status = B_ERROR;
		Cost cost = Measure(c.file, 1, [&] {
			BMemoryIO io(c.file.data(), c.file.size());
			if (c.identify) {
				translator_info info{};
				image_description description{};
				status = kit::RosterAccess::Describe(BTranslatorRoster::Default(), &io, nullptr,
				                                     &info, &description);
				return;
			}
			BBitmapStream out;
			status = BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, &out,
			                                                 B_TRANSLATOR_BITMAP);
		});
		cost.status = status;
		Report(c.name, c.file.size(), cost);
		// Whatever the outcome, no more than the declared bitmap and working memory.
		EXPECT_LE(cost.measured, kSlack) << status_text(status);
		if (!c.identify) {
			EXPECT_NE(status, B_OK);
		}
	}
}

} // namespace

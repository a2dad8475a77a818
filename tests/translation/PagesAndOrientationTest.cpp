// Multi-page files (TIFF pages, GIF and WebP frames): page counts, page selection and
// compositing against ImageMagick's coalesced frames; EXIF and TIFF orientation; identification
// from headers alone.
#include <webp/demux.h>

#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "File.h"
#include "FileBuilders.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"
#include "translators/Translator.h"

using namespace translation_test;

namespace
{

using Bytes = std::vector<uint8_t>;

class PagesTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fDir = pictra_test::MakeScratchDir("pages");
		ASSERT_TRUE(translation_test::Run(
		    "cd " + Quote(fDir) +
		    " && convert -size 40x30 gradient:red-yellow -depth 8 r.png"
		    " && convert -size 10x8 xc:blue b.png"
		    " && convert -size 12x6 xc:lime -alpha set '(' -size 6x4 xc:none ')'"
		    " -geometry +3+1 -compose copy -composite g.png"
		    " && convert -size 17x9 gradient:white-black -depth 8 w.png"));
	}

	// Every page of `file` decodes as ImageMagick's frame `i` (after `options`, e.g.
	// -coalesce), the count is reported, and the page after the last is refused.
	void CheckPages(const std::filesystem::path& file, const std::string& options, size_t pages,
	                int tolerance)
	{
		const std::vector<RgbaImage> expected = MagickDecode(file.string(), options);
		ASSERT_EQ(expected.size(), pages);
		for (size_t i = 0; i < pages; i++) {
			SCOPED_TRACE("page " + std::to_string(i + 1));
			const DecodeResult ours = RosterDecode(file, int32(i + 1));
			ASSERT_EQ(ours.status, B_OK);
			EXPECT_EQ(ours.pageCount, int32(pages));
			EXPECT_TRUE(ImagesNear(ours.image, expected[i], tolerance));
		}
		EXPECT_NE(RosterDecode(file, int32(pages + 1)).status, B_OK);
		EXPECT_NE(RosterDecode(file, 0).status, B_OK);
		EXPECT_NE(RosterDecode(file, -3).status, B_OK);
	}

	std::filesystem::path fDir;
};

TEST_F(PagesTest, TIFFPagesOfDifferentSizesAndCompressions)
{
	const auto file = fDir / "multi.tif";
	ASSERT_TRUE(translation_test::Run(
	    "cd " + Quote(fDir) +
	    " && convert r.png -compress LZW r.tif && convert w.png -compress Zip w.tif"
	    " && convert b.png -compress None b.tif && convert r.tif w.tif b.tif multi.tif"));
	CheckPages(file, "", 3, 0);
}

TEST_F(PagesTest, GIFFramesCompositedWithDisposalAndTransparency)
{
	const auto file = fDir / "anim.gif";
	// Frame 2 is cleared to transparent after showing, frame 3 (green with a transparent hole,
	// a transparent colour index) is undone after showing, frame 4 is drawn over that; frames
	// 2 to 4 have local palettes.
	ASSERT_TRUE(translation_test::Run(
	    "cd " + Quote(fDir) +
	    " && convert -dispose none -page 40x30+0+0 r.png -dispose background -page +5+5 b.png"
	    " -dispose previous -page +10+8 g.png -dispose none -page +2+2 w.png anim.gif"));
	const Bytes gif = pictra_test::ReadFileBytes(file);
	const uint8_t gce[] = {0x21, 0xf9, 0x04};
	int transparentFrames = 0;
	for (auto at = gif.begin(); (at = std::search(at, gif.end(), gce, gce + 3)) != gif.end(); at++)
		transparentFrames += (at[3] & 1);
	ASSERT_EQ(transparentFrames, 1) << "ImageMagick wrote no transparent colour";
	CheckPages(file, "-coalesce", 4, 0);
	EXPECT_EQ(RosterDecode(file, 1).space, B_RGB32);
	EXPECT_EQ(RosterDecode(file, 3).space, B_RGBA32);
}

TEST_F(PagesTest, WebPAnimationFrames)
{
	const auto file = fDir / "anim.webp";
	ASSERT_TRUE(translation_test::Run(
	    "cd " + Quote(fDir) +
	    " && convert -delay 10 r.png -page +3+4 b.png -page +20+2 w.png -page +6+15 g.png"
	    " -define webp:lossless=true anim.webp"));
	CheckPages(file, "-coalesce", 4, 0);
}

// Every page of `file` as libwebp's own animation decoder composites it (RGBA).
std::vector<RgbaImage> LibWebPFrames(const Bytes& file)
{
	std::vector<RgbaImage> frames;
	WebPData data{file.data(), file.size()};
	WebPAnimDecoderOptions options;
	WebPAnimDecoderOptionsInit(&options);
	options.color_mode = MODE_RGBA;
	WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
	if (decoder == nullptr)
		return frames;
	WebPAnimInfo info;
	WebPAnimDecoderGetInfo(decoder, &info);
	while (WebPAnimDecoderHasMoreFrames(decoder)) {
		uint8_t* canvas = nullptr;
		int timestamp = 0;
		if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp))
			break;
		RgbaImage image;
		image.width = int32(info.canvas_width);
		image.height = int32(info.canvas_height);
		image.rgba.assign(canvas, canvas + size_t(image.width) * size_t(image.height) * 4);
		frames.push_back(std::move(image));
	}
	WebPAnimDecoderDelete(decoder);
	return frames;
}

// Frames with alpha blended over the canvas or replacing it, lossy and lossless, some disposed
// to the background: each page is exactly what libwebp's animation decoder shows, also when the
// decode limit leaves room for blending a frame only a band of rows at a time.
TEST_F(PagesTest, WebPFramesBlendedAndDisposedAsLibWebPDoes)
{
	const int width = 300, height = 200;
	std::vector<WebPFrame> frames;
	auto add = [&](int x, int y, int w, int h, bool lossless, bool blend, bool dispose) {
		WebPFrame f;
		f.x = x;
		f.y = y;
		f.width = w;
		f.height = h;
		f.blend = blend;
		f.disposeToBackground = dispose;
		f.bitstream = WebPBitstream(TestPicture(w, h, true), lossless);
		frames.push_back(f);
	};
	add(0, 0, width, height, false, true, false); // key frame
	add(20, 30, 120, 90, false, true, false);     // lossy with alpha, blended
	add(100, 50, 150, 100, true, false, true);    // replaces its rectangle, then cleared
	add(90, 40, 160, 120, true, true, false);     // blended, but not where the last was cleared
	add(0, 0, width, height, false, true, false); // the whole canvas, blended
	add(0, 0, width, height, false, false, true); // replaces the whole canvas: a key frame
	add(50, 50, 100, 80, false, true, false);     // blended after a full disposal: a key frame
	const Bytes file = BuildAnimatedWebP(width, height, true, frames);
	const std::vector<RgbaImage> expected = LibWebPFrames(file);
	ASSERT_EQ(expected.size(), frames.size());

	// With 100 KB beside the file and the bitmap, the blended lossless frame (which libwebp
	// decodes whole, 77 KB) goes in bands of 36 rows and the lossy one in bands of 30.
	const size_t bitmap = size_t(width) * height * 4;
	for (const size_t limit : {size_t(0), file.size() + bitmap + 100 * 1024}) {
		SCOPED_TRACE(limit == 0 ? "whole frames" : "bands");
		kit::RosterAccess::SetDecodeLimitForTesting(limit);
		for (size_t i = 0; i < expected.size(); i++) {
			SCOPED_TRACE("page " + std::to_string(i + 1));
			const DecodeResult ours = RosterDecodeBytes(file, int32(i + 1));
			ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
			EXPECT_EQ(ours.pageCount, int32(frames.size()));
			EXPECT_TRUE(ImagesNear(ours.image, expected[i], 0));
		}
		kit::RosterAccess::SetDecodeLimitForTesting(0);
	}
}

TEST_F(PagesTest, SinglePageFormatsReportNoCount)
{
	const auto file = fDir / "r.png";
	const DecodeResult ours = RosterDecode(file);
	ASSERT_EQ(ours.status, B_OK);
	EXPECT_EQ(ours.pageCount, 0);
}

// A minimal EXIF block (little- or big-endian) with one orientation entry, inserted right after
// the SOI marker of a JPEG.
Bytes WithExifOrientation(const Bytes& jpeg, int orientation, bool bigEndian)
{
	Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
	auto u16 = [&](uint32_t v) {
		if (bigEndian)
			exif.insert(exif.end(), {uint8_t(v >> 8), uint8_t(v)});
		else
			exif.insert(exif.end(), {uint8_t(v), uint8_t(v >> 8)});
	};
	auto u32 = [&](uint32_t v) {
		if (bigEndian) {
			u16(v >> 16);
			u16(v & 0xffff);
		} else {
			u16(v & 0xffff);
			u16(v >> 16);
		}
	};
	exif.insert(exif.end(), {uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')});
	u16(42);
	u32(8);
	u16(1);      // one entry
	u16(0x0112); // orientation
	u16(3);      // SHORT
	u32(1);      // one value
	u16(uint32_t(orientation));
	u16(0);
	u32(0); // no next IFD
	Bytes out(jpeg.begin(), jpeg.begin() + 2);
	const size_t length = exif.size() + 2;
	out.insert(out.end(), {0xff, 0xe1, uint8_t(length >> 8), uint8_t(length)});
	out.insert(out.end(), exif.begin(), exif.end());
	out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
	return out;
}

TEST_F(PagesTest, JPEGTurnedUprightByExifOrientation)
{
	ASSERT_TRUE(translation_test::Run(
	    "cd " + Quote(fDir) + " && convert w.png -quality 95 -sampling-factor 1x1 plain.jpg"));
	const Bytes plain = pictra_test::ReadFileBytes(fDir / "plain.jpg");
	for (int orientation = 1; orientation <= 8; orientation++) {
		for (bool bigEndian : {false, true}) {
			SCOPED_TRACE("orientation " + std::to_string(orientation) +
			             (bigEndian ? " big-endian" : " little-endian"));
			const auto file = fDir / ("o" + std::to_string(orientation) + ".jpg");
			pictra_test::WriteFileBytes(file, WithExifOrientation(plain, orientation, bigEndian));
			const std::vector<RgbaImage> expected = MagickDecode(file.string(), "-auto-orient");
			ASSERT_EQ(expected.size(), 1u);
			const DecodeResult ours = RosterDecode(file);
			ASSERT_EQ(ours.status, B_OK);
			EXPECT_EQ(ours.image.width, orientation >= 5 ? 9 : 17);
			EXPECT_TRUE(ImagesNear(ours.image, expected[0], 1));

			BFile in(file.c_str(), B_READ_ONLY);
			translator_info info{};
			image_description description{};
			ASSERT_EQ(kit::RosterAccess::Describe(BTranslatorRoster::Default(), &in, nullptr, &info,
			                                      &description),
			          B_OK);
			EXPECT_EQ(description.width, ours.image.width);
			EXPECT_EQ(description.height, ours.image.height);
		}
	}
}

TEST_F(PagesTest, MalformedExifLeavesTheImageAsStored)
{
	ASSERT_TRUE(translation_test::Run("cd " + Quote(fDir) + " && convert w.png plain.jpg"));
	const Bytes plain = pictra_test::ReadFileBytes(fDir / "plain.jpg");
	const DecodeResult stored = RosterDecodeBytes(plain);
	ASSERT_EQ(stored.status, B_OK);
	Bytes bad = WithExifOrientation(plain, 6, false);
	struct Damage {
		const char* what;
		size_t at;
		uint8_t value;
	};
	// Offsets inside the EXIF block: 4 (after SOI and the APP1 marker) + 2 (length) + 6 ("Exif").
	const size_t tiff = 2 + 4 + 6;
	const Damage damages[] = {
	    {"byte order", tiff + 0, 'X'},
	    {"magic 42", tiff + 2, 41},
	    {"IFD offset past the end", tiff + 4, 0xf0},
	    {"entry count past the end", tiff + 8, 0x40},
	    {"orientation 9", tiff + 18, 9},
	    {"type LONG", tiff + 12, 4},
	};
	for (const Damage& d : damages) {
		SCOPED_TRACE(d.what);
		Bytes damaged = bad;
		damaged[d.at] = d.value;
		const DecodeResult ours = RosterDecodeBytes(damaged);
		ASSERT_EQ(ours.status, B_OK);
		EXPECT_TRUE(ImagesNear(ours.image, stored.image, 0));
	}
}

TEST_F(PagesTest, TIFFOrientationTag)
{
	ASSERT_TRUE(translation_test::Run("convert " + Quote(fDir / "w.png") + " -colors 32 " +
	                                  Quote(fDir / "w32.png")));
	const char* names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
	                       "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
	for (int i = 0; i < 8; i++) {
		SCOPED_TRACE(names[i]);
		const auto file = fDir / (std::string(names[i]) + ".tif");
		// The second file takes the general path (palette) instead of the plain RGB one; the
		// others are tiled, with tiles cut at the right and bottom edges.
		for (const char* layout : {"", " -type Palette", " -define tiff:tile-geometry=16x16",
		                           " -type Palette -define tiff:tile-geometry=16x16"}) {
			const bool palette = std::string(layout).find("Palette") != std::string::npos;
			ASSERT_TRUE(translation_test::Run("convert " +
			                                  Quote(fDir / (palette ? "w32.png" : "w.png")) +
			                                  layout + " -orient " + names[i] + " " + Quote(file)));
			const std::vector<RgbaImage> expected = MagickDecode(file.string(), "-auto-orient");
			ASSERT_EQ(expected.size(), 1u);
			const DecodeResult ours = RosterDecode(file);
			ASSERT_EQ(ours.status, B_OK);
			EXPECT_TRUE(ImagesNear(ours.image, expected[0], 1)) << layout;
		}
	}
}

// Identification reads headers only: files cut inside their pixel data are still identified
// (with their size) but do not translate.
TEST_F(PagesTest, IdentifyReadsOnlyHeaders)
{
	struct Case {
		const char* name;
		const char* options;
	};
	const Case cases[] = {{"cut.png", ""},
	                      {"cut.jpg", "-quality 90"},
	                      {"cut.bmp", ""},
	                      {"cut.webp", "-define webp:lossless=true"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const auto full = fDir / (std::string("full_") + c.name);
		ASSERT_TRUE(translation_test::Run("convert -size 300x200 plasma:fractal -seed 3 " +
		                                  std::string(c.options) + " " + Quote(full)));
		Bytes bytes = pictra_test::ReadFileBytes(full);
		bytes.resize(bytes.size() * 3 / 4);
		BMemoryIO io(static_cast<const void*>(bytes.data()), bytes.size());
		BTranslatorRoster* roster = BTranslatorRoster::Default();
		translator_info info{};
		image_description description{};
		if (std::string(c.name) == "cut.webp") {
			// WebP is read whole to find its chunks, so a cut file is refused at once.
			EXPECT_NE(kit::RosterAccess::Describe(roster, &io, nullptr, &info, &description), B_OK);
			continue;
		}
		ASSERT_EQ(kit::RosterAccess::Describe(roster, &io, nullptr, &info, &description), B_OK);
		EXPECT_EQ(description.width, 300);
		EXPECT_EQ(description.height, 200);
		EXPECT_EQ(io.Position(), 0);
		BBitmapStream stream;
		EXPECT_EQ(roster->Translate(&io, &info, nullptr, &stream, B_TRANSLATOR_BITMAP),
		          B_ILLEGAL_DATA);
		EXPECT_EQ(kit::BitmapStreamAccess::Bitmap(&stream), nullptr);
	}
}

} // namespace

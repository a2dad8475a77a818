// Decoded pixels against ImageMagick, the independent decoder, for files ImageMagick generates
// in every variant the translators claim to read. Each case also checks that the generated file
// really is the variant it names, so a case can never test something else by accident.
#include <functional>

#include "TestUtil.h"
#include "TranslationTestSupport.h"

using namespace translation_test;

namespace
{

using Bytes = std::vector<uint8_t>;

// Runs a table of cases, each telling ImageMagick how to turn one of two shared pictures into a
// file of a given format. The test body writes that file, lets the case's predicate inspect its
// raw bytes, decodes it with both ImageMagick and the roster, and compares colour space and
// pixels. The predicates come from small factories that read header fields at fixed offsets or
// search for a marker. The two source pictures are written once, before the first case, into a
// directory all cases share.
enum class Source { kOpaque, kAlpha };

struct DecodeCase {
	const char* name;
	const char* extension;
	Source source;
	// "-colors 200|PNG8:" puts -colors 200 after the input and writes to PNG8:<path>. The part
	// before the bar reaches the shell unquoted, so it splits into arguments and must carry its
	// own quotes, as 'rgb(0,0,40)' does.
	const char* options; // ImageMagick options between input and output; output prefix after '|'
	int tolerance;
	// Follows the written file, not the source picture: png_gray_trns starts from the opaque
	// picture but gains a transparent colour, so it expects B_RGBA32.
	color_space space;
	std::function<bool(const Bytes&)> isVariant;
	// Set by jpeg_cmyk alone, whose reference must be brought to sRGB before it can be compared
	// with the roster's RGB pixels.
	const char* decodeOptions = ""; // for ImageMagick's own decoding
};

uint32 LE16(const Bytes& b, size_t at)
{
	// A read past the end gives 0 instead of failing, so a truncated file simply does not match
	// the header values asked for. Bytes 0x7c 0x00 give 124.
	return b.size() > at + 1 ? b[at] | (b[at + 1] << 8) : 0;
}
uint32 LE32(const Bytes& b, size_t at)
{
	return LE16(b, at) | (LE16(b, at + 2) << 16);
}

bool Contains(const Bytes& b, const std::string& s)
{
	return std::search(b.begin(), b.end(), s.begin(), s.end()) != b.end();
}

// PNG: bit depth, colour type, interlace of the IHDR chunk, and whether a tRNS chunk exists.
std::function<bool(const Bytes&)> Png(int depth, int type, bool interlaced = false,
                                      bool trns = false)
{
	// Captures by value, because the predicate is stored in the table and called long after this
	// function has returned. The same holds for the factories below.
	return [=](const Bytes& b) {
		// The 8-byte signature and the chunk's length and type put IHDR's data at 16; width and
		// height take 8 bytes, so depth is at 24, colour type at 25 and interlace at 28. A tRNS
		// chunk that was not asked for is refused just as a missing one is.
		return b.size() > 29 && b[24] == depth && b[25] == type && (b[28] == 1) == interlaced &&
		       Contains(b, "tRNS") == trns;
	};
}

// JPEG: the frame marker (0xc0 baseline, 0xc2 progressive) and the number of components.
std::function<bool(const Bytes&)> Jpeg(int sof, int components)
{
	return [=](const Bytes& b) {
		// Starts past the two-byte start-of-image marker and lets the first frame marker decide.
		// After the marker come length (2), precision (1), height (2) and width (2), which puts
		// the component count at i + 9. 0xc1 is recognised too, so an extended sequential file
		// ends the search as a mismatch.
		for (size_t i = 2; i + 9 < b.size(); i++)
			if (b[i] == 0xff && (b[i + 1] == 0xc0 || b[i + 1] == 0xc1 || b[i + 1] == 0xc2))
				return b[i + 1] == sof && b[i + 9] == components;
		return false;
	};
}

// BMP: header size, bits per pixel and compression.
std::function<bool(const Bytes&)> Bmp(uint32 header, uint32 bits, uint32 compression)
{
	return [=](const Bytes& b) {
		// The file header is 14 bytes long, and the header after it begins with its own size,
		// which tells the layouts apart.
		if (LE32(b, 14) != header)
			return false;
		// The 12-byte header has 16-bit width and height, so the bit count sits at 14 + 4 + 2 + 2
		// + 2 = 24. It has no compression field, and the argument is ignored.
		if (header == 12)
			return LE16(b, 24) == bits;
		// Here width and height take 4 bytes each, moving the bit count to 28 and compression to
		// 30.
		return LE16(b, 28) == bits && LE32(b, 30) == compression;
	};
}

std::function<bool(const Bytes&)> Has(const char* text)
{
	// Keeps the pointer, not a copy of the text, so callers must pass something that outlives the
	// table, such as a string literal.
	return [=](const Bytes& b) { return Contains(b, text); };
}

std::function<bool(const Bytes&)> Any()
{
	return [](const Bytes&) { return true; };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in DecodeCase's namespace;
// without it a failure would show the struct as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os)
{
	*os << c.name;
}

class DecodeCorrectness : public ::testing::TestWithParam<DecodeCase>
{
protected:
	static void SetUpTestSuite()
	{
		sDir = pictra_test::MakeScratchDir("decode");
		WritePAM(sDir / "opaque.pam", TestPicture(37, 23, false));
		WritePAM(sDir / "alpha.pam", TestPicture(37, 23, true));
	}
	static std::filesystem::path sDir;
};

std::filesystem::path DecodeCorrectness::sDir;

TEST_P(DecodeCorrectness, MatchesImageMagick)
{
	const DecodeCase& c = GetParam();
	const std::string options = c.options;
	const size_t bar = options.find('|');
	// With no bar, find returns npos and substr takes the whole string, leaving the prefix empty.
	const std::string before = options.substr(0, bar);
	const std::string prefix = bar == std::string::npos ? "" : options.substr(bar + 1);
	const auto input = sDir / (c.source == Source::kAlpha ? "alpha.pam" : "opaque.pam");
	const auto file = sDir / (std::string(c.name) + "." + c.extension);
	// Prefix and path share one pair of single quotes so the shell passes them as a single
	// argument.
	ASSERT_TRUE(translation_test::Run("convert " + Quote(input) + " " + before + " '" + prefix +
	                                  file.string() + "'"))
	    << "ImageMagick could not write " << file;
	const Bytes bytes = pictra_test::ReadFileBytes(file);
	ASSERT_TRUE(c.isVariant(bytes)) << "ImageMagick did not write the variant " << c.name;

	const std::vector<RgbaImage> expected = MagickDecode(file.string(), c.decodeOptions);
	// Must stop the test here, since expected[0] is read below.
	ASSERT_EQ(expected.size(), 1u);
	const DecodeResult ours = RosterDecode(file);
	ASSERT_EQ(ours.status, B_OK);
	// Does not stop the test, so a wrong colour space still lets the pixels be compared.
	EXPECT_EQ(ours.space, c.space);
	EXPECT_TRUE(ImagesNear(ours.image, expected[0], c.tolerance));
}

// The grey rows reduce the levels to what the depth can hold before writing: -posterize 4 leaves
// four levels for 2 bits, -posterize 16 sixteen for 4 bits. The tolerance is 0 where both decoders
// should agree exactly and higher for rows such as lossy or 16-bit ones, where rounding may
// differ.
const DecodeCase kCases[] = {
    // PNG: every colour type and bit depth, interlacing, palette and tRNS transparency.
    {"png_gray1", "png", Source::kOpaque,
     "-colorspace Gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0", 0, B_RGB32,
     Png(1, 0)},
    {"png_gray2", "png", Source::kOpaque,
     "-colorspace Gray -posterize 4 -define png:bit-depth=2 -define png:color-type=0", 0, B_RGB32,
     Png(2, 0)},
    {"png_gray4", "png", Source::kOpaque,
     "-colorspace Gray -posterize 16 -define png:bit-depth=4 -define png:color-type=0", 0, B_RGB32,
     Png(4, 0)},
    {"png_gray8", "png", Source::kOpaque, "-colorspace Gray -define png:color-type=0", 0, B_RGB32,
     Png(8, 0)},
    {"png_gray16", "png", Source::kOpaque,
     "-colorspace Gray -depth 16 -define png:color-type=0 -define png:bit-depth=16", 1, B_RGB32,
     Png(16, 0)},
    {"png_grayalpha8", "png", Source::kAlpha, "-colorspace Gray -define png:color-type=4", 0,
     B_RGBA32, Png(8, 4)},
    {"png_grayalpha16", "png", Source::kAlpha,
     "-colorspace Gray -depth 16 -define png:color-type=4 -define png:bit-depth=16", 1, B_RGBA32,
     Png(16, 4)},
    {"png_rgb8", "png", Source::kOpaque, "|PNG24:", 0, B_RGB32, Png(8, 2)},
    {"png_rgb16", "png", Source::kOpaque, "-depth 16|PNG48:", 1, B_RGB32, Png(16, 2)},
    {"png_rgba8", "png", Source::kAlpha, "|PNG32:", 0, B_RGBA32, Png(8, 6)},
    {"png_rgba16", "png", Source::kAlpha, "-depth 16|PNG64:", 1, B_RGBA32, Png(16, 6)},
    {"png_palette8", "png", Source::kOpaque, "-colors 200|PNG8:", 0, B_RGB32, Png(8, 3)},
    {"png_palette_trns", "png", Source::kAlpha, "-colors 100|PNG8:", 0, B_RGBA32,
     Png(8, 3, false, true)},
    {"png_gray_trns", "png", Source::kOpaque,
     "-colorspace Gray -posterize 4 -transparent black -define png:color-type=0 "
     "-define png:bit-depth=8",
     0, B_RGBA32, Png(8, 0, false, true)},
    {"png_rgb_trns", "png", Source::kOpaque, "-transparent 'rgb(0,0,40)'|PNG24:", 0, B_RGBA32,
     Png(8, 2, false, true)},
    {"png_interlaced_rgba", "png", Source::kAlpha, "-interlace PNG|PNG32:", 0, B_RGBA32,
     Png(8, 6, true)},
    {"png_interlaced_palette", "png", Source::kOpaque, "-interlace PNG -colors 50|PNG8:", 0,
     B_RGB32, Png(8, 3, true)},
    {"png_interlaced_gray16", "png", Source::kOpaque,
     "-interlace PNG -colorspace Gray -depth 16 -define png:color-type=0 "
     "-define png:bit-depth=16",
     1, B_RGB32, Png(16, 0, true)},

    // JPEG: baseline (subsampled and not), progressive, greyscale, CMYK.
    {"jpeg_baseline420", "jpg", Source::kOpaque, "-quality 75 -sampling-factor 2x2", 1, B_RGB32,
     Jpeg(0xc0, 3)},
    {"jpeg_baseline444", "jpg", Source::kOpaque, "-quality 95 -sampling-factor 1x1", 1, B_RGB32,
     Jpeg(0xc0, 3)},
    {"jpeg_progressive", "jpg", Source::kOpaque, "-quality 85 -interlace JPEG", 1, B_RGB32,
     Jpeg(0xc2, 3)},
    {"jpeg_gray", "jpg", Source::kOpaque, "-colorspace Gray", 1, B_RGB32, Jpeg(0xc0, 1)},
    {"jpeg_cmyk", "jpg", Source::kOpaque, "-colorspace CMYK", 2, B_RGB32, Jpeg(0xc0, 4),
     "-colorspace sRGB"},

    // TIFF: compressions, sample layouts, tiles.
    {"tiff_none", "tif", Source::kOpaque, "-compress None", 0, B_RGB32, Any()},
    {"tiff_lzw", "tif", Source::kOpaque, "-compress LZW", 0, B_RGB32, Any()},
    {"tiff_zip", "tif", Source::kOpaque, "-compress Zip", 0, B_RGB32, Any()},
    {"tiff_packbits", "tif", Source::kOpaque, "-compress RLE", 0, B_RGB32, Any()},
    {"tiff_jpeg", "tif", Source::kOpaque, "-compress JPEG -quality 90", 8, B_RGB32, Any()},
    {"tiff_rgba", "tif", Source::kAlpha, "-compress LZW", 2, B_RGBA32, Any()},
    {"tiff_gray", "tif", Source::kOpaque, "-colorspace Gray -compress Zip", 0, B_RGB32, Any()},
    {"tiff_palette", "tif", Source::kOpaque, "-colors 60 -type Palette", 1, B_RGB32, Any()},
    {"tiff_16bit", "tif", Source::kOpaque, "-depth 16", 1, B_RGB32, Any()},
    {"tiff_bilevel_g4", "tif", Source::kOpaque, "-monochrome -compress Group4", 0, B_RGB32, Any()},
    {"tiff_tiled", "tif", Source::kOpaque, "-compress Zip -define tiff:tile-geometry=16x16", 0,
     B_RGB32, Any()},
    {"tiff_tiled_rgba", "tif", Source::kAlpha, "-compress Zip -define tiff:tile-geometry=16x16", 0,
     B_RGBA32, Any()},
    {"tiff_planar", "tif", Source::kOpaque, "-interlace Plane", 0, B_RGB32, Any()},

    // GIF stills (animations have their own test).
    {"gif_still", "gif", Source::kOpaque, "-colors 200", 0, B_RGB32, Has("GIF8")},
    {"gif_transparent", "gif", Source::kAlpha, "-colors 100", 0, B_RGBA32, Has("GIF89a")},
    {"gif_interlaced", "gif", Source::kOpaque, "-colors 64 -interlace GIF", 0, B_RGB32,
     Has("GIF8")},

    // WebP stills: lossy and lossless, with and without alpha.
    {"webp_lossy", "webp", Source::kOpaque, "-quality 80", 3, B_RGB32, Has("VP8 ")},
    {"webp_lossy_alpha", "webp", Source::kAlpha, "-quality 80", 3, B_RGBA32, Has("ALPH")},
    {"webp_lossless", "webp", Source::kOpaque, "-define webp:lossless=true", 0, B_RGB32,
     Has("VP8L")},
    {"webp_lossless_alpha", "webp", Source::kAlpha,
     "-define webp:lossless=true -define webp:exact=true", 0, B_RGBA32, Has("VP8L")},

    // BMP: bit depths, masks, RLE8, the OS/2 header.
    {"bmp_24", "bmp", Source::kOpaque, "|BMP3:", 0, B_RGB32, Bmp(40, 24, 0)},
    {"bmp_8", "bmp", Source::kOpaque, "-colors 200 -type Palette -compress None|BMP3:", 0, B_RGB32,
     Bmp(40, 8, 0)},
    {"bmp_1", "bmp", Source::kOpaque, "-type Bilevel|BMP3:", 0, B_RGB32, Bmp(40, 1, 0)},
    {"bmp_rle8", "bmp", Source::kOpaque, "-colors 20 -type Palette -compress RLE|BMP3:", 0, B_RGB32,
     Bmp(40, 8, 1)},
    {"bmp_32_alpha", "bmp", Source::kAlpha, "|BMP:", 0, B_RGBA32, Bmp(124, 32, 3)},
    {"bmp_565", "bmp", Source::kOpaque, "-define bmp:subtype=RGB565|BMP:", 1, B_RGB32,
     Bmp(124, 16, 3)},
    {"bmp_os2", "bmp", Source::kOpaque, "|BMP2:", 0, B_RGB32, Bmp(12, 24, 0)},
};

INSTANTIATE_TEST_SUITE_P(Formats, DecodeCorrectness, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) {
	                         // The name becomes part of the test's name as well as the file's, so
	                         // it must be unique and use only letters, digits and underscores.
	                         return std::string(info.param.name);
                         });

} // namespace

// TIFF layouts the reader converts a band or a tile at a time (planes stored apart, tiles,
// subsampled YCbCr, bit depths below and above 8, palettes; single strips and many, partial
// tiles and partial sampling blocks at the edges) read exactly as libtiff's own RGBA reader,
// which converts the whole page at once, reads them.
#include "FileBuilders.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"

using namespace translation_test;

namespace
{

TEST(TIFFLayouts, BandsReadAsLibTIFFReadsTheWholePage)
{
	struct Case {
		const char* name;
		TIFFLayout layout;
	};
	auto layout = [](int photometric, int bits, int samples, bool separate, int rowsPerStrip) {
		TIFFLayout l;
		l.photometric = photometric;
		l.bitsPerSample = bits;
		l.samplesPerPixel = samples;
		l.separatePlanes = separate;
		l.rowsPerStrip = rowsPerStrip;
		return l;
	};
	auto ycbcr = [](int h, int v, int rowsPerStrip) {
		TIFFLayout l;
		l.photometric = 6;
		l.samplesPerPixel = 3;
		l.subsampling[0] = h;
		l.subsampling[1] = v;
		l.rowsPerStrip = rowsPerStrip;
		l.compression = 1;
		return l;
	};
	auto wide = [](TIFFLayout l) {
		l.width = 40001;
		l.height = 61;
		l.tileWidth = 32768;
		l.tileHeight = 64;
		return l;
	};
	const Case cases[] = {
	    {"grey, many strips", layout(1, 8, 1, false, 4)},
	    {"grey, one strip", layout(1, 8, 1, false, 29)},
	    {"grey, tiles", layout(1, 8, 1, false, 0)},
	    {"grey 16-bit, one strip", layout(1, 16, 1, false, 29)},
	    {"bilevel, one strip", layout(0, 1, 1, false, 29)},
	    {"bilevel, tiles", layout(1, 1, 1, false, 0)},
	    {"palette 4-bit, strips", layout(3, 4, 1, false, 5)},
	    {"palette 8-bit, tiles", layout(3, 8, 1, false, 0)},
	    {"rgb 16-bit, strips", layout(2, 16, 3, false, 7)},
	    {"rgb premultiplied alpha, strips", layout(2, 8, 4, false, 6)},
	    {"rgb planes apart, strips", layout(2, 8, 3, true, 8)},
	    {"rgb planes apart, one strip each", layout(2, 8, 3, true, 29)},
	    {"rgb planes apart, tiles", layout(2, 8, 3, true, 0)},
	    {"cmyk, strips", layout(5, 8, 4, false, 3)},
	    {"ycbcr 2x2, strips", ycbcr(2, 2, 8)},
	    {"ycbcr 2x2, one strip", ycbcr(2, 2, 30)},
	    {"ycbcr 2x1, strips", ycbcr(2, 1, 5)},
	    {"ycbcr 4x2, strips", ycbcr(4, 2, 4)},
	    {"ycbcr 2x2, tiles", ycbcr(2, 2, 0)},
	    // Pages wide enough that a strip or a tile is converted in several bands.
	    {"wide grey, one strip", wide(layout(1, 8, 1, false, 61))},
	    {"wide bilevel, one strip", wide(layout(1, 1, 1, false, 61))},
	    {"wide rgb planes apart, one strip each", wide(layout(2, 8, 3, true, 61))},
	    {"wide ycbcr 2x2, one strip", wide(ycbcr(2, 2, 62))},
	    {"wide grey, tiles", wide(layout(1, 8, 1, false, 0))},
	    {"wide ycbcr 2x2, tiles", wide(ycbcr(2, 2, 0))},
	};
	const std::filesystem::path dir = pictra_test::MakeScratchDir("tiff-layouts");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes file = BuildTIFF(dir, c.layout);
		const RgbaImage expected = LibTIFFDecode(dir, file);
		ASSERT_GT(expected.width, 0) << "libtiff cannot read its own file";
		const DecodeResult ours = RosterDecodeBytes(file);
		ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
		EXPECT_TRUE(ImagesNear(ours.image, expected, 0));
	}
}

} // namespace

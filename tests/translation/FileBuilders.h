// Image files made by the tests with the codec libraries' own encoders (or by hand where a
// library would refuse the shape): animations with chosen frames, disposal and blending, and the
// small files with huge canvases, many frames or many scans that hostile-input tests need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "TranslationTestSupport.h"

namespace translation_test
{

using Bytes = std::vector<uint8_t>;

// A GIF frame: a rectangle filled with one palette index (of a two-colour palette: 0 black,
// 1 white), with its disposal (0 to 3, as in the graphics control block) and transparent index
// (-1: none).
struct GifFrame {
	int left = 0, top = 0, width = 1, height = 1;
	int disposal = 0;
	int transparent = -1;
	int index = 1;
};
// An animated GIF through giflib's encoder.
Bytes BuildGif(int width, int height, const std::vector<GifFrame>& frames);

// The chunks of one WebP bitstream (VP8L, or VP8 with its ALPH chunk), as an ANMF chunk holds
// them, encoded by libwebp.
Bytes WebPBitstream(const RgbaImage& image, bool lossless);
struct WebPFrame {
	int x = 0, y = 0; // even
	int width = 1, height = 1;
	bool blend = true;
	bool disposeToBackground = false;
	Bytes bitstream;
};
// An animated WebP (VP8X, ANIM and one ANMF chunk per frame), assembled by hand so that any
// canvas size can be declared.
Bytes BuildAnimatedWebP(int width, int height, bool alpha, const std::vector<WebPFrame>& frames);

// A greyscale JPEG through libjpeg: baseline (scans 0), libjpeg's progressive script (scans 1),
// or a progressive file of exactly `scans` scans (2 to 127).
Bytes BuildGreyJPEG(int width, int height, int scans);

// An 8-bit greyscale TIFF through libtiff, deflate-compressed, `rowsPerStrip` rows a strip,
// with an orientation tag.
Bytes BuildGreyTIFF(const std::filesystem::path& dir, int width, int height, int rowsPerStrip,
                    int orientation);
// A TIFF page in any layout libtiff writes, filled with patterned raw samples (for YCbCr, the
// raw sampling blocks): what the reader must convert exactly as libtiff's own RGBA reader does.
struct TIFFLayout {
	int width = 37, height = 29;
	int photometric = 1; // PHOTOMETRIC_*
	int bitsPerSample = 8;
	int samplesPerPixel = 1;
	bool separatePlanes = false;
	int subsampling[2] = {1, 1}; // YCbCr only
	int rowsPerStrip = 0;        // 0: tiled
	int tileWidth = 16, tileHeight = 16;
	int compression = 8; // COMPRESSION_ADOBE_DEFLATE
};
Bytes BuildTIFF(const std::filesystem::path& dir, const TIFFLayout& layout);
// libtiff's own reading of a TIFF's first page through TIFFReadRGBAImageOriented, as RGBA.
RgbaImage LibTIFFDecode(const std::filesystem::path& dir, const Bytes& file);

// An 8-bit palette TIFF through libtiff.
Bytes BuildPaletteTIFF(const std::filesystem::path& dir, int width, int height);

// A BMP with an RLE8 stream of nothing but the end-of-bitmap code: every pixel is colour 0.
Bytes BuildEmptyRLE8(int width, int height);

} // namespace translation_test

// Image files made by the tests with the codec libraries' own encoders (or by hand where a
// library would refuse the shape): animations with chosen frames, disposal and blending, and the
// small files with huge canvases, many frames or many scans that hostile-input tests need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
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

// A JPEG XL file through libjxl's encoder: one frame per image (an animation when there are
// several, of frames of a tenth of a second unless `durations` says otherwise), `bits` bits a
// sample (8, or 16 with the samples taken from `wide` when it is given: R, G, B, A of every pixel),
// with the codestream orientation `orientation`; lossless at distance 0. `icc` replaces the sRGB
// colour encoding. With `grey`, one colour channel (the frames' red). With `resampling` of 2, 4 or
// 8 the frames are given that many times smaller than the image, which the decoder upsamples: a
// large image from a small frame.
struct JXLOptions {
	bool alpha = false;
	bool grey = false;
	int resampling = 1;
	int orientation = 1;
	float distance = 0;
	int bits = 8;
	int effort = 3; // libjxl's, 1 to 9
	std::vector<uint16_t> wide;
	Bytes icc;
	// An animation's timing: each frame's duration in ticks (1 each when empty), the ticks a
	// second as a fraction, and the plays (0 for ever).
	std::vector<uint32_t> durations;
	uint32_t ticksNumerator = 10;
	uint32_t ticksDenominator = 1;
	uint32_t loops = 0;
};
Bytes BuildJXL(const std::vector<RgbaImage>& frames, const JXLOptions& options);

// An AVIF image sequence through libavif's encoder (an AV1 encoder libavif finds): one frame per
// image, frame i lasting durations[i] ticks of `timescale` a second (1 when not given), a key
// frame every `keyframes` frames (0: the first only); lossless (4:4:4, identity matrix) or lossy
// 4:2:0; with alpha when `alpha`. Empty when libavif cannot encode here.
struct AVIFSequenceOptions {
	std::vector<uint64_t> durations;
	uint64_t timescale = 1000;
	int keyframes = 0;
	bool lossless = true;
	bool alpha = false;
};
Bytes BuildAVIFSequence(const std::vector<RgbaImage>& frames, const AVIFSequenceOptions& options);

// A PNG through libpng: 8-bit RGB(A) of `image`, or 16-bit RGB(A) of `wide` (R, G, B, A of every
// pixel) when it is given; with an iCCP chunk when `icc` is given, else with gAMA when `gamma` is
// (the file's exponent) and cHRM when `chromaticities` are (white, red, green, blue x, y). With
// `grey`, one channel (the red samples); `interlaced`: Adam7.
struct PNGColour {
	bool alpha = false;
	bool grey = false;
	bool interlaced = false;
	std::vector<uint16_t> wide;
	Bytes icc;
	double gamma = 0;
	std::vector<double> chromaticities;
};
Bytes BuildPNG(const RgbaImage& image, const PNGColour& colour);

// A baseline RGB JPEG through libjpeg at `quality`, with `icc` in APP2 markers when given.
Bytes BuildJPEG(const RgbaImage& image, int quality, const Bytes& icc);

// A JPEG through libjpeg of `image` (its RGB, or with `grey` one component of its red) in a layout
// of several scans, or baseline. `h` x `v` is the luma's sampling against the chroma's (1 x 1:
// 4:4:4, 2 x 2: 4:2:0, 2 x 1: 4:2:2).
enum class JPEGScans {
	kBaseline,
	kProgressive, // libjpeg's progressive script
	kSeparate,    // sequential, one scan per component
	kDCOnly,      // progressive with DC scans only: the decoder smooths every block
	kCoarse,      // progressive: DC at half precision, AC 1 to 5 only, no refinement
};
struct JPEGLayout {
	int h = 2, v = 2;
	bool grey = false;
	JPEGScans scans = JPEGScans::kProgressive;
	int quality = 85;
};
Bytes BuildLayoutJPEG(const RgbaImage& image, const JPEGLayout& layout);
// The same of a `width` x `height` picture whose rows `row` makes (R, G, B of each pixel), for
// images too large to hold twice.
Bytes BuildLayoutJPEG(int32 width, int32 height,
                      const std::function<void(int32 y, uint8_t* rgb)>& row,
                      const JPEGLayout& layout);
// libjpeg's own decoding of `file` (its memory manager, default settings) into B, G, R, A bytes
// of 255 alpha, the decoder's layout; reduced by 2^`reduce` through the scaled inverse DCT, as the
// translator asks for a reduced picture. Empty on failure.
std::vector<uint8_t> LibJPEGDecode(const Bytes& file, int reduce, int32* width, int32* height);

// An RGB (or, with `grey`, one-channel) TIFF through libtiff, 8 bits a sample from `image` or
// 16 from `wide` (R, G, B, A of every pixel; grey takes R), with `icc` as its ICC profile tag.
Bytes BuildColourTIFF(const std::filesystem::path& dir, const RgbaImage& image, bool grey,
                      const std::vector<uint16_t>& wide, const Bytes& icc);

// A lossless WebP through libwebp, with `icc` in an ICCP chunk (added by libwebpmux).
Bytes BuildWebP(const RgbaImage& image, bool alpha, const Bytes& icc);

// The coded picture of a single-image HEIF file (heif-enc's): its item type, its decoder
// configuration property (the whole hvcC or av1C box), its ispe size and its coded data.
struct HEIFPicture {
	std::string type = "hvc1";
	Bytes config;
	uint32_t width = 0, height = 0;
	Bytes data;
};
// Empty when the file is not laid out as one coded item whose data lies in one extent.
HEIFPicture ExtractHEIFPicture(const Bytes& file);

// A HEIF file assembled by hand from items, so that any structure can be declared: derived images
// and references to items of any kind, item information split over several iinf boxes, several
// ipma entries for one item. Item data goes into the mdat box (or, for `inData` items, the idat
// box); every item's properties are listed in `properties` (indices into `propertyBoxes`, from 1).
struct HEIFItem {
	uint16_t id = 0;
	std::string type;
	bool hidden = false;
	Bytes data;
	bool inData = false;
	std::vector<uint8_t> properties;
	int infoBox = 0; // which iinf box lists it (0: the first)
};
struct HEIFReference {
	std::string type; // dimg, auxl, thmb
	uint16_t from = 0;
	std::vector<uint16_t> to;
};
struct HEIFLayout {
	std::string brand = "heic";
	uint16_t primary = 1;
	std::vector<HEIFItem> items;
	std::vector<HEIFReference> references;
	std::vector<Bytes> propertyBoxes; // whole boxes
	// Further ipma entries (item, property indices), after those the items make.
	std::vector<std::pair<uint16_t, std::vector<uint8_t>>> extraAssociations;
};
Bytes BuildHEIF(const HEIFLayout& layout);
// A whole box of `type` around `payload`; with `version` >= 0 a full box (flags 0).
Bytes HEIFBox(const char* type, const Bytes& payload, int version = -1);
// An ispe property box.
Bytes HEIFSize(uint32_t width, uint32_t height);

// A BMP with an RLE8 stream of nothing but the end-of-bitmap code: every pixel is colour 0.
Bytes BuildEmptyRLE8(int width, int height);

} // namespace translation_test

// Helpers for the translation tests: images as plain RGBA bytes, decoding through our roster and
// through ImageMagick (the independent decoder), generating files with ImageMagick, comparing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "SupportDefs.h"

namespace translation_test
{

struct RgbaImage {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint8_t> rgba; // row-major, 4 bytes per pixel
};

// Runs a shell command; true when it exits with 0.
bool Run(const std::string& command);
// Runs a shell command and returns its standard output (empty on failure).
std::vector<uint8_t> Capture(const std::string& command);
std::string Quote(const std::filesystem::path& path);

// ImageMagick's decoding of `source` (a file name, maybe with [frame]) after `options`; every
// image of the output (one per frame with -coalesce).
std::vector<RgbaImage> MagickDecode(const std::string& source, const std::string& options = "");
// Parses one or more PAM images (DEPTH 1 to 4) into RGBA.
std::vector<RgbaImage> ParsePAM(const std::vector<uint8_t>& bytes);

// A bitmap's pixels as RGBA (B_RGB32 counts as opaque).
RgbaImage FromBitmap(const BBitmap& bitmap);
// A new B_RGB32 or B_RGBA32 bitmap holding `image`.
BBitmap* ToBitmap(const RgbaImage& image, bool alpha);

struct DecodeResult {
	status_t status = B_ERROR;
	color_space space = B_NO_COLOR_SPACE;
	int32 pageCount = 0; // "/documentCount", 0 when absent
	RgbaImage image;
};
// Identifies and translates `path` (page `page`) through the default roster.
DecodeResult RosterDecode(const std::filesystem::path& path, int32 page = 1);
DecodeResult RosterDecodeBytes(const std::vector<uint8_t>& bytes, int32 page = 1);

// Largest channel difference, with the colour of pixels transparent in both ignored; -1 when
// the sizes differ.
int MaxDifference(const RgbaImage& a, const RgbaImage& b);

// The sizes agree and every channel lies within `tolerance`.
::testing::AssertionResult ImagesNear(const RgbaImage& a, const RgbaImage& b, int tolerance);

// A deterministic test picture with smooth and sharp colour changes; with `alpha`, an alpha
// ramp with fully transparent and fully opaque parts.
RgbaImage TestPicture(int32 width, int32 height, bool alpha);
// Writes `image` as a PAM file that ImageMagick reads as the source of generated files.
void WritePAM(const std::filesystem::path& path, const RgbaImage& image);

} // namespace translation_test

// ImageProcessor: the Filter that turns an image a quarter turn either way, mirrors it left to
// right or top to bottom, or inverts its colours, for every layout of one to four bytes per pixel.
// Pixels are moved as bytes, so every operation but inversion is exact and independent of the
// colour model.
//
// Work units are source rows; a band of source rows becomes a band of destination columns for the
// turns, so bands never write the same destination pixel. Rows are always addressed through
// BytesPerRow(); the turns work in square tiles inside the band so that reads and writes both stay
// in cache.
//
// Inversion flips the colour bits and keeps alpha: bytes 0..2 of 4-byte pixels (byte 3 is alpha or
// padding and is copied), every byte of 1-, 2- and 3-byte pixels. Where that byte rule would not
// line up with the channels, the colour bits are flipped instead:
// - B_RGB32_BIG, B_RGBA32_BIG (memory order alpha/pad, red, green, blue): bytes 1..3, byte 0 kept;
// - B_RGBA15 (16-bit little-endian value ARRRRRGGGGGBBBBB): bytes 0xff, 0x7f: the alpha bit kept;
// - B_RGBA15_BIG (the same value big-endian): bytes 0x7f, 0xff.
// The unused top bit of B_RGB15 and B_RGB15_BIG is flipped with the rest, as the byte rule says.
//
// Invariants: fPixelSize, fLastColumn, fLastRow, fSrcRowBytes and fDestRowBytes are set by
// CreateDestImage before any band runs; a started operation always completes (no cancellation).
#pragma once

#include "Filter.h"
#include "GraphicsDefs.h"

class ImageProcessor : public Filter
{
public:
	enum operation {
		kOpRotateCW = 0,
		kOpRotateCCW = 1,
		kOpMirrorLeftRight = 2,
		kOpMirrorTopBottom = 3,
		kOpInvert = 4,
	};

	ImageProcessor(operation op, BBitmap* image, const BMessenger& listener, uint32 what);

	BBitmap* CreateDestImage(BBitmap* srcImage) override;
	int32 GetNumberOfUnits() override;
	void Run(int32 i, int32 n) override;

	// Bytes per pixel of a layout; 0 or less when the processor cannot handle it.
	int32 BytesPerPixel(color_space cs) const;

private:
	operation fOperation;
	int32 fPixelSize;
	int32 fLastColumn;
	int32 fLastRow;
	int32 fSrcRowBytes;
	int32 fDestRowBytes;
};

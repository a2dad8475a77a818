#include "ImageProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Bitmap.h"

namespace {

// Pixels of a turn are moved in square tiles of this many pixels per side: a tile's source rows
// and destination rows both stay in the first-level cache.
constexpr int32 kTile = 64;

int32 LastIndex(float extent) { return int32(std::ceil(extent)); }

template <int P>
inline void CopyPixel(uint8* to, const uint8* from)
{
	std::memcpy(to, from, P);
}

struct Geometry {
	const uint8* src;
	uint8* dst;
	size_t srcRowBytes;
	size_t dstRowBytes;
	int32 lastColumn;
	int32 lastRow;
};

// Source (x, y) goes to destination column lastRow - y, row x.
template <int P>
void RotateCW(const Geometry& g, int32 from, int32 to)
{
	for (int32 yb = from; yb <= to; yb += kTile) {
		int32 ye = std::min(to, yb + kTile - 1);
		for (int32 xb = 0; xb <= g.lastColumn; xb += kTile) {
			int32 xe = std::min(g.lastColumn, xb + kTile - 1);
			for (int32 x = xb; x <= xe; x++) {
				uint8* out = g.dst + size_t(x) * g.dstRowBytes;
				const uint8* in = g.src + size_t(x) * P;
				for (int32 y = yb; y <= ye; y++)
					CopyPixel<P>(out + size_t(g.lastRow - y) * P, in + size_t(y) * g.srcRowBytes);
			}
		}
	}
}

// Source (x, y) goes to destination column y, row lastColumn - x.
template <int P>
void RotateCCW(const Geometry& g, int32 from, int32 to)
{
	for (int32 yb = from; yb <= to; yb += kTile) {
		int32 ye = std::min(to, yb + kTile - 1);
		for (int32 xb = 0; xb <= g.lastColumn; xb += kTile) {
			int32 xe = std::min(g.lastColumn, xb + kTile - 1);
			for (int32 x = xb; x <= xe; x++) {
				uint8* out = g.dst + size_t(g.lastColumn - x) * g.dstRowBytes;
				const uint8* in = g.src + size_t(x) * P;
				for (int32 y = yb; y <= ye; y++)
					CopyPixel<P>(out + size_t(y) * P, in + size_t(y) * g.srcRowBytes);
			}
		}
	}
}

template <int P>
void MirrorLeftRight(const Geometry& g, int32 from, int32 to)
{
	for (int32 y = from; y <= to; y++) {
		const uint8* in = g.src + size_t(y) * g.srcRowBytes;
		uint8* out = g.dst + size_t(y) * g.dstRowBytes + size_t(g.lastColumn) * P;
		for (int32 x = 0; x <= g.lastColumn; x++)
			CopyPixel<P>(out - size_t(x) * P, in + size_t(x) * P);
	}
}

void MirrorTopBottom(const Geometry& g, int32 pixelSize, int32 from, int32 to)
{
	size_t bytes = (size_t(g.lastColumn) + 1) * size_t(pixelSize);
	for (int32 y = from; y <= to; y++)
		std::memcpy(g.dst + size_t(g.lastRow - y) * g.dstRowBytes, g.src + size_t(y) * g.srcRowBytes,
			bytes);
}

// The bytes XORed into each pixel by an inversion (see the header for the choices).
void InversionMask(color_space space, int32 pixelSize, uint8 mask[4])
{
	for (int32 k = 0; k < 4; k++)
		mask[k] = k < pixelSize ? 0xff : 0x00;
	switch (space) {
	case B_RGB32:
	case B_RGBA32: mask[3] = 0x00; break;
	case B_RGB32_BIG:
	case B_RGBA32_BIG: mask[0] = 0x00; break;
	case B_RGBA15: mask[1] = 0x7f; break;
	case B_RGBA15_BIG: mask[0] = 0x7f; break;
	default: break;
	}
}

void Invert(const Geometry& g, const uint8 mask[4], int32 pixelSize, int32 from, int32 to)
{
	size_t bytes = (size_t(g.lastColumn) + 1) * size_t(pixelSize);
	size_t words = bytes / 8;
	// One row of the mask, so the inner loop is a plain XOR of 8-byte words.
	std::vector<uint64> rowMask(words + 1);
	uint8* m = reinterpret_cast<uint8*>(rowMask.data());
	for (size_t k = 0; k < 8 * (words + 1); k++)
		m[k] = mask[k % size_t(pixelSize)];
	for (int32 y = from; y <= to; y++) {
		const uint8* in = g.src + size_t(y) * g.srcRowBytes;
		uint8* out = g.dst + size_t(y) * g.dstRowBytes;
		for (size_t w = 0; w < words; w++) {
			uint64 v;
			std::memcpy(&v, in + 8 * w, 8);
			v ^= rowMask[w];
			std::memcpy(out + 8 * w, &v, 8);
		}
		for (size_t k = 8 * words; k < bytes; k++)
			out[k] = in[k] ^ m[k];
	}
}

template <int P>
void Transform(ImageProcessor::operation op, const Geometry& g, int32 from, int32 to)
{
	switch (op) {
	case ImageProcessor::kOpRotateCW: RotateCW<P>(g, from, to); break;
	case ImageProcessor::kOpRotateCCW: RotateCCW<P>(g, from, to); break;
	case ImageProcessor::kOpMirrorLeftRight: MirrorLeftRight<P>(g, from, to); break;
	case ImageProcessor::kOpMirrorTopBottom: MirrorTopBottom(g, P, from, to); break;
	default: break;
	}
}

} // namespace

ImageProcessor::ImageProcessor(operation op, BBitmap* image, BMessenger listener, uint32 what)
	: Filter(image, listener, what),
	  fOperation(op),
	  fPixelSize(0),
	  fLastColumn(0),
	  fLastRow(0),
	  fSrcRowBytes(0),
	  fDestRowBytes(0)
{
}

int32 ImageProcessor::BytesPerPixel(color_space cs) const
{
	switch (cs) {
	case B_GRAY1: return 0;
	case B_GRAY8:
	case B_CMAP8: return 1;
	case B_RGB24:
	case B_RGB24_BIG: return 3;
	case B_RGB16:
	case B_RGB15:
	case B_RGB16_BIG:
	case B_RGB15_BIG:
	case B_RGBA15:
	case B_RGBA15_BIG: return 2;
	case B_RGB32:
	case B_RGB32_BIG:
	case B_RGBA32:
	case B_RGBA32_BIG: return 4;
	default: return -1;
	}
}

BBitmap* ImageProcessor::CreateDestImage(BBitmap* srcImage)
{
	BBitmap* source = GetSrcImage();
	if (source == nullptr || !source->IsValid())
		return nullptr;
	fPixelSize = BytesPerPixel(source->ColorSpace());
	if (fPixelSize <= 0)
		return nullptr;
	BRect bounds = source->Bounds();
	fLastColumn = LastIndex(bounds.right - bounds.left);
	fLastRow = LastIndex(bounds.bottom - bounds.top);
	BRect destBounds = fOperation == kOpRotateCW || fOperation == kOpRotateCCW
		? BRect(0, 0, float(fLastRow), float(fLastColumn))
		: BRect(0, 0, float(fLastColumn), float(fLastRow));
	BBitmap* dest = new BBitmap(destBounds, source->ColorSpace(), false, false);
	if (!IsBitmapValid(dest)) {
		delete dest;
		return nullptr;
	}
	fSrcRowBytes = source->BytesPerRow();
	fDestRowBytes = dest->BytesPerRow();
	return dest;
}

int32 ImageProcessor::GetNumberOfUnits()
{
	BBitmap* source = GetSrcImage();
	if (source == nullptr)
		return 0;
	BRect bounds = source->Bounds();
	return LastIndex(bounds.bottom - bounds.top) + 1;
}

void ImageProcessor::Run(int32 i, int32 n)
{
	BBitmap* dest = GetDestImage();
	BBitmap* source = GetSrcImage();
	if (dest == nullptr || source == nullptr || n < 1)
		return;
	int32 rows = fLastRow + 1;
	int32 per = rows / n;
	int32 from = i * per;
	int32 to = i + 1 == n ? fLastRow : from + per - 1;
	if (from > to)
		return;
	Geometry g{static_cast<const uint8*>(source->Bits()), static_cast<uint8*>(dest->Bits()),
		size_t(fSrcRowBytes), size_t(fDestRowBytes), fLastColumn, fLastRow};
	if (fOperation == kOpInvert) {
		uint8 mask[4];
		InversionMask(source->ColorSpace(), fPixelSize, mask);
		Invert(g, mask, fPixelSize, from, to);
		return;
	}
	switch (fPixelSize) {
	case 1: Transform<1>(fOperation, g, from, to); break;
	case 2: Transform<2>(fOperation, g, from, to); break;
	case 3: Transform<3>(fOperation, g, from, to); break;
	case 4: Transform<4>(fOperation, g, from, to); break;
	default: break;
	}
}

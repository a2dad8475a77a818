#include "ImageProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Bitmap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Pixels of a turn are moved in square tiles of this many pixels per side: a tile's source rows
// and destination rows both stay in the first-level cache.
constexpr int32 kTile = 64;

int32 LastIndex(float extent)
{
	return int32(std::ceil(extent));
}

template <int P> inline void CopyPixel(uint8* to, const uint8* from)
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

// Turns one tile: source rows [yb, ye], columns [xb, xe]. `cw` selects the direction:
// clockwise, source (x, y) goes to destination column lastRow - y, row x; counter-clockwise, to
// column y, row lastColumn - x.
template <int P> void TurnPixels(const Geometry& g, bool cw, int32 yb, int32 ye, int32 xb, int32 xe)
{
	for (int32 x = xb; x <= xe; x++) {
		uint8* out = g.dst + size_t(cw ? x : g.lastColumn - x) * g.dstRowBytes;
		const uint8* in = g.src + size_t(x) * P;
		for (int32 y = yb; y <= ye; y++) {
			int32 X = cw ? g.lastRow - y : y;
			CopyPixel<P>(out + size_t(X) * P, in + size_t(y) * g.srcRowBytes);
		}
	}
}

template <int P> void TurnTile(const Geometry& g, bool cw, int32 yb, int32 ye, int32 xb, int32 xe)
{
	TurnPixels<P>(g, cw, yb, ye, xb, xe);
}

template <int P> void Turn(const Geometry& g, bool cw, int32 from, int32 to)
{
	for (int32 yb = from; yb <= to; yb += kTile) {
		int32 ye = std::min(to, yb + kTile - 1);
		for (int32 xb = 0; xb <= g.lastColumn; xb += kTile)
			TurnTile<P>(g, cw, yb, ye, xb, std::min(g.lastColumn, xb + kTile - 1));
	}
}

#if defined(__SSE2__)
// 4 x 4 blocks of four-byte pixels of source rows [yb, ye] and columns [xb, xe), transposed in
// registers.
template <bool kCW, bool kStream>
inline void TurnBlocks(const Geometry& g, int32 yb, int32 ye, int32 xb, int32 xe)
{
	const size_t rb = g.srcRowBytes;
	for (int32 x = xb; x < xe; x += 4) {
		for (int32 y = yb; y < ye; y += 4) {
			const uint8* in = g.src + size_t(y) * rb + size_t(x) * 4;
			__m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
			__m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + rb));
			__m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * rb));
			__m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * rb));
			if (kCW) {
				// A destination row reads the source column bottom to top.
				std::swap(r0, r3);
				std::swap(r1, r2);
			}
			__m128i a = _mm_unpacklo_epi32(r0, r1), b = _mm_unpacklo_epi32(r2, r3);
			__m128i c = _mm_unpackhi_epi32(r0, r1), d = _mm_unpackhi_epi32(r2, r3);
			int32 X = kCW ? g.lastRow - (y + 3) : y;
			uint8* out = g.dst + size_t(X) * 4;
			auto store = [&](int32 k, __m128i v) {
				int32 Y = kCW ? x + k : g.lastColumn - (x + k);
				auto* p = reinterpret_cast<__m128i*>(out + size_t(Y) * g.dstRowBytes);
				if (kStream)
					_mm_stream_si128(p, v);
				else
					_mm_storeu_si128(p, v);
			};
			store(0, _mm_unpacklo_epi64(a, b));
			store(1, _mm_unpackhi_epi64(a, b));
			store(2, _mm_unpacklo_epi64(c, d));
			store(3, _mm_unpackhi_epi64(c, d));
		}
	}
}

// Four-byte pixels: 4 x 4 blocks transposed in registers, in tiles of 256 x 256 pixels, written
// with streaming stores when the destination rows allow aligned ones (a turned image is not read
// again soon, and streaming stores skip reading the destination lines first). Rows and columns
// that do not fill a block go pixel by pixel.
template <> void Turn<4>(const Geometry& g, bool cw, int32 from, int32 to)
{
	constexpr int32 kBlockTile = 256;
	bool stream = (reinterpret_cast<uintptr_t>(g.dst) & 15) == 0 && (g.dstRowBytes & 15) == 0;
	// The first block row whose destination column is a multiple of four (aligned stores).
	int32 phase = cw ? (g.lastRow + 1) & 3 : 0;
	int32 first = from + ((phase - from) & 3);
	if (first > to) {
		TurnPixels<4>(g, cw, from, to, 0, g.lastColumn);
		return;
	}
	int32 last = first + (to - first + 1) / 4 * 4 - 1; // block rows [first, last]
	int32 columns = (g.lastColumn + 1) / 4 * 4;        // block columns [0, columns)
	if (first > from)
		TurnPixels<4>(g, cw, from, first - 1, 0, g.lastColumn);
	if (last < to)
		TurnPixels<4>(g, cw, last + 1, to, 0, g.lastColumn);
	if (columns <= g.lastColumn)
		TurnPixels<4>(g, cw, first, last, columns, g.lastColumn);
	for (int32 yb = first; yb <= last; yb += kBlockTile) {
		int32 ye = std::min(last, yb + kBlockTile - 1);
		for (int32 xb = 0; xb < columns; xb += kBlockTile) {
			int32 xe = std::min(columns, xb + kBlockTile);
			if (cw)
				stream ? TurnBlocks<true, true>(g, yb, ye, xb, xe)
				       : TurnBlocks<true, false>(g, yb, ye, xb, xe);
			else
				stream ? TurnBlocks<false, true>(g, yb, ye, xb, xe)
				       : TurnBlocks<false, false>(g, yb, ye, xb, xe);
		}
	}
	if (stream)
		_mm_sfence(); // streaming stores are ordered before the worker reports its band done
}
#endif

template <int P> void MirrorLeftRight(const Geometry& g, int32 from, int32 to)
{
	for (int32 y = from; y <= to; y++) {
		const uint8* in = g.src + size_t(y) * g.srcRowBytes;
		uint8* out = g.dst + size_t(y) * g.dstRowBytes + size_t(g.lastColumn) * P;
		for (int32 x = 0; x <= g.lastColumn; x++)
			CopyPixel<P>(out - size_t(x) * P, in + size_t(x) * P);
	}
}

#if defined(__SSE2__)
// Four-byte pixels: four at a time, reversed in a register.
template <> void MirrorLeftRight<4>(const Geometry& g, int32 from, int32 to)
{
	int32 blocks = (g.lastColumn + 1) / 4 * 4;
	for (int32 y = from; y <= to; y++) {
		const uint8* in = g.src + size_t(y) * g.srcRowBytes;
		uint8* out = g.dst + size_t(y) * g.dstRowBytes + size_t(g.lastColumn) * 4;
		int32 x = 0;
		for (; x < blocks; x += 4) {
			__m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 4));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(out - size_t(x + 3) * 4),
			                 _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
		}
		for (; x <= g.lastColumn; x++)
			CopyPixel<4>(out - size_t(x) * 4, in + size_t(x) * 4);
	}
}
#endif

void MirrorTopBottom(const Geometry& g, int32 pixelSize, int32 from, int32 to)
{
	size_t bytes = (size_t(g.lastColumn) + 1) * size_t(pixelSize);
	for (int32 y = from; y <= to; y++)
		std::memcpy(g.dst + size_t(g.lastRow - y) * g.dstRowBytes,
		            g.src + size_t(y) * g.srcRowBytes, bytes);
}

// The bytes XORed into each pixel by an inversion (see the header for the choices).
void InversionMask(color_space space, int32 pixelSize, uint8 mask[4])
{
	for (int32 k = 0; k < 4; k++)
		mask[k] = k < pixelSize ? 0xff : 0x00;
	switch (space) {
	case B_RGB32:
	case B_RGBA32:
		mask[3] = 0x00;
		break;
	case B_RGB32_BIG:
	case B_RGBA32_BIG:
		mask[0] = 0x00;
		break;
	case B_RGBA15:
		mask[1] = 0x7f;
		break;
	case B_RGBA15_BIG:
		mask[0] = 0x7f;
		break;
	default:
		break;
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
	case ImageProcessor::kOpRotateCW:
		Turn<P>(g, true, from, to);
		break;
	case ImageProcessor::kOpRotateCCW:
		Turn<P>(g, false, from, to);
		break;
	case ImageProcessor::kOpMirrorLeftRight:
		MirrorLeftRight<P>(g, from, to);
		break;
	case ImageProcessor::kOpMirrorTopBottom:
		MirrorTopBottom(g, P, from, to);
		break;
	default:
		break;
	}
}

} // namespace

ImageProcessor::ImageProcessor(operation op, BBitmap* image, const BMessenger& listener,
                               uint32 what)
    : Filter(image, listener, what), fOperation(op), fPixelSize(0), fLastColumn(0), fLastRow(0),
      fSrcRowBytes(0), fDestRowBytes(0)
{
}

int32 ImageProcessor::BytesPerPixel(color_space cs) const
{
	switch (cs) {
	case B_GRAY1:
		return 0;
	case B_GRAY8:
	case B_CMAP8:
		return 1;
	case B_RGB24:
	case B_RGB24_BIG:
		return 3;
	case B_RGB16:
	case B_RGB15:
	case B_RGB16_BIG:
	case B_RGB15_BIG:
	case B_RGBA15:
	case B_RGBA15_BIG:
		return 2;
	case B_RGB32:
	case B_RGB32_BIG:
	case B_RGBA32:
	case B_RGBA32_BIG:
		return 4;
	default:
		return -1;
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
	Geometry g{static_cast<const uint8*>(source->Bits()),
	           static_cast<uint8*>(dest->Bits()),
	           size_t(fSrcRowBytes),
	           size_t(fDestRowBytes),
	           fLastColumn,
	           fLastRow};
	if (fOperation == kOpInvert) {
		uint8 mask[4];
		InversionMask(source->ColorSpace(), fPixelSize, mask);
		Invert(g, mask, fPixelSize, from, to);
		return;
	}
	switch (fPixelSize) {
	case 1:
		Transform<1>(fOperation, g, from, to);
		break;
	case 2:
		Transform<2>(fOperation, g, from, to);
		break;
	case 3:
		Transform<3>(fOperation, g, from, to);
		break;
	case 4:
		Transform<4>(fOperation, g, from, to);
		break;
	default:
		break;
	}
}

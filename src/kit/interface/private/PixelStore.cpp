/*
 * Converts rows of 32-bit pixels into the layout of a bitmap's own colour space. StorePixels()
 * clips the area and walks its rows, and StoreRow() picks the conversion for each pixel, with
 * small helpers for packing and luminance. The inverse palette table is fetched only for B_CMAP8;
 * for other spaces the pointer is null and must not be used.
 */
#include "PixelStore.h"

#include <algorithm>

#include "Bitmap.h"
#include "SystemPalette.h"

namespace kit
{

namespace
{

// The weights add up to 256 and the 128 rounds to nearest: pure red gives (255 * 77 + 128) >> 8 =
// 77.
inline uint32 Luminance(const uint8* p)
{
	// 0.299, 0.587, 0.114 in 1/256ths; a grey gives its own value back.
	return (uint32(p[2]) * 77 + uint32(p[1]) * 150 + uint32(p[0]) * 29 + 128) >> 8;
}

// Writes single bytes, so the result depends neither on the host's byte order nor on the alignment
// of `d`.
inline void Store16(uint8* d, uint16 v, bool big)
{
	if (big) {
		d[0] = uint8(v >> 8);
		d[1] = uint8(v);
	} else {
		d[0] = uint8(v);
		d[1] = uint8(v >> 8);
	}
}

// Red gets 5 bits, green 6 and blue 5: red 255, green 128, blue 0 gives 0xF800 | 0x0400 = 0xFC00.
inline uint16 Pack16(const uint8* p)
{
	return uint16(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
}

inline uint16 Pack15(const uint8* p, bool alpha)
{
	uint16 v = uint16(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3));
	if (alpha && p[3] >= 128)
		v |= 0x8000;
	return v;
}

// One row: `count` surface pixels from `in` into the bitmap row `out`, starting at column `x`.
void StoreRow(color_space space, const uint8* in, uint8* out, int32 x, int32 count,
              const InverseColorTable* inverse)
{
	for (int32 i = 0; i < count; i++, in += 4) {
		// `in` already starts at the first pixel to copy, while `out` is the start of the whole
		// row, so only the output is indexed by column.
		const int32 column = x + i;
		switch (space) {
		case B_RGB32:
		case B_RGBA32: {
			uint8* d = out + size_t(column) * 4;
			d[0] = in[0];
			d[1] = in[1];
			d[2] = in[2];
			d[3] = space == B_RGBA32 ? in[3] : 255;
			break;
		}
		case B_RGB32_BIG:
		case B_RGBA32_BIG: {
			uint8* d = out + size_t(column) * 4;
			d[0] = space == B_RGBA32_BIG ? in[3] : 255;
			d[1] = in[2];
			d[2] = in[1];
			d[3] = in[0];
			break;
		}
		case B_RGB24: {
			uint8* d = out + size_t(column) * 3;
			d[0] = in[0];
			d[1] = in[1];
			d[2] = in[2];
			break;
		}
		case B_RGB24_BIG: {
			uint8* d = out + size_t(column) * 3;
			d[0] = in[2];
			d[1] = in[1];
			d[2] = in[0];
			break;
		}
		case B_RGB16:
		case B_RGB16_BIG:
			Store16(out + size_t(column) * 2, Pack16(in), space == B_RGB16_BIG);
			break;
		case B_RGB15:
		case B_RGB15_BIG:
			Store16(out + size_t(column) * 2, Pack15(in, false), space == B_RGB15_BIG);
			break;
		case B_RGBA15:
		case B_RGBA15_BIG:
			Store16(out + size_t(column) * 2, Pack15(in, true), space == B_RGBA15_BIG);
			break;
		case B_CMAP8:
			// Tested before the palette search, so that this exact colour becomes the transparent
			// index whatever entry lies nearest. Alpha plays no part.
			if (in[2] == B_TRANSPARENT_COLOR.red && in[1] == B_TRANSPARENT_COLOR.green &&
			    in[0] == B_TRANSPARENT_COLOR.blue)
				out[column] = B_TRANSPARENT_MAGIC_CMAP8;
			else
				out[column] = NearestIndex(*inverse, in[2], in[1], in[0]);
			break;
		case B_GRAY8:
			out[column] = uint8(Luminance(in));
			break;
		case B_GRAY1: {
			uint8& byte = out[column / 8];
			// The leftmost pixel is the highest bit: column 10 is bit 0x20 of byte 1. Both
			// branches change that bit alone, so pixels outside the area that share the byte are
			// kept.
			const uint8 bit = uint8(0x80 >> (column % 8));
			if (Luminance(in) < 128)
				byte |= bit;
			else
				byte &= uint8(~bit);
			break;
		}
		default:
			return;
		}
	}
}

} // namespace

void StorePixels(const uint8* surface, int32 surfaceBytesPerRow, const clipping_rect& area,
                 BBitmap* bitmap)
{
	if (surface == nullptr || bitmap == nullptr || !bitmap->IsValid() ||
	    !is_known_color_space(bitmap->ColorSpace()))
		return;
	const int32 left = std::max(area.left, int32(0));
	const int32 top = std::max(area.top, int32(0));
	// The edges are inclusive: a bitmap 100 pixels wide ends at column 99, hence the + 1 in the
	// count passed to StoreRow().
	const int32 right = std::min(area.right, bitmap->Width() - 1);
	const int32 bottom = std::min(area.bottom, bitmap->Height() - 1);
	if (left > right || top > bottom)
		return;
	const color_space space = bitmap->ColorSpace();
	const InverseColorTable* inverse = space == B_CMAP8 ? &SystemInverseTable() : nullptr;
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = top; y <= bottom; y++) {
		const uint8* in = surface + size_t(y) * size_t(surfaceBytesPerRow) + size_t(left) * 4;
		uint8* out = bits + size_t(y) * size_t(bitmap->BytesPerRow());
		StoreRow(space, in, out, left, right - left + 1, inverse);
	}
}

} // namespace kit

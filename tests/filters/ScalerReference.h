// The scaler's references shared by its tests: the dithering written straight from its formulas,
// and a synchronous run of the whole-image scaler with its result copied out packed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "FilterTestSupport.h"
#include "Scaler.h"
#include "SystemPalette.h"

namespace filter_test
{

constexpr uint32 kScaled = 'mIVD';

// Pixels of a (dw + 1) x (dh + 1) image, 4 bytes each, packed.
using Pixels = std::vector<uint8>;

// Serpentine Floyd-Steinberg over rows [from, to] of `in`, with its own error row.
inline void ReferenceDitherBand(const Pixels& in, int32 dw, int32 from, int32 to,
                                std::vector<uint8>& out)
{
	int32 width = dw + 1;
	std::vector<int32> E(3 * size_t(dw + 3), 0);
	auto e = [&](int32 x, int c) -> int32& { return E[3 * size_t(x + 1) + c]; };
	auto pixel = [&](int32 x, int32 y, const int32 carry[3], int32 err[3]) {
		const uint8* p = &in[4 * (size_t(y) * width + x)];
		int32 v[3] = {p[2], p[1], p[0]}; // red, green, blue
		for (int c = 0; c < 3; c++)
			v[c] = std::clamp(v[c] + carry[c] / 16, 0, 255);
		uint8 index = kit::IndexForColor(uint8(v[0]), uint8(v[1]), uint8(v[2]));
		out[size_t(y) * width + x] = index;
		rgb_color pal = kit::ColorForIndex(index);
		err[0] = v[0] - pal.red;
		err[1] = v[1] - pal.green;
		err[2] = v[2] - pal.blue;
	};
	for (int32 y = from; y <= to; y += 2) {
		int32 carry[3] = {0, 0, 0}, err[3];
		for (int32 x = 0; x <= dw; x++) {
			pixel(x, y, carry, err);
			for (int c = 0; c < 3; c++) {
				int32 next = 7 * err[c] + e(x + 1, c);
				e(x + 1, c) = err[c];
				e(x, c) += 5 * err[c];
				e(x - 1, c) += 3 * err[c];
				carry[c] = next;
			}
		}
		if (y + 1 > to)
			break;
		carry[0] = carry[1] = carry[2] = 0;
		for (int32 x = dw; x >= 0; x--) {
			pixel(x, y + 1, carry, err);
			for (int c = 0; c < 3; c++) {
				int32 next = 7 * err[c] + e(x - 1, c);
				e(x - 1, c) = err[c];
				e(x, c) += 5 * err[c];
				e(x + 1, c) += 3 * err[c];
				carry[c] = next;
			}
		}
	}
}

// Scales synchronously; the result rows copied out packed (4 bytes or 1 byte per pixel).
inline std::vector<uint8> Scale(BBitmap* source, int32 dw, int32 dh, bool dither,
                                bool async = false)
{
	Scaler scaler(source, BRect(10, 20, 10 + dw, 20 + dh), BMessenger(), kScaled, dither);
	scaler.Start(async);
	scaler.Wait();
	std::unique_ptr<BBitmap> dest(scaler.DetachBitmap());
	if (!dest)
		return {};
	EXPECT_EQ(dest->ColorSpace(), dither ? B_CMAP8 : source->ColorSpace());
	EXPECT_EQ(dest->Bounds(), BRect(0, 0, float(dw), float(dh)));
	int32 pixel = dither ? 1 : 4;
	std::vector<uint8> packed;
	for (int32 y = 0; y <= dh; y++) {
		const uint8* row = PixelAt(dest.get(), 0, y, pixel);
		packed.insert(packed.end(), row, row + size_t(dw + 1) * pixel);
	}
	return packed;
}

} // namespace filter_test

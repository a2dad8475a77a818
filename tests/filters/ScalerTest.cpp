// The scaler: its two resampling variants and the dithering, against plain references written
// from the formulas, plus the edge cases that pin the formulas down by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "FilterTestSupport.h"
#include "Scaler.h"
#include "ScalerKernels.h"
#include "ScalerReference.h"
#include "SystemPalette.h"

#ifdef __clang__
#pragma STDC FP_CONTRACT OFF
#endif

using namespace filter_test;

namespace
{

// ---- references, written straight from the formulas ---------------------------------------------

struct Source {
	BBitmap* bitmap;
	int32 sw, sh;
	// Byte c of pixel (x, y); reading outside the image is a fault of the code under test's
	// formula unless the weight is zero, which the callers check.
	int32 P(int32 x, int32 y, int c) const
	{
		if (x < 0 || y < 0 || x > sw || y > sh)
			return 0;
		return PixelAt(bitmap, x, y, 4)[c];
	}
	bool Inside(int32 x, int32 y) const { return x >= 0 && y >= 0 && x <= sw && y <= sh; }
};

Source Describe(BBitmap* bitmap)
{
	return {bitmap, int32(bitmap->Bounds().right), int32(bitmap->Bounds().bottom)};
}

Pixels ReferenceInterpolate(const Source& s, int32 dw, int32 dh)
{
	Pixels out(4 * size_t(dw + 1) * size_t(dh + 1));
	for (int32 y = 0; y <= dh; y++) {
		int64 ty = dh == 0 ? 0 : (int64(s.sh) * 256 * (int64(y) * 256)) / (int64(dh) * 256);
		int32 y0 = int32(ty >> 8), fy = int32(ty & 255);
		for (int32 x = 0; x <= dw; x++) {
			uint8* o = &out[4 * (size_t(y) * (dw + 1) + x)];
			int64 t = x < dw ? (int64(s.sw) * 256 * (int64(x) * 256)) / (int64(dw) * 256) : 0;
			int32 x0 = int32(t >> 8), wx1 = int32(t & 255), wx0 = 256 - wx1;
			if (x < dw && wx1 != 0) {
				EXPECT_TRUE(s.Inside(x0 + 1, y0)) << "neighbour column outside, weight " << wx1;
			}
			if (y < dh && fy != 0) {
				EXPECT_TRUE(s.Inside(x0, y0 + 1)) << "neighbour row outside, weight " << fy;
			}
			for (int c = 0; c < 3; c++) {
				int32 v;
				if (y < dh) {
					if (x < dw) {
						v = ((s.P(x0, y0, c) * wx0 + s.P(x0 + 1, y0, c) * wx1) * (256 - fy) +
						     (s.P(x0, y0 + 1, c) * wx0 + s.P(x0 + 1, y0 + 1, c) * wx1) * fy) >>
						    16;
					} else {
						v = (s.P(s.sw, y0, c) * (256 - fy) + s.P(s.sw, y0 + 1, c) * fy) >> 8;
					}
				} else {
					v = x < dw ? (s.P(x0, y0, c) * wx0 + s.P(x0 + 1, y0, c) * wx1) >> 8
					           : s.P(s.sw, y0, c);
				}
				o[c] = uint8(v);
			}
			o[3] = 255;
		}
	}
	return out;
}

// Sums are evaluated left to right; zero-weight terms are kept (the kernels may skip them).
Pixels ReferenceArea(const Source& s, int32 dw, int32 dh)
{
	Pixels out(4 * size_t(dw + 1) * size_t(dh + 1));
	float rx = float(s.sw + 1) / float(dw + 1);
	float ry = float(s.sh + 1) / float(dh + 1);
	float area = rx * ry;
	for (int32 y = 0; y <= dh; y++) {
		float c = ry * float(y);
		float d = c + ry;
		int32 y0 = int32(c), y1 = int32(d);
		float wy0 = 1.0f - (c - float(y0)), wy1 = d - float(y1);
		for (int32 x = 0; x <= dw; x++) {
			float a = rx * float(x);
			float b = a + rx;
			int32 x0 = int32(a), x1 = int32(b);
			float wx0 = 1.0f - (a - float(x0)), wx1 = b - float(x1);
			uint8* o = &out[4 * (size_t(y) * (dw + 1) + x)];
			for (int ch = 0; ch < 3; ch++) {
				auto S = [&](int32 r) {
					if (x0 == x1)
						return (b - a) * float(s.P(x0, r, ch));
					float sum = wx0 * float(s.P(x0, r, ch));
					for (int32 k = x0 + 1; k < x1; k++)
						sum = sum + float(s.P(k, r, ch));
					if (x1 <= s.sw)
						sum = sum + wx1 * float(s.P(x1, r, ch));
					return sum;
				};
				float acc;
				if (y0 == y1) {
					acc = (d - c) * S(y0);
				} else {
					acc = wy0 * S(y0);
					for (int32 r = y0 + 1; r < y1; r++)
						acc = acc + S(r);
					if (y1 <= s.sh)
						acc = acc + wy1 * S(y1);
				}
				float q = acc / area;
				o[ch] = uint8(std::clamp(int32(q), 0, 255));
			}
			o[3] = 255;
		}
	}
	return out;
}

Pixels ReferenceScale(BBitmap* source, int32 dw, int32 dh)
{
	Source s = Describe(source);
	return s.sw <= dw ? ReferenceInterpolate(s, dw, dh) : ReferenceArea(s, dw, dh);
}

std::vector<uint8> ReferenceDither(const Pixels& scaled, int32 dw, int32 dh, int32 workers)
{
	std::vector<uint8> out(size_t(dw + 1) * size_t(dh + 1));
	int32 per = (dh + 1) / workers;
	for (int32 i = 0; i < workers; i++) {
		int32 from = i * per, to = i + 1 == workers ? dh : from + per - 1;
		if (from <= to)
			ReferenceDitherBand(scaled, dw, from, to, out);
	}
	return out;
}

// ---- running the scaler ------------------------------------------------------------------------

BBitmap* Solid(int32 w, int32 h, std::vector<std::array<uint8, 4>> pixels)
{
	BBitmap* bitmap = new BBitmap(BRect(0, 0, float(w - 1), float(h - 1)), B_RGB32);
	for (int32 y = 0; y < h; y++)
		for (int32 x = 0; x < w; x++)
			std::memcpy(PixelAt(bitmap, x, y, 4), pixels[size_t(y) * w + x].data(), 4);
	return bitmap;
}

const uint8* At(const std::vector<uint8>& pixels, int32 dw, int32 x, int32 y)
{
	return &pixels[4 * (size_t(y) * (dw + 1) + x)];
}

} // namespace

TEST(ScalerInterpolate, TwoByTwoToThreeByThree)
{
	std::unique_ptr<BBitmap> source(
	    Solid(2, 2, {{10, 20, 30, 0}, {50, 60, 70, 0}, {90, 100, 110, 0}, {130, 140, 150, 0}}));
	std::vector<uint8> out = Scale(source.get(), 2, 2, false);
	ASSERT_EQ(out.size(), 36u);
	const uint8 expectCorners[4][3] = {{10, 20, 30}, {50, 60, 70}, {90, 100, 110}, {130, 140, 150}};
	const int32 corners[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
	for (int k = 0; k < 4; k++)
		for (int c = 0; c < 3; c++)
			EXPECT_EQ(At(out, 2, corners[k][0], corners[k][1])[c], expectCorners[k][c]);
	// Centre: (sum of the four) * 128 * 128 >> 16; middle of the last row: (A0 + A1) * 128 >> 8.
	for (int c = 0; c < 3; c++) {
		int32 sum =
		    expectCorners[0][c] + expectCorners[1][c] + expectCorners[2][c] + expectCorners[3][c];
		EXPECT_EQ(At(out, 2, 1, 1)[c], (sum * 128 * 128) >> 16);
		EXPECT_EQ(At(out, 2, 1, 2)[c], ((expectCorners[2][c] + expectCorners[3][c]) * 128) >> 8);
	}
	for (int k = 0; k < 9; k++)
		EXPECT_EQ(out[4 * k + 3], 255);
}

TEST(ScalerInterpolate, EqualSizeCopiesTheColourBytes)
{
	std::mt19937 rng(7);
	for (color_space space : {B_RGB32, B_RGBA32}) {
		std::unique_ptr<BBitmap> source(RandomBitmap(rng, 37, 41, space, 12));
		std::vector<uint8> out = Scale(source.get(), 36, 40, false);
		for (int32 y = 0; y <= 40; y++)
			for (int32 x = 0; x <= 36; x++) {
				const uint8* s = PixelAt(source.get(), x, y, 4);
				const uint8* d = At(out, 36, x, y);
				ASSERT_EQ(std::vector<uint8>(s, s + 3), std::vector<uint8>(d, d + 3))
				    << x << "," << y;
				ASSERT_EQ(d[3], 255);
			}
	}
}

TEST(ScalerInterpolate, OneRowDestinationSamplesTheFirstSourceRow)
{
	std::mt19937 rng(3);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 5, 9, B_RGB32));
	std::vector<uint8> out = Scale(source.get(), 8, 0, false);
	std::unique_ptr<BBitmap> firstRow(new BBitmap(BRect(0, 0, 4, 0), B_RGB32));
	std::memcpy(firstRow->Bits(), source->Bits(), 20);
	EXPECT_EQ(out, ReferenceInterpolate(Describe(firstRow.get()), 8, 0));
	EXPECT_EQ(out, ReferenceInterpolate(Describe(source.get()), 8, 0));
}

// A one-pixel-wide or one-pixel-high source: the neighbour beyond it has weight 0 and is never read
// (the bitmaps are exactly sized, so a read past them is a heap overflow under AddressSanitizer).
TEST(ScalerInterpolate, OnePixelSourcesNeverReadPastTheImage)
{
	struct Case {
		int32 w, h, dw, dh;
	} cases[] = {{1, 1, 5, 4}, {1, 6, 3, 9}, {7, 1, 9, 5}, {1, 1, 0, 0}, {1, 3, 0, 7}};
	std::mt19937 rng(11);
	for (const Case& c : cases) {
		std::unique_ptr<BBitmap> source(RandomBitmap(rng, c.w, c.h, B_RGB32));
		ASSERT_EQ(source->BitsLength64(), size_t(4 * c.w * c.h));
		std::vector<uint8> out = Scale(source.get(), c.dw, c.dh, false);
		EXPECT_EQ(out, ReferenceInterpolate(Describe(source.get()), c.dw, c.dh))
		    << c.w << "x" << c.h << " -> " << c.dw + 1 << "x" << c.dh + 1;
		if (c.w == 1 && c.h == 1) {
			for (size_t k = 0; k < out.size(); k++)
				ASSERT_EQ(out[k], k % 4 == 3 ? 255 : static_cast<uint8*>(source->Bits())[k % 4]);
		}
	}
}

TEST(ScalerArea, FourByFourToTwoByTwoAveragesBlocks)
{
	std::mt19937 rng(5);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 4, 4, B_RGB32));
	std::vector<uint8> out = Scale(source.get(), 1, 1, false);
	for (int32 y = 0; y < 2; y++)
		for (int32 x = 0; x < 2; x++)
			for (int c = 0; c < 3; c++) {
				int32 sum = 0;
				for (int32 k = 0; k < 4; k++)
					sum += PixelAt(source.get(), 2 * x + k % 2, 2 * y + k / 2, 4)[c];
				EXPECT_EQ(At(out, 1, x, y)[c], sum / 4) << x << "," << y << " byte " << c;
			}
}

// The last cell's right edge falls on the source's right edge (x1 = sw + 1): that column is
// skipped, not read (exactly sized bitmap: AddressSanitizer sees a read past it).
TEST(ScalerArea, RightEdgeOnTheSourceEdge)
{
	std::mt19937 rng(9);
	for (auto [w, h, dw, dh] : {std::array<int32, 4>{3, 3, 1, 1}, {6, 4, 3, 1}, {9, 9, 2, 2}}) {
		std::unique_ptr<BBitmap> source(RandomBitmap(rng, w, h, B_RGB32));
		ASSERT_EQ(source->BitsLength64(), size_t(4 * w * h));
		EXPECT_EQ(Scale(source.get(), dw, dh, false),
		          ReferenceArea(Describe(source.get()), dw, dh));
	}
}

// Narrower but taller: destination rows lie inside one source row. Each such row is weighted by
// the cell's height alone, so a bright uniform image stays bright instead of wrapping around.
TEST(ScalerArea, HeightsEnlargingKeepUniformColours)
{
	for (uint8 level : {uint8(250), uint8(255), uint8(128)}) {
		std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 7, 1), B_RGB32));
		std::memset(source->Bits(), level, source->BitsLength64());
		std::vector<uint8> out = Scale(source.get(), 3, 6, false); // 8x2 -> 4x7
		for (size_t k = 0; k < out.size(); k++) {
			if (k % 4 == 3)
				ASSERT_EQ(out[k], 255);
			else
				ASSERT_GE(out[k], level - 1) << "byte " << k;
		}
		EXPECT_EQ(out, ReferenceArea(Describe(source.get()), 3, 6));
	}
}

TEST(ScalerDither, PaletteColourDithersToItsIndex)
{
	for (int32 index : {0, 5, 43, 215, 216, 230, 254}) {
		rgb_color color = kit::ColorForIndex(uint8(index));
		std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 19, 39), B_RGB32));
		for (int32 y = 0; y < 40; y++)
			for (int32 x = 0; x < 20; x++) {
				uint8* p = PixelAt(source.get(), x, y, 4);
				p[0] = color.blue, p[1] = color.green, p[2] = color.red, p[3] = 255;
			}
		// Same size, enlarging, and an integer shrink: the resampling keeps a uniform colour
		// exactly there. (A fractional shrink may truncate it by one: the averages are rounded
		// floats.)
		for (auto [dw, dh] : {std::pair{19, 39}, std::pair{44, 70}, std::pair{9, 19}}) {
			std::vector<uint8> out = Scale(source.get(), dw, dh, true);
			ASSERT_EQ(out, std::vector<uint8>(size_t(dw + 1) * (dh + 1), uint8(index)))
			    << "index " << index;
		}
	}
}

// Each band starts its own error row and its own left-to-right row: with content repeating every
// band, both bands of a two-worker run come out identical.
TEST(ScalerDither, BandsStartIndependently)
{
	CpuCount cpus(2);
	std::mt19937 rng(21);
	std::unique_ptr<BBitmap> band(RandomBitmap(rng, 30, 32, B_RGB32));
	std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 29, 63), B_RGB32));
	for (int32 y = 0; y < 64; y++)
		std::memcpy(PixelAt(source.get(), 0, y, 4), PixelAt(band.get(), 0, y % 32, 4), 120);
	std::vector<uint8> out = Scale(source.get(), 29, 63, true);
	ASSERT_EQ(out.size(), 30u * 64);
	EXPECT_TRUE(std::equal(out.begin(), out.begin() + 30 * 32, out.begin() + 30 * 32));
	std::vector<uint8> single = Scale(band.get(), 29, 31, true);
	EXPECT_TRUE(std::equal(single.begin(), single.end(), out.begin()));
}

// The optimised kernels against the references, over many sizes, both variants, with and without
// dither, on 1 to 5 workers, with padded rows, the SIMD and the portable loops: byte for byte.
TEST(ScalerExactness, RandomSizesAndThreadCountsMatchTheFormulas)
{
	std::mt19937 rng(20261221);
	auto pick = [&](int32 lo, int32 hi) {
		return std::uniform_int_distribution<int32>(lo, hi)(rng);
	};
	for (int round = 0; round < 160; round++) {
		bool portable = round % 4 == 3;
		scaler_kernels::SetPortableKernels(portable);
		int32 cpus = pick(1, 5);
		CpuCount cpuCount(cpus);
		int32 w = pick(1, 48), h = pick(1, 90);
		int32 dw = pick(0, 60), dh = round % 3 == 0 ? pick(64, 200) : pick(0, 90);
		bool dither = round % 2 == 1;
		color_space space = round % 5 == 0 ? B_RGBA32 : B_RGB32;
		std::unique_ptr<BBitmap> source(RandomBitmap(rng, w, h, space, 4 * pick(0, 2)));
		SCOPED_TRACE(testing::Message()
		             << w << "x" << h << " -> " << dw + 1 << "x" << dh + 1 << " dither " << dither
		             << " cpus " << cpus << " portable " << portable);
		Pixels expected = ReferenceScale(source.get(), dw, dh);
		std::vector<uint8> out = Scale(source.get(), dw, dh, dither, round % 2 == 0);
		if (dither) {
			int32 workers = std::clamp((dh + 1) / 32, 1, cpus);
			ASSERT_EQ(out, ReferenceDither(expected, dw, dh, workers));
		} else {
			ASSERT_EQ(out, expected);
		}
	}
	scaler_kernels::SetPortableKernels(false);
}

TEST(ScalerLayout, MatchesComparesSizesAndDither)
{
	std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 9, 9), B_RGB32));
	Scaler scaler(source.get(), BRect(0, 0, 99, 49), BMessenger(), kScaled, false);
	EXPECT_TRUE(scaler.Matches(BRect(0, 0, 99, 49), false));
	EXPECT_TRUE(scaler.Matches(BRect(30, 40, 129, 89), false));
	EXPECT_FALSE(scaler.Matches(BRect(0, 0, 99, 49), true));
	EXPECT_FALSE(scaler.Matches(BRect(0, 0, 100, 49), false));
	EXPECT_FALSE(scaler.Matches(BRect(0, 0, 99, 48), false));
	EXPECT_EQ(scaler.GetNumberOfUnits(), 50);
}

TEST(ScalerFailures, UnsupportedSourcesGiveNoImageAndNoMessage)
{
	RunningReceiver receiver;
	for (color_space space : {B_CMAP8, B_RGB24, B_GRAY8, B_RGB32_BIG}) {
		std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 9, 9), space));
		ASSERT_TRUE(source->IsValid());
		Scaler scaler(source.get(), BRect(0, 0, 19, 19), BMessenger(receiver.looper), kScaled,
		              true);
		scaler.Start(true);
		scaler.Wait();
		EXPECT_EQ(scaler.GetBitmap(), nullptr);
		EXPECT_FALSE(scaler.IsRunning());
	}
	// A target no bitmap can be made for.
	std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 9, 9), B_RGB32));
	for (BRect rect : {BRect(0, 0, -5, 10), BRect(0, 0, 1e9f, 1e9f)}) {
		Scaler scaler(source.get(), rect, BMessenger(receiver.looper), kScaled, false);
		scaler.Start(false);
		EXPECT_EQ(scaler.DetachBitmap(), nullptr);
	}
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kScaled), 0);
}

TEST(ScalerMessages, BackgroundRunPostsOnceAndFreesTheIntermediate)
{
	CpuCount cpus(3);
	RunningReceiver receiver;
	std::mt19937 rng(2);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 50, 60, B_RGB32));
	for (bool dither : {false, true}) {
		Scaler scaler(source.get(), BRect(0, 0, 80, 120), BMessenger(receiver.looper), kScaled,
		              dither);
		scaler.Start(true);
		ASSERT_TRUE(receiver->WaitForCount(kScaled, dither ? 2 : 1));
		scaler.Stop();
		std::unique_ptr<BBitmap> dest(scaler.DetachBitmap());
		ASSERT_NE(dest, nullptr);
		EXPECT_EQ(dest->ColorSpace(), dither ? B_CMAP8 : B_RGB32);
	}
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kScaled), 2);
}

// Stopping a dithering run part-way: the intermediate image is still freed (the leak checker sees
// it otherwise) and nothing is posted afterwards.
TEST(ScalerMessages, StopCutsTheRunShort)
{
	CpuCount cpus(2);
	RunningReceiver receiver;
	std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 999, 999), B_RGB32));
	Scaler scaler(source.get(), BRect(0, 0, 2999, 2999), BMessenger(receiver.looper), kScaled,
	              true);
	scaler.Start(true);
	scaler.Stop();
	EXPECT_FALSE(scaler.IsRunning());
	int before = receiver->Count(kScaled);
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kScaled), before);
	EXPECT_LE(before, 1);
}

// Without dithering the intermediate image is the destination itself: once detached it belongs to
// the caller, and deleting the scaler must not free it (AddressSanitizer sees a double free or a
// use after free otherwise). With dithering, a destination made but never run still has its
// intermediate freed (the leak checker sees it otherwise).
TEST(ScalerOwnership, DetachedResultOutlivesTheScaler)
{
	std::mt19937 rng(12);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 8, 8, B_RGB32));
	std::unique_ptr<BBitmap> result;
	{
		Scaler scaler(source.get(), BRect(0, 0, 15, 15), BMessenger(), kScaled, false);
		scaler.Start(false);
		result.reset(scaler.DetachBitmap());
	}
	ASSERT_NE(result, nullptr);
	std::vector<uint8> bytes(static_cast<uint8*>(result->Bits()),
	                         static_cast<uint8*>(result->Bits()) + result->BitsLength64());
	EXPECT_EQ(bytes[3], 255);
	{
		Scaler scaler(source.get(), BRect(0, 0, 15, 15), BMessenger(), kScaled, true);
		EXPECT_NE(scaler.GetBitmap(), nullptr);
	}
}

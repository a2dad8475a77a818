/*
 * Resamples rectangles of an image with four-byte pixels to another size, and reduces such pixels
 * to palette indexes by error diffusion. ResampleRegion compares the widths of the whole pictures
 * and goes to interpolation or area averaging; both build a table for the columns, then work row
 * by row, first across into a buffer and then down into the output. Positions come from the whole
 * picture's size, not the region's, so regions made separately fit together. The inner loops have
 * an SSE2 and a portable form, selected by one shared flag, and the caller's callback can end the
 * work between rows.
 */
#include "ScalerKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "SystemPalette.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define SCALER_SIMD 1
#endif

#ifdef __clang__
// Every product and sum is rounded on its own, as the formulas are written.
#pragma STDC FP_CONTRACT OFF
#endif

namespace scaler_kernels
{

namespace
{

std::atomic<bool> gPortable{false};

inline bool UseSimd()
{
#if SCALER_SIMD
	// Read afresh by each row function, so a change applies from the next call on. Relaxed order
	// is enough because no other data is published through the flag.
	return !gPortable.load(std::memory_order_relaxed);
#else
	return false;
#endif
}

inline void LoadPixel(const uint8* p, float out[4])
{
	for (int c = 0; c < 4; c++)
		out[c] = float(p[c]);
}

} // namespace

void SetPortableKernels(bool portable)
{
	gPortable.store(portable);
}

namespace
{

// (int)ceil(extent), kept inside what a bitmap can have so that huge or broken rectangles give a
// size no bitmap can be allocated for instead of an undefined conversion.
int32 LastIndex(float extent)
{
	double v = std::ceil(double(extent));
	// Negated so that NaN, which fails every comparison, also ends here instead of reaching the
	// integer conversion.
	if (!(v >= -1.0))
		return -1;
	return v > double(1 << 30) ? (1 << 30) : int32(v);
}

} // namespace

// Sizes here are last indexes, not counts: a rectangle from 0 to 99 gives 99 and stands for 100
// columns.
int32 LastColumn(BRect r)
{
	return LastIndex(r.right - r.left);
}

int32 LastRow(BRect r)
{
	return LastIndex(r.bottom - r.top);
}

// ---- interpolating variant ----------------------------------------------------------------------

void BuildLinearColumns(int32 sw, int32 dw, int32 first, int32 last, LinearColumns* table)
{
	const int32 count = last - first + 1;
	table->count = count;
	table->singlePixel = sw == 0;
	table->offsets.assign(size_t(count), 0);
	table->weights.assign(8 * size_t(count), 0);
	// A source one pixel wide has no neighbour to pair with, so LinearRow repeats its pixel and
	// ignores the zeroed tables.
	if (sw == 0)
		return;
	for (int32 x = first; x <= last; x++) {
		int32 x0;
		uint16 w0, w1;
		if (x < dw) {
			// Position in 24.8 fixed point, multiplied in 64 bits to avoid overflow. With sw = 3,
			// dw = 7 and x = 3, t is 2304 / 7 = 329: x0 = 1, w1 = 73, w0 = 183. As x < dw, x0 is
			// at most sw - 1 and the pixel at x0 + 1 exists.
			int64 t = int64(sw) * x * 256 / dw;
			x0 = int32(t >> 8);
			w1 = uint16(t & 255);
			w0 = uint16(256 - w1);
		} else {
			// The last column is source column sw: read as the right half of the pair (sw-1, sw).
			x0 = sw - 1;
			w0 = 0;
			w1 = 256;
		}
		table->offsets[size_t(x - first)] = 4 * x0;
		// Four copies of each weight, left pixel's first, match the eight channel lanes of a pixel
		// pair, so the SSE2 loop can multiply a whole pair at once.
		uint16* w = &table->weights[8 * size_t(x - first)];
		for (int c = 0; c < 4; c++) {
			w[c] = w0;
			w[4 + c] = w1;
		}
	}
}

// Writes each channel as left * w0 + right * w1, still scaled by 256. Values 10 and 20 with
// weights 183 and 73 give 3290, about 12.85 * 256; the fraction is kept for BlendRows.
void LinearRow(const uint8* row, const LinearColumns& table, uint16* out)
{
	int32 count = table.count;
	if (table.singlePixel) {
		for (int32 x = 0; x < count; x++)
			for (int c = 0; c < 4; c++)
				out[4 * x + c] = uint16(row[c] << 8);
		return;
	}
	const int32* offsets = table.offsets.data();
	const uint16* weights = table.weights.data();
	int32 x = 0;
#if SCALER_SIMD
	if (UseSimd()) {
		const __m128i zero = _mm_setzero_si128();
		for (; x + 2 <= count; x += 2) {
			__m128i p = _mm_unpacklo_epi8(
			    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[x])), zero);
			__m128i q = _mm_unpacklo_epi8(
			    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[x + 1])), zero);
			// Products fit 16 bits: at most 255 * 256.
			p = _mm_mullo_epi16(p,
			                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * x)));
			q = _mm_mullo_epi16(
			    q, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 8 * x + 8)));
			// The low halves hold the left pixels of both pairs and the high halves the right
			// ones, so one addition finishes two output pixels.
			__m128i h = _mm_add_epi16(_mm_unpacklo_epi64(p, q), _mm_unpackhi_epi64(p, q));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), h);
		}
	}
#endif
	// Takes the odd last column after the SSE2 loop, or the whole row when that loop did not run.
	for (; x < count; x++) {
		const uint8* p = row + offsets[x];
		uint32 w0 = weights[8 * x], w1 = weights[8 * x + 4];
		for (int c = 0; c < 4; c++)
			out[4 * x + c] = uint16(p[c] * w0 + p[4 + c] * w1);
	}
}

// Mixes two LinearRow results, with fy from 0 to 255 as the weight of b. The shift by 16 removes
// both scalings and truncates: 3290 * 183 + 6000 * 73 = 1040070 becomes 15. The largest sum, 65280
// * 256, fits 32 bits.
void BlendRows(const uint16* a, const uint16* b, int32 fy, int32 count, uint8* out)
{
	int32 lanes = 4 * count;
	int32 i = 0;
	uint32 wa = uint32(256 - fy), wb = uint32(fy);
#if SCALER_SIMD
	if (UseSimd()) {
		const __m128i alpha = _mm_set1_epi32(int32(0xff000000u));
		const __m128i va = _mm_set1_epi16(int16(wa));
		const __m128i vb = _mm_set1_epi16(int16(wb));
		// 32-bit products of 16-bit lanes from their low and high halves.
		auto blend8 = [&](const uint16* pa, const uint16* pb) {
			__m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa));
			__m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
			// The high halves need the unsigned multiply, since LinearRow results reach 65280,
			// beyond the signed 16-bit range.
			__m128i xl = _mm_mullo_epi16(x, va), xh = _mm_mulhi_epu16(x, va);
			__m128i yl = _mm_mullo_epi16(y, vb), yh = _mm_mulhi_epu16(y, vb);
			__m128i lo = _mm_add_epi32(_mm_unpacklo_epi16(xl, xh), _mm_unpacklo_epi16(yl, yh));
			__m128i hi = _mm_add_epi32(_mm_unpackhi_epi16(xl, xh), _mm_unpackhi_epi16(yl, yh));
			// After the shift each lane is at most 255, so the signed pack changes no value.
			return _mm_packs_epi32(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
		};
		for (; i + 16 <= lanes; i += 16) {
			__m128i r = _mm_packus_epi16(blend8(a + i, b + i), blend8(a + i + 8, b + i + 8));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(r, alpha));
		}
	}
#endif
	for (; i < lanes; i += 4) {
		for (int c = 0; c < 3; c++)
			out[i + c] = uint8((a[i + c] * wa + b[i + c] * wb) >> 16);
		out[i + 3] = 255;
	}
}

// ---- area-averaging variant ---------------------------------------------------------------------

void BuildAreaColumns(int32 sw, int32 dw, int32 first, int32 last, std::vector<AreaColumn>* table)
{
	table->resize(size_t(last - first + 1));
	// Width of one destination cell in source pixels. With sw = 9 and dw = 3 it is 2.5, and cell 1
	// spans 2.5 to 5.0: half of pixel 2, then pixels 3 and 4 whole, which adds up to 2.5 again.
	float rx = float(sw + 1) / float(dw + 1);
	for (int32 x = first; x <= last; x++) {
		float a = rx * float(x);
		float b = a + rx;
		int32 x0 = std::min(int32(a), sw);
		int32 x1 = int32(b);
		AreaColumn& column = (*table)[size_t(x - first)];
		column.x0 = x0;
		if (x0 == x1) {
			column.w0 = b - a;
			column.midEnd = x0 + 1;
			// A negative x1 tells the row loops that there is no partly covered pixel on the
			// right.
			column.x1 = -1;
			column.w1 = 0.0f;
			continue;
		}
		column.w0 = 1.0f - (a - float(x0));
		column.w1 = b - float(x1);
		// The last cell ends at about sw + 1, one past the last pixel. This limit and the x1 <= sw
		// test below keep reads inside the row even if rounding pushes b further.
		column.midEnd = std::min(x1, sw + 1);
		column.x1 = (x1 <= sw && column.w1 != 0.0f) ? x1 : -1;
	}
}

namespace
{

// Sums each cell's pixels from left to right, then puts the sum into acc as the mode says.
// kAreaFirst overwrites, so acc needs no clearing between rows; kAreaAdd ignores w because the
// source row is covered whole.
template <AreaMode kMode>
void AreaRowPortable(const uint8* row, const AreaColumn* columns, int32 count, float w, float* acc)
{
	for (int32 x = 0; x < count; x++) {
		const AreaColumn& column = columns[x];
		float p[4], s[4];
		LoadPixel(row + 4 * column.x0, p);
		for (int c = 0; c < 4; c++)
			s[c] = column.w0 * p[c];
		for (int32 k = column.x0 + 1; k < column.midEnd; k++) {
			LoadPixel(row + 4 * k, p);
			for (int c = 0; c < 4; c++)
				s[c] = s[c] + p[c];
		}
		if (column.x1 >= 0) {
			LoadPixel(row + 4 * column.x1, p);
			for (int c = 0; c < 4; c++)
				s[c] = s[c] + column.w1 * p[c];
		}
		float* out = acc + 4 * x;
		for (int c = 0; c < 4; c++) {
			if (kMode == kAreaFirst)
				out[c] = w * s[c];
			else if (kMode == kAreaAdd)
				out[c] = out[c] + s[c];
			else
				out[c] = out[c] + w * s[c];
		}
	}
}

#if SCALER_SIMD
// Loads exactly four bytes, so the last pixel of a row causes no read beyond it, and widens them
// without sign to four floats.
inline __m128 LoadPixelSimd(const uint8* p)
{
	int32 v;
	std::memcpy(&v, p, 4);
	const __m128i zero = _mm_setzero_si128();
	__m128i i = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
	return _mm_cvtepi32_ps(i);
}

// Keeps one pixel's four channels in a register and adds in the same order as AreaRowPortable.
// Floating-point addition depends on order, so a change in one form must be made in the other.
template <AreaMode kMode>
void AreaRowSimd(const uint8* row, const AreaColumn* columns, int32 count, float w, float* acc)
{
	const __m128 vw = _mm_set1_ps(w);
	for (int32 x = 0; x < count; x++) {
		const AreaColumn& column = columns[x];
		__m128 s = _mm_mul_ps(_mm_set1_ps(column.w0), LoadPixelSimd(row + 4 * column.x0));
		for (int32 k = column.x0 + 1; k < column.midEnd; k++)
			s = _mm_add_ps(s, LoadPixelSimd(row + 4 * k));
		if (column.x1 >= 0)
			s = _mm_add_ps(s,
			               _mm_mul_ps(_mm_set1_ps(column.w1), LoadPixelSimd(row + 4 * column.x1)));
		float* out = acc + 4 * x;
		if (kMode == kAreaFirst)
			_mm_storeu_ps(out, _mm_mul_ps(vw, s));
		else if (kMode == kAreaAdd)
			_mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), s));
		else
			_mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(vw, s)));
	}
}
#endif

} // namespace

void AreaRow(const uint8* row, const std::vector<AreaColumn>& table, AreaMode mode, float w,
             float* acc)
{
	const AreaColumn* columns = table.data();
	int32 count = int32(table.size());
#if SCALER_SIMD
	// The mode is a template argument of the loops, so it is selected once per row here and not
	// tested for each pixel at run time.
	if (UseSimd()) {
		switch (mode) {
		case kAreaFirst:
			AreaRowSimd<kAreaFirst>(row, columns, count, w, acc);
			return;
		case kAreaAdd:
			AreaRowSimd<kAreaAdd>(row, columns, count, w, acc);
			return;
		case kAreaAddWeighted:
			AreaRowSimd<kAreaAddWeighted>(row, columns, count, w, acc);
			return;
		}
	}
#endif
	switch (mode) {
	case kAreaFirst:
		AreaRowPortable<kAreaFirst>(row, columns, count, w, acc);
		break;
	case kAreaAdd:
		AreaRowPortable<kAreaAdd>(row, columns, count, w, acc);
		break;
	case kAreaAddWeighted:
		AreaRowPortable<kAreaAddWeighted>(row, columns, count, w, acc);
		break;
	}
}

// Divides the weighted sums by the cell's area and truncates. With cells of 2.5 by 2.5 pixels, an
// even value of 100 sums to 625, and 625 / 6.25 gives 100 back.
void AreaFinish(const float* acc, float area, int32 count, uint8* out)
{
	int32 x = 0;
#if SCALER_SIMD
	if (UseSimd()) {
		const __m128 varea = _mm_set1_ps(area);
		const __m128i alpha = _mm_set1_epi32(int32(0xff000000u));
		for (; x + 4 <= count; x += 4) {
			const float* a = acc + 4 * x;
			// Truncating conversions, then saturating packs: the clamp to 0..255.
			__m128i p0 = _mm_cvttps_epi32(_mm_div_ps(_mm_loadu_ps(a), varea));
			__m128i p1 = _mm_cvttps_epi32(_mm_div_ps(_mm_loadu_ps(a + 4), varea));
			__m128i p2 = _mm_cvttps_epi32(_mm_div_ps(_mm_loadu_ps(a + 8), varea));
			__m128i p3 = _mm_cvttps_epi32(_mm_div_ps(_mm_loadu_ps(a + 12), varea));
			__m128i r = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_or_si128(r, alpha));
		}
	}
#endif
	for (; x < count; x++) {
		for (int c = 0; c < 3; c++) {
			float q = acc[4 * x + c] / area;
			// Rounding in the sums can carry a quotient slightly past 255, which would wrap in the
			// conversion to a byte without this clamp.
			int32 v = q >= 255.0f ? 255 : (q > 0.0f ? int32(q) : 0);
			out[4 * x + c] = uint8(v);
		}
		out[4 * x + 3] = 255;
	}
}

// ---- region loops ------------------------------------------------------------------------------

SourceImage DescribeSource(const BBitmap* source)
{
	// Copies no pixels: the description points into the bitmap and is usable only while the bitmap
	// lives.
	return {static_cast<const uint8*>(source->Bits()), size_t(source->BytesPerRow()),
	        LastColumn(source->Bounds()), LastRow(source->Bounds())};
}

namespace
{

// Two source rows of horizontal results, kept while consecutive destination rows need them.
class RowCache
{
public:
	RowCache(size_t lanes) : fRows{std::vector<uint16>(lanes), std::vector<uint16>(lanes)} {}

	// The row's horizontal results; `keep` names a row that must stay cached.
	template <typename Fill> const uint16* Get(int32 row, int32 keep, Fill fill)
	{
		for (int k = 0; k < 2; k++)
			if (fIds[k] == row)
				return fRows[k].data();
		// Replaces the slot that does not hold `keep`, so the partner row's pointer stays good.
		// Going from rows 4 and 5 to rows 5 and 6, row 5 is found in the cache and row 6 takes the
		// place of row 4.
		int slot = fIds[0] == keep ? 1 : 0;
		fIds[slot] = row;
		fill(row, fRows[slot].data());
		return fRows[slot].data();
	}

private:
	std::vector<uint16> fRows[2];
	// No source row is numbered -1, so both slots start out as misses.
	int32 fIds[2] = {-1, -1};
};

bool ResampleLinear(const SourceImage& source, int32 dw, int32 dh, Region region, uint8* out,
                    size_t outRowBytes, const KeepGoing& keepGoing)
{
	const int32 sh = source.sh;
	LinearColumns columns;
	BuildLinearColumns(source.sw, dw, region.x0, region.x1, &columns);
	RowCache cache(4 * size_t(columns.count));
	auto fill = [&](int32 row, uint16* h) {
		LinearRow(source.bits + size_t(row) * source.rowBytes, columns, h);
	};

	for (int32 y = region.y0; y <= region.y1; y++) {
		// When cancelled, the rows already written stay in the output and false tells the caller
		// that the region is incomplete.
		if (!keepGoing())
			return false;
		// The same fixed-point step as for the columns. At y = dh it gives exactly sh * 256, so
		// the last output row is the last source row.
		int64 ty = dh == 0 ? 0 : int64(sh) * y * 256 / dh;
		int32 y0 = int32(ty >> 8);
		// The last row uses row A alone; a zero weight never reads row y0 + 1 (which is past the
		// bitmap when the source is one row high).
		int32 fy = y < dh ? int32(ty & 255) : 0;
		const uint16* a = cache.Get(y0, y0 + 1, fill);
		// Row y0 is passed as the one to keep, because a still points into its slot.
		const uint16* b = fy != 0 ? cache.Get(y0 + 1, y0, fill) : a;
		BlendRows(a, b, fy, columns.count, out + size_t(y - region.y0) * outRowBytes);
	}
	return true;
}

bool ResampleArea(const SourceImage& source, int32 dw, int32 dh, Region region, uint8* out,
                  size_t outRowBytes, const KeepGoing& keepGoing)
{
	const int32 sw = source.sw, sh = source.sh;
	std::vector<AreaColumn> columns;
	BuildAreaColumns(sw, dw, region.x0, region.x1, &columns);
	// The widths alone led here, so the height may even grow and ry be below 1. With sh = 3 and dh
	// = 7 it is 0.5: output row 0 covers 0 to 0.5 and lies inside source row 0.
	float ry = float(sh + 1) / float(dh + 1);
	float rx = float(sw + 1) / float(dw + 1);
	float area = rx * ry;
	const int32 count = region.x1 - region.x0 + 1;
	std::vector<float> acc(4 * size_t(count));
	auto row = [&](int32 r) { return source.bits + size_t(r) * source.rowBytes; };

	for (int32 y = region.y0; y <= region.y1; y++) {
		if (!keepGoing())
			return false;
		float c = ry * float(y);
		float d = c + ry;
		// Float rounding may put an edge past the image, so the first row is limited here, and the
		// loop and the last row are tested against sh below.
		int32 y0 = std::min(int32(c), sh);
		int32 y1 = int32(d);
		if (y0 == y1) {
			// The cell lies inside one source row: weight it by the cell's height alone.
			AreaRow(row(y0), columns, kAreaFirst, d - c, acc.data());
		} else {
			float wy0 = 1.0f - (c - float(y0));
			float wy1 = d - float(y1);
			AreaRow(row(y0), columns, kAreaFirst, wy0, acc.data());
			for (int32 r = y0 + 1; r < y1 && r <= sh; r++)
				AreaRow(row(r), columns, kAreaAdd, 0.0f, acc.data());
			if (y1 <= sh && wy1 != 0.0f)
				AreaRow(row(y1), columns, kAreaAddWeighted, wy1, acc.data());
		}
		AreaFinish(acc.data(), area, count, out + size_t(y - region.y0) * outRowBytes);
	}
	return true;
}

// One pixel of the error diffusion: the carried error added and clamped, the nearest palette
// entry written, the remaining error returned (red, green, blue).
[[gnu::always_inline]] inline void Quantize(const kit::InverseColorTable& palette,
                                            const uint8* pixel, const int32 carry[3], uint8* index,
                                            int32 err[3])
{
	// Pixels are stored blue, green, red, while carry and err run red, green, blue. The carry is
	// in sixteenths and the division truncates toward zero: 100 with a carry of -40 becomes 98.
	int32 r = std::clamp(pixel[2] + carry[0] / 16, 0, 255);
	int32 g = std::clamp(pixel[1] + carry[1] / 16, 0, 255);
	int32 b = std::clamp(pixel[0] + carry[2] / 16, 0, 255);
	uint8 i = kit::NearestIndex(palette, uint8(r), uint8(g), uint8(b));
	*index = i;
	const rgb_color& p = palette.colors[i];
	// Measured from the clamped value, so whatever the clamp cut off is not passed on to the
	// neighbours.
	err[0] = r - p.red;
	err[1] = g - p.green;
	err[2] = b - p.blue;
}

} // namespace

// `out` is the address of the region's first pixel, not the picture's. An empty region writes
// nothing and counts as done.
bool ResampleRegion(const SourceImage& source, int32 dw, int32 dh, Region region, uint8* out,
                    size_t outRowBytes, const KeepGoing& keepGoing)
{
	if (region.x0 > region.x1 || region.y0 > region.y1)
		return true;
	// dw is the whole picture's last column, so every tile of a picture gets the same variant
	// however narrow the tile is.
	if (source.sw <= dw)
		return ResampleLinear(source, dw, dh, region, out, outRowBytes, keepGoing);
	return ResampleArea(source, dw, dh, region, out, outRowBytes, keepGoing);
}

bool DitherBlock(const uint8* in, size_t inRowBytes, int32 width, int32 height, uint8* out,
                 size_t outRowBytes, const KeepGoing& keepGoing)
{
	const kit::InverseColorTable& palette = kit::SystemInverseTable();
	const int32 last = width - 1;

	// Error row for columns -1 .. width (entry k + 1 is column k), red, green, blue; zeroed at the
	// block's start.
	std::vector<int32> errors(3 * (size_t(width) + 2), 0);
	// The spare entry at each end lets the loops write to columns -1 and width without testing for
	// the edges.
	int32* e = errors.data() + 3; // e[3 * x + c] is column x

	for (int32 y = 0; y < height; y += 2) {
		if (!keepGoing())
			return false;
		const uint8* src = in + size_t(y) * inRowBytes;
		uint8* dst = out + size_t(y) * outRowBytes;
		int32 carry[3] = {0, 0, 0}, err[3];
		for (int32 x = 0; x <= last; x++) {
			Quantize(palette, src + 4 * x, carry, dst + x, err);
			int32* ex = e + 3 * x;
			for (int c = 0; c < 3; c++) {
				// The stored error for column x + 1 still comes from the row above and must be
				// read before the next line replaces it with this row's share for the row below.
				carry[c] = 7 * err[c] + ex[3 + c];
				ex[3 + c] = err[c];
				// An error of 16 is shared as 112 to the next pixel and 16, 80 and 48 to the row
				// below at x + 1, x and x - 1: together 256, sixteen times the error.
				ex[c] += 5 * err[c];
				ex[c - 3] += 3 * err[c];
			}
		}
		// A block of odd height ends after a left-to-right row.
		if (y + 1 >= height)
			break;
		src += inRowBytes;
		dst += outRowBytes;
		carry[0] = carry[1] = carry[2] = 0;
		// The return row runs right to left with the offsets mirrored: the next pixel is x - 1, so
		// its stored error is the one read and then replaced.
		for (int32 x = last; x >= 0; x--) {
			Quantize(palette, src + 4 * x, carry, dst + x, err);
			int32* ex = e + 3 * x;
			for (int c = 0; c < 3; c++) {
				carry[c] = 7 * err[c] + ex[c - 3];
				ex[c - 3] = err[c];
				ex[c] += 5 * err[c];
				ex[3 + c] += 3 * err[c];
			}
		}
	}
	return true;
}

} // namespace scaler_kernels

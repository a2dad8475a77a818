/*
 * Resamples image rows in two ways, each starting from a column table that is built once per pair
 * of widths and then reused for row after row. In the interpolating path, LinearRow turns a source
 * row into 16-bit sums and BlendRows mixes two such rows into output pixels. In the averaging
 * path, AreaRow gathers the source rows of a cell in a float accumulator, which AreaFinish divides
 * by the cell area. Where SSE2 is built in, a shared flag chooses between vector and portable
 * loops, and both must keep the same arithmetic.
 */
#include "ScalerKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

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

// Atomic so that the flag can change while other threads run kernels. Each kernel reads it once on
// entry, so a change never splits a row.
std::atomic<bool> gPortable{false};

inline bool UseSimd()
{
#if SCALER_SIMD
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

// ---- interpolating variant ----------------------------------------------------------------------

void BuildLinearColumns(int32 sw, int32 dw, LinearColumns* table)
{
	table->count = dw + 1;
	table->singlePixel = sw == 0;
	table->offsets.assign(size_t(dw) + 1, 0);
	table->weights.assign(8 * (size_t(dw) + 1), 0);
	// The zeroed offsets and weights stay unused here, because LinearRow returns early for a
	// single pixel.
	if (sw == 0)
		return;
	for (int32 x = 0; x <= dw; x++) {
		int32 x0;
		uint16 w0, w1;
		if (x < dw) {
			// The product is taken in 64 bits because sw * x * 256 passes the int32 range for sw
			// and x of about 4000. With sw = 3, dw = 4 and x = 3, t is 576, giving x0 = 2, w1 = 64
			// and w0 = 192. As x < dw, x0 is at most sw - 1, so the pair stays inside the row; dw
			// = 0 never reaches this division.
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
		table->offsets[x] = 4 * x0;
		uint16* w = &table->weights[8 * size_t(x)];
		// Each weight is repeated per channel so that the eight values of a column fill one SSE2
		// register, lined up with the eight bytes of its pixel pair.
		for (int c = 0; c < 4; c++) {
			w[c] = w0;
			w[4 + c] = w1;
		}
	}
}

void LinearRow(const uint8* row, const LinearColumns& table, uint16* out)
{
	int32 count = table.count;
	if (table.singlePixel) {
		// The shift by 8 gives the same scale as a weighted pair, whose weights add up to 256.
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
			// p and q each hold a left pixel in the low half and its right neighbour in the high
			// half. Regrouping the halves adds left to right for both columns at once; the sum is
			// at most 65280, so it still fits.
			__m128i h = _mm_add_epi16(_mm_unpacklo_epi64(p, q), _mm_unpackhi_epi64(p, q));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), h);
		}
	}
#endif
	// Finishes the odd last column after the vector loop, or does the whole row without it.
	for (; x < count; x++) {
		const uint8* p = row + offsets[x];
		uint32 w0 = weights[8 * x], w1 = weights[8 * x + 4];
		for (int c = 0; c < 4; c++)
			out[4 * x + c] = uint16(p[c] * w0 + p[4 + c] * w1);
	}
}

// Both rows are read even when fy is 0, so b must always point to count full columns. For a =
// 25600, b = 51200 and fy = 64, the result is (25600 * 192 + 51200 * 64) >> 16 = 125.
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
			// The high half needs the unsigned multiply: sums reach 65280, which a signed one
			// would take as negative.
			__m128i xl = _mm_mullo_epi16(x, va), xh = _mm_mulhi_epu16(x, va);
			__m128i yl = _mm_mullo_epi16(y, vb), yh = _mm_mulhi_epu16(y, vb);
			__m128i lo = _mm_add_epi32(_mm_unpacklo_epi16(xl, xh), _mm_unpacklo_epi16(yl, yh));
			__m128i hi = _mm_add_epi32(_mm_unpackhi_epi16(xl, xh), _mm_unpackhi_epi16(yl, yh));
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

void BuildAreaColumns(int32 sw, int32 dw, std::vector<AreaColumn>* table)
{
	table->resize(size_t(dw) + 1);
	float rx = float(sw + 1) / float(dw + 1);
	for (int32 x = 0; x <= dw; x++) {
		float a = rx * float(x);
		float b = a + rx;
		// The clamp keeps x0 on a real column should float rounding carry a past the end.
		int32 x0 = std::min(int32(a), sw);
		int32 x1 = int32(b);
		AreaColumn& column = (*table)[x];
		column.x0 = x0;
		if (x0 == x1) {
			column.w0 = b - a;
			column.midEnd = x0 + 1;
			column.x1 = -1;
			column.w1 = 0.0f;
			continue;
		}
		column.w0 = 1.0f - (a - float(x0));
		column.w1 = b - float(x1);
		column.midEnd = std::min(x1, sw + 1);
		// A cell ending exactly on a column border has w1 = 0 and must not read x1. With sw = 4
		// and dw = 1, rx is 2.5: the first cell takes columns 0 and 1 whole and half of column 2,
		// the second takes the other half and columns 3 and 4, and its x1 of 5 becomes -1.
		column.x1 = (x1 <= sw && column.w1 != 0.0f) ? x1 : -1;
	}
}

namespace
{

// The mode is a template argument, so its test inside the loop is settled at compile time.
// kAreaFirst overwrites acc, which therefore needs no clearing but must come first for a cell;
// kAreaAdd ignores w.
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
inline __m128 LoadPixelSimd(const uint8* p)
{
	int32 v;
	// Copies exactly four bytes, so the last pixel of a row is not overrun and p needs no
	// alignment.
	std::memcpy(&v, p, 4);
	const __m128i zero = _mm_setzero_si128();
	__m128i i = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
	return _mm_cvtepi32_ps(i);
}

template <AreaMode kMode>
void AreaRowSimd(const uint8* row, const AreaColumn* columns, int32 count, float w, float* acc)
{
	const __m128 vw = _mm_set1_ps(w);
	for (int32 x = 0; x < count; x++) {
		const AreaColumn& column = columns[x];
		__m128 s = _mm_mul_ps(_mm_set1_ps(column.w0), LoadPixelSimd(row + 4 * column.x0));
		// The additions run in the same order as in the portable loop, since regrouping floats
		// could change the rounding.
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

void AreaFinish(const float* acc, float area, int32 count, uint8* out)
{
	int32 x = 0;
#if SCALER_SIMD
	if (UseSimd()) {
		// Divides by the area rather than multiplying by its reciprocal, which could round
		// differently and change a truncated byte.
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
			// The range is tested before the conversion, because casting a float that int32 cannot
			// hold is undefined. A quotient of 256 gives 255, and a negative one or NaN gives 0.
			int32 v = q >= 255.0f ? 255 : (q > 0.0f ? int32(q) : 0);
			out[4 * x + c] = uint8(v);
		}
		out[4 * x + 3] = 255;
	}
}

} // namespace scaler_kernels

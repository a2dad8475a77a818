// Row kernels of the Scaler. They compute exactly the scaler's formulas; how they reach memory
// (column tables, cached source rows, SIMD) is free, the arithmetic is not.
//
// Interpolating variant (24.8 fixed point). For destination column x < dw, t = sw * x * 256 / dw
// (the same value as (sw*256 * x*256) / (dw*256), truncated), x0 = t >> 8, w1 = t & 255,
// w0 = 256 - w1; the last column dw takes source column sw. Each output byte is
//     (h(A) * (256 - fy) + h(B) * fy) >> 16,   h(R) = R[x0] * w0 + R[x0 + 1] * w1,
// which is the 2-D formula regrouped without rounding (every step is an exact integer). The last
// column (h = 256 * R[sw]) and the last row (fy = 0) give the formula's own edge rules:
// (R[sw](256 - fy) + R'[sw] fy) >> 8 and (p w0 + p' w1) >> 8. A neighbour whose weight is 0 is
// never read, so a one-pixel-wide or one-pixel-high source never reads past its row or bitmap.
//
// Area-averaging variant (single precision, no fused multiply-add). With rx = (sw+1)/(dw+1) and
// a = rx * x, b = a + rx, x0 = (int)a, x1 = (int)b, the row sum of a cell is evaluated left to
// right as
//     s = (1 - (a - x0)) * P(x0);  s += P(k) for x0 < k < x1;  s += (b - x1) * P(x1) if x1 <= sw
// and the cell sum likewise over rows: acc = wy0 * S(y0); acc += S(r); acc += wy1 * S(y1).
// Where a cell lies inside one source column (x0 == x1) that column is weighted by b - a alone
// (rows likewise, by d - c), because the two edge weights would count it twice. A term whose
// weight is exactly 0 is skipped: adding +0 changes no sum. The output byte is (int)(acc / area)
// clamped to 0..255. The fourth byte of every output pixel is 255.
#pragma once

#include <vector>

#include "SupportDefs.h"

namespace scaler_kernels
{

// Column table of the interpolating variant: pixel pairs at offsets[x] and offsets[x] + 4 bytes,
// weighted by weights[8x .. 8x+3] (w0, four times) and weights[8x+4 .. 8x+7] (w1).
struct LinearColumns {
	int32 count = 0;          // dw + 1
	bool singlePixel = false; // sw == 0: every column is 256 * the row's only pixel
	std::vector<int32> offsets;
	std::vector<uint16> weights;
};
void BuildLinearColumns(int32 sw, int32 dw, LinearColumns* table);
// h for every column of one source row: 4 uint16 per column (the fourth holds no meaning).
void LinearRow(const uint8* row, const LinearColumns& table, uint16* out);
// Output pixels (h(a) * (256 - fy) + h(b) * fy) >> 16, fourth byte 255.
void BlendRows(const uint16* a, const uint16* b, int32 fy, int32 count, uint8* out);

// Column table of the area-averaging variant.
struct AreaColumn {
	int32 x0;     // first column, weighted by w0
	int32 midEnd; // plain sum over x0 < k < midEnd
	int32 x1;     // last column weighted by w1, or -1 when absent (beyond the source or weight 0)
	float w0;
	float w1;
};
void BuildAreaColumns(int32 sw, int32 dw, std::vector<AreaColumn>* table);

enum AreaMode { kAreaFirst, kAreaAdd, kAreaAddWeighted };
// Accumulates one source row into acc (4 floats per column): kAreaFirst acc = w * s,
// kAreaAdd acc += s, kAreaAddWeighted acc += w * s, s being the row sum of the column's cell.
void AreaRow(const uint8* row, const std::vector<AreaColumn>& table, AreaMode mode, float w,
             float* acc);
// Output pixels (int)(acc / area) clamped to 0..255, fourth byte 255.
void AreaFinish(const float* acc, float area, int32 count, uint8* out);

// Tests: run the portable loops instead of the SIMD ones (both give the same bytes).
void SetPortableKernels(bool portable);

} // namespace scaler_kernels

// Row kernels and region loops of the scalers (Scaler, TiledScaler). They compute exactly the
// scaler's formulas; how they reach memory (column tables, cached source rows, SIMD) is free, the
// arithmetic is not. Every output pixel depends only on its own position, the source and the
// scaled size, so any rectangle of the result can be computed on its own: the region loops take
// the rectangle, the whole-image scaler passes its bands (all columns) and the tiled one its tiles.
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

#include <functional>
#include <vector>

#include "Rect.h"
#include "SupportDefs.h"

class BBitmap;

namespace scaler_kernels
{

// (int)ceil(r.right - r.left) and (int)ceil(r.bottom - r.top), kept inside what a bitmap can have
// (at most 2^30), -1 for an empty or broken rectangle: the scaled size's last column and last row.
int32 LastColumn(BRect r);
int32 LastRow(BRect r);

// Column table of the interpolating variant for columns first..last: pixel pairs at offsets[x] and
// offsets[x] + 4 bytes, weighted by weights[8x .. 8x+3] (w0, four times) and weights[8x+4 .. 8x+7]
// (w1).
struct LinearColumns {
	int32 count = 0;          // dw + 1
	bool singlePixel = false; // sw == 0: every column is 256 * the row's only pixel
	std::vector<int32> offsets;
	std::vector<uint16> weights;
};
void BuildLinearColumns(int32 sw, int32 dw, int32 first, int32 last, LinearColumns* table);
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
// Entries for columns first..last.
void BuildAreaColumns(int32 sw, int32 dw, int32 first, int32 last, std::vector<AreaColumn>* table);

enum AreaMode { kAreaFirst, kAreaAdd, kAreaAddWeighted };
// Accumulates one source row into acc (4 floats per column): kAreaFirst acc = w * s,
// kAreaAdd acc += s, kAreaAddWeighted acc += w * s, s being the row sum of the column's cell.
void AreaRow(const uint8* row, const std::vector<AreaColumn>& table, AreaMode mode, float w,
             float* acc);
// Output pixels (int)(acc / area) clamped to 0..255, fourth byte 255.
void AreaFinish(const float* acc, float area, int32 count, uint8* out);

// ---- region loops ----

// A B_RGB32 or B_RGBA32 source: its pixels, its row size, its last column and last row.
struct SourceImage {
	const uint8* bits;
	size_t rowBytes;
	int32 sw, sh;
};
SourceImage DescribeSource(const BBitmap* source);

// Columns x0..x1 and rows y0..y1 of the scaled result, all inside 0..dw and 0..dh.
struct Region {
	int32 x0, y0, x1, y1;
};

// Polled before every row (the dither: every pair of rows); false ends the loop.
using KeepGoing = std::function<bool()>;

// Resamples `region` of the source scaled to (dw + 1) x (dh + 1): the interpolating variant when
// sw <= dw, the area-averaging one otherwise (the widths alone decide). Pixel (region.x0 +
// i, region.y0 + j) goes to out + j * outRowBytes + 4 * i. False when stopped part-way.
bool ResampleRegion(const SourceImage& source, int32 dw, int32 dh, Region region, uint8* out,
                    size_t outRowBytes, const KeepGoing& keepGoing);

// Serpentine Floyd-Steinberg of a width x height block of 4-byte pixels into palette indices,
// with an error row of its own: its first row runs left to right from a zero error row, the next
// right to left, and so on. False when stopped part-way.
bool DitherBlock(const uint8* in, size_t inRowBytes, int32 width, int32 height, uint8* out,
                 size_t outRowBytes, const KeepGoing& keepGoing);

// Tests: run the portable loops instead of the SIMD ones (both give the same bytes).
void SetPortableKernels(bool portable);

} // namespace scaler_kernels

#include "Scaler.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "ScalerKernels.h"
#include "SystemPalette.h"

using namespace scaler_kernels;

namespace
{

// (int)ceil(extent), kept inside what a bitmap can have so that huge or broken rectangles give a
// size no bitmap can be allocated for instead of an undefined conversion.
int32 LastIndex(float extent)
{
	double v = std::ceil(double(extent));
	if (!(v >= -1.0))
		return -1;
	return v > double(1 << 30) ? (1 << 30) : int32(v);
}

int32 LastColumn(BRect r)
{
	return LastIndex(r.right - r.left);
}
int32 LastRow(BRect r)
{
	return LastIndex(r.bottom - r.top);
}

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
		int slot = fIds[0] == keep ? 1 : 0;
		fIds[slot] = row;
		fill(row, fRows[slot].data());
		return fRows[slot].data();
	}

private:
	std::vector<uint16> fRows[2];
	int32 fIds[2] = {-1, -1};
};

// One pixel of the error diffusion: the carried error added and clamped, the nearest palette
// entry written, the remaining error returned (red, green, blue).
[[gnu::always_inline]] inline void Quantize(const kit::InverseColorTable& palette,
                                            const uint8* pixel, const int32 carry[3], uint8* index,
                                            int32 err[3])
{
	int32 r = std::clamp(pixel[2] + carry[0] / 16, 0, 255);
	int32 g = std::clamp(pixel[1] + carry[1] / 16, 0, 255);
	int32 b = std::clamp(pixel[0] + carry[2] / 16, 0, 255);
	uint8 i = kit::NearestIndex(palette, uint8(r), uint8(g), uint8(b));
	*index = i;
	const rgb_color& p = palette.colors[i];
	err[0] = r - p.red;
	err[1] = g - p.green;
	err[2] = b - p.blue;
}

} // namespace

Scaler::Scaler(BBitmap* image, BRect rect, const BMessenger& listener, uint32 what, bool dither)
    : Filter(image, listener, what), fIntermediate(nullptr), fTargetRect(rect), fUseDither(dither)
{
}

Scaler::~Scaler()
{
	// Only a dithering scaler owns a second bitmap; otherwise fIntermediate is the destination,
	// which may have been detached and now belongs to someone else.
	if (fUseDither && fIntermediate != nullptr && fIntermediate != GetDestImage())
		delete fIntermediate;
}

BBitmap* Scaler::CreateDestImage(BBitmap* srcImage)
{
	if (srcImage == nullptr ||
	    (srcImage->ColorSpace() != B_RGB32 && srcImage->ColorSpace() != B_RGBA32))
		return nullptr;
	BRect bounds(0, 0, float(LastColumn(fTargetRect)), float(LastRow(fTargetRect)));
	BBitmap* dest =
	    new BBitmap(bounds, fUseDither ? B_CMAP8 : srcImage->ColorSpace(), false, false);
	if (!IsBitmapValid(dest)) {
		delete dest;
		return nullptr;
	}
	if (fUseDither) {
		fIntermediate = new BBitmap(bounds, srcImage->ColorSpace(), false, false);
		if (!IsBitmapValid(fIntermediate)) {
			delete fIntermediate;
			delete dest;
			fIntermediate = nullptr;
			return nullptr;
		}
	} else
		fIntermediate = dest;
	return dest;
}

int32 Scaler::GetNumberOfUnits()
{
	return LastRow(fTargetRect) + 1;
}

void Scaler::Run(int32 i, int32 n)
{
	BBitmap* dest = GetDestImage();
	BBitmap* source = GetSrcImage();
	if (dest == nullptr || source == nullptr || fIntermediate == nullptr || n < 1)
		return;
	int32 lastRow = LastRow(dest->Bounds());
	int32 per = (lastRow + 1) / n;
	int32 from = i * per;
	int32 to = i + 1 == n ? lastRow : from + per - 1;
	if (from > to)
		return;
	if (source->Bounds().Width() <= dest->Bounds().Width())
		ScaleBilinear(from, to);
	else
		ScaleArea(from, to);
	if (fUseDither)
		Dither(from, to);
}

void Scaler::Completed()
{
	if (fIntermediate != nullptr && fIntermediate != GetDestImage()) {
		delete fIntermediate;
		fIntermediate = nullptr;
	}
}

bool Scaler::Matches(BRect rect, bool dither) const
{
	return LastColumn(rect) == LastColumn(fTargetRect) && LastRow(rect) == LastRow(fTargetRect) &&
	       dither == fUseDither;
}

void Scaler::ScaleBilinear(int32 fromRow, int32 toRow)
{
	BBitmap* source = GetSrcImage();
	const uint8* src = static_cast<const uint8*>(source->Bits());
	size_t srcRowBytes = size_t(source->BytesPerRow());
	int32 sw = LastColumn(source->Bounds()), sh = LastRow(source->Bounds());
	uint8* out = static_cast<uint8*>(fIntermediate->Bits());
	size_t outRowBytes = size_t(fIntermediate->BytesPerRow());
	int32 dw = LastColumn(fIntermediate->Bounds()), dh = LastRow(fIntermediate->Bounds());

	LinearColumns columns;
	BuildLinearColumns(sw, dw, &columns);
	RowCache cache(4 * (size_t(dw) + 1));
	auto fill = [&](int32 row, uint16* h) {
		LinearRow(src + size_t(row) * srcRowBytes, columns, h);
	};

	for (int32 y = fromRow; y <= toRow; y++) {
		if (!KeepRunning())
			return;
		int64 ty = dh == 0 ? 0 : int64(sh) * y * 256 / dh;
		int32 y0 = int32(ty >> 8);
		// The last row uses row A alone; a zero weight never reads row y0 + 1 (which is past the
		// bitmap when the source is one row high).
		int32 fy = y < dh ? int32(ty & 255) : 0;
		const uint16* a = cache.Get(y0, y0 + 1, fill);
		const uint16* b = fy != 0 ? cache.Get(y0 + 1, y0, fill) : a;
		BlendRows(a, b, fy, dw + 1, out + size_t(y) * outRowBytes);
	}
}

void Scaler::ScaleArea(int32 fromRow, int32 toRow)
{
	BBitmap* source = GetSrcImage();
	const uint8* src = static_cast<const uint8*>(source->Bits());
	size_t srcRowBytes = size_t(source->BytesPerRow());
	int32 sw = LastColumn(source->Bounds()), sh = LastRow(source->Bounds());
	uint8* out = static_cast<uint8*>(fIntermediate->Bits());
	size_t outRowBytes = size_t(fIntermediate->BytesPerRow());
	int32 dw = LastColumn(fIntermediate->Bounds()), dh = LastRow(fIntermediate->Bounds());

	std::vector<AreaColumn> columns;
	BuildAreaColumns(sw, dw, &columns);
	float ry = float(sh + 1) / float(dh + 1);
	float rx = float(sw + 1) / float(dw + 1);
	float area = rx * ry;
	std::vector<float> acc(4 * (size_t(dw) + 1));
	auto row = [&](int32 r) { return src + size_t(r) * srcRowBytes; };

	for (int32 y = fromRow; y <= toRow; y++) {
		if (!KeepRunning())
			return;
		float c = ry * float(y);
		float d = c + ry;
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
		AreaFinish(acc.data(), area, dw + 1, out + size_t(y) * outRowBytes);
	}
}

void Scaler::Dither(int32 fromRow, int32 toRow)
{
	const kit::InverseColorTable& palette = kit::SystemInverseTable();
	BBitmap* dest = GetDestImage();
	const uint8* in = static_cast<const uint8*>(fIntermediate->Bits());
	size_t inRowBytes = size_t(fIntermediate->BytesPerRow());
	uint8* out = static_cast<uint8*>(dest->Bits());
	size_t outRowBytes = size_t(dest->BytesPerRow());
	int32 dw = LastColumn(dest->Bounds());

	// Error row for columns -1 .. dw + 1 (entry k + 1 is column k), red, green, blue; this band's
	// own, zeroed at its start.
	std::vector<int32> errors(3 * (size_t(dw) + 3), 0);
	int32* e = errors.data() + 3; // e[3 * x + c] is column x

	for (int32 y = fromRow; y <= toRow; y += 2) {
		if (!KeepRunning())
			return;
		const uint8* src = in + size_t(y) * inRowBytes;
		uint8* dst = out + size_t(y) * outRowBytes;
		int32 carry[3] = {0, 0, 0}, err[3];
		for (int32 x = 0; x <= dw; x++) {
			Quantize(palette, src + 4 * x, carry, dst + x, err);
			int32* ex = e + 3 * x;
			for (int c = 0; c < 3; c++) {
				carry[c] = 7 * err[c] + ex[3 + c];
				ex[3 + c] = err[c];
				ex[c] += 5 * err[c];
				ex[c - 3] += 3 * err[c];
			}
		}
		if (y + 1 > toRow)
			break;
		src += inRowBytes;
		dst += outRowBytes;
		carry[0] = carry[1] = carry[2] = 0;
		for (int32 x = dw; x >= 0; x--) {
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
}

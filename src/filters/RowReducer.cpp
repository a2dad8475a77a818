/*
 * Shrinks an image while it is still arriving, in one of two ways. When rows come from the top,
 * each report of final source rows extends the picture by the rows whose inputs are now complete,
 * resampled as one region by the scaler kernels. For interlaced passes, each report makes a fresh
 * picture by picking known pixels and publishes it under a lock. The source bitmap is only pointed
 * to, so it must outlive the calls that read it.
 */
#include "RowReducer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ScalerKernels.h"

RowReducer::RowReducer(const BBitmap* source, int32 width, int32 height) : fSource(source)
{
	if (source == nullptr || width <= 0 || height <= 0 ||
	    (source->ColorSpace() != B_RGB32 && source->ColorSpace() != B_RGBA32) ||
	    !source->Bounds().IsValid())
		return;
	std::unique_ptr<BBitmap> bitmap(new (std::nothrow) BBitmap(
	    BRect(0, 0, float(width - 1), float(height - 1)), source->ColorSpace()));
	if (bitmap == nullptr || bitmap->InitCheck() != B_OK)
		return;
	std::memset(bitmap->Bits(), 0xff, size_t(bitmap->BitsLength()));
	// The same test as in ResampleRegion, so that LastSourceRow predicts rows for the variant that
	// will really run.
	fArea = scaler_kernels::DescribeSource(source).sw > width - 1;
	fBitmap = std::move(bitmap);
}

int32 RowReducer::LastSourceRow(int32 sh, int32 dh, int32 y, bool area)
{
	int64 last = 0;
	if (area) {
		// The cell's last row as the kernel computes it, and one more for its rounding.
		const float ry = float(sh + 1) / float(dh + 1);
		last = int64(ry * float(y) + ry) + 1;
	} else {
		// With sh = 3, dh = 7 and y = 3 this is 2304 / 7 = 329, or row 1 and a fraction, so rows 1
		// and 2 are blended and the result is 2.
		last = (dh == 0 ? 0 : int64(sh) * y * 256 / dh >> 8) + 1;
	}
	return int32(std::clamp<int64>(last, 0, sh));
}

void RowReducer::SourceRowsDone(int32 rows)
{
	if (fBitmap == nullptr || rows <= fSourceRows)
		return;
	const scaler_kernels::SourceImage source = scaler_kernels::DescribeSource(fSource);
	fSourceRows = std::min(rows, source.sh + 1);
	const int32 dw = fBitmap->Bounds().IntegerWidth();
	const int32 dh = fBitmap->Bounds().IntegerHeight();
	int32 done = fRowsDone.load(std::memory_order_relaxed);
	int32 ready = done;
	// LastSourceRow never exceeds sh, so the bottom row completes once all sh + 1 source rows are
	// reported.
	while (ready <= dh && LastSourceRow(source.sh, dh, ready, fArea) < fSourceRows)
		ready++;
	if (ready == done)
		return;
	auto* out =
	    static_cast<uint8*>(fBitmap->Bits()) + size_t(done) * size_t(fBitmap->BytesPerRow());
	scaler_kernels::ResampleRegion(source, dw, dh, {0, done, dw, ready - 1}, out,
	                               size_t(fBitmap->BytesPerRow()), [] { return true; });
	// Stored after the pixels are written, so a reader that acquires this count also sees the
	// finished rows.
	fRowsDone.store(ready, std::memory_order_release);
}

void RowReducer::LatticeDone(int32 stepX, int32 stepY)
{
	if (fBitmap == nullptr || stepX < 1 || stepY < 1)
		return;
	const int32 sw = fSource->Bounds().IntegerWidth() + 1;
	const int32 sh = fSource->Bounds().IntegerHeight() + 1;
	const int32 width = fBitmap->Bounds().IntegerWidth() + 1;
	const int32 height = fBitmap->Bounds().IntegerHeight() + 1;
	auto picture = std::make_shared<BBitmap>(fBitmap->Bounds(), fBitmap->ColorSpace());
	if (picture->InitCheck() != B_OK)
		return;
	// The known column nearest each cell's centre, once for every row.
	std::vector<int32> columns(static_cast<size_t>(width));
	for (int32 x = 0; x < width; x++) {
		const int32 sx =
		    int32(std::min<int64>((int64(2 * x + 1) * sw) / (2 * int64(width)), sw - 1));
		// Rounds down to a column the passes have filled: with stepX = 2, column 3 becomes 2.
		columns[size_t(x)] = sx - sx % stepX;
	}
	const auto* source = static_cast<const uint8*>(fSource->Bits());
	for (int32 y = 0; y < height; y++) {
		int32 sy = int32(std::min<int64>((int64(2 * y + 1) * sh) / (2 * int64(height)), sh - 1));
		sy -= sy % stepY;
		const auto* in =
		    reinterpret_cast<const uint32*>(source + size_t(sy) * size_t(fSource->BytesPerRow()));
		uint8* out =
		    static_cast<uint8*>(picture->Bits()) + size_t(y) * size_t(picture->BytesPerRow());
		for (int32 x = 0; x < width; x++, out += 4) {
			std::memcpy(out, in + columns[size_t(x)], 4);
			out[3] = 255;
		}
	}
	// Only the pointer swap needs the lock. A reader still holding the previous picture keeps it
	// alive and unchanged.
	std::lock_guard<std::mutex> lock(fPassLock);
	fPassPicture = std::move(picture);
}

std::shared_ptr<const BBitmap> RowReducer::PassPicture() const
{
	std::lock_guard<std::mutex> lock(fPassLock);
	return fPassPicture;
}

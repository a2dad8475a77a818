// RowReducer: the fitted picture of an image whose rows arrive from the top (a PNG, a baseline
// JPEG, any row-ordered decode), built as they arrive; and of an interlaced image, a coarse
// picture after each of its passes. Each row of the reduced picture is made,
// by the scaler's own kernels, as soon as every source row it covers is final, so the picture
// grows down the window while the file is still being decoded, and the source is read once, in
// the rows just decoded, while they are still in the cache.
//
// Invariants: rows [0, RowsDone()) of Bitmap() are final and byte for byte the rows the Scaler
// (and its tiled form) makes of the whole image at this size: the area average of the source rows
// they cover when the source is wider than the picture, the interpolation otherwise
// (ScalerKernels.h); the rows below are white. Only source rows reported final are read.
// SourceRowsDone is called on one thread (the decoder's); RowsDone (acquire) and the final rows of
// Bitmap() may be read on any other.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "Bitmap.h"
#include "SupportDefs.h"

class RowReducer
{
public:
	// A reduced picture of `source` (B_RGB32 or B_RGBA32, still being decoded) of `width` x
	// `height` pixels. IsValid() is false for a source of another space or an empty size, or when
	// the picture cannot be allocated.
	RowReducer(const BBitmap* source, int32 width, int32 height);

	bool IsValid() const { return fBitmap != nullptr; }
	// Source rows [0, rows) are final: makes the picture's rows they complete.
	void SourceRowsDone(int32 rows);
	// The source pixels whose column is a multiple of `stepX` and row a multiple of `stepY` are
	// final (the passes of an interlaced image so far): makes their picture.
	void LatticeDone(int32 stepX, int32 stepY);
	// The picture of the finest lattice so far (NULL before the first).
	std::shared_ptr<const BBitmap> PassPicture() const;
	// The picture's rows from the top that are final.
	int32 RowsDone() const { return fRowsDone.load(std::memory_order_acquire); }
	// The picture (in the source's colour space, opaque); the reducer owns it until TakeBitmap.
	const BBitmap* Bitmap() const { return fBitmap.get(); }
	BBitmap* TakeBitmap() { return fBitmap.release(); }

	// The last source row that row `y` of a `dh + 1` rows high picture of an `sh + 1` rows high
	// source reads, or one past it (never less, never past sh).
	static int32 LastSourceRow(int32 sh, int32 dh, int32 y, bool area);

private:
	const BBitmap* fSource;
	std::unique_ptr<BBitmap> fBitmap;
	bool fArea = false; // which of the scaler's variants the widths choose
	int32 fSourceRows = 0;
	std::atomic<int32> fRowsDone{0};
	mutable std::mutex fPassLock;
	std::shared_ptr<const BBitmap> fPassPicture;
};

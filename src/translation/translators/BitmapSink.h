// BitmapSink: where a decoder puts its pixels. For an empty BBitmapStream destination the
// header goes to the stream first, which allocates its bitmap, and the decoder then writes
// straight into that bitmap's memory; any other destination gets a bitmap of the sink's own,
// written out as a raw bitmap stream by Finish.
//
// The sink carries the decode's budget (DecodeBudget): Begin reserves the bitmap in it, and the
// decoder reserves everything else it takes there too.
//
// A decode into a stream that carries a DecodeObserver reports to it (DecodeObserver.h): Begin
// hands it the bitmap, a decoder that writes its rows once and top to bottom calls RowsDone as
// bands are finished, and every decoder asks Cancelled between bands and fails with B_CANCELED
// when it says so.
//
// Invariants: Begin refuses sizes whose pixel buffer exceeds the roster's decode limit (or that
// cannot be allocated) with B_NO_MEMORY, before any pixel memory is taken. A sink destroyed
// without a successful Finish leaves an empty BBitmapStream destination empty again, so a failed
// decode never leaves a half-decoded bitmap behind.
#pragma once

#include <memory>

#include "Bitmap.h"
#include "DataIO.h"
#include "DecodeBudget.h"
#include "DecodeObserver.h"

class BBitmapStream;

class BitmapSink
{
public:
	explicit BitmapSink(BPositionIO* destination);
	~BitmapSink();

	// Decoders deliver B_RGB32 or B_RGBA32.
	status_t Begin(int32 width, int32 height, color_space space);
	BBitmap* Bitmap() const { return fBitmap; }
	uint8* Row(int32 y) const { return fBits + size_t(y) * size_t(fBytesPerRow); }
	uint8* Bits() const { return fBits; }
	int32 BytesPerRow() const { return fBytesPerRow; }
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }
	status_t Finish();
	DecodeBudget& Budget() { return fBudget; }
	// Rows [0, rows) are final (never written again by this decode).
	void RowsDone(int32 rows) const
	{
		if (fObserver != nullptr)
			fObserver->RowsDone(rows);
	}
	// The first `passes` passes of an interlaced image are final (DecodeObserver::PassDone).
	void PassDone(int32 passes) const
	{
		if (fObserver != nullptr)
			fObserver->PassDone(passes);
	}
	bool Cancelled() const { return fObserver != nullptr && fObserver->Cancelled(); }
	// Whether an observer sees the bitmap (and keeps it when the decode fails).
	bool Observed() const { return fObserver != nullptr; }
	// The reduction the caller asks for (DecodeObserver::ReduceBy), 0 without an observer.
	int32 ReduceBy() const { return fObserver != nullptr ? fObserver->ReduceBy() : 0; }
	// The region the caller asks for (DecodeObserver::Region), 0 x 0 for the whole image.
	void Region(int32* width, int32* height) const
	{
		*width = *height = 0;
		if (fObserver != nullptr)
			fObserver->Region(width, height);
	}
	// Sets the alpha byte of every pixel to 255 (for images without alpha composited on a
	// transparent canvas).
	void MakeOpaque();

	// Whether a bitmap of this size and colour space is within the decode limit.
	static bool Fits(int64 width, int64 height, color_space space);

private:
	BitmapSink(const BitmapSink&) = delete;
	BitmapSink& operator=(const BitmapSink&) = delete;

	DecodeBudget fBudget;
	BPositionIO* fDestination;
	BBitmapStream* fStream = nullptr;    // set when decoding straight into a stream's bitmap
	DecodeObserver* fObserver = nullptr; // the stream's, when it has one
	std::unique_ptr<BBitmap> fOwned;
	BBitmap* fBitmap = nullptr;
	uint8* fBits = nullptr;
	int32 fBytesPerRow = 0;
	int32 fWidth = 0;
	int32 fHeight = 0;
	bool fFinished = false;
};

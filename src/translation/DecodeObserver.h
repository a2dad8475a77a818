// DecodeObserver: what a caller hears of a decode while it runs, and how it stops one. A caller
// that wants to show an image before it is decoded whole attaches an observer to the empty
// BBitmapStream it translates into (BBitmapStream::SetObserver); the translator's
// bitmap sink then reports the bitmap as soon as it is allocated and, for formats that write
// their rows once and top to bottom, how many rows from the top are final.
//
// Threads: every call comes on the decoding thread, in this order: Began once, then RowsDone
// with a count that only grows (possibly never, for a layout that finishes its rows only at
// the end: interlaced PNG, a JPEG of several scans, any turned page, the other formats) or
// PassDone with a count that only grows (interlaced PNG), then the decode returns. Cancelled may be
// asked at any time on that thread; it must be cheap (an atomic read) and, once true, stay true.
//
// Invariants a decoder keeps towards an observer:
// - After RowsDone(n), rows [0, n) of the bitmap given to Began are final: the decoder never
//   writes them again, so another thread may read them while the decode goes on (the observer
//   publishes n with release semantics; the reader acquires it).
// - A decode that sees Cancelled() stops at its next band and fails with B_CANCELED, leaving
//   no bitmap in the stream (as for any failed decode).
// - A decode that fails after Began never frees the bitmap it reported: it hands it to
//   Abandoned, and the observer owns it from then on, since another thread may still be
//   showing its final rows.
// - PassDone(passes) comes from a decoder of an interlaced layout (a PNG's seven Adam7 passes)
//   after each pass: the pixels of the first `passes` passes are final from then on, the others
//   not yet written. They are the pixels of the lattice Adam7Lattice gives (a picture of the
//   whole image, coarse at first); after the last pass every pixel is final.
// - ReduceBy() asks for a decode reduced by 2^n on each side where the format can do it
//   cheaply (a JPEG's scaled inverse DCT; the translator declares B_DECODE_REDUCED); other
//   formats decode at full size. The bitmap given
//   to Began tells which size came out.
// - Region() asks for the top-left part of the image only (a JPEG's cropped columns and the
//   rows down to the region's bottom; the translator declares B_DECODE_REGION): the bitmap is then
//   at least that large (the columns rounded up to the format's blocks, never past the image) and
//   holds the image's pixels there, exactly as the whole decode has them. A JPEG layout that cannot
//   decode a region in less than the whole image's work (several scans, CMYK, a turned image) fails
//   at once with B_UNSUPPORTED; the other formats decode the whole image.
#pragma once

#include "SupportDefs.h"

class BBitmap;

// The pixels final after the first `passes` Adam7 passes (1 to 7): those whose column is a
// multiple of *stepX and whose row is a multiple of *stepY.
inline void Adam7Lattice(int32 passes, int32* stepX, int32* stepY)
{
	static constexpr int32 kSteps[8][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4},
	                                       {2, 4}, {2, 2}, {1, 2}, {1, 1}};
	const int32 p = passes < 0 ? 0 : passes > 7 ? 7 : passes;
	*stepX = kSteps[p][0];
	*stepY = kSteps[p][1];
}

class DecodeObserver
{
public:
	virtual ~DecodeObserver() = default;

	// The bitmap the rows go to; the stream owns it until the decode succeeds and it is
	// detached. It is not yet filled.
	virtual void Began(BBitmap* bitmap) = 0;
	// Rows [0, rows) are final.
	virtual void RowsDone(int32 rows) = 0;
	// The decode failed (or was cancelled) after Began: the observer now owns `bitmap`.
	virtual void Abandoned(BBitmap* bitmap) = 0;
	// Whether the decode is to stop.
	virtual bool Cancelled() const = 0;
	// The first `passes` passes of an interlaced image are in (1 to 7).
	virtual void PassDone(int32 passes) {}
	// 0 for a full-size decode; 1, 2 or 3 for a half, a quarter or an eighth.
	virtual int32 ReduceBy() const { return 0; }
	// 0 x 0 for the whole image; else the width and height of the top-left region wanted.
	virtual void Region(int32* width, int32* height) const
	{
		*width = 0;
		*height = 0;
	}
};

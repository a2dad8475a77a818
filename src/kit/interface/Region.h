// BRegion: a set of pixels described by rectangles, used for clipping and update areas.
//
// Invariants: the rectangles are integer pixel rectangles with inclusive edges, each valid
// (left <= right, top <= bottom) and pairwise disjoint, so every pixel of the region lies in
// exactly one of them and drawing rectangle by rectangle never touches a pixel twice. Frame() is
// the smallest rectangle holding them all, or the invalid (0, 0, -1, -1) when the region is empty.
//
// Float rectangles are converted by rounding each edge to the nearest whole pixel
// (floor(x + 0.5)), the same rule the painter uses, so Set(BRect(0, 0, 9, 9)) is 10 x 10 pixels
// and an invalid BRect is the empty region. Coordinates are clamped to +-2^30.
#pragma once

#include <vector>

#include "Rect.h"
#include "SupportDefs.h"

struct clipping_rect {
	int32 left;
	int32 top;
	int32 right;
	int32 bottom;
};

class BRegion
{
public:
	BRegion() = default;
	BRegion(const BRegion& other) = default;
	explicit BRegion(BRect rect);
	explicit BRegion(clipping_rect rect);
	~BRegion() = default;
	BRegion& operator=(const BRegion& other) = default;

	void Set(BRect rect);
	void Set(clipping_rect rect);
	void MakeEmpty();

	BRect Frame() const;
	clipping_rect FrameInt() const { return fFrame; }
	int32 CountRects() const { return int32(fRects.size()); }
	// The i-th rectangle; the invalid rectangle for an index out of range.
	BRect RectAt(int32 index) const;
	clipping_rect RectAtInt(int32 index) const;

	bool Contains(BPoint point) const;
	bool Contains(int32 x, int32 y) const;
	bool Intersects(BRect rect) const;
	bool Intersects(clipping_rect rect) const;
	// Number of pixels in the region.
	int64 Area() const;

	void OffsetBy(int32 dx, int32 dy);
	void OffsetBy(BPoint delta);

	void Include(BRect rect);
	void Include(clipping_rect rect);
	void Include(const BRegion* region);
	void Exclude(BRect rect);
	void Exclude(clipping_rect rect);
	void Exclude(const BRegion* region);
	void IntersectWith(const BRegion* region);

	// True when both regions hold the same pixels (whatever their rectangles).
	bool operator==(const BRegion& other) const;
	bool operator!=(const BRegion& other) const { return !(*this == other); }

	void PrintToStream() const;

	// The rectangle conversion rule documented above.
	static clipping_rect ToClipping(BRect rect);

private:
	void UpdateFrame();
	void Coalesce();

	std::vector<clipping_rect> fRects;
	clipping_rect fFrame = {0, 0, -1, -1};
	size_t fCoalescedSize = 0; // rectangle count after the last merge pass
};

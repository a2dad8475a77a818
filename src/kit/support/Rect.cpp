/*
 * Moves, insets, intersects and joins rectangles, and clamps points to them. The in-place methods
 * return the rectangle for chaining, and each Copy variant runs the same method on a local copy.
 * Results are not normalised, so an inset or intersection can come out invalid.
 */
#include "Rect.h"

#include <algorithm>
#include <cstdio>

void BPoint::ConstrainTo(BRect r)
{
	// The upper limit is applied first, so left wins when right < left: x = 5 against (0, 0, -1,
	// -1) becomes -1, then 0.
	x = std::max(std::min(x, r.right), r.left);
	y = std::max(std::min(y, r.bottom), r.top);
}

BRect& BRect::InsetBy(float dx, float dy)
{
	left += dx;
	right -= dx;
	top += dy;
	bottom -= dy;
	return *this;
}

BRect BRect::InsetByCopy(float dx, float dy) const
{
	BRect r(*this);
	return r.InsetBy(dx, dy);
}

BRect& BRect::OffsetBy(float dx, float dy)
{
	left += dx;
	right += dx;
	top += dy;
	bottom += dy;
	return *this;
}

BRect BRect::OffsetByCopy(float dx, float dy) const
{
	BRect r(*this);
	return r.OffsetBy(dx, dy);
}

BRect& BRect::OffsetTo(float x, float y)
{
	// The old left and top are needed here, so they are overwritten last: left 2, right 5 moved to
	// x = 10 gives right 13.
	right = x + right - left;
	bottom = y + bottom - top;
	left = x;
	top = y;
	return *this;
}

BRect BRect::OffsetToCopy(float x, float y) const
{
	BRect r(*this);
	return r.OffsetTo(x, y);
}

bool BRect::Contains(BPoint p) const
{
	return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

bool BRect::Contains(BRect r) const
{
	return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
}

bool BRect::Intersects(BRect r) const
{
	if (!IsValid() || !r.IsValid())
		return false;
	// Rectangles that share just an edge still intersect.
	return !(r.left > right || r.right < left || r.top > bottom || r.bottom < top);
}

BRect BRect::operator&(BRect r) const
{
	return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
	             std::min(bottom, r.bottom));
}

BRect BRect::operator|(BRect r) const
{
	return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
	             std::max(bottom, r.bottom));
}

void BRect::PrintToStream() const
{
	std::printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}

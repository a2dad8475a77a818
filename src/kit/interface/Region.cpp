/*
 * Implements pixel-set arithmetic on a list of disjoint rectangles with inclusive edges. Float
 * input passes through ToClipping, and the integer overloads do the work. Include and Exclude cut
 * the given rectangle out of the existing ones with Subtract, while IntersectWith collects
 * pairwise overlaps; these three then call Coalesce to shorten the list and UpdateFrame to refresh
 * the cached bounds. Area and operator== count pixels correctly only because the rectangles never
 * overlap.
 */
#include "Region.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr float kCoordLimit = 1073741824.0f; // 2^30

// Halves round upwards: 2.5 gives 3 and -2.5 gives -2. NaN gives 0, and clamping before the cast
// keeps the value within int32, where an out-of-range conversion would be undefined.
int32 RoundCoord(float v)
{
	if (std::isnan(v))
		return 0;
	float r = std::floor(v + 0.5f);
	r = std::clamp(r, -kCoordLimit, kCoordLimit);
	return int32(r);
}

bool IsValid(const clipping_rect& r)
{
	return r.left <= r.right && r.top <= r.bottom;
}

// Both rectangles must be valid. Edges are inclusive, so rectangles with a.right == b.left share a
// column and do overlap.
bool Overlap(const clipping_rect& a, const clipping_rect& b)
{
	return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Meaningful only after Overlap has returned true; for separate rectangles the result has crossed
// edges.
clipping_rect Intersection(const clipping_rect& a, const clipping_rect& b)
{
	return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
	        std::min(a.bottom, b.bottom)};
}

// Appends the parts of `a` outside `b` (at most four disjoint rectangles) to `out`.
void Subtract(const clipping_rect& a, const clipping_rect& b, std::vector<clipping_rect>& out)
{
	if (!Overlap(a, b)) {
		out.push_back(a);
		return;
	}
	// Cutting (3, 3, 5, 5) out of (0, 0, 9, 9) gives (0, 0, 9, 2) above, (0, 6, 9, 9) below, (0,
	// 3, 2, 5) left and (6, 3, 9, 5) right: 30 + 40 + 9 + 12 = 91 pixels, which is 100 - 9.
	if (a.top < b.top)
		out.push_back({a.left, a.top, a.right, b.top - 1});
	if (a.bottom > b.bottom)
		out.push_back({a.left, b.bottom + 1, a.right, a.bottom});
	// The side pieces cover only the rows shared with `b`. Using the full height would count the
	// corners twice, as the bands above and below already hold them.
	int32 top = std::max(a.top, b.top);
	int32 bottom = std::min(a.bottom, b.bottom);
	if (a.left < b.left)
		out.push_back({a.left, top, b.left - 1, bottom});
	if (a.right > b.right)
		out.push_back({b.right + 1, top, a.right, bottom});
}

} // namespace

clipping_rect BRegion::ToClipping(BRect rect)
{
	// Written as a negated test so that a NaN edge, which fails every comparison, also gives the
	// invalid rectangle.
	if (!(rect.left <= rect.right && rect.top <= rect.bottom))
		return {0, 0, -1, -1};
	return {RoundCoord(rect.left), RoundCoord(rect.top), RoundCoord(rect.right),
	        RoundCoord(rect.bottom)};
}

BRegion::BRegion(BRect rect)
{
	Set(rect);
}

BRegion::BRegion(clipping_rect rect)
{
	Set(rect);
}

void BRegion::Set(BRect rect)
{
	Set(ToClipping(rect));
}

void BRegion::Set(clipping_rect rect)
{
	fRects.clear();
	if (IsValid(rect))
		fRects.push_back(rect);
	UpdateFrame();
}

void BRegion::MakeEmpty()
{
	fRects.clear();
	UpdateFrame();
}

BRect BRegion::Frame() const
{
	if (fRects.empty())
		return BRect();
	return BRect(fFrame.left, fFrame.top, fFrame.right, fFrame.bottom);
}

BRect BRegion::RectAt(int32 index) const
{
	if (index < 0 || index >= CountRects())
		return BRect();
	const clipping_rect& r = fRects[size_t(index)];
	return BRect(r.left, r.top, r.right, r.bottom);
}

clipping_rect BRegion::RectAtInt(int32 index) const
{
	if (index < 0 || index >= CountRects())
		return {0, 0, -1, -1};
	return fRects[size_t(index)];
}

bool BRegion::Contains(BPoint point) const
{
	// RoundCoord would turn NaN into 0 and could report a hit in column or row 0.
	if (std::isnan(point.x) || std::isnan(point.y))
		return false;
	return Contains(RoundCoord(point.x), RoundCoord(point.y));
}

bool BRegion::Contains(int32 x, int32 y) const
{
	for (const clipping_rect& r : fRects)
		if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
			return true;
	return false;
}

bool BRegion::Intersects(BRect rect) const
{
	return Intersects(ToClipping(rect));
}

bool BRegion::Intersects(clipping_rect rect) const
{
	if (!IsValid(rect))
		return false;
	for (const clipping_rect& r : fRects)
		if (Overlap(r, rect))
			return true;
	return false;
}

int64 BRegion::Area() const
{
	int64 area = 0;
	// The subtraction needs 64 bits: edges at -2^30 and 2^30 are 2^31 apart, which int32 cannot
	// hold.
	for (const clipping_rect& r : fRects)
		area += (int64(r.right) - r.left + 1) * (int64(r.bottom) - r.top + 1);
	return area;
}

void BRegion::OffsetBy(int32 dx, int32 dy)
{
	// Moving all rectangles by the same amount keeps them disjoint and creates no new shared
	// edges, so only the frame needs updating.
	for (clipping_rect& r : fRects) {
		r.left += dx;
		r.right += dx;
		r.top += dy;
		r.bottom += dy;
	}
	UpdateFrame();
}

void BRegion::OffsetBy(BPoint delta)
{
	OffsetBy(RoundCoord(delta.x), RoundCoord(delta.y));
}

void BRegion::Include(BRect rect)
{
	Include(ToClipping(rect));
}

void BRegion::Include(clipping_rect rect)
{
	if (!IsValid(rect))
		return;
	// Remove the new rectangle's pixels from the old ones first, so the list stays disjoint.
	std::vector<clipping_rect> out;
	out.reserve(fRects.size() + 4);
	for (const clipping_rect& r : fRects)
		Subtract(r, rect, out);
	out.push_back(rect);
	fRects.swap(out);
	Coalesce();
	UpdateFrame();
}

void BRegion::Include(const BRegion* region)
{
	// A region already includes itself. Returning early also keeps the loop below from walking a
	// list that Include replaces.
	if (region == nullptr || region == this)
		return;
	for (const clipping_rect& r : region->fRects)
		Include(r);
}

void BRegion::Exclude(BRect rect)
{
	Exclude(ToClipping(rect));
}

void BRegion::Exclude(clipping_rect rect)
{
	// The frame test cheaply rejects distant rectangles. An empty region's frame (0, 0, -1, -1)
	// still passes Overlap against (-5, -5, 5, 5), hence the separate empty test.
	if (!IsValid(rect) || !Overlap(fFrame, rect) || fRects.empty())
		return;
	std::vector<clipping_rect> out;
	out.reserve(fRects.size() + 4);
	for (const clipping_rect& r : fRects)
		Subtract(r, rect, out);
	fRects.swap(out);
	Coalesce();
	UpdateFrame();
}

void BRegion::Exclude(const BRegion* region)
{
	if (region == nullptr)
		return;
	// Handled apart because Exclude(r) would swap out the list being iterated.
	if (region == this) {
		MakeEmpty();
		return;
	}
	for (const clipping_rect& r : region->fRects)
		Exclude(r);
}

void BRegion::IntersectWith(const BRegion* region)
{
	if (region == nullptr) {
		MakeEmpty();
		return;
	}
	if (region == this)
		return;
	// Both lists are disjoint, so the pairwise intersections are disjoint too.
	std::vector<clipping_rect> out;
	for (const clipping_rect& a : fRects)
		for (const clipping_rect& b : region->fRects)
			if (Overlap(a, b))
				out.push_back(Intersection(a, b));
	fRects.swap(out);
	Coalesce();
	UpdateFrame();
}

bool BRegion::operator==(const BRegion& other) const
{
	// With equal areas, the regions match exactly when their intersection has that area too. This
	// makes the comparison independent of how each region is split into rectangles.
	if (Area() != other.Area())
		return false;
	BRegion common(*this);
	common.IntersectWith(&other);
	return common.Area() == Area();
}

void BRegion::PrintToStream() const
{
	std::printf("BRegion: %d rects\n", CountRects());
	for (const clipping_rect& r : fRects)
		std::printf("  (%d, %d, %d, %d)\n", r.left, r.top, r.right, r.bottom);
}

// Has to follow every change to fRects, since Exclude relies on fFrame to skip work.
void BRegion::UpdateFrame()
{
	if (fRects.empty()) {
		fFrame = {0, 0, -1, -1};
		return;
	}
	fFrame = fRects.front();
	for (const clipping_rect& r : fRects) {
		fFrame.left = std::min(fFrame.left, r.left);
		fFrame.top = std::min(fFrame.top, r.top);
		fFrame.right = std::max(fFrame.right, r.right);
		fFrame.bottom = std::max(fFrame.bottom, r.bottom);
	}
}

// Merges rectangles that share a whole edge, keeping the list short after many operations.
// Small regions are merged after every change.
// Sorted by columns and then rows, rectangles that can merge vertically are neighbours in the
// list (they are disjoint), and likewise for horizontal merges after sorting by rows; each pass is
// O(n log n) and every merge removes a rectangle, so this ends quickly.
void BRegion::Coalesce()
{
	// Large regions are merged once they have grown by a quarter, which keeps a long series of
	// Include calls at O(n log n) each.
	if (fRects.size() > 64 && fRects.size() * 4 < fCoalescedSize * 5)
		return;
	// A horizontal merge can make new vertical neighbours, so both passes repeat until a round
	// merges nothing.
	bool changed = true;
	while (changed && fRects.size() > 1) {
		changed = false;
		std::sort(fRects.begin(), fRects.end(), [](const clipping_rect& a, const clipping_rect& b) {
			if (a.left != b.left)
				return a.left < b.left;
			if (a.right != b.right)
				return a.right < b.right;
			return a.top < b.top;
		});
		// Compacts in place: entries up to `out` are finished or still growing, and `out` never
		// passes `i`, so no unread rectangle is overwritten.
		size_t out = 0;
		for (size_t i = 1; i < fRects.size(); i++) {
			clipping_rect& last = fRects[out];
			const clipping_rect& r = fRects[i];
			// Same columns and touching rows: (0, 0, 9, 4) and (0, 5, 9, 9) become (0, 0, 9, 9).
			if (last.left == r.left && last.right == r.right && last.bottom + 1 == r.top) {
				last.bottom = r.bottom;
				changed = true;
			} else
				fRects[++out] = r;
		}
		fRects.resize(out + 1);

		std::sort(fRects.begin(), fRects.end(), [](const clipping_rect& a, const clipping_rect& b) {
			if (a.top != b.top)
				return a.top < b.top;
			if (a.bottom != b.bottom)
				return a.bottom < b.bottom;
			return a.left < b.left;
		});
		out = 0;
		for (size_t i = 1; i < fRects.size(); i++) {
			clipping_rect& last = fRects[out];
			const clipping_rect& r = fRects[i];
			if (last.top == r.top && last.bottom == r.bottom && last.right + 1 == r.left) {
				last.right = r.right;
				changed = true;
			} else
				fRects[++out] = r;
		}
		fRects.resize(out + 1);
	}
	// Sets the next threshold: after a pass that leaves 100 rectangles, 124 are left alone (496 <
	// 500) and 125 are merged.
	fCoalescedSize = fRects.size();
}

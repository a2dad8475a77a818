// BRegion: set operations against a pixel-grid model, the disjointness of its rectangles, and
// the conversion of float rectangles.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "Region.h"

namespace
{

constexpr int kSize = 24;
using Grid = std::array<std::array<bool, kSize>, kSize>;

// Pixels of the region inside the model grid (offset by 4 so negative coordinates show), and a
// check that no pixel is covered by two of its rectangles.
Grid Rasterise(const BRegion& region, bool* disjoint)
{
	Grid grid{};
	*disjoint = true;
	for (int32 i = 0; i < region.CountRects(); i++) {
		clipping_rect r = region.RectAtInt(i);
		EXPECT_LE(r.left, r.right);
		EXPECT_LE(r.top, r.bottom);
		for (int32 y = r.top; y <= r.bottom; y++)
			for (int32 x = r.left; x <= r.right; x++) {
				if (x + 4 < 0 || x + 4 >= kSize || y + 4 < 0 || y + 4 >= kSize)
					continue;
				if (grid[size_t(y + 4)][size_t(x + 4)])
					*disjoint = false;
				grid[size_t(y + 4)][size_t(x + 4)] = true;
			}
	}
	return grid;
}

void Paint(Grid& grid, clipping_rect r, bool value)
{
	for (int32 y = r.top; y <= r.bottom; y++)
		for (int32 x = r.left; x <= r.right; x++)
			grid[size_t(y + 4)][size_t(x + 4)] = value;
}

} // namespace

TEST(Region, OperationsMatchAPixelModel)
{
	// Random rectangles within the grid, included, excluded and intersected in turn.
	std::mt19937 rng(1234);
	std::uniform_int_distribution<int32> coord(-4, kSize - 5);
	for (int round = 0; round < 200; round++) {
		BRegion region;
		Grid model{};
		for (int step = 0; step < 8; step++) {
			int32 a = coord(rng), b = coord(rng), c = coord(rng), d = coord(rng);
			clipping_rect r = {std::min(a, b), std::min(c, d), std::max(a, b), std::max(c, d)};
			BRect rect(r.left, r.top, r.right, r.bottom);
			switch (rng() % 3) {
			case 0:
				region.Include(rect);
				Paint(model, r, true);
				break;
			case 1:
				region.Exclude(rect);
				Paint(model, r, false);
				break;
			default: {
				BRegion other(rect);
				other.Include(BRect(r.left, r.top, r.left, r.top + 8)); // not a plain rect
				region.IntersectWith(&other);
				Grid mask{};
				Paint(mask, r, true);
				Paint(mask, {r.left, r.top, r.left, std::min(r.top + 8, kSize - 5)}, true);
				for (int y = 0; y < kSize; y++)
					for (int x = 0; x < kSize; x++)
						model[size_t(y)][size_t(x)] =
						    model[size_t(y)][size_t(x)] && mask[size_t(y)][size_t(x)];
				break;
			}
			}
			bool disjoint;
			Grid got = Rasterise(region, &disjoint);
			ASSERT_TRUE(disjoint) << "round " << round << " step " << step;
			ASSERT_EQ(got, model) << "round " << round << " step " << step;
			// Frame and Contains agree with the model.
			int64 area = 0;
			for (int y = 0; y < kSize; y++)
				for (int x = 0; x < kSize; x++) {
					area += model[size_t(y)][size_t(x)];
					ASSERT_EQ(region.Contains(x - 4, y - 4), model[size_t(y)][size_t(x)]);
				}
			ASSERT_EQ(region.Area(), area);
			BRect frame = region.Frame();
			if (area == 0) {
				EXPECT_FALSE(frame.IsValid());
			}
			for (int32 i = 0; i < region.CountRects(); i++)
				EXPECT_TRUE(frame.Contains(region.RectAt(i)));
		}
	}
}

TEST(Region, RectConversionAndQueries)
{
	BRegion region(BRect(0, 0, 9, 9));
	EXPECT_EQ(region.Area(), 100);
	EXPECT_EQ(region.CountRects(), 1);
	EXPECT_EQ(region.Frame(), BRect(0, 0, 9, 9));
	EXPECT_TRUE(region.Contains(BPoint(9.4f, 0)));
	EXPECT_FALSE(region.Contains(BPoint(9.5f, 0)));
	EXPECT_TRUE(region.Intersects(BRect(9, 9, 20, 20)));
	EXPECT_FALSE(region.Intersects(BRect(10, 0, 20, 20)));
	EXPECT_FALSE(region.Intersects(BRect()));

	// Edges round to the nearest pixel.
	region.Set(BRect(0.4f, 0.6f, 2.5f, 3.4f));
	EXPECT_EQ(region.Frame(), BRect(0, 1, 3, 3));

	// Invalid rectangles are empty; RectAt out of range gives the invalid rectangle.
	region.Set(BRect());
	EXPECT_EQ(region.CountRects(), 0);
	EXPECT_FALSE(region.RectAt(0).IsValid());
	EXPECT_FALSE(region.Frame().IsValid());
	region.Include(BRect(5, 5, 4, 4));
	EXPECT_EQ(region.CountRects(), 0);

	// Huge or NaN coordinates neither overflow nor crash.
	region.Set(BRect(-1e30f, -1e30f, 1e30f, 1e30f));
	EXPECT_TRUE(region.Contains(0, 0));
	EXPECT_FALSE(region.Contains(BPoint(NAN, 0)));
}

TEST(Region, CopyOffsetAndEquality)
{
	BRegion a(BRect(0, 0, 3, 3));
	a.Include(BRect(10, 0, 12, 1));
	BRegion b(a);
	b.OffsetBy(2, -1);
	EXPECT_TRUE(b.Contains(2, -1));
	EXPECT_TRUE(b.Contains(14, 0));
	EXPECT_FALSE(b.Contains(0, 0));
	EXPECT_TRUE(a.Contains(0, 0)); // the copy is independent
	EXPECT_NE(a, b);
	b.OffsetBy(BPoint(-2, 1));
	EXPECT_EQ(a, b);

	// The same pixels built two ways are equal, whatever their rectangles.
	BRegion c(BRect(0, 0, 3, 1));
	c.Include(BRect(0, 2, 3, 3));
	c.Include(BRect(10, 0, 12, 1));
	EXPECT_EQ(c, a);

	// Adjacent pieces merge back, so long edit sessions do not pile up rectangles.
	BRegion d(BRect(0, 0, 9, 9));
	d.Exclude(BRect(3, 3, 5, 5));
	d.Include(BRect(3, 3, 5, 5));
	EXPECT_EQ(d.Area(), 100);
	EXPECT_LE(d.CountRects(), 3);

	BRegion self(BRect(0, 0, 1, 1));
	self.Exclude(&self);
	EXPECT_EQ(self.CountRects(), 0);
	self.Set(BRect(0, 0, 1, 1));
	self.IntersectWith(nullptr);
	EXPECT_EQ(self.CountRects(), 0);
	a = d;
	EXPECT_EQ(a, d);
	a.MakeEmpty();
	EXPECT_EQ(a.Area(), 0);
}

TEST(Region, ManyRectanglesStayExactAndDisjoint)
{
	// Hundreds of small pieces, as an update region collects them: the pixels match a model
	// and no pixel is covered twice, also once merging happens only now and then.
	constexpr int32 kWide = 96;
	std::vector<std::vector<int>> cover(kWide, std::vector<int>(kWide, 0));
	std::vector<std::vector<bool>> model(kWide, std::vector<bool>(kWide, false));
	std::mt19937 rng(99);
	BRegion region;
	for (int i = 0; i < 600; i++) {
		int32 x = int32(rng() % 90), y = int32(rng() % 90);
		int32 w = int32(rng() % 6), h = int32(rng() % 6);
		bool include = i < 300 || rng() % 3 != 0;
		if (include)
			region.Include(BRect(x, y, x + w, y + h));
		else
			region.Exclude(BRect(x, y, x + w, y + h));
		for (int32 yy = y; yy <= y + h; yy++)
			for (int32 xx = x; xx <= x + w; xx++)
				model[size_t(yy)][size_t(xx)] = include;
	}
	EXPECT_GT(region.CountRects(), 64);
	for (int32 i = 0; i < region.CountRects(); i++) {
		clipping_rect r = region.RectAtInt(i);
		for (int32 y = r.top; y <= r.bottom; y++)
			for (int32 x = r.left; x <= r.right; x++)
				cover[size_t(y)][size_t(x)]++;
	}
	for (int32 y = 0; y < kWide; y++)
		for (int32 x = 0; x < kWide; x++) {
			ASSERT_LE(cover[size_t(y)][size_t(x)], 1) << x << "," << y;
			ASSERT_EQ(cover[size_t(y)][size_t(x)] == 1, model[size_t(y)][size_t(x)])
			    << x << "," << y;
		}
	// Filling it in completely leaves a single rectangle.
	region.Include(BRect(0, 0, kWide - 1, kWide - 1));
	EXPECT_EQ(region.CountRects(), 1);
	EXPECT_EQ(region.Area(), int64(kWide) * kWide);
}

// BRect and BPoint: inclusive edges and the rectangle arithmetic the views rely on.
#include <gtest/gtest.h>

#include "Rect.h"

// Right and bottom belong to the rectangle, so Width() is right minus left, one less than the
// pixel count. A single pixel thus has width 0 and is still valid, unlike a default rectangle.
TEST(Rect, InclusiveEdgesAndWidth)
{
	BRect bitmapBounds(0, 0, 639, 479); // a 640 x 480 bitmap
	EXPECT_EQ(bitmapBounds.Width(), 639);
	EXPECT_EQ(bitmapBounds.IntegerWidth() + 1, 640);
	EXPECT_TRUE(bitmapBounds.Contains(BPoint(639, 479)));
	EXPECT_FALSE(bitmapBounds.Contains(BPoint(640, 0)));
	EXPECT_FALSE(BRect().IsValid());
	EXPECT_TRUE(BRect(5, 5, 5, 5).IsValid());
}

TEST(Rect, Arithmetic)
{
	// The intersection takes the larger left and the smaller right. In the last case that is 10
	// and 9, so the result is kept as an inverted, invalid rectangle.
	struct Case {
		BRect a, b, intersection, unionRect;
		bool intersects;
	} cases[] = {
	    {{0, 0, 9, 9}, {5, 5, 14, 14}, {5, 5, 9, 9}, {0, 0, 14, 14}, true},
	    {{0, 0, 9, 9}, {9, 9, 20, 20}, {9, 9, 9, 9}, {0, 0, 20, 20}, true},  // shared corner pixel
	    {{0, 0, 9, 9}, {10, 0, 19, 9}, {10, 0, 9, 9}, {0, 0, 19, 9}, false}, // touching, no overlap
	};
	for (const Case& c : cases) {
		EXPECT_EQ(c.a & c.b, c.intersection);
		EXPECT_EQ(c.a | c.b, c.unionRect);
		EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
		EXPECT_EQ((c.a & c.b).IsValid(), c.intersects);
	}
	BRect r(10, 20, 30, 40);
	// Each side moves inwards: 10 + 2, 20 + 3, 30 - 2, 40 - 3. The offsets then keep the 16 by 14
	// size.
	r.InsetBy(2, 3);
	EXPECT_EQ(r, BRect(12, 23, 28, 37));
	r.OffsetTo(0, 0);
	EXPECT_EQ(r, BRect(0, 0, 16, 14));
	r.OffsetBy(-1, 1);
	EXPECT_EQ(r, BRect(-1, 1, 15, 15));
	BPoint p(100, -5);
	// Each coordinate is clamped by itself: 100 down to 9, -5 up to 0.
	p.ConstrainTo(BRect(0, 0, 9, 9));
	EXPECT_EQ(p, BPoint(9, 0));
}

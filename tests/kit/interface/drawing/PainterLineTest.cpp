// StrokeLine: Bresenham lines with both end points, the marching-ants outline patterns, pen sizes,
// modes and clipping.
#include <gtest/gtest.h>

#include "Canvas.h"

using namespace drawing_test;
using Rows = std::vector<std::string>;

namespace
{

// The four stipples of a selection outline and one animation step of each.
const pattern kTop = {{0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}};
const pattern kBottom = {{0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}};
const pattern kRight = {{0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}};
const pattern kLeft = {{0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}};

pattern RotateBits(pattern p, bool left)
{
	for (uint8& b : p.data)
		b = left ? uint8((b << 1) | (b >> 7)) : uint8((b >> 1) | (b << 7));
	return p;
}

pattern RotateRows(pattern p, bool up)
{
	pattern r;
	for (int i = 0; i < 8; i++)
		r.data[i] = up ? p.data[(i + 1) % 8] : p.data[(i + 7) % 8];
	return r;
}

bool Bit(const pattern& p, int32 x, int32 y)
{
	return (p.data[y & 7] >> (7 - (x & 7))) & 1;
}

} // namespace

TEST(PainterLine, MarchingAntsOutline)
{
	struct Step {
		const char* name;
		pattern top, right, bottom, left;
		BPoint origin;
	} steps[] = {
	    {"initial", kTop, kRight, kBottom, kLeft, BPoint(0, 0)},
	    {"one step", RotateBits(kTop, true), RotateRows(kRight, true), RotateBits(kBottom, false),
	     RotateRows(kLeft, false), BPoint(0, 0)},
	    {"view moved in its window", kTop, kRight, kBottom, kLeft, BPoint(5, 3)},
	};
	for (const Step& s : steps) {
		Canvas canvas(30, 24);
		kit::Painter& p = canvas.painter;
		p.SetOrigin(s.origin);
		BRect r(3, 2, 17, 13);
		p.PushState();
		p.SetLowColor(255, 255, 255, 0);
		p.StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top), s.top);
		p.StrokeLine(BPoint(r.right, r.top + 1), BPoint(r.right, r.bottom - 1), s.right);
		p.StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), s.bottom);
		p.StrokeLine(BPoint(r.left, r.top + 1), BPoint(r.left, r.bottom - 1), s.left);
		p.PopState();
		int32 l = int32(r.left + s.origin.x), t = int32(r.top + s.origin.y);
		int32 rr = int32(r.right + s.origin.x), b = int32(r.bottom + s.origin.y);
		int blacks[4] = {0, 0, 0, 0};
		for (int32 y = 0; y < canvas.Height(); y++)
			for (int32 x = 0; x < canvas.Width(); x++) {
				const pattern* pat = nullptr;
				int edge = -1;
				if (y == t && x >= l && x <= rr)
					pat = &s.top, edge = 0;
				else if (y == b && x >= l && x <= rr)
					pat = &s.bottom, edge = 2;
				else if (x == rr && y > t && y < b)
					pat = &s.right, edge = 1;
				else if (x == l && y > t && y < b)
					pat = &s.left, edge = 3;
				rgb_color expected = kCanary;
				if (pat != nullptr) {
					// Bits are taken at surface coordinates; white is written opaque in COPY.
					expected = Bit(*pat, x, y) ? kBlack : kWhite;
					blacks[edge] += Bit(*pat, x, y);
				}
				ASSERT_EQ(canvas.At(x, y), expected) << s.name << " at " << x << "," << y;
			}
		// Every edge shows dashes: about half of its pixels black.
		EXPECT_GE(blacks[0], 6) << s.name;
		EXPECT_GE(blacks[1], 4) << s.name;
		EXPECT_GE(blacks[2], 6) << s.name;
		EXPECT_GE(blacks[3], 4) << s.name;
	}
}

TEST(PainterLine, BresenhamPixels)
{
	struct Case {
		const char* name;
		BPoint a, b;
		Rows expected;
	} cases[] = {
	    {"single point", BPoint(2, 1), BPoint(2, 1), {"......", "..#...", "......", "......"}},
	    {"horizontal", BPoint(1, 1), BPoint(4, 1), {"......", ".####.", "......", "......"}},
	    {"vertical", BPoint(0, 3), BPoint(0, 0), {"#.....", "#.....", "#.....", "#....."}},
	    {"diagonal", BPoint(0, 0), BPoint(3, 3), {"#.....", ".#....", "..#...", "...#.."}},
	    {"shallow", BPoint(0, 0), BPoint(5, 2), {"##....", "..##..", "....##", "......"}},
	    {"shallow reversed", BPoint(5, 2), BPoint(0, 0), {"##....", "..##..", "....##", "......"}},
	    {"steep", BPoint(1, 0), BPoint(2, 3), {".#....", ".#....", "..#...", "..#..."}},
	    {"anti-diagonal", BPoint(3, 0), BPoint(0, 3), {"...#..", "..#...", ".#....", "#....."}},
	    {"fractions round",
	     BPoint(0.4f, 0.6f),
	     BPoint(2.5f, 0.6f),
	     {"......", "####..", "......", "......"}}, // 2.5 rounds up
	};
	for (const Case& c : cases) {
		Canvas canvas(6, 4);
		canvas.painter.StrokeLine(c.a, c.b);
		EXPECT_EQ(canvas.Map(Legend()), c.expected) << c.name;
		EXPECT_EQ(canvas.painter.PenLocation(), c.b) << c.name;
	}
}

TEST(PainterLine, PatternsModesAndPens)
{
	// OVER leaves the clear bits alone; COPY writes the low colour there.
	pattern stripes = {{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};
	for (drawing_mode mode : {B_OP_COPY, B_OP_OVER}) {
		Canvas canvas(6, 1);
		canvas.painter.SetDrawingMode(mode);
		canvas.painter.SetLowColor(kWhite);
		canvas.painter.StrokeLine(BPoint(0, 0), BPoint(5, 0), stripes);
		EXPECT_EQ(canvas.Map(Legend())[0], mode == B_OP_COPY ? "#o#o#o" : "#.#.#.");
	}
	// A thick diagonal line is one shape: in ALPHA mode every covered pixel is blended once.
	Canvas canvas(12, 12, B_RGB32, kWhite);
	canvas.painter.SetDrawingMode(B_OP_ALPHA);
	canvas.painter.SetHighColor(0, 0, 0, 128);
	canvas.painter.SetPenSize(3);
	canvas.painter.StrokeLine(BPoint(2, 2), BPoint(9, 6));
	const rgb_color once = {127, 127, 127, 255};
	int covered = 0;
	for (int32 y = 0; y < 12; y++)
		for (int32 x = 0; x < 12; x++) {
			rgb_color c = canvas.At(x, y);
			if (c == kWhite)
				continue;
			covered++;
			EXPECT_EQ(c, once) << x << "," << y;
		}
	// The square pen of 3 around each line pixel: 8 columns, each 3 rows plus the steps.
	EXPECT_GE(covered, 8 * 3);
	// The pen's square surrounds both end points.
	for (BPoint p : {BPoint(1, 1), BPoint(3, 3), BPoint(8, 5), BPoint(10, 7)})
		EXPECT_EQ(canvas.At(int32(p.x), int32(p.y)), once) << p.x << "," << p.y;
	EXPECT_EQ(canvas.At(0, 0), kWhite);
	EXPECT_EQ(canvas.At(11, 8), kWhite);
}

TEST(PainterLine, ClippedAndVeryLongLines)
{
	// A clipping region cuts a line; the canary around it stays.
	Canvas canvas(8, 8);
	BRegion clip(BRect(2, 0, 5, 7));
	canvas.painter.SetClipping(&clip);
	canvas.painter.StrokeLine(BPoint(0, 0), BPoint(7, 7));
	for (int32 y = 0; y < 8; y++)
		for (int32 x = 0; x < 8; x++)
			EXPECT_EQ(canvas.At(x, y), (x == y && x >= 2 && x <= 5) ? kBlack : kCanary)
			    << x << "," << y;

	// Lines reaching far outside the surface draw exactly their visible pixels.
	Canvas far(10, 10);
	far.painter.StrokeLine(BPoint(-1e8f, -1e8f), BPoint(1e8f, 1e8f));
	far.painter.StrokeLine(BPoint(-5e7f, 7), BPoint(5e7f, 7));
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 10; x++)
			EXPECT_EQ(far.At(x, y), (x == y || y == 7) ? kBlack : kCanary) << x << "," << y;
	EXPECT_TRUE(far.PaddingIntact());

	// A huge pen on a huge line still ends, covering the whole surface.
	Canvas wide(10, 10);
	wide.painter.SetPenSize(10000);
	wide.painter.SetScale(1000);
	wide.painter.StrokeLine(BPoint(-1e5f, -2e5f), BPoint(1e5f, 2e5f));
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 10; x++)
			EXPECT_EQ(wide.At(x, y), kBlack) << x << "," << y;
	EXPECT_TRUE(wide.PaddingIntact());
}

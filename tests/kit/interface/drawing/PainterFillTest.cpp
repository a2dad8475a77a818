// Rectangles, outlines, patterns, drawing modes, clipping, origin, scale and the state stack,
// checked pixel by pixel on small surfaces.
#include <gtest/gtest.h>

#include "Canvas.h"

using namespace drawing_test;
using Rows = std::vector<std::string>;

// Draws rectangles, regions and lines through the painter of a small Canvas and compares the
// resulting pixels with expected ones. Where Map is used, the whole surface is compared as rows of
// characters, so a stray pixel fails as surely as a missing one; '.' is the canvas's untouched
// starting colour and '#' is black, the high colour unless a test sets another. Table-driven tests
// build a new canvas for each case, so neither pixels nor painter state carry over, and they print
// the case name on failure. Tests that reuse one canvas depend on the order of their steps and
// refill it where old pixels would mislead.
TEST(PainterFill, RectEdgesAreInclusiveAndRounded)
{
	// The fractional case rounds each edge separately: 0.6 becomes 1 and 2.4 becomes 2, which
	// gives columns and rows 1 to 2. Both edges belong to the rectangle, so equal left and right
	// still cover one column.
	struct Case {
		const char* name;
		BRect rect;
		Rows expected;
	} cases[] = {
	    {"one pixel", BRect(2, 1, 2, 1), {"......", "..#...", "......", "......"}},
	    {"inclusive edges", BRect(1, 1, 3, 2), {"......", ".###..", ".###..", "......"}},
	    {"fractions round to nearest",
	     BRect(0.6f, 0.6f, 2.4f, 2.4f),
	     {"......", ".##...", ".##...", "......"}},
	    {"clipped by the surface", BRect(-3, -3, 1, 0), {"##....", "......", "......", "......"}},
	    {"beyond the surface", BRect(-10, 1, 100, 1), {"......", "######", "......", "......"}},
	    {"invalid draws nothing", BRect(3, 3, 2, 2), {"......", "......", "......", "......"}},
	    {"inset by one", BRect(0, 0, 5, 3).InsetBy(1, 1), {"......", ".####.", ".####.", "......"}},
	};
	for (const Case& c : cases) {
		Canvas canvas(6, 4);
		canvas.painter.FillRect(c.rect);
		EXPECT_EQ(canvas.Map(Legend()), c.expected) << c.name;
		// Rectangles that reach past the surface could write outside the pixels Map compares, so
		// the padding is checked separately.
		EXPECT_TRUE(canvas.PaddingIntact()) << c.name;
	}
}

TEST(PainterFill, TenByTenCoversExactlyOneHundredPixels)
{
	// The canvas is larger than the square on all sides, so growth in any direction has room to
	// show. Inclusive edges make the width 11 - 2 + 1 = 10.
	Canvas canvas(14, 14);
	canvas.painter.FillRect(BRect(2, 3, 11, 12));
	int count = 0;
	for (int32 y = 0; y < 14; y++)
		for (int32 x = 0; x < 14; x++)
			if (canvas.At(x, y) == kBlack) {
				count++;
				// The count alone would accept a square drawn in the wrong place. With every black
				// pixel confined to this 10 by 10 box, a count of 100 means the box is full.
				EXPECT_TRUE(x >= 2 && x <= 11 && y >= 3 && y <= 12) << x << "," << y;
			}
	EXPECT_EQ(count, 100);
}

TEST(PainterFill, StrokeRectDrawsTheEdgePixels)
{
	// An even pen has no centre pixel, so its extra pixel goes right and down. With pen 2, the
	// edges at 1 and 4 cover 1 to 2 and 4 to 5, leaving a hole of one pixel at (3, 3).
	struct Case {
		const char* name;
		BRect rect;
		float pen;
		Rows expected;
	} cases[] = {
	    {"pen 1",
	     BRect(1, 1, 5, 4),
	     1,
	     {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}},
	    {"one row", BRect(1, 2, 4, 2), 1, {".......", ".......", ".####..", "......."}},
	    {"two by two has no hole",
	     BRect(2, 2, 3, 3),
	     1,
	     {".......", ".......", "..##...", "..##...", "......."}},
	    // Pen 3 is centred on the edges: one pixel outside, the edge, one pixel inside.
	    {"pen 3",
	     BRect(1, 1, 5, 5),
	     3,
	     {"#######", "#######", "#######", "###.###", "#######", "#######", "#######"}},
	    {"pen 2 reaches right and down",
	     BRect(1, 1, 4, 4),
	     2,
	     {".......", ".#####.", ".#####.", ".##.##.", ".#####.", ".#####.", "......."}},
	};
	for (const Case& c : cases) {
		// The height comes from the number of expected rows, so cases may differ in height, but
		// each row must stay 7 characters wide.
		Canvas canvas(7, int32(c.expected.size()));
		canvas.painter.SetPenSize(c.pen);
		canvas.painter.StrokeRect(c.rect);
		EXPECT_EQ(canvas.Map(Legend()), c.expected) << c.name;
	}
}

TEST(PainterFill, ViewFrameAroundAnImage)
{
	// The image view's layout: an image rect r, a one-unit frame f = r grown by one, and the
	// surround filled outside f. Nothing may overlap or leave a gap.
	Canvas canvas(8, 7);
	BRect r(2, 2, 4, 3);
	BRect f = r;
	// A negative inset grows f in place, from r's columns 2 to 4 and rows 2 to 3 to columns 1 to 5
	// and rows 1 to 4.
	f.InsetBy(-1, -1);
	kit::Painter& p = canvas.painter;
	p.SetLowColor(kGreen);
	BRect v(0, 0, 7, 6);
	// The top and bottom strips take the full width and the side strips only f's rows, so each
	// corner belongs to one strip. Inclusive edges require the steps of one: f.top is 1, so the
	// top strip ends at row 0. B_SOLID_LOW paints green without touching the high colour, which
	// the frame still needs.
	p.FillRect(BRect(0, 0, v.right, f.top - 1), B_SOLID_LOW);
	p.FillRect(BRect(0, f.top, f.left - 1, f.bottom), B_SOLID_LOW);
	p.FillRect(BRect(f.right + 1, f.top, v.right, f.bottom), B_SOLID_LOW);
	p.FillRect(BRect(0, f.bottom + 1, v.right, v.bottom), B_SOLID_LOW);
	p.StrokeRect(f, B_SOLID_HIGH);
	// The high colour may change only after the frame is stroked, or the frame would turn red as
	// well.
	p.SetHighColor(kRed);
	p.FillRect(r);
	EXPECT_EQ(canvas.Map(Legend()), (Rows{"gggggggg", "g#####gg", "g#rrr#gg", "g#rrr#gg",
	                                      "g#####gg", "gggggggg", "gggggggg"}));
}

TEST(PainterFill, PatternsAlignToTheSurface)
{
	// B_MIXED_COLORS is a checkerboard starting with a set bit at surface (0, 0), wherever the
	// rectangle starts and whatever the origin.
	for (BPoint origin : {BPoint(0, 0), BPoint(1, 0), BPoint(3, 5)}) {
		Canvas canvas(8, 8);
		canvas.painter.SetOrigin(origin);
		canvas.painter.SetLowColor(kWhite);
		// Subtracting the origin makes the rectangle land on surface pixels 0 to 7 each time: with
		// origin (3, 5), view columns -3 to 4 become 0 to 7.
		canvas.painter.FillRect(BRect(-origin.x, -origin.y, 7 - origin.x, 7 - origin.y),
		                        B_MIXED_COLORS);
		// Origin (1, 0) is the telling case, since a pattern that moved with the view would swap
		// the two colours. A shift by (3, 5) has an even sum and maps the checkerboard onto
		// itself.
		for (int32 y = 0; y < 8; y++)
			for (int32 x = 0; x < 8; x++)
				EXPECT_EQ(canvas.At(x, y), ((x + y) % 2 == 0) ? kBlack : kWhite)
				    << x << "," << y << " origin " << origin.x;
	}
	// An arbitrary pattern: row i is data[i], the most significant bit leftmost, repeating
	// every 8 pixels.
	pattern p = {{0x80, 0x01, 0xF0, 0x0F, 0, 0xFF, 0x81, 0x3C}};
	// At 16 by 10 the surface exceeds the pattern both ways, so columns 8 to 15 repeat the bits
	// and rows 8 and 9 use data[0] and data[1] again.
	Canvas canvas(16, 10);
	canvas.painter.SetLowColor(kWhite);
	canvas.painter.FillRect(BRect(0, 0, 15, 9), p);
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 16; x++) {
			// Column 0 shifts by 7 and so reads the top bit. Row 1 holds 0x01, which sets only
			// columns 7 and 15.
			bool set = (p.data[y % 8] >> (7 - x % 8)) & 1;
			EXPECT_EQ(canvas.At(x, y), set ? kBlack : kWhite) << x << "," << y;
		}
}

TEST(PainterFill, DrawingModesWithColours)
{
	// The three channels differ so that one case can show both clamped and unclamped results.
	// Adding {200, 10, 60} gives 300, 160 and 260, stored as 255, 160 and 255. For alpha 128, blue
	// is (255 * 128 + 200 * 127) / 255, about 227.6, rounded to 228.
	const rgb_color dest = {100, 150, 200, 255};
	struct Case {
		const char* name;
		drawing_mode mode;
		rgb_color high, low;
		const pattern* pat;
		rgb_color setPixel, clearPixel; // results where the pattern bit is set / clear
	} cases[] = {
	    {"copy writes both", B_OP_COPY, kRed, kGreen, &B_MIXED_COLORS, kRed, kGreen},
	    {"over writes set bits only", B_OP_OVER, kRed, kGreen, &B_MIXED_COLORS, kRed, dest},
	    {"over with solid low draws nothing", B_OP_OVER, kRed, kGreen, &B_SOLID_LOW, dest, dest},
	    {"alpha blends by the colour's alpha",
	     B_OP_ALPHA,
	     {0, 0, 255, 128},
	     kGreen,
	     &B_SOLID_HIGH,
	     {50, 75, 228, 255},
	     {50, 75, 228, 255}},
	    {"alpha 0 leaves the pixel", B_OP_ALPHA, {0, 0, 255, 0}, kGreen, &B_SOLID_HIGH, dest, dest},
	    {"alpha 255 replaces",
	     B_OP_ALPHA,
	     {1, 2, 3, 255},
	     kGreen,
	     &B_SOLID_HIGH,
	     {1, 2, 3, 255},
	     {1, 2, 3, 255}},
	    {"subtract clamps at zero",
	     B_OP_SUBTRACT,
	     {120, 50, 10, 255},
	     {0, 0, 0, 255},
	     &B_MIXED_COLORS,
	     {0, 100, 190, 255},
	     dest},
	    {"add clamps at 255",
	     B_OP_ADD,
	     {200, 10, 60, 255},
	     kBlack,
	     &B_SOLID_HIGH,
	     {255, 160, 255, 255},
	     {255, 160, 255, 255}},
	    {"min",
	     B_OP_MIN,
	     {120, 50, 210, 255},
	     kBlack,
	     &B_SOLID_HIGH,
	     {100, 50, 200, 255},
	     {100, 50, 200, 255}},
	    {"max",
	     B_OP_MAX,
	     {120, 50, 210, 255},
	     kBlack,
	     &B_SOLID_HIGH,
	     {120, 150, 210, 255},
	     {120, 150, 210, 255}},
	    {"invert set bits", B_OP_INVERT, kRed, kGreen, &B_MIXED_COLORS, {155, 105, 55, 255}, dest},
	    {"erase writes the low colour", B_OP_ERASE, kRed, kGreen, &B_MIXED_COLORS, kGreen, dest},
	};
	for (const Case& c : cases) {
		// The surface starts as dest instead of the canary, because most modes combine the new
		// colour with what is already there. On B_RGB32 the expected alpha stays 255 even for
		// subtract, unlike on the alpha surface tested below.
		Canvas canvas(4, 2, B_RGB32, dest);
		canvas.painter.SetDrawingMode(c.mode);
		canvas.painter.SetHighColor(c.high);
		canvas.painter.SetLowColor(c.low);
		canvas.painter.FillRect(BRect(0, 0, 3, 1), *c.pat);
		// The top bit of row 0 decides pixel (0, 0), so a solid pattern checks only one of the two
		// expected colours.
		bool setAt00 = (c.pat->data[0] >> 7) & 1;
		EXPECT_EQ(canvas.At(0, 0), setAt00 ? c.setPixel : c.clearPixel) << c.name;
		// The checkerboard has a clear bit right beside the set one, so (1, 0) covers the other
		// result.
		if (*c.pat == B_MIXED_COLORS) {
			EXPECT_EQ(canvas.At(1, 0), c.clearPixel) << c.name;
		}
	}
}

TEST(PainterFill, AlphaSurfaceKeepsAlpha)
{
	// On a B_RGBA32 bitmap COPY writes the colour's alpha and SUBTRACT lowers alpha, floored at 0:
	// how a selection copy is made half transparent.
	Canvas canvas(3, 1, B_RGBA32, {10, 20, 30, 255});
	// The second pixel starts with less alpha than is subtracted: 100 - 127 is floored at 0, while
	// the first gives 255 - 127 = 128.
	canvas.Set(1, 0, {10, 20, 30, 100});
	kit::Painter& p = canvas.painter;
	p.SetDrawingMode(B_OP_SUBTRACT);
	// Zero colour channels leave red, green and blue as they were, so only alpha drops.
	p.SetHighColor(0, 0, 0, 255 - 128);
	p.FillRect(BRect(0, 0, 1, 0));
	EXPECT_EQ(canvas.At(0, 0), (rgb_color{10, 20, 30, 128}));
	EXPECT_EQ(canvas.At(1, 0), (rgb_color{10, 20, 30, 0}));
	p.SetDrawingMode(B_OP_COPY);
	p.SetHighColor(1, 2, 3, 40);
	p.FillRect(BRect(2, 0, 2, 0));
	EXPECT_EQ(canvas.At(2, 0), (rgb_color{1, 2, 3, 40}));
	// ALPHA on an alpha surface composites the coverage too.
	Canvas clear(1, 1, B_RGBA32, {0, 0, 0, 0});
	// Over a fully transparent black pixel the colour is stored scaled by its alpha: 200 * 128 /
	// 255 is about 100. The pixel's alpha becomes 128.
	clear.painter.SetDrawingMode(B_OP_ALPHA);
	clear.painter.SetHighColor(200, 100, 50, 128);
	clear.painter.FillRect(BRect(0, 0, 0, 0));
	EXPECT_EQ(clear.At(0, 0), (rgb_color{100, 50, 25, 128}));
}

TEST(PainterFill, ClippingRegion)
{
	Canvas canvas(8, 5);
	BRegion clip(BRect(1, 1, 3, 3));
	clip.Include(BRect(5, 0, 6, 4));
	// Removing row 2 splits the right-hand strip in two, so one fill has to cover three separate
	// pieces.
	clip.Exclude(BRect(5, 2, 6, 2));
	canvas.painter.SetClipping(&clip);
	canvas.painter.FillRect(BRect(-5, -5, 50, 50));
	EXPECT_EQ(canvas.Map(Legend()),
	          (Rows{".....##.", ".###.##.", ".###....", ".###.##.", ".....##."}));

	// Constraining intersects; SetClipping(NULL) lifts every limit.
	canvas.Fill(kCanary);
	BRegion narrow(BRect(0, 3, 7, 3));
	// The earlier clip still applies: narrow spans the whole of row 3, yet only columns 1 to 3 and
	// 5 to 6 are drawn.
	canvas.painter.ConstrainClipping(&narrow);
	canvas.painter.FillRect(BRect(0, 0, 7, 4));
	EXPECT_EQ(canvas.Map(Legend()),
	          (Rows{"........", "........", "........", ".###.##.", "........"}));
	canvas.painter.SetClipping(nullptr);
	// This pixel lies outside both earlier regions, so it turns black only if both limits are
	// gone.
	canvas.painter.FillRect(BRect(7, 4, 7, 4));
	EXPECT_EQ(canvas.At(7, 4), kBlack);

	// An empty region hides everything.
	canvas.Fill(kCanary);
	BRegion empty;
	// A pointer to an empty region is the opposite of a null pointer: the first hides all drawing,
	// the second removes the limit.
	canvas.painter.SetClipping(&empty);
	canvas.painter.FillRect(BRect(0, 0, 7, 4));
	canvas.painter.StrokeLine(BPoint(0, 0), BPoint(7, 4));
	for (const std::string& row : canvas.Map(Legend()))
		EXPECT_EQ(row, "........");
}

TEST(PainterFill, OriginAndScale)
{
	// Scaling applies to the rectangle's outer bounds, so view columns 0 to 1 at scale 2 end at (1
	// + 1) * 2 - 1 = 3. The origin is added afterwards in surface pixels: column 1 becomes 2 to 3,
	// then 3 to 4 with origin 1. Scaling the origin too would give 4 to 5.
	struct Case {
		const char* name;
		BPoint origin;
		float scale;
		BRect rect;
		Rows expected;
	} cases[] = {
	    // Scrolling by (2, 1): the view's (2, 1) appears at the surface's (0, 0).
	    {"scrolled",
	     BPoint(-2, -1),
	     1,
	     BRect(2, 1, 3, 2),
	     {"##.....", "##.....", ".......", "......."}},
	    {"moved view",
	     BPoint(4, 2),
	     1,
	     BRect(0, 0, 1, 0),
	     {".......", ".......", "....##.", "......."}},
	    {"scale 2: 2x2 becomes 4x4",
	     BPoint(0, 0),
	     2,
	     BRect(0, 0, 1, 1),
	     {"####...", "####...", "####...", "####..."}},
	    {"scale then origin",
	     BPoint(1, 0),
	     2,
	     BRect(1, 1, 1, 1),
	     {".......", ".......", "...##..", "...##.."}},
	    // Columns round(0)..round(3) - 1, rows round(0)..round(2) - 1.
	    {"scale 0.5",
	     BPoint(0, 0),
	     0.5f,
	     BRect(0, 0, 5, 3),
	     {"###....", "###....", ".......", "......."}},
	};
	for (const Case& c : cases) {
		Canvas canvas(7, 4);
		canvas.painter.SetOrigin(c.origin);
		canvas.painter.SetScale(c.scale);
		canvas.painter.FillRect(c.rect);
		EXPECT_EQ(canvas.Map(Legend()), c.expected) << c.name;
	}
}

TEST(PainterFill, ScaledOutlineAndLine)
{
	// At scale 2 a one-unit outline is two pixels thick and sits on the scaled edge pixels.
	Canvas canvas(8, 8);
	canvas.painter.SetScale(2);
	canvas.painter.StrokeRect(BRect(0, 0, 3, 3));
	EXPECT_EQ(canvas.Map(Legend()), (Rows{"########", "########", "##....##", "##....##",
	                                      "##....##", "##....##", "########", "########"}));
	Canvas line(8, 3);
	line.painter.SetScale(2);
	// Both end points count, so three units at scale 2 cover columns 0 to 5, and the pen of one
	// unit covers rows 0 to 1.
	line.painter.StrokeLine(BPoint(0, 0), BPoint(2, 0));
	EXPECT_EQ(line.Map(Legend()), (Rows{"######..", "######..", "........"}));
}

TEST(PainterFill, PushAndPopState)
{
	Canvas canvas(6, 2);
	kit::Painter& p = canvas.painter;
	BRegion clip(BRect(0, 0, 2, 1));
	// Red is set before the first push, so it belongs to the state that the last matching pop must
	// bring back.
	p.SetHighColor(kRed);
	p.PushState();
	p.SetHighColor(kBlue);
	p.SetLowColor(kGreen);
	p.SetDrawingMode(B_OP_OVER);
	p.SetPenSize(3);
	p.SetOrigin(BPoint(1, 1));
	p.SetScale(2);
	p.SetClipping(&clip);
	// The nested push shows that a pop goes back one level only, to blue and not to red.
	p.PushState();
	p.SetHighColor(kWhite);
	p.PopState();
	EXPECT_EQ(p.HighColor(), kBlue);
	// With scale 2 and origin (1, 1) this rectangle covers the whole surface, so the clip alone
	// limits the result. The clip stays in surface pixels, columns 0 to 2, unmoved by origin and
	// scale.
	p.FillRect(BRect(-1, -1, 5, 5));
	EXPECT_EQ(canvas.Map(Legend()), (Rows{"bbb...", "bbb..."}));
	p.PopState();
	EXPECT_EQ(p.HighColor(), kRed);
	EXPECT_EQ(p.DrawingMode(), B_OP_COPY);
	EXPECT_EQ(p.PenSize(), 1.0f);
	EXPECT_EQ(p.Scale(), 1.0f);
	EXPECT_EQ(p.Origin(), BPoint(0, 0));
	// The depth counts pushed states only, so the state in use is not included.
	EXPECT_EQ(p.StateDepth(), 0);
	p.FillRect(BRect(5, 1, 5, 1));
	EXPECT_EQ(canvas.At(5, 1), kRed); // clipping restored: outside the pushed clip
	p.PopState();                     // nothing left: no change
	EXPECT_EQ(p.HighColor(), kRed);
}

TEST(PainterFill, FillRegionAndBadSurfaces)
{
	Canvas canvas(5, 3);
	BRegion region(BRect(0, 0, 1, 0));
	region.Include(BRect(3, 2, 4, 2));
	canvas.painter.SetOrigin(BPoint(0, 0));
	canvas.painter.FillRegion(region);
	EXPECT_EQ(canvas.Map(Legend()), (Rows{"##...", ".....", "...##"}));

	// The buffer holds exactly four rows of four 4-byte pixels. Each call below breaks a single
	// rule, so its refusal can be traced to that rule; three pixels need 12 bytes, for example, so
	// a row of 14 is long enough but not a multiple of 4.
	std::vector<uint8> bytes(64, 7);
	kit::Painter bad;
	EXPECT_EQ(bad.SetSurface(bytes.data(), 4, 4, 8, B_RGB32), B_BAD_VALUE);  // rows too short
	EXPECT_EQ(bad.SetSurface(bytes.data(), 4, 4, 16, B_CMAP8), B_BAD_VALUE); // not 32-bit
	EXPECT_EQ(bad.SetSurface(nullptr, 4, 4, 16, B_RGB32), B_BAD_VALUE);
	EXPECT_EQ(bad.SetSurface(bytes.data(), 3, 4, 14, B_RGB32), B_BAD_VALUE);    // rows not words
	EXPECT_EQ(bad.SetSurface(bytes.data() + 1, 2, 2, 8, B_RGB32), B_BAD_VALUE); // misaligned
	EXPECT_FALSE(bad.HasSurface());
	// A painter without a surface must ignore drawing calls, and the unchanged 7s show that no
	// refused buffer was kept and written to.
	bad.FillRect(BRect(0, 0, 3, 3));
	bad.StrokeLine(BPoint(0, 0), BPoint(3, 3));
	for (uint8 b : bytes)
		EXPECT_EQ(b, 7);
}

// Views drawing through the window's back buffer, checked pixel by pixel in the frames the
// headless display captures: rectangles, patterned lines, drawing modes, bitmaps scaled and
// clipped, the state stack, clipping regions, scrolling, scale, erasing, and bitmaps that accept
// views.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "Bitmap.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "OS.h"
#include "Region.h"
#include "View.h"
#include "Window.h"

using pictra_test::HeadlessApp;

namespace
{

// Runs small drawing scripts in views and compares the resulting pixels with expected colours. In
// the window tests, Add hangs a ScriptView on the background view, ShowAndSettle lets the window's
// thread run the script, and only then does ExpectAt read the captured frame. Scripts draw in view
// coordinates while the checks use window coordinates, so a view at (8, 8) has its own (0, 0) at
// window pixel (8, 8). The bitmap tests need no window: they draw through a view attached to a
// bitmap and read its bits after Sync.
constexpr rgb_color kBackground = {10, 20, 30, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// Draws whatever the test asks for.
class ScriptView : public BView
{
public:
	ScriptView(BRect frame, std::function<void(BView*)> draw, uint32 flags = B_WILL_DRAW)
	    : BView(frame, "script", B_FOLLOW_NONE, flags), fDraw(std::move(draw))
	{
	}
	void Draw(BRect) override
	{
		drawThread = find_thread(nullptr);
		draws++;
		if (fDraw)
			fDraw(this);
	}
	void MessageReceived(BMessage* message) override
	{
		// Without an outside script the message falls through to BView, so 'draw' means something
		// only after SetOutside.
		if (message->what == 'draw' && fOutside) {
			fOutside(this);
			return;
		}
		BView::MessageReceived(message);
	}
	// Takes no lock, so call it before anything can send 'draw' to the view.
	void SetOutside(std::function<void(BView*)> outside) { fOutside = std::move(outside); }

	// Atomic because the window's thread writes these in Draw while the test's thread reads them.
	std::atomic<thread_id> drawThread{-1};
	std::atomic<int> draws{0};

private:
	std::function<void(BView*)> fDraw;
	std::function<void(BView*)> fOutside;
};

// A shown window whose background view covers it in kBackground; views under test go on top.
class DrawingTest : public testing::Test
{
protected:
	void SetUp() override
	{
		app = std::make_unique<HeadlessApp>();
		// Frames include their last coordinate, so 100 to 163 is 64 pixels each way and the
		// background's 0 to 63 covers them all.
		window = new BWindow(BRect(100, 100, 163, 163), "drawing", B_TITLED_WINDOW, 0);
		auto* background = new BView(BRect(0, 0, 63, 63), "background", B_FOLLOW_ALL, 0);
		background->SetViewColor(kBackground);
		window->AddChild(background);
	}
	// Resets only app; window keeps its old value until the next SetUp, so nothing may use it in
	// between.
	void TearDown() override { app.reset(); }

	ScriptView* Add(BRect frame, std::function<void(BView*)> draw, uint32 flags = B_WILL_DRAW)
	{
		auto* view = new ScriptView(frame, std::move(draw), flags);
		window->Lock();
		// Child 0 is the background that SetUp added. It starts at (0, 0), so a frame given here
		// is also the view's place in the window.
		window->ChildAt(0)->AddChild(view);
		window->Unlock();
		return view;
	}
	void ShowAndSettle()
	{
		// Shows the window just once, so a test may call this again merely to wait.
		if (window->IsHidden())
			window->Show();
		HeadlessApp::Settle(window);
	}
	rgb_color At(int32 x, int32 y) { return app->Driver().PixelAt(app->IdOf(window), x, y); }
	void ExpectAt(int32 x, int32 y, rgb_color c)
	{
		rgb_color got = At(x, y);
		EXPECT_EQ(got, c) << "at (" << x << ", " << y << "): got " << int(got.red) << ","
		                  << int(got.green) << "," << int(got.blue) << "," << int(got.alpha);
	}

	std::unique_ptr<HeadlessApp> app;
	BWindow* window = nullptr;
};

} // namespace

TEST_F(DrawingTest, RectangleEdgesAndInsets)
{
	Add(BRect(8, 8, 39, 39), [](BView* v) {
		v->SetHighColor(kRed);
		// The stroke takes the outermost ring, window pixels 8 and 39. The fill, inset by 2, runs
		// from 10 to 37, so the rings at 9 and 38 keep the white view colour.
		v->StrokeRect(v->Bounds());
		v->SetHighColor(kGreen);
		v->FillRect(v->Bounds().InsetByCopy(2, 2));
	});
	ShowAndSettle();
	struct Case {
		int32 x, y;
		rgb_color color;
	};
	for (const Case& c :
	     {Case{8, 8, kRed}, Case{39, 8, kRed}, Case{8, 39, kRed}, Case{39, 39, kRed},
	      Case{20, 8, kRed}, Case{9, 9, kWhite}, Case{10, 10, kGreen}, Case{37, 37, kGreen},
	      Case{38, 38, kWhite}, Case{7, 7, kBackground}, Case{40, 40, kBackground}})
		ExpectAt(c.x, c.y, c.color);
}

TEST_F(DrawingTest, StrokeLineWithEachOutlinePattern)
{
	struct Case {
		const char* name;
		pattern p;
		bool horizontal;
	};
	// Each byte is one row of the pattern with its top bit leftmost. 0x33 is 00110011, so columns
	// 2, 3, 6 and 7 are set; the vertical cases switch whole rows on and off in pairs.
	const Case cases[] = {
	    {"top", {{0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}}, true},
	    {"bottom", {{0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc}}, true},
	    {"right", {{0xff, 0xff, 0x00, 0x00, 0xff, 0xff, 0x00, 0x00}}, false},
	    {"left", {{0x00, 0x00, 0xff, 0xff, 0x00, 0x00, 0xff, 0xff}}, false},
	};
	// One view per pattern, each 16 pixels long, placed on multiples of 8 so that window and
	// view coordinates share the pattern's phase.
	int32 n = 0;
	for (const Case& c : cases) {
		BRect frame = c.horizontal ? BRect(8, 8 + 8 * n, 23, 8 + 8 * n)
		                           : BRect(32 + 8 * n, 8, 32 + 8 * n, 23);
		// The script runs later on the window's thread, when this iteration's locals are gone, so
		// it captures copies.
		pattern p = c.p;
		bool horizontal = c.horizontal;
		Add(frame, [p, horizontal](BView* v) {
			v->SetHighColor(kBlack);
			v->SetLowColor(kWhite);
			v->StrokeLine(BPoint(0, 0), horizontal ? BPoint(15, 0) : BPoint(0, 15), p);
		});
		n++;
	}
	ShowAndSettle();
	n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		for (int32 i = 0; i < 16; i++) {
			int32 x = c.horizontal ? 8 + i : 32 + 8 * n;
			int32 y = c.horizontal ? 8 + 8 * n : 8 + i;
			// Finds the pattern bit from window coordinates. For "top" at x = 10 the column is 2,
			// and 0x33 >> 5 is 1, so the pixel is black; at x = 8 the shift by 7 gives 0 and
			// white.
			bool set = (c.p.data[y & 7] >> (7 - (x & 7))) & 1;
			ExpectAt(x, y, set ? kBlack : kWhite);
		}
		n++;
	}
}

TEST_F(DrawingTest, FourDrawingModes)
{
	struct Case {
		const char* name;
		drawing_mode mode;
		rgb_color high;
		pattern p;
		rgb_color onSet, onClear; // expected over a (100, 100, 100) ground
	};
	const rgb_color ground = {100, 100, 100, 255};
	// Copy paints clear bits in the low colour, while over leaves the ground there. Alpha gives
	// (200 * 128 + 100 * 127) / 255 = 150 for red and 100 * 127 / 255 = 50, rounded, for the
	// others. Subtract gives 100 - 30 = 70 and 100 - 40 = 60, and 100 - 150 stops at 0. The solid
	// patterns have no clear bits, so both expected colours are equal.
	const Case cases[] = {
	    {"copy", B_OP_COPY, {200, 0, 0, 255}, B_MIXED_COLORS, {200, 0, 0, 255}, kWhite},
	    {"over", B_OP_OVER, {200, 0, 0, 255}, B_MIXED_COLORS, {200, 0, 0, 255}, ground},
	    {"alpha",
	     B_OP_ALPHA,
	     {200, 0, 0, 128},
	     B_SOLID_HIGH,
	     {150, 50, 50, 255},
	     {150, 50, 50, 255}},
	    {"subtract",
	     B_OP_SUBTRACT,
	     {30, 40, 150, 255},
	     B_SOLID_HIGH,
	     {70, 60, 0, 255},
	     {70, 60, 0, 255}},
	};
	int32 n = 0;
	for (const Case& c : cases) {
		Case k = c;
		Add(BRect(8 + 12 * n, 8, 15 + 12 * n, 15), [k, ground](BView* v) {
			// The ground is laid before the mode changes, as the modes under test combine with
			// what is already there.
			v->SetHighColor(ground);
			v->FillRect(v->Bounds());
			v->SetDrawingMode(k.mode);
			v->SetHighColor(k.high);
			v->SetLowColor(kWhite);
			v->FillRect(v->Bounds(), k.p);
			v->SetDrawingMode(B_OP_COPY);
		});
		n++;
	}
	ShowAndSettle();
	n = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Row 8: B_MIXED_COLORS row 0 is 0xaa, so even columns are set.
		int32 x0 = 8 + 12 * n;
		// The views start at x = 8, 20, 32 and 44, all even, so under B_MIXED_COLORS the first
		// pixel checked is set and its right neighbour is clear.
		bool firstSet = (c.p.data[0] >> (7 - (x0 & 7))) & 1;
		ExpectAt(x0, 8, firstSet ? c.onSet : c.onClear);
		ExpectAt(x0 + 1, 8, ((c.p.data[0] >> (7 - ((x0 + 1) & 7))) & 1) ? c.onSet : c.onClear);
		n++;
	}
}

TEST_F(DrawingTest, BitmapScaledAndClippedToTheView)
{
	auto* bitmap = new BBitmap(BRect(0, 0, 1, 1), B_RGB32);
	const rgb_color colors[4] = {kRed, kGreen, kBlue, kWhite};
	for (int32 i = 0; i < 4; i++) {
		// i / 2 is the row and i % 2 the column, which puts red and green above blue and white.
		// B_RGB32 stores blue first, then green and red.
		auto* p =
		    static_cast<uint8*>(bitmap->Bits()) + (i / 2) * bitmap->BytesPerRow() + (i % 2) * 4;
		p[0] = colors[i].blue;
		p[1] = colors[i].green;
		p[2] = colors[i].red;
		p[3] = 255;
	}
	// 2x scale into a 4x4 rectangle, fully visible.
	Add(BRect(8, 8, 11, 11),
	    [bitmap](BView* v) { v->DrawBitmap(bitmap, bitmap->Bounds(), BRect(0, 0, 3, 3)); });
	// 6x scale into 12x12 starting outside a 4x4 view: only the view's pixels change.
	Add(BRect(24, 24, 27, 27),
	    [bitmap](BView* v) { v->DrawBitmap(bitmap, bitmap->Bounds(), BRect(-4, -4, 7, 7)); });
	ShowAndSettle();
	for (int32 y = 0; y < 4; y++)
		for (int32 x = 0; x < 4; x++)
			ExpectAt(8 + x, 8 + y, colors[(y / 2) * 2 + x / 2]);
	// Destination pixel d takes source floor((d + 4 + 0.5) * 2 / 12): 0 for d < 2, else 1.
	for (int32 y = 0; y < 4; y++)
		for (int32 x = 0; x < 4; x++)
			ExpectAt(24 + x, 24 + y, colors[(y < 2 ? 0 : 2) + (x < 2 ? 0 : 1)]);
	// The second view covers 24 to 27, so rows and columns 23 and 28 are its immediate
	// surroundings and show any pixel that escapes the clipping.
	for (int32 i = 22; i < 30; i++) {
		ExpectAt(i, 23, kBackground);
		ExpectAt(23, i, kBackground);
		ExpectAt(i, 28, kBackground);
		ExpectAt(28, i, kBackground);
	}
	// The scripts hold a plain pointer to the bitmap, so the window and the application go first
	// and no late redraw can read a deleted bitmap.
	window->Lock();
	window->Quit();
	app.reset();
	delete bitmap;
}

TEST_F(DrawingTest, StateStackRestoresColoursAndPen)
{
	Add(BRect(8, 8, 23, 23), [](BView* v) {
		v->SetHighColor(kRed);
		v->PushState();
		v->SetHighColor(kBlue);
		v->SetPenSize(5);
		v->SetScale(2);
		v->PopState();
		EXPECT_EQ(v->HighColor(), kRed);
		EXPECT_EQ(v->PenSize(), 1);
		EXPECT_EQ(v->Scale(), 1);
		// Row 4 of the view is window row 12. With the pen back at 1 the line covers that row
		// alone; a surviving pen of 5 would also colour rows 11 and 13.
		v->StrokeLine(BPoint(0, 4), BPoint(15, 4));
	});
	ShowAndSettle();
	ExpectAt(8, 12, kRed);
	ExpectAt(23, 12, kRed);
	ExpectAt(8, 11, kWhite);
	ExpectAt(8, 13, kWhite);
}

TEST_F(DrawingTest, PenSizeAndScaleAreWhatTheViewDrawsWith)
{
	struct Case {
		const char* name;
		float scale, pen;         // asked for
		float keptScale, keptPen; // what the view reports afterwards
		int32 width;              // pixels the pen covers: round(keptPen * keptScale), >= 1
	};
	// A pen is held between 0 and 10000, with NaN becoming 0, and still marks one pixel at 0. A
	// scale that is zero, infinite, NaN or too large is refused and leaves 1 in force. The tiny
	// scale makes the upper pen limit visible in a small window: 10000 * 0.001 = 10 pixels.
	const Case cases[] = {
	    {"fractional pen", 1, 2.6f, 1, 2.6f, 3},
	    {"pen beyond the limit", 0.001f, 20000, 0.001f, 10000, 10},
	    {"infinite pen", 0.001f, INFINITY, 0.001f, 10000, 10},
	    {"negative pen", 1, -3, 1, 0, 1},
	    {"pen not a number", 1, NAN, 1, 0, 1},
	    {"scale beyond the limit", 1e6f, 1, 1, 1, 1},
	    {"infinite scale", INFINITY, 1, 1, 1, 1},
	    {"scale not a number", NAN, 1, 1, 1, 1},
	    {"zero scale", 0, 1, 1, 1, 1},
	};
	TearDown(); // each case gets a window of its own
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		Add(BRect(0, 0, 63, 63), [c](BView* v) {
			v->SetScale(c.scale);
			v->SetPenSize(c.pen);
			// This runs on the window's thread, where the SCOPED_TRACE of the test's thread does
			// not apply, so the case name is added by hand.
			EXPECT_EQ(v->Scale(), c.keptScale) << c.name;
			EXPECT_EQ(v->PenSize(), c.keptPen) << c.name;
			// A one-point line is one pen stamp, centred on window pixel (32, 32).
			BPoint centre(32 / v->Scale(), 32 / v->Scale());
			v->SetHighColor(kRed);
			v->StrokeLine(centre, centre);
			v->SetScale(1);
		});
		ShowAndSettle();
		// The stamp is centred on row 32, so the red pixels counted along that row give its full
		// width.
		int32 width = 0;
		for (int32 x = 0; x < 64; x++)
			width += At(x, 32) == kRed ? 1 : 0;
		EXPECT_EQ(width, c.width);
		TearDown();
	}
	// Gives the TearDown that gtest runs after the body a fresh SetUp to match.
	SetUp();
}

TEST_F(DrawingTest, ClippingRegionLimitsDrawingAndPopsAway)
{
	Add(BRect(8, 8, 23, 23), [](BView* v) {
		BRegion region;
		// The two squares land on window pixels 8 to 11 and 18 to 23. Filling the whole bounds
		// must colour these and leave the gap between them white.
		region.Include(BRect(0, 0, 3, 3));
		region.Include(BRect(10, 10, 15, 15));
		v->PushState();
		v->ConstrainClippingRegion(&region);
		v->SetHighColor(kRed);
		v->FillRect(v->Bounds());
		v->PopState();
		v->SetHighColor(kGreen);
		// Column 6 is window column 14, outside both squares, so it turns green only if PopState
		// removed the constraint.
		v->FillRect(BRect(6, 0, 6, 15)); // no constraint any more
	});
	ShowAndSettle();
	ExpectAt(8, 8, kRed);
	ExpectAt(11, 11, kRed);
	ExpectAt(12, 12, kWhite);
	ExpectAt(18, 18, kRed);
	ExpectAt(23, 23, kRed);
	ExpectAt(17, 17, kWhite);
	ExpectAt(14, 8, kGreen);
	ExpectAt(14, 23, kGreen);
}

TEST_F(DrawingTest, ScrollingMovesTheContentAndScaleEnlargesIt)
{
	struct Case {
		const char* name;
		BPoint scroll;
		float scale;
		BRect expected; // window pixels that are red
	};
	// The view sits at (16, 16) - (47, 47) and fills (0, 0, 3, 3) in its own coordinates.
	const Case cases[] = {
	    {"plain", BPoint(0, 0), 1, BRect(16, 16, 19, 19)},
	    {"scrolled", BPoint(2, 3), 1, BRect(16, 16, 17, 16)},
	    {"scrolled back", BPoint(-4, -2), 1, BRect(20, 18, 23, 21)},
	    {"scale 2", BPoint(0, 0), 2, BRect(16, 16, 23, 23)},
	};
	TearDown(); // each case gets a window of its own
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		float scale = c.scale;
		ScriptView* view = Add(BRect(16, 16, 47, 47), [scale](BView* v) {
			v->SetScale(scale);
			v->SetHighColor(kRed);
			v->FillRect(BRect(0, 0, 3, 3));
			v->SetScale(1);
		});
		window->Lock();
		// Scrolling moves the origin of the bounds, so view point p appears at 16 + p - scroll.
		// With (2, 3) the square would cover x 14 to 17 and y 13 to 16, and clipping at 16 leaves
		// two pixels in one row; with (-4, -2) it moves whole to (20, 18).
		view->ScrollTo(c.scroll);
		EXPECT_EQ(view->Bounds().LeftTop(), c.scroll);
		window->Unlock();
		ShowAndSettle();
		for (int32 y = 14; y < 26; y++)
			for (int32 x = 14; x < 26; x++) {
				bool red = c.expected.Contains(BPoint(x, y));
				// The scan starts two pixels before the view, so drawing that spills over its left
				// or top edge is caught as well.
				bool inView = x >= 16 && y >= 16;
				ExpectAt(x, y, red ? kRed : (inView ? kWhite : kBackground));
			}
		TearDown();
	}
	SetUp();
}

TEST_F(DrawingTest, ViewColourErasesUnlessTransparentAndChildrenAreSpared)
{
	// With no script and no B_WILL_DRAW flag, whatever appears here comes from erasing with the
	// view colour.
	ScriptView* coloured = Add(BRect(8, 8, 15, 15), nullptr, 0);
	coloured->SetViewColor(kBlue);
	ScriptView* transparent = Add(BRect(24, 8, 31, 15), nullptr, 0);
	transparent->SetViewColor(B_TRANSPARENT_COLOR);
	ScriptView* parent = Add(BRect(8, 24, 39, 55), [](BView* v) {
		v->SetHighColor(kRed);
		v->FillRect(v->Bounds());
	});
	// Relative to the parent at (8, 24), the child covers window pixels (12, 28) to (19, 35). That
	// makes (20, 36) the first diagonal pixel the parent paints again.
	auto* child = new BView(BRect(4, 4, 11, 11), "child", B_FOLLOW_NONE, 0);
	child->SetViewColor(B_TRANSPARENT_COLOR);
	window->Lock();
	parent->AddChild(child);
	window->Unlock();
	ShowAndSettle();
	ExpectAt(8, 8, kBlue);
	ExpectAt(15, 15, kBlue);
	// Nobody paints under a transparent view: the buffer keeps its first (white) pixels.
	ExpectAt(24, 8, kWhite);
	ExpectAt(31, 15, kWhite);
	ExpectAt(8, 24, kRed);
	ExpectAt(12, 28, kWhite); // the child's area is not the parent's to paint
	ExpectAt(19, 35, kWhite);
	ExpectAt(20, 36, kRed);
}

TEST_F(DrawingTest, InvalidateDrawsOnTheWindowThreadAndDirectDrawingIsShown)
{
	ScriptView* view = Add(BRect(8, 8, 23, 23), [](BView* v) {
		v->SetHighColor(kGreen);
		v->FillRect(v->Bounds());
	});
	view->SetOutside([](BView* v) {
		v->SetHighColor(kRed);
		v->FillRect(BRect(0, 0, 1, 1));
	});
	ShowAndSettle();
	EXPECT_EQ(view->drawThread.load(), window->Thread());
	int before = view->draws.load();
	window->Lock();
	view->Invalidate();
	window->Unlock();
	HeadlessApp::Settle(window);
	// One Invalidate must lead to exactly one more Draw, so the count is taken after the window
	// has settled from being shown.
	EXPECT_EQ(view->draws.load(), before + 1);
	ExpectAt(8, 8, kGreen);

	// Drawing while handling a message (not in Draw) reaches the screen too.
	BMessenger(view).SendMessage('draw');
	HeadlessApp::Settle(window);
	// The outside script fills only view pixels 0 and 1 each way; (10, 10) staying green shows
	// that the earlier frame was kept.
	ExpectAt(8, 8, kRed);
	ExpectAt(9, 9, kRed);
	ExpectAt(10, 10, kGreen);
}

TEST_F(DrawingTest, ResizingModesFollowTheParent)
{
	struct Case {
		const char* name;
		uint32 mode;
		BRect after; // frame after the window grows by (20, 10)
	};
	// Following both sides stretches a view, so 19 + 20 = 39 on the right, and following the far
	// side moves it whole. Centring moves it by half the growth: 10 + 20 / 2 = 20 across and 10 +
	// 10 / 2 = 15 down.
	const Case cases[] = {
	    {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 19, 19)},
	    {"all", B_FOLLOW_ALL, BRect(10, 10, 39, 29)},
	    {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(30, 20, 39, 29)},
	    {"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 39, 19)},
	    {"h center", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 29, 24)},
	};
	std::vector<BView*> views;
	window->Lock();
	for (const Case& c : cases) {
		auto* v = new BView(BRect(10, 10, 19, 19), c.name, c.mode, 0);
		window->AddChild(v);
		views.push_back(v);
	}
	// The frames are read under the same lock and without showing the window, so the children must
	// be laid out by the time ResizeBy returns.
	window->ResizeBy(20, 10);
	for (size_t i = 0; i < views.size(); i++)
		EXPECT_EQ(views[i]->Frame(), cases[i].after) << cases[i].name;
	window->Unlock();
}

TEST(BitmapViews, DrawIntoBitmapThatAcceptsViews)
{
	struct Case {
		const char* name;
		color_space space;
	};
	for (const Case& c : {Case{"rgb32", B_RGB32}, Case{"rgba32", B_RGBA32}}) {
		SCOPED_TRACE(c.name);
		BBitmap bitmap(BRect(0, 0, 9, 9), c.space, true);
		auto* view = new BView(bitmap.Bounds(), nullptr, 0, B_WILL_DRAW);
		ASSERT_TRUE(bitmap.Lock());
		bitmap.AddChild(view);
		EXPECT_EQ(bitmap.CountChildren(), 1);
		EXPECT_EQ(bitmap.ChildAt(0), view);
		view->SetHighColor(make_color(1, 2, 3, 255));
		view->FillRect(view->Bounds());
		view->SetHighColor(make_color(200, 100, 50, 255));
		view->FillRect(BRect(2, 3, 4, 5));
		// Drawing must have reached the bitmap's memory before the bits are read below.
		view->Sync();
		// Removing the view hands it back to the test, which then deletes it; otherwise the bitmap
		// would still have it as a child.
		EXPECT_TRUE(bitmap.RemoveChild(view));
		bitmap.Unlock();
		delete view;
		auto pixel = [&](int32 x, int32 y) {
			const uint8* p =
			    static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
			return make_color(p[2], p[1], p[0], p[3]);
		};
		// Both ends of a rectangle are included: (2, 3) and (4, 5) take the second colour, while
		// (5, 5), one column further, keeps the first.
		EXPECT_EQ(pixel(0, 0), make_color(1, 2, 3, 255));
		EXPECT_EQ(pixel(2, 3), make_color(200, 100, 50, 255));
		EXPECT_EQ(pixel(4, 5), make_color(200, 100, 50, 255));
		EXPECT_EQ(pixel(5, 5), make_color(1, 2, 3, 255));
	}
	// A bitmap made without accepting views takes none.
	BBitmap plain(BRect(0, 0, 3, 3), B_RGB32);
	auto* view = new BView(plain.Bounds(), nullptr, 0, B_WILL_DRAW);
	plain.AddChild(view);
	// The refused view was never attached, so it is still the test's to delete.
	EXPECT_EQ(plain.CountChildren(), 0);
	delete view;
}

namespace
{

// The bits of pixel (x, y) as stored: its bytes, or its bit for B_GRAY1.
uint32 StoredPixel(const BBitmap& bitmap, int32 x, int32 y)
{
	const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
	// Eight pixels share a byte, leftmost in the top bit: x = 9 is bit 6 of the second byte.
	if (bitmap.ColorSpace() == B_GRAY1)
		return (row[x / 8] >> (7 - x % 8)) & 1;
	uint32 value = 0;
	const int32 size = bytes_per_pixel(bitmap.ColorSpace());
	// Joins the bytes in memory order, whatever channel each one holds. The result is therefore
	// good for comparing pixels of the same colour space, not for reading a colour.
	for (int32 i = 0; i < size; i++)
		value = (value << 8) | row[x * size + i];
	return value;
}

// What the painter shows of pixel (x, y): the bitmap drawn into a 32-bit one.
rgb_color ShownPixel(const BBitmap& bitmap, int32 x, int32 y)
{
	BBitmap shown(bitmap.Bounds(), B_RGBA32, true);
	auto* view = new BView(shown.Bounds(), nullptr, 0, B_WILL_DRAW);
	shown.Lock();
	shown.AddChild(view);
	// Source and destination have the same size, so each pixel is converted without scaling and
	// (x, y) means the same place in both.
	view->DrawBitmap(&bitmap, bitmap.Bounds(), shown.Bounds());
	view->Sync();
	shown.RemoveChild(view);
	shown.Unlock();
	delete view;
	const uint8* p = static_cast<const uint8*>(shown.Bits()) + y * shown.BytesPerRow() + x * 4;
	return make_color(p[2], p[1], p[0], p[3]);
}

} // namespace

TEST(BitmapViews, EveryColourSpaceIsDrawnIntoAndKeepsWhatWasNotDrawn)
{
	const color_space spaces[] = {B_RGB32_BIG, B_RGBA32_BIG, B_RGB24,     B_RGB24_BIG, B_RGB16,
	                              B_RGB16_BIG, B_RGB15,      B_RGB15_BIG, B_RGBA15,    B_RGBA15_BIG,
	                              B_CMAP8,     B_GRAY8,      B_GRAY1};
	// White covers x 2 to 4 in rows 1 and 2, and black is the whole column 6. In B_GRAY1 these
	// share a byte with the untouched pixels 0, 1, 5 and 7, so writing whole bytes would be
	// noticed.
	const BRect white(2, 1, 4, 2), black(6, 0, 6, 3);
	for (color_space space : spaces) {
		SCOPED_TRACE(testing::Message() << "colour space 0x" << std::hex << uint32(space));
		BBitmap bitmap(BRect(0, 0, 9, 3), space, true);
		ASSERT_TRUE(bitmap.IsValid());
		// Stored values from `seed` (0: all zero), within what the space holds: the unused bits
		// are as drawing leaves them (clear in B_RGB15, set in B_RGB32_BIG's fourth byte).
		auto fill = [&](uint32 seed) {
			uint32 noise = seed;
			auto* bits = static_cast<uint8*>(bitmap.Bits());
			for (int32 i = 0; i < bitmap.BitsLength(); i++) {
				// A xorshift step: a seed other than zero gives a repeatable, varied sequence,
				// while zero stays zero and so clears the bitmap.
				noise ^= noise << 13;
				noise ^= noise >> 17;
				noise ^= noise << 5;
				bits[i] = uint8(noise);
			}
			for (int32 y = 0; y < 4; y++) {
				uint8* row = bits + y * bitmap.BytesPerRow();
				for (int32 x = 0; x < 10; x++) {
					// The unused bit is the top one of the 16-bit value, which lies in the second
					// byte in B_RGB15 and in the first in B_RGB15_BIG.
					if (space == B_RGB15)
						row[x * 2 + 1] &= 0x7f;
					else if (space == B_RGB15_BIG)
						row[x * 2] &= 0x7f;
					else if (space == B_RGB32_BIG)
						row[x * 4] = 0xff;
				}
			}
		};
		fill(2463534242u);
		// A copy of the noise, against which the pixels outside both shapes are compared bit for
		// bit.
		BBitmap before(&bitmap);

		auto* view = new BView(bitmap.Bounds(), nullptr, 0, B_WILL_DRAW);
		ASSERT_TRUE(bitmap.Lock());
		bitmap.AddChild(view);
		ASSERT_EQ(bitmap.CountChildren(), 1);
		view->SetHighColor(kWhite);
		view->FillRect(white);
		view->SetHighColor(kBlack);
		view->StrokeLine(black.LeftTop(), black.RightBottom());
		view->Sync();
		// In the bitmap once Sync returns, before the view goes.
		EXPECT_EQ(ShownPixel(bitmap, 3, 2), kWhite);
		EXPECT_TRUE(bitmap.RemoveChild(view));
		bitmap.Unlock();
		delete view;

		for (int32 y = 0; y < 4; y++) {
			for (int32 x = 0; x < 10; x++) {
				const BPoint p(x, y);
				// Drawn pixels are compared by the colour they show, since their stored form
				// differs between spaces; the rest must keep their exact stored bits.
				if (white.Contains(p))
					EXPECT_EQ(ShownPixel(bitmap, x, y), kWhite) << x << ", " << y;
				else if (black.Contains(p))
					EXPECT_EQ(ShownPixel(bitmap, x, y), kBlack) << x << ", " << y;
				else
					EXPECT_EQ(StoredPixel(bitmap, x, y), StoredPixel(before, x, y))
					    << x << ", " << y;
			}
		}

		// Pixels written straight into the bitmap between two drawings are drawn over, not lost.
		fill(0);
		// Taken as a copy because cleared pixels are not zero in every space: fill still sets the
		// unused byte in B_RGB32_BIG.
		BBitmap cleared(&bitmap);
		view = new BView(bitmap.Bounds(), nullptr, 0, B_WILL_DRAW);
		bitmap.Lock();
		bitmap.AddChild(view);
		view->SetHighColor(kWhite);
		view->FillRect(BRect(0, 0, 0, 0));
		bitmap.RemoveChild(view);
		bitmap.Unlock();
		delete view;
		EXPECT_EQ(ShownPixel(bitmap, 0, 0), kWhite);
		// The other nine pixels of the row must match the cleared state; noise returning here
		// would mean that the second drawing started from old contents.
		for (int32 x = 1; x < 10; x++)
			EXPECT_EQ(StoredPixel(bitmap, x, 0), StoredPixel(cleared, x, 0)) << x;
	}
}

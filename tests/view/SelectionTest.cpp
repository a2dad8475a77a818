// Selections made with the mouse: drawn, normalised and clamped to the image, removed by a click,
// Select All, a selection lifted and moved by a press inside it, the other buttons inside and
// outside it, what is redrawn while one is drawn, and the marching ants.
#include "EditTestSupport.h"

using namespace view_test;

namespace
{

class SelectionTest : public EditTest
{
protected:
	// The window's front buffer along a row or a column of window pixels: 1 for black.
	std::vector<int> Row(int32 y, int32 x0, int32 x1)
	{
		std::vector<int> row;
		for (int32 x = x0; x <= x1; x++)
			row.push_back(Driver().PixelAt(WindowId(), x, y) == make_color(0, 0, 0) ? 1 : 0);
		return row;
	}
	std::vector<int> Column(int32 x, int32 y0, int32 y1)
	{
		std::vector<int> column;
		for (int32 y = y0; y <= y1; y++)
			column.push_back(Driver().PixelAt(WindowId(), x, y) == make_color(0, 0, 0) ? 1 : 0);
		return column;
	}
};

} // namespace

TEST_F(SelectionTest, DraggingDrawsASelectionNormalisedAndClampedToTheImage)
{
	LoadPattern(40, 30);
	struct Case {
		const char* name;
		BPoint from, to; // image pixels; the pointer may leave the image and the view
		BRect selection;
	};
	const Case cases[] = {
	    {"down and right", BPoint(5, 5), BPoint(20, 12), BRect(5, 5, 20, 12)},
	    {"up and left", BPoint(10, 10), BPoint(3, 4), BRect(3, 4, 10, 10)},
	    {"up and right", BPoint(10, 10), BPoint(14, 2), BRect(10, 2, 14, 10)},
	    {"past the right and bottom edges", BPoint(30, 20), BPoint(70, 90), BRect(30, 20, 39, 29)},
	    {"past the left and top edges, out of the view", BPoint(2, 2), BPoint(-40, -40),
	     BRect(0, 0, 2, 2)},
	    {"one pixel wide and taller", BPoint(7, 3), BPoint(7, 15), BRect(7, 3, 7, 15)},
	    {"one pixel high and wider", BPoint(7, 3), BPoint(12, 3), BRect(7, 3, 12, 3)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// (A press inside the last selection would drag it.)
		Run([&] { View()->SetHasSelection(false); });
		Reports();
		Press(At(c.from.x, c.from.y));
		EXPECT_EQ(Reports(), std::vector<std::string>{"mSEL true"});
		// Every move updates it, outside the view too.
		Move(At((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2));
		Move(At(c.to.x, c.to.y));
		EXPECT_EQ(Selection().rect, c.selection);
		Release(At(c.to.x, c.to.y));
		const SelectionState state = Selection();
		EXPECT_TRUE(state.has);
		EXPECT_FALSE(state.floating);
		EXPECT_EQ(state.rect, c.selection);
		EXPECT_EQ(state.copyFrom, c.selection);
		EXPECT_TRUE(Reports().empty());
	}
	// A press outside the image starts at its nearest pixel; a new selection commits the one
	// before it, with undo.
	Select(-5, 35, 3, 25);
	EXPECT_EQ(Selection().rect, BRect(0, 25, 3, 29));
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mUNS true", "mSEL true"}));
	// The image itself never changed.
	EXPECT_TRUE(ImageArea(BRect(0, 0, 39, 29), 0));
}

TEST_F(SelectionTest, AQuickDragQueuedWholeWhileTheWindowIsBusyStillCounts)
{
	LoadPattern(40, 30);
	// The window is held while the press, the moves and the release all arrive: when it takes
	// the press, the release is already waiting behind it.
	auto queued = [&](BPoint from, BPoint to) {
		host->Lock();
		Driver().MouseDown(WindowId(), from, B_PRIMARY_MOUSE_BUTTON);
		Driver().MouseMoved(WindowId(), BPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
		Driver().MouseMoved(WindowId(), to);
		Driver().MouseUp(WindowId(), to);
		host->Unlock();
		Settle();
	};
	queued(At(5, 5), At(20, 12));
	SelectionState state = Selection();
	EXPECT_TRUE(state.has);
	EXPECT_EQ(state.rect, BRect(5, 5, 20, 12));
	// A press inside it drags it; the release is already there, so it moves at once.
	queued(At(8, 8), At(18, 11));
	state = Selection();
	EXPECT_TRUE(state.floating);
	EXPECT_EQ(state.rect, BRect(15, 8, 30, 15));
}

TEST_F(SelectionTest, AClickRemovesTheSelectionEvenWhenThePointerMovedWithinOnePixel)
{
	LoadPattern(40, 30);
	Run([&] { View()->SetZoom(4.0f); });
	Select(2, 2, 6, 6);
	ASSERT_TRUE(Selection().has);
	Reports();
	// At zoom 4 a pixel is four units wide: the pointer wanders inside pixel (9, 9).
	Press(At(9, 9));
	Move(At(9, 9, BPoint(3, 2)));
	Release(At(9, 9, BPoint(3, 3)));
	EXPECT_FALSE(Selection().has);
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mUNS true", "mSEL true", "mSEL false"}));
	// A click without any selection before it does the same.
	Press(At(20, 20));
	Release(At(20, 20));
	EXPECT_FALSE(Selection().has);
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mSEL true", "mSEL false"}));
}

TEST_F(SelectionTest, SelectAllCoversTheImageAndCommitsAFloatingSelectionFirst)
{
	LoadPattern(640, 480);
	Run([&] { View()->SelectAll(); });
	SelectionState state = Selection();
	EXPECT_TRUE(state.has);
	EXPECT_EQ(state.rect, BRect(0, 0, 639, 479));
	EXPECT_EQ(state.copyFrom, BRect(0, 0, 639, 479));
	EXPECT_EQ(Reports(), std::vector<std::string>{"mSEL true"});

	// A pasted selection is merged into the image, not thrown away with its pixels.
	std::unique_ptr<BBitmap> clip(MakeSolid(4, 3, make_color(250, 10, 20)));
	BPoint at(100, 50);
	PutBitmapOnClipboard(clip.get(), &at);
	Run([&] { View()->Paste(); });
	Reports();
	Run([&] { View()->SelectAll(); });
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mUNS true", "mMOD", "mSEL true"}));
	EXPECT_TRUE(ImageAreaIs(BRect(100, 50, 103, 52), make_color(250, 10, 20)));
	EXPECT_EQ(Selection().rect, BRect(0, 0, 639, 479));
	EXPECT_FALSE(Selection().floating);
}

TEST_F(SelectionTest, APressInsideLiftsTheSelectionAndTheReleaseMovesIt)
{
	LoadPattern(60, 50);
	Select(5, 5, 14, 14);
	Reports();
	DragSelection(At(8, 8), At(18, 11));
	SelectionState state = Selection();
	EXPECT_TRUE(state.floating);
	EXPECT_EQ(state.rect, BRect(15, 8, 24, 17));
	EXPECT_EQ(state.copyFrom, BRect(5, 5, 14, 14));
	EXPECT_TRUE(Reports().empty());
	// The floating pixels are those lifted; the image is unchanged below and at the old place.
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 10; x++)
			ASSERT_EQ(FloatingPixel(x, y), PatternColor(x + 5, y + 5, 0)) << x << ", " << y;
	EXPECT_TRUE(ImageArea(BRect(0, 0, 59, 49), 0));
	// The view shows it at its new place.
	EXPECT_EQ(ViewPixel(17 + 15, 17 + 8), PatternColor(5, 5, 0));
	EXPECT_EQ(ViewPixel(17 + 24, 17 + 17), PatternColor(14, 14, 0));

	// Released outside the view, or where it would leave the image: it stays.
	DragSelection(At(16, 9), At(300, 9));
	EXPECT_EQ(Selection().rect, BRect(15, 8, 24, 17));
	DragSelection(At(16, 9), At(16 + 60, 9));
	EXPECT_EQ(Selection().rect, BRect(15, 8, 24, 17));
	// Partly off the image is allowed; the secondary button drags too and opens no menu.
	DragSelection(At(16, 9), At(16 + 40, 9 - 12), B_SECONDARY_MOUSE_BUTTON);
	EXPECT_EQ(Selection().rect, BRect(55, -4, 64, 5));
	EXPECT_EQ(Driver().CountPopUps(), 0);
	EXPECT_TRUE(Reports().empty());

	// A new selection merges it: a copy stays at the old place, the moved part is clipped.
	Select(30, 30, 35, 35);
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mUNS true", "mMOD", "mSEL true"}));
	EXPECT_TRUE(ImageArea(BRect(5, 5, 14, 14), 0));
	EXPECT_TRUE(ImageArea(BRect(55, 0, 59, 5), 0, BPoint(50, -9)));
	EXPECT_TRUE(ImageArea(BRect(0, 6, 54, 49), 0));
}

TEST_F(SelectionTest, OtherButtonsOutsideAndInsideTheSelection)
{
	LoadPattern(100, 80);
	Select(10, 10, 30, 30);
	Reports();
	// Control with the primary button outside the selection opens the pop-up menu.
	Driver().SetModifiers(B_CONTROL_KEY);
	Press(At(50, 50));
	Release(At(50, 50));
	Driver().SetModifiers(0);
	EXPECT_EQ(Driver().CountPopUps(), 1);
	ASSERT_TRUE(Driver().DismissPopUp());
	// Inside it, the same click drags (and, released where it was, moves nothing).
	Driver().SetModifiers(B_CONTROL_KEY);
	DragSelection(At(20, 20), At(20, 20));
	Driver().SetModifiers(0);
	EXPECT_EQ(Driver().CountPopUps(), 0);
	EXPECT_EQ(Selection().rect, BRect(10, 10, 30, 30));
	EXPECT_TRUE(Selection().floating);
	// Shift with the primary button pans, inside the selection too, and selects nothing.
	Driver().SetModifiers(B_SHIFT_KEY);
	Press(At(20, 20));
	Move(At(25, 25));
	Release(At(25, 25));
	Driver().SetModifiers(0);
	EXPECT_EQ(Selection().rect, BRect(10, 10, 30, 30));
	EXPECT_TRUE(Reports().empty());
}

TEST_F(SelectionTest, WhileDrawingOnlyTheOldAndTheNewBoxAreRedrawn)
{
	LoadPattern(150, 120);
	Press(At(10, 10));
	Move(At(20, 15));
	Run([&] { View()->Invalidate(); });
	Settle();
	const int32 draws = host->View()->DrawCount();
	Move(At(30, 25));
	// One Draw, and only of the box from (10, 10) to (30, 25), one view unit around it.
	EXPECT_EQ(host->View()->DrawCount(), draws + 1);
	EXPECT_EQ(host->View()->LastUpdate(),
	          BRect(17 + 10 - 1, 17 + 10 - 1, 17 + 30 + 1, 17 + 25 + 1));
	Release(At(30, 25));
}

TEST_F(SelectionTest, TheAntsMarchCounterClockwiseOnPulsesWhileTheWindowIsActive)
{
	LoadPattern(100, 80);
	Select(10, 10, 40, 30);
	// The box lies one unit outside the selected pixels: window rows and columns.
	const int32 top = 1 + 17 + 10 - 1, bottom = 1 + 17 + 30 + 1;
	const int32 left = 1 + 17 + 10 - 1, right = 1 + 17 + 40 + 1;
	auto edges = [&] {
		return std::vector<std::vector<int>>{Row(top, left, right), Row(bottom, left, right),
		                                     Column(left, top + 1, bottom - 1),
		                                     Column(right, top + 1, bottom - 1)};
	};
	std::vector<std::vector<int>> before = edges();
	// Dashes of two, in black and white, on every edge.
	for (const std::vector<int>& edge : before) {
		ASSERT_GE(edge.size(), 8u);
		int run = 1;
		for (size_t i = 1; i < edge.size(); i++) {
			run = edge[i] == edge[i - 1] ? run + 1 : 1;
			ASSERT_LE(run, 2);
		}
	}
	const int32 draws = host->View()->DrawCount();
	Pulse();
	std::vector<std::vector<int>> after = edges();
	// Top to the left, bottom to the right, left edge down, right edge up.
	for (size_t i = 0; i + 1 < before[0].size(); i++) {
		EXPECT_EQ(after[0][i], before[0][i + 1]) << "top " << i;
		EXPECT_EQ(after[1][i + 1], before[1][i]) << "bottom " << i;
	}
	for (size_t i = 0; i + 1 < before[2].size(); i++) {
		EXPECT_EQ(after[2][i + 1], before[2][i]) << "left " << i;
		EXPECT_EQ(after[3][i], before[3][i + 1]) << "right " << i;
	}
	// Drawn over what is on screen: nothing was invalidated.
	EXPECT_EQ(host->View()->DrawCount(), draws);

	// An inactive window's ants stand still; they march again once it is active.
	Driver().SetActive(WindowId(), false);
	Settle();
	before = edges();
	Pulse(3);
	EXPECT_EQ(edges(), before);
	Driver().SetActive(WindowId(), true);
	Settle();
	Pulse();
	EXPECT_NE(edges(), before);
}

TEST_F(SelectionTest, AFloatingSelectionPastTheEdgeIsOutlinedOnlyOverTheImage)
{
	LoadPattern(40, 30);
	std::unique_ptr<BBitmap> clip(MakeSolid(20, 10, make_color(0, 0, 255)));
	BPoint at(30, 5);
	PutBitmapOnClipboard(clip.get(), &at);
	Run([&] { View()->Paste(); });
	Settle();
	EXPECT_EQ(Selection().rect, BRect(30, 5, 49, 14));
	// The floating pixels only over the image; the box's top edge dashed from one unit left of
	// the selection to the image's frame (one unit past its last column), nothing further right.
	EXPECT_EQ(ViewPixel(17 + 39, 17 + 5), make_color(0, 0, 255));
	const rgb_color kBlack = {0, 0, 0, 255};
	const int32 frame = 17 + 40, top = 17 + 5 - 1;
	int black = 0;
	for (int32 x = 17 + 30 - 1; x <= frame; x++)
		black += ViewPixel(x, top) == kBlack ? 1 : 0;
	EXPECT_GT(black, 3);
	EXPECT_LT(black, 10);
	for (int32 x = frame + 1; x < frame + 20; x++) {
		EXPECT_NE(ViewPixel(x, top), kBlack) << x;
		EXPECT_NE(ViewPixel(x, top + 2), make_color(0, 0, 255)) << x;
	}
}

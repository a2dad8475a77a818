// Where the document window shows its image, as the user sees it on the headless display: the
// scroll position never lies outside what the scroll bars allow, so an image narrower than its
// window shows its margin and frame on the left, fitted and full-screen images are centred, an
// image fitted from the start is whole, and a resize that shrinks the ranges brings the view back
// into them.
#include <gtest/gtest.h>

#include "AppDefs.h"
#include "DocumentWindowFixture.h"
#include "ImageLoader.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "ScrollBar.h"

namespace fs = std::filesystem;
using pictra_test::DocumentWindowFixture;
using pictra_test::WithLock;

namespace
{

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};
constexpr rgb_color kYellow = {255, 255, 0, 255};

bool Same(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool Black(rgb_color c)
{
	return c.red == 0 && c.green == 0 && c.blue == 0;
}

// What the view shows across its middle row and down its middle column: the units of surround
// before the one-unit black frame on each side (-1: no frame on that side); the colours of the
// middle row between the side frames, and of the image's first row, just inside the top frame
// (empty when a frame is out of sight).
struct Seen {
	int32 left = -1, right = -1, top = -1, bottom = -1;
	std::vector<rgb_color> middleRow, firstRow;
};

class ScrollingTest : public DocumentWindowFixture
{
protected:
	BPoint Origin()
	{
		BPoint origin;
		WithLock(window, [&] { origin = window->ImageView()->Bounds().LeftTop(); });
		return origin;
	}
	Seen Look()
	{
		SettleLoads();
		BRect view;
		WithLock(window, [&] {
			PictraView* v = window->ImageView();
			view = v->ConvertToWindow(v->Bounds());
		});
		std::vector<uint32> pixels;
		int32 width = 0, height = 0;
		EXPECT_TRUE(Driver().Capture(id, &pixels, &width, &height));
		// The part of the view inside the window's content.
		const int32 x0 = std::max(0, int32(view.left)), x1 = std::min(width - 1, int32(view.right));
		const int32 y0 = std::max(0, int32(view.top)),
		            y1 = std::min(height - 1, int32(view.bottom));
		auto at = [&](int32 x, int32 y) {
			const uint32 word = pixels[size_t(y) * size_t(width) + size_t(x)];
			return make_color(uint8(word >> 16), uint8(word >> 8), uint8(word));
		};
		Seen seen;
		const int32 midY = (y0 + y1) / 2, midX = (x0 + x1) / 2;
		for (int32 x = x0; x <= x1 && seen.left < 0; x++)
			if (Black(at(x, midY)))
				seen.left = x - x0;
		for (int32 x = x1; x >= x0 && seen.right < 0; x--)
			if (Black(at(x, midY)))
				seen.right = x1 - x;
		for (int32 y = y0; y <= y1 && seen.top < 0; y++)
			if (Black(at(midX, y)))
				seen.top = y - y0;
		for (int32 y = y1; y >= y0 && seen.bottom < 0; y--)
			if (Black(at(midX, y)))
				seen.bottom = y1 - y;
		if (seen.left >= 0 && seen.right >= 0) {
			for (int32 x = x0 + seen.left + 1; x < x1 - seen.right; x++) {
				seen.middleRow.push_back(at(x, midY));
				if (seen.top >= 0)
					seen.firstRow.push_back(at(x, y0 + seen.top + 1));
			}
		}
		return seen;
	}
	// The run of `colour` at the start of `row`.
	static int32 Run(const std::vector<rgb_color>& row, rgb_color colour, size_t from = 0)
	{
		int32 n = 0;
		for (size_t i = from; i < row.size() && Same(row[i], colour); i++)
			n++;
		return n;
	}
	// Four quarters, red | blue over green | yellow.
	fs::path Quarters(const char* name, int32 width, int32 height)
	{
		pictra_test::WriteImage(folder / name, width, height, [=](int32 x, int32 y) {
			return y < height / 2 ? (x < width / 2 ? kRed : kBlue)
			                      : (x < width / 2 ? kGreen : kYellow);
		});
		return folder / name;
	}
	// Opens another window on `file` in the same run, as the file manager would, and works on it.
	void OpenAnother(const fs::path& file)
	{
		const size_t before = harness->Windows().size();
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
		BMessage refs(B_REFS_RECEIVED);
		refs.AddRef("refs", &ref);
		BMessenger(harness->App()).SendMessage(&refs);
		ASSERT_TRUE(harness->WaitForWindows(before + 1));
		Use(harness->Windows().back());
	}
};

} // namespace

// A 200 x 100 image in a window of the minimum width (250): nothing to scroll sideways, so the
// left margin and frame are in sight at once, the image's 200 columns between its frames, and no
// key, wheel or bar scrolls it away.
TEST_F(ScrollingTest, ANarrowImageShowsItsLeftMarginAndFrame)
{
	Open({Image("wide.png", 200, 100, kRed)});
	EXPECT_EQ(Origin().x, 0);
	Seen seen = Look();
	EXPECT_EQ(seen.left, 16);
	EXPECT_EQ(Run(seen.middleRow, kRed), 200);
	EXPECT_EQ(seen.middleRow.size(), 200u);
	const int32 right = seen.right;
	EXPECT_GE(right, 16);

	struct Way {
		const char* name;
		std::function<void()> scroll;
	};
	const Way ways[] = {
	    {"Left", [&] { Driver().KeyDown(id, "\x1c"); }},
	    {"Right", [&] { Driver().KeyDown(id, "\x1d"); }},
	    {"wheel", [&] { Driver().Wheel(id, BPoint(100, 60), 3, 0); }},
	    {"bar", [&] { Driver().SetScrollBarValue(id, "hscroll", 30); }},
	};
	for (const Way& way : ways) {
		SCOPED_TRACE(way.name);
		way.scroll();
		seen = Look();
		EXPECT_EQ(Origin().x, 0);
		EXPECT_EQ(seen.left, 16);
		EXPECT_EQ(seen.right, right);
	}
}

struct CentredCase {
	const char* name;
	int32 width, height;
	std::vector<uint32> commands;
};

void PrintTo(const CentredCase& c, std::ostream* os)
{
	*os << c.name;
}

class CentredTest : public ScrollingTest, public testing::WithParamInterface<CentredCase>
{
};

// Fitted and full-screen images are centred: as much surround on the left as on the right, above
// as below (within two units: the centring keeps a half unit, which drawing puts on a whole one).
TEST_P(CentredTest, FittedAndFullScreenImagesAreCentred)
{
	const CentredCase& c = GetParam();
	Open({Image("image.png", c.width, c.height, kBlue)});
	for (uint32 command : c.commands)
		ASSERT_TRUE(Choose(command));
	const Seen seen = Look();
	EXPECT_GE(seen.left, 0);
	EXPECT_GE(seen.top, 0);
	EXPECT_NEAR(seen.left, seen.right, 2);
	EXPECT_NEAR(seen.top, seen.bottom, 2);
	EXPECT_EQ(Origin(), BPoint(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CentredTest,
    testing::Values(CentredCase{"ZoomToWindow64", 64, 64, {kMsgZoomToWindow}},
                    CentredCase{"ShrinkToWindow900x300", 900, 300, {kMsgShrinkToWindow}},
                    // Without the caption, whose box would cover the bottom frame.
                    CentredCase{"FullScreen200x100", 200, 100, {kMsgShowCaption, kMsgFullScreen}},
                    CentredCase{"FullScreenZoomedToTheScreen",
                                64,
                                64,
                                {kMsgShowCaption, kMsgZoomToWindow, kMsgFullScreen}}),
    [](const testing::TestParamInfo<CentredCase>& info) { return info.param.name; });

// With Shrink to Window on when a window opens, a large image is fitted whole into it: four
// frames in sight, and its top row half red, half blue.
TEST_F(ScrollingTest, AnImageFittedFromTheStartIsWhole)
{
	Open({Image("first.png")});
	ASSERT_TRUE(Choose(kMsgShrinkToWindow));
	OpenAnother(Quarters("quarters.png", 1600, 1200));
	ASSERT_TRUE(Read<bool>([](PictraWindow* w) { return w->ImageView()->GetShrinkToBounds(); }));
	Seen seen = Look();
	EXPECT_GE(seen.left, 0);
	EXPECT_GE(seen.right, 0);
	EXPECT_GE(seen.top, 0);
	EXPECT_GE(seen.bottom, 0);
	const int32 red = Run(seen.firstRow, kRed);
	EXPECT_GT(red, 100);
	EXPECT_NEAR(red, Run(seen.firstRow, kBlue, size_t(red)), 1);
	EXPECT_EQ(Origin(), BPoint(0, 0));

	// The window made smaller and larger again: still whole and centred.
	for (BPoint size : {BPoint(500, 400), BPoint(900, 600)}) {
		SCOPED_TRACE(size.x);
		Driver().UserResize(id, size.x, size.y);
		seen = Look();
		EXPECT_NEAR(seen.left, seen.right, 1);
		EXPECT_NEAR(Run(seen.firstRow, kRed), double(seen.firstRow.size()) / 2, 1);
		EXPECT_EQ(Origin(), BPoint(0, 0));
	}
}

// Scrolled to the far corner of an image larger than its window, then the window made larger:
// the ranges shrink and the view comes back into them, the image's far margin at the edge instead
// of surround beyond it; a window larger than the image and its margins shows all of it, from its
// left-top margin. (At the far end 14 units of the margin show: a range is the image's Width()
// plus the two margins of 16, which leaves out the two frame units.)
TEST_F(ScrollingTest, AResizeThatShrinksTheRangesBringsTheViewBack)
{
	Open({Image("large.png", 1600, 1000, kGreen)});
	WithLock(window, [&] { window->ImageView()->ScrollRestrictedBy(10000, 10000); });
	Seen seen = Look();
	const BPoint end = Origin();
	ASSERT_GT(end.x, 100);
	EXPECT_EQ(seen.right, 14);
	EXPECT_EQ(seen.bottom, 14);

	Driver().UserResize(id, 1300, 900);
	seen = Look();
	EXPECT_LT(Origin().x, end.x);
	EXPECT_EQ(seen.right, 14);
	EXPECT_EQ(seen.bottom, 14);
	float hMax = 0, vMax = 0;
	WithLock(window, [&] {
		window->ImageView()->ScrollBar(B_HORIZONTAL)->GetRange(nullptr, &hMax);
		window->ImageView()->ScrollBar(B_VERTICAL)->GetRange(nullptr, &vMax);
	});
	EXPECT_EQ(Origin(), BPoint(hMax, vMax));

	Driver().UserResize(id, 1800, 1200);
	seen = Look();
	EXPECT_EQ(Origin(), BPoint(0, 0));
	EXPECT_EQ(seen.left, 16);
	EXPECT_EQ(seen.top, 16);
	EXPECT_GE(seen.right, 16);
	EXPECT_GE(seen.bottom, 16);
}

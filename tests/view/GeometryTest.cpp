// Where the view puts the image, the scroll bars it derives from that, zooming, the wheel and
// scrolling within the bars' ranges.
#include <limits>

#include "Message.h"
#include "ScrollBar.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

struct BarState {
	float min = -1, max = -1, value = -1, proportion = -1, small = -1, big = -1;
};

BarState Bar(PictraView* view, orientation o)
{
	BarState s;
	BScrollBar* bar = view->ScrollBar(o);
	if (bar == nullptr)
		return s;
	bar->GetRange(&s.min, &s.max);
	bar->GetSteps(&s.small, &s.big);
	s.value = bar->Value();
	s.proportion = bar->Proportion();
	return s;
}

struct AlignCase {
	const char* name;
	int32 imageWidth, imageHeight;
	int32 viewWidth, viewHeight; // the view's bounds are (0, 0, width - 1, height - 1)
	bool shrink, zoomToBounds, centred;
	float zoom;
	BRect expected;
	float hRange, hProportion, vRange, vProportion;
	bool noBorder = false; // as in full screen
};

void PrintTo(const AlignCase& c, std::ostream* os)
{
	*os << c.name;
}

class AlignTest : public ViewTest, public testing::WithParamInterface<AlignCase>
{
};

} // namespace

TEST_P(AlignTest, PlacesTheImageAndSetsTheScrollBars)
{
	const AlignCase& c = GetParam();
	MakeHost(c.viewWidth, c.viewHeight);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, c.imageWidth, c.imageHeight));
	BRect aligned;
	BarState h, v;
	Run([&] {
		PictraView* view = View();
		view->SetShrinkToBounds(c.shrink);
		view->SetZoomToBounds(c.zoomToBounds);
		if (c.centred)
			view->SetAlignment(B_ALIGN_CENTER, B_ALIGN_MIDDLE);
		if (c.noBorder)
			view->SetBorder(false);
		view->SetZoom(c.zoom);
		entry_ref ref = RefFor(dir / "image.png");
		ASSERT_EQ(view->SetImage(&ref), B_OK);
		aligned = view->AlignBitmap();
		h = Bar(view, B_HORIZONTAL);
		v = Bar(view, B_VERTICAL);
	});
	EXPECT_EQ(aligned, c.expected) << c.name << ": got (" << aligned.left << ", " << aligned.top
	                               << ", " << aligned.right << ", " << aligned.bottom << ")";
	EXPECT_FLOAT_EQ(h.min, 0) << c.name;
	EXPECT_FLOAT_EQ(h.max, c.hRange) << c.name;
	EXPECT_FLOAT_EQ(h.proportion, c.hProportion) << c.name;
	EXPECT_FLOAT_EQ(v.max, c.vRange) << c.name;
	EXPECT_FLOAT_EQ(v.proportion, c.vProportion) << c.name;
	EXPECT_FLOAT_EQ(h.small, 10) << c.name;
	EXPECT_FLOAT_EQ(h.big, 100) << c.name;
	EXPECT_FLOAT_EQ(v.small, 10) << c.name;
	EXPECT_FLOAT_EQ(v.big, 100) << c.name;
}

// Scroll lengths: the aligned rectangle's Width()/Height() (one less than its pixels), plus 32 for
// the border when the image is not fitted (so the ranges also show whether it was); the view
// lengths are the bounds' Width()/Height().
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignTest,
    testing::Values(
        // 131 - 199 < 0: no range, the whole image shows.
        AlignCase{"small image, border, left-top", 100, 100, 200, 150, false, false, false, 1.0f,
                  BRect(17, 17, 116, 116), 0, 1.0f, 0, 1.0f},
        // s = 0.49f, hs = 49.0000...: 49 rows, centred vertically.
        AlignCase{"shrink, width limits", 200, 100, 100, 100, true, false, false, 1.0f,
                  BRect(1, 26, 98, 74), 0, 1.0f, 0, 1.0f},
        // s = 48 / 100 lies just below 0.48: hs = 47.99999..., 47 rows, not the 48 a float
        // product would give.
        AlignCase{"shrink, float precision", 100, 100, 50, 80, true, false, false, 1.0f,
                  BRect(1, 17, 48, 63), 0, 1.0f, 0, 1.0f},
        AlignCase{"shrink, height limits", 100, 200, 100, 100, true, false, false, 1.0f,
                  BRect(26, 1, 74, 98), 0, 1.0f, 0, 1.0f},
        // As wide as the view (equal Width()): shrunk to one frame-width less.
        AlignCase{"shrink, image as wide as the view", 100, 50, 100, 200, true, false, false, 1.0f,
                  BRect(1, 76, 98, 124), 0, 1.0f, 0, 1.0f},
        // Zoom to bounds needs the view strictly larger both ways.
        AlignCase{"zoom to bounds, image as wide as the view", 100, 50, 100, 200, false, true,
                  false, 1.0f, BRect(17, 17, 116, 66), 32, 99.0f / 131, 0, 1.0f},
        AlignCase{"zoom to bounds, smaller image", 50, 25, 200, 200, false, true, false, 1.0f,
                  BRect(1, 51, 198, 149), 0, 1.0f, 0, 1.0f},
        // The fitted size ignores the zoom factor.
        AlignCase{"shrink ignores the zoom", 200, 100, 100, 100, true, false, false, 3.0f,
                  BRect(1, 26, 98, 74), 0, 1.0f, 0, 1.0f},
        // (198 - 99) / 2 = 49.5: the fraction is kept.
        AlignCase{"centred, half-unit offset", 100, 100, 200, 150, false, false, true, 1.0f,
                  BRect(50.5f, 25.5f, 149.5f, 124.5f), 0, 1.0f, 0, 1.0f},
        // Too wide to centre: the border applies horizontally, centring vertically.
        AlignCase{"centred, wider than the view", 300, 100, 200, 150, false, false, true, 1.0f,
                  BRect(17, 25.5f, 316, 124.5f), 132, 199.0f / 331, 0, 1.0f},
        // Full screen: centred without the margin; too large to centre, at the frame's corner.
        AlignCase{"centred, no border, larger than the view", 300, 200, 200, 150, false, false,
                  true, 1.0f, BRect(1, 1, 300, 200), 100, 199.0f / 299, 50, 149.0f / 199, true},
        AlignCase{"no border, left-top", 100, 100, 200, 150, false, false, false, 1.0f,
                  BRect(1, 1, 100, 100), 0, 1.0f, 0, 1.0f, true},
        AlignCase{"zoom 2", 100, 100, 200, 150, false, false, false, 2.0f, BRect(17, 17, 216, 216),
                  32, 199.0f / 231, 82, 149.0f / 231},
        AlignCase{"zoom 0.25", 100, 100, 200, 150, false, false, false, 0.25f,
                  BRect(17, 17, 41, 41), 0, 1.0f, 0, 1.0f},
        // An inner width of 0: the bitmap's bounds, untouched.
        AlignCase{"inner width 0", 100, 100, 2, 150, true, false, false, 1.0f, BRect(0, 0, 99, 99),
                  130, 1.0f / 131, 0, 1.0f}),
    [](const testing::TestParamInfo<AlignCase>& info) {
	    std::string name = info.param.name;
	    for (char& ch : name)
		    if (!isalnum(static_cast<unsigned char>(ch)))
			    ch = '_';
	    return name;
    });

TEST_F(ViewTest, MappingBetweenImageAndView)
{
	MakeHost(200, 150);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 40, 30));
	Run([&] { View()->SetZoom(2.5f); });
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	Run([&] {
		PictraView* view = View();
		view->Setup(view->AlignBitmap()); // (17, 17) at 2.5 units per pixel
		EXPECT_EQ(view->ImageToView(BPoint(0, 0)), BPoint(17, 17));
		EXPECT_EQ(view->ImageToView(BPoint(3, 1)), BPoint(24, 19)); // floor(7.5 + 17), 19.5
		// Pixel column 1 covers 19.5 to 22: floor(19.5) .. floor(22) - 1.
		EXPECT_EQ(view->ImageToView(BRect(1, 1, 1, 1)), BRect(19, 19, 21, 21));
		EXPECT_EQ(view->ImageToView(BRect(0, 0, 39, 29)), BRect(17, 17, 116, 91));
		EXPECT_EQ(view->ViewToImage(BPoint(17, 17)), BPoint(0, 0));
		EXPECT_EQ(view->ViewToImage(BPoint(21.9f, 22)), BPoint(1, 2));
		EXPECT_EQ(view->ViewToImage(BPoint(16, 16)), BPoint(-1, -1));
	});
}

TEST_F(ViewTest, ZoomStepsStayWithinAQuarterAndSixteen)
{
	MakeHost(200, 150);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 10, 10));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	float zoom = 0;
	Run([&] {
		for (int i = 0; i < 3; i++)
			View()->ZoomOut();
		zoom = View()->GetZoom();
	});
	EXPECT_FLOAT_EQ(zoom, 0.25f);

	// At a limit nothing changes and nothing is redrawn.
	Settle();
	int32 draws = host->View()->DrawCount();
	Run([&] {
		View()->ZoomOut();
		zoom = View()->GetZoom();
	});
	Settle();
	EXPECT_FLOAT_EQ(zoom, 0.25f);
	EXPECT_EQ(host->View()->DrawCount(), draws);

	std::vector<float> seen;
	Run([&] {
		for (int i = 0; i < 70; i++) {
			View()->ZoomIn();
			seen.push_back(View()->GetZoom());
		}
	});
	EXPECT_FLOAT_EQ(seen[0], 0.5f);
	EXPECT_FLOAT_EQ(seen[2], 1.0f);
	EXPECT_FLOAT_EQ(seen[62], 16.0f); // 0.25 + 63 quarters
	EXPECT_FLOAT_EQ(seen.back(), 16.0f);
	Settle();
	draws = host->View()->DrawCount();
	Run([&] { View()->ZoomIn(); });
	Settle();
	EXPECT_EQ(host->View()->DrawCount(), draws);

	// SetZoom always redraws, even with the same factor.
	Run([&] { View()->SetZoom(16.0f); });
	Settle();
	EXPECT_GT(host->View()->DrawCount(), draws);
}

TEST_F(ViewTest, ZoomKeepsTheScrollPositionWithinTheNewRange)
{
	MakeHost(200, 150);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 300, 300));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	BarState h;
	Run([&] {
		View()->ScrollRestrictedBy(100, 0);
		View()->SetZoom(2.0f); // range grows; the position stays
		h = Bar(View(), B_HORIZONTAL);
	});
	EXPECT_FLOAT_EQ(h.value, 100);
	EXPECT_FLOAT_EQ(h.max, 599 + 32 - 199);
	Run([&] {
		View()->SetZoom(0.5f); // 149 + 32 - 199 < 0: back to 0
		h = Bar(View(), B_HORIZONTAL);
	});
	EXPECT_FLOAT_EQ(h.max, 0);
	EXPECT_FLOAT_EQ(h.value, 0);
	EXPECT_EQ(View()->Bounds().LeftTop(), BPoint(0, 0));
}

TEST_F(ViewTest, FlushToLeftTopHidesTheMarginAndFrame)
{
	MakeHost(200, 150);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 400, 300));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	BPoint origin;
	Run([&] {
		View()->FlushToLeftTop();
		origin = View()->Bounds().LeftTop();
	});
	EXPECT_EQ(origin, BPoint(17, 17));
	Settle();
	// The image's first pixel is now the view's first pixel.
	EXPECT_EQ(ViewPixel(0, 0), PatternColor(0, 0, 0));
	EXPECT_EQ(ViewPixel(5, 3), PatternColor(5, 3, 0));
}

TEST_F(ViewTest, ScrollingIsLimitedToTheBarRanges)
{
	MakeHost(200, 150);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 400, 300));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	// Ranges: 399 + 32 - 199 = 232 across, 299 + 32 - 149 = 182 down.
	struct Step {
		float dx, dy;
		BPoint expected;
	};
	const Step steps[] = {
	    {50, 20, BPoint(50, 20)},   {-80, 0, BPoint(0, 20)},      {1000, 1000, BPoint(232, 182)},
	    {0, -30, BPoint(232, 152)}, {-1e6f, -1e6f, BPoint(0, 0)},
	};
	for (const Step& s : steps) {
		BPoint origin;
		Run([&] {
			View()->ScrollRestrictedBy(s.dx, s.dy);
			origin = View()->Bounds().LeftTop();
		});
		EXPECT_EQ(origin, s.expected) << "after (" << s.dx << ", " << s.dy << ")";
	}
}

TEST_F(ViewTest, WheelScrollsFortyUnitsAStepWithinTheRange)
{
	MakeHost(200, 150);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 400, 300));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	const BPoint inside(50, 50); // window coordinates, over the view
	Driver().Wheel(WindowId(), inside, 0, 1);
	Settle();
	EXPECT_EQ(View()->Bounds().LeftTop(), BPoint(0, 40));
	Driver().Wheel(WindowId(), inside, 1.5f, -0.5f);
	Settle();
	EXPECT_EQ(View()->Bounds().LeftTop(), BPoint(60, 20));
	Driver().Wheel(WindowId(), inside, 100, 100);
	Settle();
	EXPECT_EQ(View()->Bounds().LeftTop(), BPoint(232, 182));

	// A message with only the vertical delta scrolls only vertically.
	Run([&] {
		BMessage wheel(B_MOUSE_WHEEL_CHANGED);
		wheel.AddFloat("be:wheel_delta_y", -1.0f);
		View()->MessageReceived(&wheel);
		BMessage empty(B_MOUSE_WHEEL_CHANGED);
		View()->MessageReceived(&empty);
		BMessage nan(B_MOUSE_WHEEL_CHANGED);
		nan.AddFloat("be:wheel_delta_x", std::numeric_limits<float>::quiet_NaN());
		nan.AddFloat("be:wheel_delta_y", std::numeric_limits<float>::infinity());
		View()->MessageReceived(&nan);
	});
	EXPECT_EQ(View()->Bounds().LeftTop(), BPoint(232, 142));
}

TEST_F(ViewTest, ResizingTheViewRecomputesTheRanges)
{
	MakeHost(200, 150);
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 400, 300));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	BarState h;
	Run([&] {
		host->ResizeBy(100, 0); // the view follows all sides: bounds width 299
		h = Bar(View(), B_HORIZONTAL);
	});
	EXPECT_FLOAT_EQ(h.max, 399 + 32 - 299);
	EXPECT_FLOAT_EQ(h.proportion, 299.0f / 431);
}

// What the view paints: the surround, the frame, the image, the caption, and the hand-off from
// the platform's scaling to the background scaler's result.
#include <cmath>
#include <memory>

#include "Font.h"
#include "PictraMessages.h"
#include "Scaler.h"
#include "SystemPalette.h"
#include "TranslatorFormats.h"
#include "ViewAccess.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

constexpr rgb_color kPanel = {216, 216, 216, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

rgb_color PixelOf(const BBitmap* bitmap, int32 x, int32 y)
{
	const uint8* row = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow();
	if (bitmap->ColorSpace() == B_CMAP8)
		return kit::ColorForIndex(row[x]);
	const uint8* p = row + x * 4;
	return make_color(p[2], p[1], p[0]);
}

std::string Describe(rgb_color c)
{
	return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
	       std::to_string(c.blue) + ")";
}

class DrawingTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(200, 150);
	}
	void ExpectPixel(int32 x, int32 y, rgb_color expected, const char* what = "")
	{
		rgb_color got = ViewPixel(x, y);
		EXPECT_EQ(got, expected) << what << " at (" << x << ", " << y << "): got " << Describe(got)
		                         << ", want " << Describe(expected);
	}
	// The visible part of the view from (x0, y0) on shows `bitmap` (its left-top at (x0, y0)).
	testing::AssertionResult Shows(const BBitmap* bitmap, int32 x0, int32 y0)
	{
		int32 mismatches = 0;
		std::string first;
		for (int32 y = std::max(0, y0); y < std::min(150, y0 + bitmap->Height()); y++) {
			for (int32 x = std::max(0, x0); x < std::min(200, x0 + bitmap->Width()); x++) {
				rgb_color want = PixelOf(bitmap, x - x0, y - y0);
				rgb_color got = ViewPixel(x, y);
				if (got.red != want.red || got.green != want.green || got.blue != want.blue) {
					if (mismatches++ == 0)
						first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
						        Describe(got) + ", want " + Describe(want);
				}
			}
		}
		if (mismatches == 0)
			return testing::AssertionSuccess();
		return testing::AssertionFailure() << mismatches << " pixels differ, first " << first;
	}
	// The scaler's own result for the image shown and a rectangle, computed here on this thread.
	std::unique_ptr<BBitmap> Scaled(BRect rect, bool dither)
	{
		std::unique_ptr<BBitmap> source;
		Run([&] { source.reset(new BBitmap(View()->GetBitmap())); });
		Scaler scaler(source.get(), rect, BMessenger(), 0, dither);
		scaler.Start(false);
		return std::unique_ptr<BBitmap>(scaler.DetachBitmap());
	}
	int32 Done() { return host->View()->ScalerDoneCount(); }
};

} // namespace

TEST_F(DrawingTest, SurroundFrameAndImage)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 100, 80));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	// The image covers (17, 17)-(116, 96), the frame lies one unit outside it.
	ExpectPixel(0, 0, kPanel, "surround");
	ExpectPixel(15, 50, kPanel, "surround");
	ExpectPixel(150, 50, kPanel, "surround");
	ExpectPixel(50, 120, kPanel, "surround");
	ExpectPixel(199, 149, kPanel, "surround");
	for (BPoint p : {BPoint(16, 16), BPoint(117, 16), BPoint(16, 97), BPoint(117, 97),
	                 BPoint(60, 16), BPoint(60, 97), BPoint(16, 60), BPoint(117, 60)})
		ExpectPixel(int32(p.x), int32(p.y), kBlack, "frame");
	std::unique_ptr<BBitmap> pattern(MakePattern(100, 80, 0));
	EXPECT_TRUE(Shows(pattern.get(), 17, 17));
}

TEST_F(DrawingTest, AZoomedImageIsScaledByThePlatformWithoutFiltering)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 20, 20));
	Run([&] { View()->SetZoom(3.0f); });
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	for (int32 x = 0; x < 20; x++) {
		for (int32 i = 0; i < 3; i++)
			ExpectPixel(17 + 3 * x + i, 17 + 3 * 5 + 1, PatternColor(x, 5, 0));
	}
	ExpectPixel(16 + 60 + 1, 30, kBlack, "frame");
	// Nothing starts a scaler while neither bilinear scaling nor dithering is on.
	Pulse(5);
	EXPECT_EQ(Done(), 0);
}

TEST_F(DrawingTest, PrintingDrawsTheBareBitmap)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 30, 30));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	Run([&] {
		kit::ViewAccess::SetPrinting(View(), true); // as the print job does
		View()->Invalidate();
	});
	Settle();
	// At the pen position (0, 0), with no frame or margin around it (the surround would be there).
	std::unique_ptr<BBitmap> pattern(MakePattern(30, 30, 0));
	EXPECT_TRUE(Shows(pattern.get(), 0, 0));
	Run([&] {
		kit::ViewAccess::SetPrinting(View(), false);
		View()->Invalidate();
	});
	Settle();
	ExpectPixel(0, 0, kPanel);
}

TEST_F(DrawingTest, TheBilinearResultReplacesThePlatformScalingThreePulsesLater)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 120, 100));
	Run([&] {
		View()->SetScaleBilinear(true);
		View()->SetZoom(2.0f);
	});
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	const BRect rect(17, 17, 256, 216);
	std::unique_ptr<BBitmap> bilinear = Scaled(rect, false);
	ASSERT_NE(bilinear, nullptr);
	ASSERT_FALSE(Shows(bilinear.get(), 17, 17)) << "the test needs a picture where they differ";

	// First the platform's scaling: each pixel doubled.
	ExpectPixel(17, 17, PatternColor(0, 0, 0));
	ExpectPixel(18, 18, PatternColor(0, 0, 0));
	ExpectPixel(19, 17, PatternColor(1, 0, 0));
	Pulse(2);
	EXPECT_EQ(Done(), 0);
	ExpectPixel(18, 18, PatternColor(0, 0, 0));

	Pulse(1); // the third pulse starts the scaler
	ASSERT_TRUE(host->View()->WaitForScalerDone(1));
	Settle();
	EXPECT_TRUE(Shows(bilinear.get(), 17, 17));

	// Scrolling keeps the result (same size, new place) and starts nothing new.
	Run([&] { View()->ScrollRestrictedBy(25, 13); });
	Settle();
	ASSERT_EQ(View()->Bounds().LeftTop(), BPoint(25, 13));
	EXPECT_TRUE(Shows(bilinear.get(), 17 - 25, 17 - 13));
	Pulse(5);
	EXPECT_EQ(Done(), 1);
}

TEST_F(DrawingTest, AZoomChangeShowsThePlatformScalingAtOnceAndTheBilinearLater)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 20, 20));
	Run([&] { View()->SetScaleBilinear(true); });
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	Pulse(3);
	ASSERT_TRUE(host->View()->WaitForScalerDone(1));

	Run([&] { View()->ZoomIn(); }); // 1.25
	Settle();
	// 25 columns from 20: the platform repeats every fourth column.
	ExpectPixel(17, 20, PatternColor(0, 2, 0));
	std::unique_ptr<BBitmap> bilinear = Scaled(BRect(17, 17, 41, 41), false);
	ASSERT_FALSE(Shows(bilinear.get(), 17, 17));
	Pulse(2);
	Settle();
	EXPECT_FALSE(Shows(bilinear.get(), 17, 17));
	Pulse(1);
	ASSERT_TRUE(host->View()->WaitForScalerDone(2));
	Settle();
	EXPECT_TRUE(Shows(bilinear.get(), 17, 17));

	// Each step restarts the count: a quick run of steps starts one scaler, after the last.
	Run([&] { View()->ZoomIn(); });
	Pulse(2);
	Run([&] { View()->ZoomIn(); });
	Pulse(2);
	Run([&] { View()->ZoomIn(); }); // 2.0
	Pulse(2);
	EXPECT_EQ(Done(), 2);
	Pulse(1);
	ASSERT_TRUE(host->View()->WaitForScalerDone(3));
	Settle();
	std::unique_ptr<BBitmap> twice = Scaled(BRect(17, 17, 56, 56), false);
	EXPECT_TRUE(Shows(twice.get(), 17, 17));
}

TEST_F(DrawingTest, TurningDitherOnDiscardsTheUnditheredResult)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 20, 20));
	Run([&] {
		View()->SetScaleBilinear(true);
		View()->SetZoom(2.0f);
	});
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	Pulse(3);
	ASSERT_TRUE(host->View()->WaitForScalerDone(1));
	Settle();
	std::unique_ptr<BBitmap> bilinear = Scaled(BRect(17, 17, 56, 56), false);
	ASSERT_TRUE(Shows(bilinear.get(), 17, 17));

	Run([&] { View()->SetDither(true); });
	Settle();
	// The next drawing found the scaler not matching: the platform's scaling again.
	ExpectPixel(18, 18, PatternColor(0, 0, 0));
	Pulse(2);
	EXPECT_EQ(Done(), 1);
	Pulse(1);
	ASSERT_TRUE(host->View()->WaitForScalerDone(2));
	Settle();
	std::unique_ptr<BBitmap> dithered = Scaled(BRect(17, 17, 56, 56), true);
	ASSERT_EQ(dithered->ColorSpace(), B_CMAP8);
	EXPECT_TRUE(Shows(dithered.get(), 17, 17));

	// Both off: drawn unfiltered, and no scaler starts again.
	Run([&] {
		View()->SetDither(false);
		View()->SetScaleBilinear(false);
	});
	Settle();
	ExpectPixel(18, 18, PatternColor(0, 0, 0));
	Pulse(5);
	EXPECT_EQ(Done(), 2);
}

TEST_F(DrawingTest, LoadingAnotherImageDropsTheScaler)
{
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 20, 20, 1));
	ASSERT_TRUE(WriteImage(dir / "b.png", B_PNG_FORMAT, 20, 20, 2));
	Run([&] {
		View()->SetScaleBilinear(true);
		View()->SetZoom(2.0f);
	});
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	Pulse(3);
	ASSERT_TRUE(host->View()->WaitForScalerDone(1));
	// Same size, other pixels: the old result must not be shown for the new image.
	ASSERT_EQ(Load(dir / "b.png"), B_OK);
	ExpectPixel(18, 18, PatternColor(0, 0, 2));
	Pulse(3);
	ASSERT_TRUE(host->View()->WaitForScalerDone(2));
	Settle();
	EXPECT_TRUE(Shows(Scaled(BRect(17, 17, 56, 56), false).get(), 17, 17));
}

TEST_F(DrawingTest, ImageOperationsDropTheScaler)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 20, 20));
	Run([&] {
		View()->SetScaleBilinear(true);
		View()->SetZoom(2.0f);
	});
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	Pulse(3);
	ASSERT_TRUE(host->View()->WaitForScalerDone(1));
	Run([&] { View()->Mirror(PictraView::MirrorAxis::kVertical); });
	Settle();
	ExpectPixel(18, 18, PatternColor(19, 0, 0)); // the mirrored image, scaled by the platform
	Pulse(3);
	ASSERT_TRUE(host->View()->WaitForScalerDone(2));
	Settle();
	EXPECT_TRUE(Shows(Scaled(BRect(17, 17, 56, 56), false).get(), 17, 17));
}

// The caption's layout follows the font's metrics: centred in the visible area, its baseline 5
// units plus the descent above the bottom, in a box one unit beyond the text on each side.
TEST_F(DrawingTest, CaptionLayout)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 400, 300));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	for (BPoint scroll : {BPoint(0, 0), BPoint(30, 20)}) {
		BFont font;
		BPoint origin;
		BRect box;
		std::string caption;
		BRect bounds;
		Run([&] {
			View()->ScrollTo(scroll);
			View()->LayoutCaption(&font, &origin, &box);
			caption = View()->GetCaption();
			bounds = View()->Bounds();
		});
		font_height h;
		be_plain_font->GetHeight(&h);
		const float w = be_plain_font->StringWidth(caption.c_str()) + 1;
		EXPECT_EQ(bounds.LeftTop(), scroll);
		EXPECT_FLOAT_EQ(origin.x, (bounds.left + bounds.right - w) * 0.5f);
		EXPECT_FLOAT_EQ(origin.y, bounds.bottom - h.descent - 5);
		EXPECT_FLOAT_EQ(box.left, origin.x - 1);
		EXPECT_FLOAT_EQ(box.right, origin.x + w);
		EXPECT_FLOAT_EQ(box.top, origin.y - h.ascent - 1);
		EXPECT_FLOAT_EQ(box.bottom, origin.y + h.descent + 1);
		EXPECT_EQ(font, *be_plain_font);
	}
}

// Wide enough for the whole caption (the scratch folder's path is long).
class CaptionTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(900, 150);
	}
};

TEST_F(CaptionTest, TheCaptionStaysAtTheBottomWhileTheImageScrolls)
{
	const rgb_color white = {255, 255, 255, 255};
	std::unique_ptr<BBitmap> solid(MakeSolid(1200, 300, white));
	ASSERT_TRUE(WriteBitmap(dir / "white.png", solid.get(), B_PNG_FORMAT));
	ASSERT_EQ(Load(dir / "white.png"), B_OK);
	Run([&] {
		View()->FlushToLeftTop();
		View()->SetShowCaption(true);
		View()->MakeFocus(true);
	});
	Settle();
	BFont font;
	BPoint origin;
	BRect box;
	Run([&] { View()->LayoutCaption(&font, &origin, &box); });
	const BRect bounds = View()->Bounds();
	box.OffsetBy(-bounds.left, -bounds.top); // visible coordinates
	const int32 left = int32(std::ceil(box.left)), top = int32(std::ceil(box.top));
	const int32 right = int32(std::floor(box.right)), bottom = int32(std::floor(box.bottom));
	auto check = [&](const char* when) {
		// Inside the box: white under half-transparent blue, and yellow text somewhere.
		rgb_color inside = ViewPixel(left, bottom);
		EXPECT_NEAR(inside.red, 127, 2) << when;
		EXPECT_NEAR(inside.blue, 255, 2) << when;
		bool yellow = false;
		for (int32 y = top; y <= bottom && !yellow; y++)
			for (int32 x = left; x <= right && !yellow; x++) {
				rgb_color c = ViewPixel(x, y);
				yellow = c.red > 200 && c.green > 200 && c.blue < 100;
			}
		EXPECT_TRUE(yellow) << when;
		// Outside it, the image.
		EXPECT_EQ(ViewPixel(left, top - 3), white) << when;
		EXPECT_EQ(ViewPixel(left - 2, bottom), white) << when;
	};
	check("before scrolling");
	Run([&] { View()->ScrollRestrictedBy(30, 25); });
	Settle();
	check("after scrolling");
	Driver().KeyDown(WindowId(), "\x1e"); // up arrow: 10 units
	Settle();
	check("after the up arrow");

	Run([&] { View()->SetShowCaption(false); });
	Settle();
	EXPECT_EQ(ViewPixel(left, bottom), white);
}

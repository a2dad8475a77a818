// The painter on a surface of several device pixels per unit (the window's device pixel ratio,
// whole and fractional): units tile the device without gaps or overlaps, lines are the pen's
// device width, clipping and the origin are in units, bitmaps map straight to device pixels (one
// bitmap pixel per device pixel when the destination is its size divided by the ratio), and text
// is drawn at device resolution, not as a drawing at one pixel per unit made larger.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../CheckerBitmap.h"
#include "Canvas.h"
#include "GuiApp.h"

using namespace drawing_test;

namespace
{

const float kRatios[] = {1.0f, 1.25f, 1.5f, 2.0f, 3.0f};

// The device pixels unit u starts at, by the painter's rule.
int32 Edge(double u, double ratio)
{
	return int32(std::floor(u * ratio + 0.5));
}

// The checker bitmap and its pixels as a painter source.
struct Checker {
	int32 width, height;
	std::unique_ptr<BBitmap> bitmap;
	kit::PixelSource pixels;
	Checker(int32 w, int32 h) : width(w), height(h), bitmap(MakeChecker(w, h))
	{
		pixels = {bitmap->Bits(), w, h, bitmap->BytesPerRow(), B_RGB32};
	}
	rgb_color At(int32 x, int32 y) const { return CheckIsBlack(x, y) ? kBlack : kWhite; }
};

BFont TextFont()
{
	BFont font(be_plain_font);
	font.SetFamilyAndStyle("DejaVu Sans", "Book");
	font.SetSize(14);
	return font;
}

} // namespace

TEST(PainterRatio, UnitsTileTheDeviceAndLinesAreThePensDeviceWidth)
{
	for (float ratio : kRatios) {
		SCOPED_TRACE(ratio);
		// Ten units filled one by one in alternating colours: every device pixel of the ten
		// is drawn once, unit u covering Edge(u) to Edge(u + 1) - 1.
		const int32 size = Edge(10, ratio) + 4;
		Canvas canvas(size, size);
		canvas.painter.SetDeviceRatio(ratio);
		for (int32 u = 0; u < 10; u++) {
			canvas.painter.SetHighColor(u % 2 == 0 ? kRed : kBlue);
			canvas.painter.FillRect(BRect(float(u), 0, float(u), 9));
		}
		for (int32 x = 0; x < size; x++) {
			rgb_color expected = kCanary;
			for (int32 u = 0; u < 10; u++)
				if (x >= Edge(u, ratio) && x < Edge(u + 1, ratio))
					expected = u % 2 == 0 ? kRed : kBlue;
			ASSERT_EQ(canvas.At(x, 0), expected) << "column " << x;
			ASSERT_EQ(canvas.At(x, Edge(10, ratio) - 1), expected) << "column " << x;
			ASSERT_EQ(canvas.At(x, Edge(10, ratio)), kCanary) << "column " << x;
		}

		// A 1-unit line, horizontal and vertical, is round(ratio) device pixels across, starting
		// where its unit starts; a 3-unit pen three times that.
		const int32 pen = Edge(1, ratio);
		for (float penSize : {1.0f, 3.0f}) {
			Canvas lines(Edge(30, ratio), Edge(30, ratio), B_RGB32, kWhite);
			lines.painter.SetDeviceRatio(ratio);
			lines.painter.SetPenSize(penSize);
			lines.painter.StrokeLine(BPoint(2, 11), BPoint(25, 11));
			lines.painter.StrokeLine(BPoint(17, 2), BPoint(17, 9));
			const int32 width = Edge(penSize, ratio);
			const int32 offset = Edge(std::floor((penSize - 1) / 2), ratio);
			int32 rows = 0, columns = 0, firstRow = -1, firstColumn = -1;
			for (int32 y = 0; y < lines.Height(); y++)
				if (lines.At(Edge(20, ratio), y) == kBlack) {
					rows++;
					if (firstRow < 0)
						firstRow = y;
				}
			for (int32 x = 0; x < lines.Width(); x++)
				if (lines.At(x, Edge(5, ratio)) == kBlack) {
					columns++;
					if (firstColumn < 0)
						firstColumn = x;
				}
			EXPECT_EQ(rows, width) << "pen " << penSize;
			EXPECT_EQ(columns, width) << "pen " << penSize;
			EXPECT_EQ(firstRow, Edge(11, ratio) - offset) << "pen " << penSize;
			EXPECT_EQ(firstColumn, Edge(17, ratio) - offset) << "pen " << penSize;
			if (penSize == 1) {
				EXPECT_EQ(width, pen);
			}
		}
	}
}

TEST(PainterRatio, OriginAndClippingAreUnits)
{
	for (float ratio : kRatios) {
		SCOPED_TRACE(ratio);
		const int32 size = Edge(20, ratio);
		Canvas canvas(size, size);
		canvas.painter.SetDeviceRatio(ratio);
		// Clipped to units 4..9 by 3..12, drawn at an origin of (3, 2) units: the fill of units
		// 0..15 lands from unit 3 on, and only the clipping's device pixels take it.
		BRegion clip(BRect(4, 3, 9, 12));
		canvas.painter.SetClipping(&clip);
		canvas.painter.SetOrigin(BPoint(3, 2));
		canvas.painter.SetHighColor(kGreen);
		canvas.painter.FillRect(BRect(0, 0, 15, 15));
		for (int32 y = 0; y < size; y++)
			for (int32 x = 0; x < size; x++) {
				bool inside = x >= Edge(4, ratio) && x < Edge(10, ratio) && y >= Edge(3, ratio) &&
				              y < Edge(13, ratio);
				ASSERT_EQ(canvas.At(x, y), inside ? kGreen : kCanary) << x << "," << y;
			}
		// The clipping the painter reports is those device pixels.
		BRegion device = canvas.painter.Clipping();
		EXPECT_EQ(device.FrameInt().left, Edge(4, ratio));
		EXPECT_EQ(device.FrameInt().right, Edge(10, ratio) - 1);
		EXPECT_EQ(device.Area(), int64(Edge(10, ratio) - Edge(4, ratio)) *
		                             int64(Edge(13, ratio) - Edge(3, ratio)));
	}
}

TEST(PainterRatio, ABitmapAtItsSizeOverTheRatioIsOnePixelPerDevicePixel)
{
	const Checker checker(37, 23);
	for (float ratio : kRatios) {
		// Wherever it starts (whole units, and units whose device edge is fractional).
		for (float left : {0.0f, 3.0f, 5.0f, 2.5f}) {
			SCOPED_TRACE(testing::Message() << "ratio " << ratio << " left " << left);
			Canvas canvas(Edge(left + 60, ratio), Edge(40, ratio));
			canvas.painter.SetDeviceRatio(ratio);
			BRect destination(left, 1, left + float(checker.width) / ratio - 1,
			                  1 + float(checker.height) / ratio - 1);
			canvas.painter.DrawBitmap(checker.pixels, BRect(0, 0, 36, 22), destination);
			clipping_rect device = canvas.painter.MapRect(destination);
			ASSERT_EQ(device.right - device.left + 1, checker.width);
			ASSERT_EQ(device.bottom - device.top + 1, checker.height);
			for (int32 y = 0; y < checker.height; y++)
				for (int32 x = 0; x < checker.width; x++)
					ASSERT_EQ(canvas.At(device.left + x, device.top + y), checker.At(x, y))
					    << x << "," << y;
			// Nothing beside it.
			if (device.left > 0) {
				EXPECT_EQ(canvas.At(device.left - 1, device.top), kCanary);
			}
			EXPECT_EQ(canvas.At(device.right + 1, device.top), kCanary);
			EXPECT_EQ(canvas.At(device.left, device.bottom + 1), kCanary);
		}
	}
}

TEST(PainterRatio, ABitmapInUnitsIsScaledStraightToItsDevicePixels)
{
	// Into any destination the bitmap is scaled once, from the source rectangle to the device
	// rectangle the destination covers: the pixels of a painter at ratio 1 drawing into that
	// device rectangle, whether that enlarges or reduces the source.
	Checker checker(40, 30);
	const BRect destinations[] = {BRect(1, 2, 13, 11), BRect(2.5f, 1, 40, 33), BRect(0, 0, 19, 14)};
	for (float ratio : kRatios)
		for (const BRect& destination : destinations) {
			SCOPED_TRACE(testing::Message() << "ratio " << ratio << " into " << destination.left
			                                << "," << destination.top << "," << destination.right);
			Canvas drawn(Edge(45, ratio), Edge(40, ratio));
			drawn.painter.SetDeviceRatio(ratio);
			drawn.painter.DrawBitmap(checker.pixels, BRect(0, 0, 39, 29), destination);
			clipping_rect d = drawn.painter.MapRect(destination);
			Canvas direct(drawn.Width(), drawn.Height());
			direct.painter.DrawBitmap(
			    checker.pixels, BRect(0, 0, 39, 29),
			    BRect(float(d.left), float(d.top), float(d.right), float(d.bottom)));
			for (int32 y = 0; y < drawn.Height(); y++)
				for (int32 x = 0; x < drawn.Width(); x++)
					ASSERT_EQ(drawn.At(x, y), direct.At(x, y)) << x << "," << y;
		}
}

class PainterRatioText : public GuiAppTest
{
};

TEST_F(PainterRatioText, TextIsDrawnAtDeviceResolution)
{
	const BFont font = TextFont();
	const char* text = "Rag Wax 0.5";
	// At ratio 1, for reference.
	Canvas unit(140, 30, B_RGB32, kWhite);
	unit.painter.SetFont(font);
	unit.painter.DrawString(text, BPoint(4, 20));

	for (float ratio : kRatios) {
		if (ratio == 1)
			continue;
		SCOPED_TRACE(ratio);
		Canvas device(Edge(140, ratio), Edge(30, ratio), B_RGB32, kWhite);
		device.painter.SetDeviceRatio(ratio);
		device.painter.SetFont(font);
		device.painter.DrawString(text, BPoint(4, 20));

		// The ratio-1 drawing made larger: every unit's device cell one colour.
		Canvas upscaled(device.Width(), device.Height(), B_RGB32, kWhite);
		for (int32 v = 0; v < 30; v++)
			for (int32 u = 0; u < 140; u++)
				for (int32 y = Edge(v, ratio); y < Edge(v + 1, ratio); y++)
					for (int32 x = Edge(u, ratio); x < Edge(u + 1, ratio); x++)
						upscaled.Set(x, y, unit.At(u, v));

		// The device drawing is not that: glyph edges and their antialiasing fall inside unit
		// cells, which a drawing at one pixel per unit can never do.
		int32 splitCells = 0, inkedCells = 0, differing = 0;
		for (int32 v = 0; v < 30; v++)
			for (int32 u = 0; u < 140; u++) {
				bool split = false, inked = false;
				rgb_color first = device.At(Edge(u, ratio), Edge(v, ratio));
				for (int32 y = Edge(v, ratio); y < Edge(v + 1, ratio); y++)
					for (int32 x = Edge(u, ratio); x < Edge(u + 1, ratio); x++) {
						rgb_color c = device.At(x, y);
						split |= c != first;
						inked |= c != kWhite;
						differing += c != upscaled.At(x, y);
					}
				splitCells += split;
				inkedCells += inked;
			}
		EXPECT_GT(differing, 0);
		ASSERT_GT(inkedCells, 50);
		EXPECT_GT(splitCells, inkedCells / 4) << splitCells << " of " << inkedCells;

		// Yet it is the same text in the same place: the ink spans the units the ratio-1 ink
		// spans, and capitals rest on the baseline's row.
		auto bounds = [](const Canvas& c) {
			clipping_rect b = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
			for (int32 y = 0; y < c.Height(); y++)
				for (int32 x = 0; x < c.Width(); x++)
					if (c.At(x, y) != kWhite) {
						b.left = std::min(b.left, x);
						b.top = std::min(b.top, y);
						b.right = std::max(b.right, x);
						b.bottom = std::max(b.bottom, y);
					}
			return b;
		};
		clipping_rect u = bounds(unit), d = bounds(device);
		EXPECT_NEAR(d.left, u.left * ratio, ratio + 1);
		EXPECT_NEAR(d.right + 1, (u.right + 1) * ratio, 2 * ratio + 2);
		EXPECT_NEAR(d.top, u.top * ratio, ratio + 1);

		Canvas capital(Edge(40, ratio), Edge(30, ratio), B_RGB32, kWhite);
		capital.painter.SetDeviceRatio(ratio);
		capital.painter.SetFont(font);
		capital.painter.DrawString("H", BPoint(4, 20));
		EXPECT_EQ(bounds(capital).bottom, Edge(21, ratio) - 1);
		// The pen still moves in units.
		EXPECT_FLOAT_EQ(capital.painter.PenLocation().x, 4 + font.StringWidth("H"));
	}
}

TEST(PainterRatio, RatiosOutsideWhatCanBeMappedAreRefused)
{
	Canvas canvas(8, 8);
	canvas.painter.SetDeviceRatio(2);
	for (float bad : {0.0f, -1.0f, NAN, 1000.0f})
		canvas.painter.SetDeviceRatio(bad);
	EXPECT_EQ(canvas.painter.DeviceRatio(), 2.0f);
	// Device rectangles of units: the identity at ratio 1, the rectangle rule otherwise.
	clipping_rect r = {-3, 2, 7, 2};
	clipping_rect same = kit::Painter::DeviceRect(r, 1);
	EXPECT_EQ(same.left, -3);
	EXPECT_EQ(same.right, 7);
	clipping_rect half = kit::Painter::DeviceRect(r, 1.5f);
	EXPECT_EQ(half.left, Edge(-3, 1.5));
	EXPECT_EQ(half.top, Edge(2, 1.5));
	EXPECT_EQ(half.right, Edge(8, 1.5) - 1);
	EXPECT_EQ(half.bottom, Edge(3, 1.5) - 1);
}

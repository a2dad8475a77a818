// DrawString: glyphs land where the font's metrics say, in the high colour, clipped, moved by the
// origin and scaled, and nothing else on the surface changes.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "Canvas.h"
#include "GuiApp.h"

using namespace drawing_test;

namespace
{

struct Ink {
	int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
	int count = 0;
	int darkest = 255;
};

// Pixels that differ from the white background.
Ink FindInk(const Canvas& canvas)
{
	Ink ink;
	for (int32 y = 0; y < canvas.Height(); y++)
		for (int32 x = 0; x < canvas.Width(); x++) {
			rgb_color c = canvas.At(x, y);
			if (c.red == 255 && c.green == 255 && c.blue == 255)
				continue;
			ink.count++;
			ink.left = std::min(ink.left, int(x));
			ink.right = std::max(ink.right, int(x));
			ink.top = std::min(ink.top, int(y));
			ink.bottom = std::max(ink.bottom, int(y));
			ink.darkest = std::min(ink.darkest, int(c.red));
		}
	return ink;
}

BFont TestFont()
{
	BFont font(be_plain_font);
	font.SetFamilyAndStyle("DejaVu Sans", "Book");
	font.SetSize(20);
	return font;
}

} // namespace

class PainterText : public GuiAppTest
{
};

TEST_F(PainterText, GlyphsInsideTheirBox)
{
	BFont font = TestFont();
	font_height h;
	font.GetHeight(&h);
	float width = font.StringWidth("Hxg");
	Canvas canvas(120, 60, B_RGB32, kWhite);
	canvas.painter.SetFont(font);
	canvas.painter.DrawString("Hxg", BPoint(10, 30));
	Ink ink = FindInk(canvas);
	ASSERT_GT(ink.count, 40);
	EXPECT_LT(ink.darkest, 64); // black glyphs, not a faint smear
	EXPECT_GE(ink.left, 10);
	EXPECT_LE(ink.right, int(10 + width + 1));
	EXPECT_GE(ink.top, int(30 - h.ascent - 1));
	EXPECT_LE(ink.bottom, int(30 + h.descent + 1));
	EXPECT_GT(ink.bottom, 30); // the g descends below the baseline
	// The pen ends at the end of the text.
	EXPECT_FLOAT_EQ(canvas.painter.PenLocation().x, 10 + width);

	// A capital letter rests on the baseline row.
	Canvas h1(60, 60, B_RGB32, kWhite);
	h1.painter.SetFont(font);
	h1.painter.DrawString("H", BPoint(10, 30));
	Ink hInk = FindInk(h1);
	EXPECT_EQ(hInk.bottom, 30);
	EXPECT_LE(hInk.left, 13);
}

TEST_F(PainterText, OnlyGlyphsAreDrawn)
{
	// Over the canary: everything but the glyph pixels stays as it was, in COPY and OVER.
	for (drawing_mode mode : {B_OP_COPY, B_OP_OVER}) {
		Canvas canvas(80, 40);
		canvas.painter.SetFont(TestFont());
		canvas.painter.SetDrawingMode(mode);
		canvas.painter.SetHighColor(255, 255, 0);
		canvas.painter.SetLowColor(B_TRANSPARENT_COLOR);
		canvas.painter.DrawString("Ab", BPoint(5, 25));
		int untouched = 0, yellow = 0;
		for (int32 y = 0; y < 40; y++)
			for (int32 x = 0; x < 80; x++) {
				rgb_color c = canvas.At(x, y);
				if (c == kCanary)
					untouched++;
				else if (c == rgb_color{255, 255, 0, 255})
					yellow++;
			}
		EXPECT_GT(untouched, 80 * 40 * 3 / 4) << mode;
		EXPECT_GT(yellow, 10) << mode;
		EXPECT_TRUE(canvas.PaddingIntact());
	}
}

TEST_F(PainterText, ClippingOriginScaleAndAlpha)
{
	BFont font = TestFont();
	Canvas plain(120, 60, B_RGB32, kWhite);
	plain.painter.SetFont(font);
	plain.painter.DrawString("Hello", BPoint(10, 30));
	Ink base = FindInk(plain);

	// An origin moves the glyphs by exactly that many pixels.
	Canvas moved(120, 60, B_RGB32, kWhite);
	moved.painter.SetFont(font);
	moved.painter.SetOrigin(BPoint(7, -4));
	moved.painter.DrawString("Hello", BPoint(10, 30));
	for (int32 y = 0; y < 50; y++)
		for (int32 x = 0; x < 100; x++)
			ASSERT_EQ(moved.At(x + 7, y), plain.At(x, y + 4)) << x << "," << y;

	// Clipping to the left half keeps the right half white.
	Canvas clipped(120, 60, B_RGB32, kWhite);
	clipped.painter.SetFont(font);
	BRegion left(BRect(0, 0, 29, 59));
	clipped.painter.SetClipping(&left);
	clipped.painter.DrawString("Hello", BPoint(10, 30));
	Ink clippedInk = FindInk(clipped);
	EXPECT_GT(clippedInk.count, 10);
	EXPECT_LE(clippedInk.right, 29);
	for (int32 y = 0; y < 60; y++)
		for (int32 x = 0; x < 30; x++)
			ASSERT_EQ(clipped.At(x, y), plain.At(x, y)) << x << "," << y;

	// Scale 2 doubles the text around the scaled point.
	Canvas scaled(240, 120, B_RGB32, kWhite);
	scaled.painter.SetFont(font);
	scaled.painter.SetScale(2);
	scaled.painter.DrawString("Hello", BPoint(10, 30));
	Ink big = FindInk(scaled);
	EXPECT_NEAR(big.right - big.left, 2 * (base.right - base.left), 4);
	EXPECT_NEAR(big.bottom, 2 * 30 + 1, 2);
	EXPECT_NEAR(big.left, 2 * base.left, 3);

	// ALPHA uses the high colour's alpha: half-transparent black gives at best mid grey.
	Canvas alpha(120, 60, B_RGB32, kWhite);
	alpha.painter.SetFont(font);
	alpha.painter.SetDrawingMode(B_OP_ALPHA);
	alpha.painter.SetHighColor(0, 0, 0, 128);
	alpha.painter.DrawString("Hello", BPoint(10, 30));
	Ink faint = FindInk(alpha);
	EXPECT_GT(faint.count, 10);
	EXPECT_GE(faint.darkest, 120);
	EXPECT_LE(faint.darkest, 135);
}

TEST_F(PainterText, AlphaSurfaceAndEmptyStrings)
{
	Canvas canvas(60, 40, B_RGBA32, {255, 255, 255, 255});
	canvas.painter.SetFont(TestFont());
	canvas.painter.DrawString("Hi", BPoint(5, 25));
	EXPECT_GT(FindInk(canvas).count, 10);

	Canvas empty(20, 20, B_RGB32, kWhite);
	empty.painter.DrawString("", BPoint(5, 10));
	empty.painter.DrawString(nullptr, BPoint(5, 10));
	empty.painter.DrawString("abc", BPoint(5, 10), 0);
	EXPECT_EQ(FindInk(empty).count, 0);
}

TEST_F(PainterText, LooperThreadsDrawTextAtTheSameTime)
{
	// Window threads draw their own text while others measure: every thread gets the pixels and
	// widths a single thread gets.
	BFont font = TestFont();
	Canvas reference(100, 40, B_RGB32, kWhite);
	reference.painter.SetFont(font);
	reference.painter.DrawString("Pictra 123", BPoint(4, 28));
	float width = font.StringWidth("Pictra 123");

	constexpr int kThreads = 4;
	std::vector<std::unique_ptr<Canvas>> canvases;
	for (int i = 0; i < kThreads; i++)
		canvases.push_back(std::make_unique<Canvas>(100, 40, B_RGB32, kWhite));
	std::vector<float> widths(kThreads);
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; i++)
		threads.emplace_back([&, i] {
			for (int round = 0; round < 20; round++) {
				canvases[size_t(i)]->Fill(kWhite);
				canvases[size_t(i)]->painter.SetFont(font);
				canvases[size_t(i)]->painter.DrawString("Pictra 123", BPoint(4, 28));
				widths[size_t(i)] = BFont(font).StringWidth("Pictra 123");
			}
		});
	for (std::thread& t : threads)
		t.join();
	for (int i = 0; i < kThreads; i++) {
		EXPECT_EQ(widths[size_t(i)], width);
		for (int32 y = 0; y < 40; y++)
			for (int32 x = 0; x < 100; x++)
				ASSERT_EQ(canvases[size_t(i)]->At(x, y), reference.At(x, y)) << i;
	}
}

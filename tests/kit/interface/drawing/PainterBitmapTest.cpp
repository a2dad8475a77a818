// DrawBitmap: the nearest-neighbour mapping from a source rectangle to a destination rectangle,
// clipping (only the visible pixels are written and only their source pixels are read), colour
// space conversion and the drawing modes for bitmaps.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "Bitmap.h"
#include "Canvas.h"
#include "SystemPalette.h"

using namespace drawing_test;

namespace
{

// Source pixels owned by the test.
struct Source {
	std::vector<uint8> bytes;
	kit::PixelSource pixels;

	Source(int32 width, int32 height, color_space space, int32 rowBytes)
	    : bytes(size_t(rowBytes) * size_t(height), 0)
	{
		pixels = {bytes.data(), width, height, rowBytes, space};
	}
};

// A B_GRAY8 source whose pixel (x, y) is 16 * y + x, so the grey level names the source pixel.
Source NumberedGray(int32 width, int32 height)
{
	Source s(width, height, B_GRAY8, width);
	for (int32 y = 0; y < height; y++)
		for (int32 x = 0; x < width; x++)
			s.bytes[size_t(y * width + x)] = uint8(16 * y + x);
	return s;
}

// Which source pixel (x, y) landed at a surface pixel of a NumberedGray drawing; (-1, -1) when
// the pixel is not grey (untouched).
std::pair<int, int> SourceOf(rgb_color c)
{
	if (c.red != c.green || c.green != c.blue || c.alpha != 255)
		return {-1, -1};
	return {c.red % 16, c.red / 16};
}

// Source columns for each destination column of row 0, as digits.
std::string Columns(const Canvas& canvas, int32 row)
{
	std::string s;
	for (int32 x = 0; x < canvas.Width(); x++) {
		auto [sx, sy] = SourceOf(canvas.At(x, row));
		s += sx < 0 ? '.' : char('0' + sx);
	}
	return s;
}

} // namespace

TEST(PainterBitmap, NearestNeighbourMapping)
{
	struct Case {
		const char* name;
		BRect src, dst;
		const char* columns; // source column per surface column, '.' where nothing is drawn
	} cases[] = {
	    {"1:1", BRect(0, 0, 3, 0), BRect(1, 0, 4, 0), ".0123..."},
	    {"3 into 7", BRect(0, 0, 2, 0), BRect(0, 0, 6, 0), "0011122."},
	    {"4 into 2", BRect(0, 0, 3, 0), BRect(0, 0, 1, 0), "13......"},
	    {"5 into 3", BRect(0, 0, 4, 0), BRect(2, 0, 4, 0), "..024..."},
	    {"1 into 4", BRect(2, 0, 2, 0), BRect(0, 0, 3, 0), "2222...."},
	    {"source offset", BRect(2, 0, 4, 0), BRect(0, 0, 2, 0), "234....."},
	    {"2 into 8", BRect(5, 0, 6, 0), BRect(0, 0, 7, 0), "55556666"},
	    // The mapping belongs to the whole destination, not to its visible part.
	    {"left part off the surface", BRect(0, 0, 5, 0), BRect(-3, 0, 2, 0), "345....."},
	    // Source pixels outside the bitmap are not drawn.
	    {"source beyond the bitmap", BRect(6, 0, 9, 0), BRect(0, 0, 3, 0), "67......"},
	};
	Source image = NumberedGray(8, 3);
	for (const Case& c : cases) {
		Canvas canvas(8, 1);
		canvas.painter.DrawBitmap(image.pixels, c.src, c.dst);
		EXPECT_EQ(Columns(canvas, 0), c.columns) << c.name;
	}

	// Both axes at once, with a scale and an origin: 3 x 2 source pixels into 6 x 6.
	Canvas canvas(8, 8);
	canvas.painter.SetOrigin(BPoint(1, 1));
	canvas.painter.SetScale(2);
	canvas.painter.DrawBitmap(image.pixels, BRect(1, 1, 3, 2), BRect(0, 0, 2, 2));
	for (int32 y = 0; y < 8; y++)
		for (int32 x = 0; x < 8; x++) {
			auto [sx, sy] = SourceOf(canvas.At(x, y));
			if (x < 1 || x > 6 || y < 1 || y > 6) {
				EXPECT_EQ(sx, -1) << x << "," << y;
				continue;
			}
			EXPECT_EQ(sx, 1 + (x - 1) / 2) << x << "," << y;
			EXPECT_EQ(sy, 1 + (y - 1) / 3) << x << "," << y;
		}
}

TEST(PainterBitmap, OnlyTheVisiblePartIsWritten)
{
	Source image = NumberedGray(8, 8);
	Canvas canvas(10, 10);
	BRegion clip(BRect(2, 2, 4, 7));
	clip.Include(BRect(7, 0, 7, 9));
	canvas.painter.SetClipping(&clip);
	canvas.painter.DrawBitmap(image.pixels, BRect(0, 0, 7, 7), BRect(-2, 1, 5, 8));
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 10; x++) {
			bool inside = clip.Contains(x, y) && x <= 5 && y >= 1 && y <= 8;
			auto [sx, sy] = SourceOf(canvas.At(x, y));
			if (!inside) {
				EXPECT_EQ(canvas.At(x, y), kCanary) << x << "," << y;
				continue;
			}
			EXPECT_EQ(sx, x + 2) << x << "," << y;
			EXPECT_EQ(sy, y - 1) << x << "," << y;
		}
	EXPECT_TRUE(canvas.PaddingIntact());
}

// A huge source of which only the pages holding the pixels a small visible area needs are
// readable: reading any other pixel faults, so the test proves that the blit visits only what it
// draws. 20000 x 20000 pixels are reserved as address space, not memory.
class GuardedSource
{
public:
	GuardedSource(int32 width, int32 height, color_space space)
	{
		int32 bpp = bytes_per_pixel(space);
		fRowBytes = size_t(width) * size_t(bpp);
		fLength = fRowBytes * size_t(height);
		void* p =
		    mmap(nullptr, fLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		fBase = p == MAP_FAILED ? nullptr : static_cast<uint8*>(p);
		fBpp = bpp;
		pixels = {fBase, width, height, int32(fRowBytes), space};
	}
	~GuardedSource()
	{
		if (fBase != nullptr)
			munmap(fBase, fLength);
	}
	bool Valid() const { return fBase != nullptr; }

	// Makes pixel (x, y) readable and writes `value` into its bytes.
	void Open(int32 x, int32 y, uint8 value)
	{
		size_t page = size_t(sysconf(_SC_PAGESIZE));
		size_t offset = size_t(y) * fRowBytes + size_t(x) * size_t(fBpp);
		size_t start = offset / page * page;
		size_t end = (offset + size_t(fBpp) + page - 1) / page * page;
		ASSERT_EQ(mprotect(fBase + start, end - start, PROT_READ | PROT_WRITE), 0);
		std::memset(fBase + offset, value, size_t(fBpp));
	}

	kit::PixelSource pixels;

private:
	uint8* fBase = nullptr;
	size_t fRowBytes = 0;
	size_t fLength = 0;
	int32 fBpp = 0;
};

TEST(PainterBitmap, HugeSourceReadsOnlyWhatIsDrawn)
{
	for (color_space space : {B_RGB32, B_CMAP8, B_GRAY8}) {
		GuardedSource source(20000, 20000, space);
		ASSERT_TRUE(source.Valid());
		// A 100 x 100 destination of which 10 x 10 are visible: destination pixel (x, y) shows
		// source pixel (floor((x + 0.5) * 200), floor((y + 0.5) * 200)).
		for (int32 y = 0; y < 10; y++)
			for (int32 x = 0; x < 10; x++)
				source.Open(100 + 200 * x, 100 + 200 * y, uint8(x + 10 * y));
		Canvas canvas(12, 12);
		BRegion clip(BRect(0, 0, 9, 9));
		canvas.painter.SetClipping(&clip);
		canvas.painter.DrawBitmap(source.pixels, BRect(0, 0, 19999, 19999), BRect(0, 0, 99, 99));
		for (int32 y = 0; y < 12; y++)
			for (int32 x = 0; x < 12; x++) {
				if (x >= 10 || y >= 10) {
					EXPECT_EQ(canvas.At(x, y), kCanary);
					continue;
				}
				uint8 v = uint8(x + 10 * y);
				rgb_color expected = {v, v, v, 255};
				if (space == B_CMAP8)
					expected = kit::ColorForIndex(v);
				expected.alpha = 255;
				ASSERT_EQ(canvas.At(x, y), expected) << space << " at " << x << "," << y;
			}
	}
}

TEST(PainterBitmap, ColourSpaceConversion)
{
	rgb_color cmap = kit::ColorForIndex(37);
	struct Case {
		const char* name;
		color_space space;
		std::vector<uint8> bytes; // one row
		int32 width;
		std::vector<rgb_color> expected;
	} cases[] = {
	    {"RGB32", B_RGB32, {0x10, 0x20, 0x30, 0x00}, 1, {{0x30, 0x20, 0x10, 255}}},
	    {"RGBA32", B_RGBA32, {0x10, 0x20, 0x30, 0x80}, 1, {{0x30, 0x20, 0x10, 255}}},
	    {"RGB24",
	     B_RGB24,
	     {0x10, 0x20, 0x30, 0x40, 0x50, 0x60},
	     2,
	     {{0x30, 0x20, 0x10, 255}, {0x60, 0x50, 0x40, 255}}},
	    {"RGB16",
	     B_RGB16,
	     {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84},
	     3,
	     {{255, 0, 0, 255}, {0, 255, 0, 255}, {132, 130, 132, 255}}},
	    {"RGB15",
	     B_RGB15,
	     {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00},
	     3,
	     {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}},
	    {"RGBA15", B_RGBA15, {0x1F, 0x80}, 1, {{0, 0, 255, 255}}},
	    {"CMAP8", B_CMAP8, {37}, 1, {cmap}},
	    {"GRAY8",
	     B_GRAY8,
	     {0x00, 0x40, 0xFF},
	     3,
	     {{0, 0, 0, 255}, {64, 64, 64, 255}, {255, 255, 255, 255}}},
	    {"GRAY1", B_GRAY1, {0xA0}, 4, {kBlack, kWhite, kBlack, kWhite}},
	    {"RGB32_BIG", B_RGB32_BIG, {0x00, 0x30, 0x20, 0x10}, 1, {{0x30, 0x20, 0x10, 255}}},
	    {"RGBA32_BIG", B_RGBA32_BIG, {0x80, 0x30, 0x20, 0x10}, 1, {{0x30, 0x20, 0x10, 255}}},
	    {"RGB24_BIG", B_RGB24_BIG, {0x30, 0x20, 0x10}, 1, {{0x30, 0x20, 0x10, 255}}},
	    {"RGB16_BIG", B_RGB16_BIG, {0xF8, 0x00, 0x07, 0xE0}, 2, {kRed, kGreen}},
	    {"RGB15_BIG", B_RGB15_BIG, {0x7C, 0x00}, 1, {kRed}},
	    {"RGBA15_BIG", B_RGBA15_BIG, {0x80, 0x1F}, 1, {kBlue}},
	};
	for (Case& c : cases) {
		c.bytes.resize(8, 0);
		kit::PixelSource src = {c.bytes.data(), c.width, 1, 8, c.space};
		Canvas canvas(c.width, 1);
		canvas.painter.DrawBitmap(src, BRect(0, 0, c.width - 1, 0), BRect(0, 0, c.width - 1, 0));
		for (int32 x = 0; x < c.width; x++) {
			rgb_color want = c.expected[size_t(x)];
			want.alpha = 255;
			EXPECT_EQ(canvas.At(x, 0), want) << c.name << " pixel " << x;
		}
	}
}

TEST(PainterBitmap, ModesWithBitmaps)
{
	const rgb_color dest = {100, 100, 100, 255};
	struct Case {
		const char* name;
		color_space space;
		std::vector<uint8> pixel; // bytes of one source pixel
		drawing_mode mode;
		rgb_color expected;
	} cases[] = {
	    {"over skips the magic colour", B_RGB32, {0x77, 0x74, 0x77, 0xFF}, B_OP_OVER, dest},
	    {"copy draws the magic colour",
	     B_RGB32,
	     {0x77, 0x74, 0x77, 0xFF},
	     B_OP_COPY,
	     {0x77, 0x74, 0x77, 255}},
	    {"over draws other colours",
	     B_RGB32,
	     {0x77, 0x74, 0x78, 0xFF},
	     B_OP_OVER,
	     {0x78, 0x74, 0x77, 255}},
	    {"over skips alpha 0", B_RGBA32, {1, 2, 3, 0}, B_OP_OVER, dest},
	    {"over draws alpha 1 opaque", B_RGBA32, {1, 2, 3, 1}, B_OP_OVER, {3, 2, 1, 255}},
	    {"over skips the transparent index", B_CMAP8, {B_TRANSPARENT_MAGIC_CMAP8}, B_OP_OVER, dest},
	    {"over skips RGBA15 without its alpha bit", B_RGBA15, {0x1F, 0x00}, B_OP_OVER, dest},
	    {"over skips the 15-bit magic", B_RGB15, {0xCE, 0x39}, B_OP_OVER, dest},
	    {"over skips the 16-bit magic", B_RGB16, {0xAE, 0x73}, B_OP_OVER, dest},
	    {"over skips the 24-bit magic", B_RGB24, {0x77, 0x74, 0x77}, B_OP_OVER, dest},
	    {"alpha blends by pixel alpha", B_RGBA32, {0, 0, 200, 128}, B_OP_ALPHA, {150, 50, 50, 255}},
	    {"alpha with opaque source copies", B_RGB32, {7, 8, 9, 0}, B_OP_ALPHA, {9, 8, 7, 255}},
	    {"subtract", B_RGB32, {10, 120, 30, 0}, B_OP_SUBTRACT, {70, 0, 90, 255}},
	};
	for (Case& c : cases) {
		c.pixel.resize(4, 0);
		kit::PixelSource src = {c.pixel.data(), 1, 1, 4, c.space};
		Canvas canvas(1, 1, B_RGB32, dest);
		canvas.painter.SetDrawingMode(c.mode);
		canvas.painter.DrawBitmap(src, BRect(0, 0, 0, 0), BRect(0, 0, 0, 0));
		EXPECT_EQ(canvas.At(0, 0), c.expected) << c.name;
	}

	// B_CONSTANT_ALPHA blends every pixel by the high colour's alpha.
	uint8 red[4] = {0, 0, 200, 255};
	kit::PixelSource src = {red, 1, 1, 4, B_RGBA32};
	Canvas canvas(1, 1, B_RGB32, dest);
	canvas.painter.SetDrawingMode(B_OP_ALPHA);
	canvas.painter.SetBlendingMode(B_CONSTANT_ALPHA, B_ALPHA_OVERLAY);
	canvas.painter.SetHighColor(0, 0, 0, 64);
	canvas.painter.DrawBitmap(src, BRect(0, 0, 0, 0), BRect(0, 0, 0, 0));
	EXPECT_EQ(canvas.At(0, 0), (rgb_color{125, 75, 75, 255}));
}

TEST(PainterBitmap, IntoAnAlphaSurface)
{
	// Copying into a B_RGBA32 bitmap keeps the source's alpha; sources without alpha are opaque.
	uint8 pixels[8] = {1, 2, 3, 77, 4, 5, 6, 0};
	for (color_space space : {B_RGBA32, B_RGB32}) {
		kit::PixelSource src = {pixels, 2, 1, 8, space};
		Canvas canvas(2, 1, B_RGBA32);
		canvas.painter.DrawBitmap(src, BRect(0, 0, 1, 0), BRect(0, 0, 1, 0));
		EXPECT_EQ(canvas.At(0, 0),
		          (rgb_color{3, 2, 1, space == B_RGBA32 ? uint8(77) : uint8(255)}));
		EXPECT_EQ(canvas.At(1, 0), (rgb_color{6, 5, 4, space == B_RGBA32 ? uint8(0) : uint8(255)}));
	}
}

TEST(PainterBitmap, BadSourcesDrawNothing)
{
	std::vector<uint8> bytes(64, 0x40);
	struct Case {
		const char* name;
		kit::PixelSource src;
		BRect from, to;
	} cases[] = {
	    {"no bits", {nullptr, 2, 2, 8, B_RGB32}, BRect(0, 0, 1, 1), BRect(0, 0, 1, 1)},
	    {"rows too short", {bytes.data(), 4, 2, 8, B_RGB32}, BRect(0, 0, 3, 1), BRect(0, 0, 3, 1)},
	    {"unknown colour space",
	     {bytes.data(), 2, 2, 8, color_space(0x4242)},
	     BRect(0, 0, 1, 1),
	     BRect(0, 0, 1, 1)},
	    {"zero size", {bytes.data(), 0, 2, 8, B_GRAY8}, BRect(0, 0, 1, 1), BRect(0, 0, 1, 1)},
	    {"invalid source rect", {bytes.data(), 2, 2, 8, B_GRAY8}, BRect(), BRect(0, 0, 1, 1)},
	    {"invalid destination", {bytes.data(), 2, 2, 8, B_GRAY8}, BRect(0, 0, 1, 1), BRect()},
	    {"source outside the bitmap",
	     {bytes.data(), 2, 2, 8, B_GRAY8},
	     BRect(5, 5, 9, 9),
	     BRect(0, 0, 1, 1)},
	};
	for (const Case& c : cases) {
		Canvas canvas(4, 4);
		canvas.painter.DrawBitmap(c.src, c.from, c.to);
		for (int32 y = 0; y < 4; y++)
			for (int32 x = 0; x < 4; x++)
				EXPECT_EQ(canvas.At(x, y), kCanary) << c.name;
	}
}

namespace
{

void FillBitmap(BBitmap& bitmap, rgb_color c)
{
	kit::Painter p;
	ASSERT_EQ(p.SetSurface(&bitmap), B_OK);
	p.SetHighColor(c);
	p.FillRect(bitmap.Bounds());
}

rgb_color BitmapPixel(const BBitmap& bitmap, int32 x, int32 y)
{
	const uint8* p =
	    static_cast<const uint8*>(bitmap.Bits()) + size_t(y) * bitmap.BytesPerRow() + size_t(x) * 4;
	return {p[2], p[1], p[0], p[3]};
}

} // namespace

TEST(PainterBitmap, BitmapsAsSourcesAndSurfaces)
{
	// DrawBitmap at a point draws 1:1 at that point, moved by the origin, grown by the scale.
	BBitmap image(BRect(0, 0, 1, 0), B_RGB32);
	ASSERT_TRUE(image.IsValid());
	static_cast<uint8*>(image.Bits())[0] = 255; // blue
	static_cast<uint8*>(image.Bits())[6] = 255; // red
	Canvas canvas(8, 3);
	canvas.painter.SetOrigin(BPoint(1, 0));
	canvas.painter.DrawBitmap(&image, BPoint(2, 1));
	EXPECT_EQ(canvas.Map(Legend()), (std::vector<std::string>{"........", "...br...", "........"}));
	canvas.Fill(kCanary);
	canvas.painter.SetScale(2);
	canvas.painter.DrawBitmap(&image, BPoint(0, 0));
	EXPECT_EQ(canvas.Map(Legend()), (std::vector<std::string>{".bbrr...", ".bbrr...", "........"}));

	// A half-transparent copy for dragging: an opaque image drawn into a B_RGBA32 bitmap, then
	// 127 subtracted from every alpha.
	BBitmap opaque(BRect(0, 0, 3, 2), B_RGB32);
	FillBitmap(opaque, {10, 20, 30, 255});
	BBitmap drag(BRect(0, 0, 7, 5), B_RGBA32);
	kit::Painter p;
	ASSERT_EQ(p.SetSurface(&drag), B_OK);
	p.DrawBitmap(&opaque, opaque.Bounds(), drag.Bounds());
	p.SetDrawingMode(B_OP_SUBTRACT);
	p.SetHighColor(0, 0, 0, 255 - 128);
	p.FillRect(drag.Bounds());
	for (int32 y = 0; y < 6; y++)
		for (int32 x = 0; x < 8; x++)
			ASSERT_EQ(BitmapPixel(drag, x, y), (rgb_color{10, 20, 30, 128})) << x << "," << y;

	// Bitmaps the painter cannot draw into leave it without a surface.
	BBitmap indexed(BRect(0, 0, 3, 3), B_CMAP8);
	EXPECT_EQ(p.SetSurface(&indexed), B_BAD_VALUE);
	EXPECT_EQ(p.SetSurface(static_cast<BBitmap*>(nullptr)), B_BAD_VALUE);
	EXPECT_FALSE(p.HasSurface());
	p.DrawBitmap(static_cast<const BBitmap*>(nullptr), BPoint(0, 0));
}

TEST(PainterBitmap, SelectionHangingOverTheEdgeMergesOnlyItsInside)
{
	// A 4 x 2 floating selection at (3, 1) over a 5 x 4 image: only its two left columns lie on
	// the image; the source rectangle is cut to match, so nothing wraps or stretches.
	BBitmap image(BRect(0, 0, 4, 3), B_RGB32);
	FillBitmap(image, kWhite);
	BBitmap selection(BRect(0, 0, 3, 1), B_RGB32);
	uint8* bits = static_cast<uint8*>(selection.Bits());
	for (int32 y = 0; y < 2; y++)
		for (int32 x = 0; x < 4; x++) {
			uint8* px = bits + size_t(y) * selection.BytesPerRow() + size_t(x) * 4;
			px[0] = px[1] = px[2] = uint8(16 * y + x);
		}
	kit::Painter p;
	ASSERT_EQ(p.SetSurface(&image), B_OK);
	BRect to(3, 1, 6, 2);
	BRect dst = to & image.Bounds(); // (3, 1, 4, 2)
	BRect src(0, 0, dst.right - dst.left, dst.bottom - dst.top);
	p.DrawBitmap(&selection, src, dst);
	for (int32 y = 0; y < 4; y++)
		for (int32 x = 0; x < 5; x++) {
			rgb_color c = BitmapPixel(image, x, y);
			if (x >= 3 && y >= 1 && y <= 2) {
				uint8 v = uint8(16 * (y - 1) + (x - 3));
				EXPECT_EQ(c, (rgb_color{v, v, v, 255})) << x << "," << y;
			} else
				EXPECT_EQ(c, kWhite) << x << "," << y;
		}
}

TEST(PainterBitmap, EnlargedRowsKeepWhatLiesBeyondTheSource)
{
	// Rows showing the same source row may be copied from the row above, but pixels whose source
	// lies beyond the bitmap stay as they were in each row.
	Source image = NumberedGray(2, 2);
	Canvas canvas(8, 4);
	for (int32 y = 0; y < 4; y++)
		for (int32 x = 0; x < 8; x++)
			canvas.Set(x, y, {uint8(200 + y), 0, uint8(x), 255});
	canvas.painter.DrawBitmap(image.pixels, BRect(0, 0, 3, 1), BRect(0, 0, 7, 3));
	for (int32 y = 0; y < 4; y++)
		for (int32 x = 0; x < 8; x++) {
			rgb_color c = canvas.At(x, y);
			if (x < 4) {
				auto [sx, sy] = SourceOf(c);
				EXPECT_EQ(sx, x / 2) << x << "," << y;
				EXPECT_EQ(sy, y / 2) << x << "," << y;
			} else {
				EXPECT_EQ(c, (rgb_color{uint8(200 + y), 0, uint8(x), 255})) << x << "," << y;
			}
		}
}

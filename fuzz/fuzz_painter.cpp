// Drives the painter with a stream of drawing commands decoded from the input: fills, outlines,
// lines, regions and bitmap blits in every mode and colour space, with odd coordinates, scales,
// origins and clipping. The surface's row padding and a guard band after it must stay untouched,
// and every source is a heap block of exactly its size, so any stray read or write is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Painter.h"

namespace
{

// Hands out the fuzzer's bytes in order. Past the end, Byte() gives 0 instead of failing, so a
// command cut short still runs with zeros for its missing operands.
class Input
{
public:
	Input(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
	bool Empty() const { return fPos >= fSize; }
	uint8 Byte() { return fPos < fSize ? fData[fPos++] : 0; }
	int16 Short() { return int16(uint16(Byte()) | uint16(Byte()) << 8); }
	// Coordinates: mostly small, sometimes fractional, sometimes huge.
	float Coord()
	{
		// Takes three bytes: two for the value, then one whose low two bits pick the scale. A
		// value of -130 becomes -2, -32.5, -130000 or about -1.3e9, since % keeps the sign.
		int16 v = Short();
		switch (Byte() & 3) {
		case 0:
			return float(v % 64);
		case 1:
			return float(v) / 4.0f;
		case 2:
			return float(v) * 1000.0f;
		default:
			return float(v) * 1e7f;
		}
	}
	BRect Rect() { return BRect(Coord(), Coord(), Coord(), Coord()); }
	rgb_color Color() { return {Byte(), Byte(), Byte(), Byte()}; }

private:
	const uint8_t* fData;
	size_t fSize;
	size_t fPos = 0;
};

const color_space kSpaces[] = {B_RGB32,      B_RGBA32,    B_RGB24,     B_RGB16,     B_RGB15,
                               B_RGBA15,     B_CMAP8,     B_GRAY8,     B_GRAY1,     B_RGB32_BIG,
                               B_RGBA32_BIG, B_RGB24_BIG, B_RGB16_BIG, B_RGB15_BIG, B_RGBA15_BIG};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Input in(data, size);
	// Rows are 160 bytes: 148 of pixels and 12 of padding. With 23 rows and the guard, the surface
	// takes 3744 bytes, all starting as 0xA5.
	const int32 width = 37, height = 23, rowBytes = width * 4 + 12;
	const size_t guard = 64;
	std::vector<uint8> surface(size_t(rowBytes) * height + guard, 0xA5);
	kit::Painter painter(surface.data(), width, height, rowBytes,
	                     (in.Byte() & 1) ? B_RGBA32 : B_RGB32);
	// True while bytes 148 to 159 of each row and the 64 bytes after the last row still hold 0xA5.
	auto intact = [&] {
		for (int32 y = 0; y < height; y++)
			for (int32 i = width * 4; i < rowBytes; i++)
				if (surface[size_t(y) * rowBytes + size_t(i)] != 0xA5)
					return false;
		for (size_t i = size_t(rowBytes) * height; i < surface.size(); i++)
			if (surface[i] != 0xA5)
				return false;
		return true;
	};

	// Each step uses up at least its command byte, and 64 steps at most bound the time one input
	// can take.
	for (int step = 0; step < 64 && !in.Empty(); step++) {
		switch (in.Byte() % 14) {
		case 0:
			painter.SetHighColor(in.Color());
			break;
		case 1:
			painter.SetLowColor(in.Color());
			break;
		case 2:
			painter.SetDrawingMode(drawing_mode(in.Byte() % 11));
			break;
		case 3:
			painter.SetPenSize(float(in.Byte()) / 8.0f);
			break;
		case 4:
			painter.SetOrigin(BPoint(in.Coord(), in.Coord()));
			break;
		case 5:
			// Ranges from 0 to 15.9375, so a scale of zero occurs too.
			painter.SetScale(float(in.Byte()) / 16.0f);
			break;
		case 6: {
			BRegion region;
			int n = in.Byte() % 4;
			// With n at 0 the region stays empty, and an empty region is passed on as the clipping
			// too.
			for (int i = 0; i < n; i++) {
				if (in.Byte() & 1)
					region.Include(in.Rect());
				else
					region.Exclude(in.Rect());
			}
			if (in.Byte() & 1)
				painter.SetClipping(&region);
			else
				painter.ConstrainClipping(&region);
			break;
		}
		case 7:
			// The input decides the order, so a pop can come with no push before it, and pushes
			// may stay unmatched at the end.
			if (in.Byte() & 1)
				painter.PushState();
			else
				painter.PopState();
			break;
		case 8: {
			pattern p;
			for (uint8& b : p.data)
				b = in.Byte();
			painter.FillRect(in.Rect(), p);
			break;
		}
		case 9:
			painter.StrokeRect(in.Rect(), (in.Byte() & 1) ? B_SOLID_HIGH : B_MIXED_COLORS);
			break;
		case 10: {
			BPoint a(in.Coord(), in.Coord()), b(in.Coord(), in.Coord());
			painter.StrokeLine(a, b, (in.Byte() & 1) ? B_SOLID_HIGH : B_MIXED_COLORS);
			break;
		}
		case 11: {
			BRegion region(in.Rect());
			region.Include(in.Rect());
			painter.FillRegion(region);
			break;
		}
		// Two of the 14 command values lead here, which gives bitmaps twice the share of any other
		// command.
		case 12:
		case 13: {
			color_space space = kSpaces[in.Byte() % (sizeof kSpaces / sizeof kSpaces[0])];
			int32 w = 1 + in.Byte() % 40, h = 1 + in.Byte() % 40;
			int32 bpr = bytes_per_row_for(space, w);
			std::vector<uint8> pixels(size_t(bpr) * size_t(h));
			for (size_t i = 0; i < pixels.size(); i++)
				pixels[i] = uint8(i * 37 + 11);
			kit::PixelSource source = {pixels.data(), w, h, bpr, space};
			painter.SetBlendingMode((in.Byte() & 1) ? B_CONSTANT_ALPHA : B_PIXEL_ALPHA,
			                        B_ALPHA_OVERLAY);
			// The two rectangles are drawn independently, so the blit may stretch, shrink or reach
			// outside the source.
			painter.DrawBitmap(source, in.Rect(), in.Rect());
			break;
		}
		}
		// Checked after every command, so a trap points at the one that did the damage.
		if (!intact())
			__builtin_trap();
	}
	return 0;
}

// kit::Painter: the drawing engine behind views. It paints into a 32-bit surface (a window's back
// buffer or a bitmap's memory) with integer pixel semantics and knows nothing of views or windows.
//
// Coordinates. Pixel centres lie on whole numbers. A point p is mapped to the device (surface)
// pixel round(p * scale + origin), where round(v) = floor(v + 0.5). A rectangle (l, t, r, b)
// includes its right and bottom edges; it covers the device columns from round(l * s + ox) to
// round((r + 1) * s + ox) - 1 (rows likewise), so at scale 1 FillRect(0, 0, 9, 9) is 10 x 10
// pixels and at scale 2 FillRect(0, 0, 1, 1) is 4 x 4.
//
// Patterns are 8 x 8 bits aligned to the surface: device pixel (x, y) takes bit 7 - (x & 7) of
// row y & 7; a set bit draws the high colour, a clear bit the low colour.
//
// Drawing modes, per pixel, for a colour c (high or low by the pattern bit) or a bitmap's pixel:
// - B_OP_COPY writes c; a B_RGB32 surface gets alpha 255, a B_RGBA32 surface c's alpha.
// - B_OP_OVER with patterns writes only the set bits (as COPY) and leaves the clear ones alone.
//   With bitmaps it skips transparent source pixels: alpha 0 in B_RGBA32 and B_RGBA15, the colour
//   B_TRANSPARENT_COLOR (0x77, 0x74, 0x77) in the colour spaces without alpha (whatever their
//   unused byte), the index B_TRANSPARENT_MAGIC_CMAP8.
// - B_OP_ALPHA composites c over the pixel: d = (c * a + d * (255 - a) + 127) / 255, with a the
//   colour's own alpha (B_PIXEL_ALPHA; both pattern colours use their own, a bitmap pixel its
//   alpha or 255) or the high colour's alpha for everything (B_CONSTANT_ALPHA). On a B_RGBA32
//   surface the alpha becomes a + da * (255 - a) / 255.
// - B_OP_SUBTRACT: d = max(d - c, 0) per channel; B_OP_ADD: d = min(d + c, 255); B_OP_MIN and
//   B_OP_MAX per channel; B_OP_BLEND: (d + c + 1) / 2. These include alpha on a B_RGBA32 surface.
// - B_OP_INVERT: set bits invert the pixel's colour; B_OP_ERASE: set bits write the low colour.
// - B_OP_SELECT draws as COPY; bitmaps in INVERT, ERASE and SELECT draw as COPY too.
//
// Lines: StrokeLine walks a Bresenham line between the two mapped end points, both included
// (at major step i the minor offset is round(i * minor / major), walked from the end with the
// smaller major coordinate), and stamps a square pen on every pixel: with P = max(1,
// round(penSize)) its side is n = round(P * scale * ratio) pixels (1 to 4096) and its top-left
// corner lies round(floor((P - 1) / 2) * scale * ratio) pixels up and left of the line pixel. So a
// 1-unit line is `ratio` device pixels wide at whole ratios and round(ratio) wide at fractional
// ones (2 at 1.5, 1 at 1.25): every line of a drawing is as wide as every other, which a cell's
// own width (1 or 2 at 1.5) would not give. A thick line is filled
// as one shape, so no pixel is drawn twice. StrokeRect draws the band this pen leaves when stamped
// along the rectangle's edges; at pen size 1 that is exactly the edge pixels.
//
// Clipping: nothing is written outside the surface or outside the clipping region (given in units,
// kept as the device pixels it covers by the rectangle rule above). Every operation touches only
// its visible pixels, so its cost follows what is visible; DrawBitmap never reads source pixels
// that do not land in the visible area.
//
// DrawBitmap scales by nearest neighbour, straight from the source rectangle to the device
// rectangle the destination covers (there is no intermediate at unit size). With the source
// rectangle's columns sl..sr (edges rounded, sw = sr - sl + 1) and the destination's device
// columns dl..dr (dw = dr - dl + 1), device column x shows source column sl + floor((x - dl + 0.5)
// * sw / dw), computed exactly in integers and clamped to sl..sr; rows likewise. Source pixels
// outside the bitmap are not drawn. A destination sw / ratio units wide (sh / ratio high) is dw =
// sw device pixels exactly, wherever it starts: one bitmap pixel per device pixel.
// Sources: B_RGB32, B_RGBA32, B_RGB24, B_RGB16, B_RGB15, B_RGBA15 and their _BIG forms, B_CMAP8
// (the system palette), B_GRAY8 and B_GRAY1 (a set bit is black, the leftmost pixel in the most
// significant bit).
//
// Text: DrawString paints with QPainter on a QImage over the surface memory (no copy) in the high
// colour, glyphs only, with the font at its size times the ratio (so glyphs are rasterised and
// hinted at device resolution, not enlarged). The point is the left end of the baseline: the text
// starts at the left edge of that pixel column and rests on that pixel row. COPY and OVER draw the
// glyphs opaque, ALPHA with the high colour's alpha, other modes as COPY. Without a QGuiApplication
// nothing is drawn.
//
// State: colours, modes, pen, font and scale are a GraphicsState, the painter's own or one it is
// given (a view's: SetState), read at every call and never copied. The origin and the clipping
// place the user coordinates on this surface and belong to the painter, as does the ratio, which
// belongs to the surface. The state stack (PushState/PopState) saves and restores the state, the
// origin and the clipping. A Painter is used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "GraphicsState.h"
#include "Rect.h"
#include "Region.h"

class BBitmap;

namespace kit
{

// Pixels to draw from: a bitmap's memory described by hand.
struct PixelSource {
	const void* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
	color_space space = B_NO_COLOR_SPACE;
};

class Painter
{
public:
	Painter();
	// A surface of `width` x `height` pixels at a 4-byte aligned address, rows `bytesPerRow` (a
	// multiple of 4) apart, B_RGB32 or B_RGBA32.
	Painter(void* bits, int32 width, int32 height, int32 bytesPerRow, color_space space = B_RGB32);
	~Painter();
	Painter(const Painter&) = delete;
	Painter& operator=(const Painter&) = delete;

	// Replaces the surface; the state and the ratio are kept, the clipping is reset to the whole
	// surface. B_BAD_VALUE (and no surface: nothing is drawn) for NULL bits, a bad size or colour
	// space.
	status_t SetSurface(void* bits, int32 width, int32 height, int32 bytesPerRow,
	                    color_space space = B_RGB32);
	// A B_RGB32 or B_RGBA32 bitmap's memory.
	status_t SetSurface(BBitmap* bitmap);
	bool HasSurface() const { return fBits != nullptr; }
	int32 SurfaceWidth() const { return fWidth; }
	int32 SurfaceHeight() const { return fHeight; }

	// Draws with `state` from now on (it must outlive that use); NULL: the painter's own state.
	void SetState(GraphicsState* state) { fState = state != nullptr ? state : &fOwnState; }

	void SetHighColor(rgb_color color) { fState->high = color; }
	void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fState->high = {r, g, b, a}; }
	rgb_color HighColor() const { return fState->high; }
	void SetLowColor(rgb_color color) { fState->low = color; }
	void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { fState->low = {r, g, b, a}; }
	rgb_color LowColor() const { return fState->low; }
	void SetDrawingMode(drawing_mode mode) { fState->mode = mode; }
	drawing_mode DrawingMode() const { return fState->mode; }
	void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
	void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
	// Sizes are kept within 0 to GraphicsState::kMaxPenSize.
	void SetPenSize(float size) { fState->SetPenSize(size); }
	float PenSize() const { return fState->PenSize(); }
	void MovePenTo(BPoint point) { fState->pen = point; }
	BPoint PenLocation() const { return fState->pen; }

	// Device pixels per unit, 1 by default. Ratios that are not a number, <= 0 or above kMaxRatio
	// are ignored. Set it before the clipping: a clipping set earlier keeps the pixels it covered.
	static constexpr float kMaxRatio = 16.0f;
	void SetDeviceRatio(float ratio);
	float DeviceRatio() const { return fRatio; }

	// Translation applied after the scale, in units: device = (user * scale + origin) * ratio.
	void SetOrigin(BPoint origin) { fPlacement.origin = origin; }
	BPoint Origin() const { return fPlacement.origin; }
	// Scale factors <= 0, above GraphicsState::kMaxScale or not a number are ignored.
	void SetScale(float scale) { fState->SetScale(scale); }
	float Scale() const { return fState->Scale(); }

	void SetFont(const BFont& font, uint32 mask = B_FONT_ALL);
	const BFont& Font() const { return fState->font; }

	// Clipping in units (the surface's pixels at ratio 1). SetClipping(NULL) allows the whole
	// surface; ConstrainClipping intersects the current clipping with `region` (NULL: no change).
	void SetClipping(const BRegion* region);
	void ConstrainClipping(const BRegion* region);
	// The device pixels drawing may touch now (clipping within the surface).
	BRegion Clipping() const;

	void PushState();
	// Restores the last pushed state; does nothing when none is left.
	void PopState();
	int32 StateDepth() const { return int32(fStack.size()); }

	void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
	void StrokeLine(BPoint from, BPoint to, const pattern& p = B_SOLID_HIGH);
	// Moves the pen to `to` as well.
	void StrokeLine(BPoint to, const pattern& p = B_SOLID_HIGH);
	// `region` in user coordinates, each rectangle mapped like a FillRect.
	void FillRegion(const BRegion& region, const pattern& p = B_SOLID_HIGH);

	void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const PixelSource& source, BRect sourceRect, BRect destination);

	// Draws `length` bytes of `utf8` (up to a NUL) at `where`; moves the pen to the end of the
	// text.
	void DrawString(const char* utf8, BPoint where, int32 length = INT32_MAX);
	void DrawString(const char* utf8, int32 length = INT32_MAX);

	// Device rectangle of a user rectangle by the mapping above (may lie outside the surface).
	clipping_rect MapRect(BRect rect) const;

	// The device pixels a rectangle or region of units covers at `ratio` (origin 0, scale 1): the
	// rectangle rule above, so neighbouring rectangles stay neighbours and a region's rectangles
	// stay disjoint. The identity at ratio 1.
	static clipping_rect DeviceRect(clipping_rect units, float ratio);
	static BRegion DeviceRegion(const BRegion& units, float ratio);

private:
	// Where user coordinates land on the surface and which surface pixels may be touched.
	struct Placement {
		BPoint origin;
		bool clipped = false; // false: the whole surface
		BRegion clip;
	};
	struct Saved {
		GraphicsState state;
		Placement placement;
	};

	int32 MapX(float x) const;
	int32 MapY(float y) const;
	// The view scale times the ratio: device pixels per user unit.
	double DeviceScale() const { return double(fState->Scale()) * fRatio; }
	// Fills the device rectangle (not yet clipped) with the pattern in the current mode.
	void FillDeviceRect(clipping_rect rect, const pattern& p);
	// Fills row spans: spans[i] covers columns first..last of row top + i (first > last: none).
	void FillDeviceSpans(int32 top, const std::vector<std::pair<int32, int32>>& spans,
	                     const pattern& p);
	void FillClippedRect(const clipping_rect& rect, const pattern& p);
	// The visible part of a device rectangle, as disjoint rectangles.
	void VisibleRects(const clipping_rect& rect, std::vector<clipping_rect>& out) const;

	uint8* fBits = nullptr;
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fBytesPerRow = 0;
	bool fHasAlpha = false; // B_RGBA32 surface
	float fRatio = 1.0f;
	GraphicsState fOwnState;
	GraphicsState* fState = &fOwnState; // never NULL
	Placement fPlacement;
	std::vector<Saved> fStack;
};

} // namespace kit

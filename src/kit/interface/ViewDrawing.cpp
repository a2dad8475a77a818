// BView's drawing calls, mapped onto the window's painter, and the update pass of a view tree.
//
// Mapping: a view point p lands on the window (or bitmap) unit
//   WindowOffset() + (p - Bounds().LeftTop()) * scale,
// so the painter's origin is WindowOffset() - Bounds().LeftTop() * scale with the view's scale;
// the clipping is given in window units too, and the window's painter maps both onto its buffer's
// device pixels (its ratio: 1 for bitmaps and print pages, whose units are their pixels).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "Painter.h"
#include "View.h"
#include "Window.h"
#include "WindowAccess.h"

// One drawing call of a view: the window's painter draws with the view's own state while the
// scope lasts, within `clip`, and goes back to its own state when the scope ends, so it never
// holds on to a view that may go away.
class DrawingScope
{
public:
	DrawingScope() = default;
	DrawingScope(const DrawingScope&) = delete;
	DrawingScope& operator=(const DrawingScope&) = delete;
	~DrawingScope()
	{
		if (painter != nullptr)
			painter->SetState(nullptr);
	}

	kit::Painter* painter = nullptr;
	BRegion clip; // window coordinates (the page's while printing)
	// Printing: the view's state at the page's scale (the view moves its own pen).
	kit::GraphicsState printState;
};

bool BView::BeginDrawing(DrawingScope& scope)
{
	if (fPrintTarget != nullptr)
		return BeginPrintDrawing(scope);
	if (fWindow == nullptr || kit::WindowAccess::PainterOf(fWindow) == nullptr)
		return false;
	ClippingInWindow(&scope.clip);
	if (scope.clip.CountRects() == 0)
		return false;
	kit::Painter* painter = kit::WindowAccess::PainterOf(fWindow);
	BPoint base = WindowOffset();
	float scale = fState.Scale();
	painter->SetState(&fState);
	painter->SetClipping(&scope.clip);
	painter->SetOrigin(BPoint(base.x - fScrollOrigin.x * scale, base.y - fScrollOrigin.y * scale));
	scope.painter = painter;
	return true;
}

// Printing: the view's rect lands at the target's origin, one view unit covering its scale times
// the target's device scale pixels; drawing stays inside rect and the view's clipping constraint.
// The painter draws with a copy of the view's state at that scale.
bool BView::BeginPrintDrawing(DrawingScope& scope)
{
	const kit::PrintTarget& target = *fPrintTarget;
	scope.printState = fState;
	float scale = fState.Scale() * target.deviceScale;
	scope.printState.SetScale(scale);
	if (scope.printState.Scale() != scale)
		return false; // beyond what a painter can map
	kit::Painter* painter = target.painter;
	painter->SetState(&scope.printState);
	painter->SetOrigin(BPoint(target.origin.x - target.rect.left * scale,
	                          target.origin.y - target.rect.top * scale));
	scope.painter = painter;
	scope.clip.Set(painter->MapRect(target.rect));
	BRegion surface(clipping_rect{0, 0, painter->SurfaceWidth() - 1, painter->SurfaceHeight() - 1});
	scope.clip.IntersectWith(&surface);
	if (fState.HasClipping()) {
		BRegion mapped;
		for (int32 i = 0; i < fState.Clipping().CountRects(); i++)
			mapped.Include(painter->MapRect(fState.Clipping().RectAt(i)));
		scope.clip.IntersectWith(&mapped);
	}
	painter->SetClipping(&scope.clip);
	return scope.clip.CountRects() > 0;
}

void BView::DrawForPrint(kit::Painter* painter, BRect rect, BPoint origin, float deviceScale)
{
	kit::PrintTarget target{painter, rect, origin, deviceScale};
	fPrintTarget = &target;
	fPrinting = true;
	Draw(rect);
	fPrinting = false;
	fPrintTarget = nullptr;
}

void BView::MarkDrawn(const DrawingScope& scope, BRect rect, float penSize) const
{
	// What a view draws for the printer is on paper, not in its window.
	if (fWindow == nullptr || fInDraw || fPrintTarget != nullptr || !rect.IsValid())
		return;
	// The window rectangle the view rectangle covers (pen overhang included), cut to the clipping.
	BPoint base = WindowOffset();
	float scale = fState.Scale();
	float grow = std::ceil(penSize / 2) + 1;
	BRect device(base.x + (rect.left - fScrollOrigin.x) * scale - grow,
	             base.y + (rect.top - fScrollOrigin.y) * scale - grow,
	             base.x + (rect.right + 1 - fScrollOrigin.x) * scale + grow,
	             base.y + (rect.bottom + 1 - fScrollOrigin.y) * scale + grow);
	device = device & scope.clip.Frame();
	if (device.IsValid())
		kit::WindowAccess::NoteDrawn(fWindow, device);
}

void BView::StrokeLine(BPoint toPoint, ::pattern p)
{
	StrokeLine(fState.pen, toPoint, p);
}

void BView::StrokeLine(BPoint start, BPoint end, ::pattern p)
{
	fState.pen = end;
	DrawingScope scope;
	if (!BeginDrawing(scope))
		return;
	scope.painter->StrokeLine(start, end, p);
	BRect r(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
	        std::max(start.y, end.y));
	MarkDrawn(scope, r, fState.PenSize());
}

void BView::StrokeRect(BRect rect, ::pattern p)
{
	DrawingScope scope;
	if (!rect.IsValid() || !BeginDrawing(scope))
		return;
	scope.painter->StrokeRect(rect, p);
	MarkDrawn(scope, rect, fState.PenSize());
}

void BView::FillRect(BRect rect, ::pattern p)
{
	DrawingScope scope;
	if (!rect.IsValid() || !BeginDrawing(scope))
		return;
	scope.painter->FillRect(rect, p);
	MarkDrawn(scope, rect, 0);
}

void BView::FillRegion(BRegion* region, ::pattern p)
{
	DrawingScope scope;
	if (region == nullptr || region->CountRects() == 0 || !BeginDrawing(scope))
		return;
	scope.painter->FillRegion(*region, p);
	MarkDrawn(scope, region->Frame(), 0);
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, fState.pen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	BRect bounds = bitmap->Bounds();
	DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect viewRect)
{
	if (bitmap == nullptr || !bitmap->IsValid())
		return;
	DrawBitmap(bitmap, bitmap->Bounds(), viewRect);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect)
{
	DrawingScope scope;
	if (bitmap == nullptr || !bitmap->IsValid() || !bitmapRect.IsValid() || !viewRect.IsValid() ||
	    !BeginDrawing(scope))
		return;
	scope.painter->DrawBitmap(bitmap, bitmapRect, viewRect);
	MarkDrawn(scope, viewRect, 0);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect)
{
	DrawBitmap(bitmap, bitmapRect, viewRect);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect viewRect)
{
	DrawBitmap(bitmap, viewRect);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
	DrawBitmap(bitmap, where);
}

void BView::DrawString(const char* string, const void* escapement)
{
	DrawString(string, fState.pen, escapement);
}

void BView::DrawString(const char* string, BPoint where, const void* escapement)
{
	if (string == nullptr)
		return;
	DrawString(string, int32(strlen(string)), where);
}

void BView::DrawString(const char* string, int32 length, BPoint where)
{
	if (string == nullptr || length <= 0)
		return;
	float width = fState.font.StringWidth(string, length);
	fState.pen = BPoint(where.x + width, where.y);
	DrawingScope scope;
	if (!BeginDrawing(scope))
		return;
	scope.painter->DrawString(string, where, length);
	NoteDrawnText(string, length);
	font_height height;
	fState.font.GetHeight(&height);
	BRect box(where.x - 2, where.y - std::ceil(height.ascent) - 2, where.x + width + 2,
	          where.y + std::ceil(height.descent) + 2);
	MarkDrawn(scope, box, 0);
}

void BView::DrawTree(const BRegion& update)
{
	if (IsHidden())
		return;
	BRect visible = VisibleFrameInWindow();
	if (!visible.IsValid() || !update.Intersects(visible))
		return;
	if (!IsNativeWidget()) {
		// A Draw of everything the view shows (not of a part of it) tells the text it shows.
		BRegion rest;
		ClippingInWindow(&rest);
		rest.Exclude(&update);
		const bool whole = rest.CountRects() == 0;
		fInDraw = true;
		fUpdateRegion = &update;
		BRegion clip;
		ClippingInWindow(&clip);
		if (clip.CountRects() > 0) {
			if (fViewColor != B_TRANSPARENT_COLOR &&
			    kit::WindowAccess::PainterOf(fWindow) != nullptr) {
				kit::GraphicsState erase;
				erase.high = fViewColor;
				DrawingScope scope;
				scope.painter = kit::WindowAccess::PainterOf(fWindow);
				scope.painter->SetState(&erase);
				scope.painter->SetClipping(&clip);
				scope.painter->SetOrigin(BPoint(0, 0));
				scope.painter->FillRect(clip.Frame(), B_SOLID_HIGH);
			}
			if ((fFlags & B_WILL_DRAW) != 0) {
				std::string drawn;
				if (whole)
					fDrawing = &drawn;
				BRect area = clip.Frame();
				BRect inView = ConvertFromWindow(area);
				float scale = fState.Scale();
				if (scale != 1) {
					BPoint base = WindowOffset();
					inView = BRect(fScrollOrigin.x + (area.left - base.x) / scale,
					               fScrollOrigin.y + (area.top - base.y) / scale,
					               fScrollOrigin.x + (area.right - base.x) / scale,
					               fScrollOrigin.y + (area.bottom - base.y) / scale);
				}
				Draw(inView);
				if (fDrawing != nullptr)
					fDrawnText = std::move(drawn);
				fDrawing = nullptr;
			}
		}
		fInDraw = false;
		fUpdateRegion = nullptr;
	}
	for (BView* child : fChildren)
		child->DrawTree(update);
}

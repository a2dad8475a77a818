// BView's drawing calls, mapped onto the window's painter, and the update pass of a view tree.
//
// Mapping: a view point p lands on the window (or bitmap) pixel
//   WindowOffset() + (p - Bounds().LeftTop()) * scale,
// so the painter's origin is WindowOffset() - Bounds().LeftTop() * scale with the view's scale.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "Painter.h"
#include "View.h"
#include "Window.h"

// Sets the window's painter up for one drawing call of a view and records what was touched.
class DrawingScope
{
public:
	BView* view = nullptr;
	kit::Painter* painter = nullptr;
	BRegion clip; // window coordinates
};

bool BView::BeginDrawing(DrawingScope& scope)
{
	kit::Painter* painter;
	if (fPrintTarget != nullptr) {
		if (!BeginPrintDrawing(scope))
			return false;
		painter = fPrintTarget->painter;
	} else {
		if (fWindow == nullptr || fWindow->Painter() == nullptr)
			return false;
		ClippingInWindow(&scope.clip);
		if (scope.clip.CountRects() == 0)
			return false;
		painter = fWindow->Painter();
		BPoint base = WindowOffset();
		painter->SetClipping(&scope.clip);
		painter->SetScale(fState.scale);
		painter->SetOrigin(BPoint(base.x - fScrollOrigin.x * fState.scale,
		                          base.y - fScrollOrigin.y * fState.scale));
	}
	painter->SetHighColor(fState.high);
	painter->SetLowColor(fState.low);
	painter->SetDrawingMode(fState.mode);
	painter->SetBlendingMode(fState.srcAlpha, fState.alphaFunc);
	painter->SetPenSize(fState.penSize);
	scope.view = this;
	scope.painter = painter;
	return true;
}

// Printing: the view's rect lands at the target's origin, one view unit covering scale x the
// target's device scale pixels; drawing stays inside rect and the view's clipping constraint.
bool BView::BeginPrintDrawing(DrawingScope& scope)
{
	const kit::PrintTarget& target = *fPrintTarget;
	kit::Painter* painter = target.painter;
	float scale = fState.scale * target.deviceScale;
	painter->SetScale(scale);
	painter->SetOrigin(BPoint(target.origin.x - target.rect.left * scale,
	                          target.origin.y - target.rect.top * scale));
	painter->SetClipping(nullptr);
	scope.clip.Set(painter->MapRect(target.rect));
	BRegion surface(clipping_rect{0, 0, painter->SurfaceWidth() - 1, painter->SurfaceHeight() - 1});
	scope.clip.IntersectWith(&surface);
	if (fState.hasClipping) {
		BRegion mapped;
		for (int32 i = 0; i < fState.clipping.CountRects(); i++)
			mapped.Include(painter->MapRect(fState.clipping.RectAt(i)));
		scope.clip.IntersectWith(&mapped);
	}
	if (scope.clip.CountRects() == 0)
		return false;
	painter->SetClipping(&scope.clip);
	return true;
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

void BView::MarkDrawn(BRect windowRect) const
{
	// What a view draws for the printer is on paper, not in its window.
	if (fPrintTarget != nullptr)
		return;
	if (fWindow != nullptr && !fInDraw && windowRect.IsValid())
		fWindow->NoteDrawn(windowRect);
}

namespace
{

// The window rectangle a view rectangle covers (pen overhang included), cut to the clipping.
BRect Touched(const BView* view, BRect rect, float pen, const BRegion& clip, BPoint base,
              BPoint scroll, float scale)
{
	float grow = std::ceil(pen / 2) + 1;
	BRect device(base.x + (rect.left - scroll.x) * scale - grow,
	             base.y + (rect.top - scroll.y) * scale - grow,
	             base.x + (rect.right + 1 - scroll.x) * scale + grow,
	             base.y + (rect.bottom + 1 - scroll.y) * scale + grow);
	return device & clip.Frame();
}

} // namespace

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
	MarkDrawn(
	    Touched(this, r, fState.penSize, scope.clip, WindowOffset(), fScrollOrigin, fState.scale));
}

void BView::StrokeRect(BRect rect, ::pattern p)
{
	DrawingScope scope;
	if (!rect.IsValid() || !BeginDrawing(scope))
		return;
	scope.painter->StrokeRect(rect, p);
	MarkDrawn(Touched(this, rect, fState.penSize, scope.clip, WindowOffset(), fScrollOrigin,
	                  fState.scale));
}

void BView::FillRect(BRect rect, ::pattern p)
{
	DrawingScope scope;
	if (!rect.IsValid() || !BeginDrawing(scope))
		return;
	scope.painter->FillRect(rect, p);
	MarkDrawn(Touched(this, rect, 0, scope.clip, WindowOffset(), fScrollOrigin, fState.scale));
}

void BView::FillRegion(BRegion* region, ::pattern p)
{
	DrawingScope scope;
	if (region == nullptr || region->CountRects() == 0 || !BeginDrawing(scope))
		return;
	scope.painter->FillRegion(*region, p);
	MarkDrawn(
	    Touched(this, region->Frame(), 0, scope.clip, WindowOffset(), fScrollOrigin, fState.scale));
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
	MarkDrawn(Touched(this, viewRect, 0, scope.clip, WindowOffset(), fScrollOrigin, fState.scale));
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
	scope.painter->SetFont(fState.font);
	scope.painter->DrawString(string, where, length);
	font_height height;
	fState.font.GetHeight(&height);
	BRect box(where.x - 2, where.y - std::ceil(height.ascent) - 2, where.x + width + 2,
	          where.y + std::ceil(height.descent) + 2);
	MarkDrawn(Touched(this, box, 0, scope.clip, WindowOffset(), fScrollOrigin, fState.scale));
}

void BView::DrawTree(const BRegion& update)
{
	if (IsHidden())
		return;
	BRect visible = VisibleFrameInWindow();
	if (!visible.IsValid() || !update.Intersects(visible))
		return;
	if (!IsNativeWidget()) {
		fInDraw = true;
		fUpdateRegion = &update;
		BRegion clip;
		ClippingInWindow(&clip);
		if (clip.CountRects() > 0) {
			if (fViewColor != B_TRANSPARENT_COLOR && fWindow->Painter() != nullptr) {
				kit::Painter* painter = fWindow->Painter();
				painter->SetClipping(&clip);
				painter->SetScale(1);
				painter->SetOrigin(BPoint(0, 0));
				painter->SetDrawingMode(B_OP_COPY);
				painter->SetHighColor(fViewColor);
				painter->FillRect(clip.Frame(), B_SOLID_HIGH);
			}
			if ((fFlags & B_WILL_DRAW) != 0) {
				BRect area = clip.Frame();
				BRect inView = ConvertFromWindow(area);
				if (fState.scale != 1) {
					BPoint base = WindowOffset();
					inView = BRect(fScrollOrigin.x + (area.left - base.x) / fState.scale,
					               fScrollOrigin.y + (area.top - base.y) / fState.scale,
					               fScrollOrigin.x + (area.right - base.x) / fState.scale,
					               fScrollOrigin.y + (area.bottom - base.y) / fState.scale);
				}
				Draw(inView);
			}
		}
		fInDraw = false;
		fUpdateRegion = nullptr;
	}
	for (BView* child : fChildren)
		child->DrawTree(update);
}

// Geometry: the view's side of the layout (ImageViewport does the arithmetic): where the image
// goes for the view's bounds, the scroll bars' ranges, scrolling within them with the caption
// held in place, the wheel and the zoom, the fit modes and the alignment.
#include <cmath>

#include "Bitmap.h"
#include "Message.h"
#include "PictraView.h"
#include "ScrollBar.h"

namespace
{

constexpr float kWheelFactor = 40.0f;
// View units per device pixel are 1 until the view draws at the window's device pixel ratio.
constexpr float kImageRatio = 1.0f;

} // namespace

BRect PictraView::AlignBitmap()
{
	return fViewport.AlignBitmap(fDocument.Bounds(), kImageRatio, Bounds());
}

void PictraView::Setup(BRect r)
{
	fViewport.Setup(r, fDocument.Bounds());
}

void PictraView::FixupScrollBars()
{
	float width = 0, height = 0;
	if (fDocument.HasImage()) {
		const BRect r = AlignBitmap();
		width = r.Width();
		height = r.Height();
	}
	const BRect v = Bounds();
	FixupScrollBar(B_HORIZONTAL, width, v.Width());
	FixupScrollBar(B_VERTICAL, height, v.Height());
}

void PictraView::FixupScrollBar(orientation o, float bitmapLength, float viewLength)
{
	BScrollBar* bar = ScrollBar(o);
	if (bar == nullptr)
		return;
	const ImageViewport::BarRange range = fViewport.RangeFor(bitmapLength, viewLength);
	bar->SetRange(0, range.range);
	bar->SetProportion(range.proportion);
	bar->SetSteps(ImageViewport::kSmallStep, ImageViewport::kBigStep);
}

float PictraView::LimitToRange(float value, orientation o, ImageViewport::Scroll kind)
{
	BScrollBar* bar = ScrollBar(o);
	if (bar == nullptr)
		return value;
	float min, max;
	bar->GetRange(&min, &max);
	return ImageViewport::LimitToRange(value, kind, bar->Value(), min, max);
}

void PictraView::ScrollRestrictedBy(float dx, float dy)
{
	ScrollRestricted(dx, dy, ImageViewport::Scroll::kBy);
}

void PictraView::ScrollRestricted(float dx, float dy, ImageViewport::Scroll kind)
{
	if (dx != 0)
		dx = LimitToRange(dx, B_HORIZONTAL, kind);
	if (dy != 0)
		dy = LimitToRange(dy, B_VERTICAL, kind);

	// The caption stays where it is in the visible area instead of moving with the pixels: take it
	// away, scroll, and paint it at its place again.
	const bool caption = fShowCaption;
	if (caption) {
		fShowCaption = false;
		UpdateCaption();
	}
	if (kind == ImageViewport::Scroll::kTo)
		ScrollTo(dx, dy);
	else
		ScrollBy(dx, dy);
	if (caption) {
		fShowCaption = true;
		UpdateCaption();
	}
}

void PictraView::MouseWheelChanged(BMessage* message)
{
	float dx = 0, dy = 0;
	// A missing field, or one that holds no number, counts 0.
	if (message->FindFloat("be:wheel_delta_x", &dx) != B_OK || !std::isfinite(dx))
		dx = 0;
	if (message->FindFloat("be:wheel_delta_y", &dy) != B_OK || !std::isfinite(dy))
		dy = 0;
	ScrollRestrictedBy(kWheelFactor * dx, kWheelFactor * dy);
}

void PictraView::ZoomIn()
{
	if (fViewport.ZoomedIn() != fViewport.Zoom())
		SetZoom(fViewport.ZoomedIn());
}

void PictraView::ZoomOut()
{
	if (fViewport.ZoomedOut() != fViewport.Zoom())
		SetZoom(fViewport.ZoomedOut());
}

void PictraView::SetZoom(float zoom)
{
	if ((fScaleBilinear || fDither) && zoom != fViewport.Zoom())
		DeleteScaler();
	fViewport.SetZoom(zoom);
	FixupScrollBars();
	Invalidate();
}

void PictraView::FrameResized(float, float)
{
	FixupScrollBars();
}

void PictraView::FlushToLeftTop()
{
	if (!fDocument.HasImage())
		return;
	ScrollTo(AlignBitmap().LeftTop());
}

void PictraView::SetAlignment(alignment horizontal, vertical_alignment vertical)
{
	if (horizontal == fViewport.HAlignment() && vertical == fViewport.VAlignment())
		return;
	fViewport.SetAlignment(horizontal, vertical);
	FixupScrollBars();
	Invalidate();
}

void PictraView::SetBorder(bool hasBorder)
{
	if (hasBorder == fViewport.HasBorder())
		return;
	fViewport.SetBorder(hasBorder);
	FixupScrollBars();
	Invalidate();
}

void PictraView::SetZoomToBounds(bool enable)
{
	if (enable == fViewport.ZoomToBounds())
		return;
	SettingsSetBool(preferences::kZoomToBounds, enable);
	fViewport.SetZoomToBounds(enable);
	FixupScrollBars();
	Invalidate();
}

void PictraView::SetShrinkToBounds(bool enable)
{
	if (enable == fViewport.ShrinkToBounds())
		return;
	SettingsSetBool(preferences::kShrinkToBounds, enable);
	fViewport.SetShrinkToBounds(enable);
	FixupScrollBars();
	Invalidate();
}

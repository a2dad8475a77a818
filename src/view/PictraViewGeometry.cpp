// Geometry: where the image goes in the view and at what size, the mapping between image pixels
// and view coordinates, the scroll bars' ranges, scrolling within them, the wheel and the zoom.
#include <cmath>

#include "Bitmap.h"
#include "Message.h"
#include "PictraView.h"
#include "ScrollBar.h"

namespace
{

constexpr float kZoomStep = 0.25f;
constexpr float kZoomMin = 0.25f;
constexpr float kZoomMax = 16.0f;
constexpr float kBorder = 16.0f;
constexpr float kSmallStep = 10.0f;
constexpr float kBigStep = 100.0f;
constexpr float kWheelFactor = 40.0f;

// A 32-bit integer toward zero, as the layout arithmetic truncates.
int32 Trunc(double value)
{
	return int32(value);
}

} // namespace

BRect PictraView::AlignBitmap()
{
	const BRect b = fBitmap->Bounds();
	const BRect v = Bounds();
	const float iw = v.Width() - 1;
	const float ih = v.Height() - 1;
	if (iw == 0 || ih == 0)
		return b;

	// The fit tests compare the view's whole bounds with the image, not the inner extent.
	const bool fit = (fShrinkToBounds && (v.Width() <= b.Width() || v.Height() <= b.Height())) ||
	                 (fZoomToBounds && v.Width() > b.Width() && v.Height() > b.Height());
	fScaledToBounds = fit;

	const float width = b.Width() + 1;
	const float height = b.Height() + 1;
	BRect r;
	if (fit) {
		// The scale is a float, the scaled length is formed from it in double precision: a
		// float product would round 47.99999 up to 48 and give the image one row too many.
		const float s = iw / width;
		const double hs = double(s) * double(height);
		if (ih >= hs) {
			const int32 h = Trunc(hs);
			r.Set(0, 0, iw - 1, float(h - 1));
			r.OffsetBy(0, float(Trunc((ih - float(h - 1)) * 0.5)));
		} else {
			const float s2 = ih / height;
			const int32 w = Trunc(double(s2) * double(width));
			r.Set(0, 0, float(w - 1), ih - 1);
			r.OffsetBy(float(Trunc((iw - float(w - 1)) * 0.5)), 0);
		}
	} else {
		r.Set(0, 0, float(Trunc(width * fZoom) - 1), float(Trunc(height * fZoom) - 1));
		if (fHAlignment == B_ALIGN_CENTER && r.Width() < iw)
			r.OffsetBy((iw - r.Width()) * 0.5f, 0);
		else if (fHasBorder)
			r.OffsetBy(kBorder, 0);
		if (fVAlignment == B_ALIGN_MIDDLE && r.Height() < ih)
			r.OffsetBy(0, (ih - r.Height()) * 0.5f);
		else if (fHasBorder)
			r.OffsetBy(0, kBorder);
	}
	// Past the frame.
	r.OffsetBy(1, 1);
	return r;
}

void PictraView::Setup(BRect r)
{
	const BRect b = fBitmap->Bounds();
	fLeft = std::floor(r.left);
	fTop = std::floor(r.top);
	fScaleX = (r.Width() + 1) / (b.Width() + 1);
	fScaleY = (r.Height() + 1) / (b.Height() + 1);
}

BPoint PictraView::ImageToView(BPoint p) const
{
	return BPoint(std::floor(float(double(fScaleX) * p.x + fLeft)),
	              std::floor(float(double(fScaleY) * p.y + fTop)));
}

BRect PictraView::ImageToView(BRect r) const
{
	// Pixel column x covers the view columns from its own left edge up to the left edge of x + 1.
	return BRect(std::floor(float(double(r.left) * fScaleX + fLeft)),
	             std::floor(float(double(r.top) * fScaleY + fTop)),
	             std::floor(float((double(r.right) + 1) * fScaleX + fLeft)) - 1,
	             std::floor(float((double(r.bottom) + 1) * fScaleY + fTop)) - 1);
}

BPoint PictraView::ViewToImage(BPoint p) const
{
	return BPoint(std::floor(float((double(p.x) - fLeft) / fScaleX)),
	              std::floor(float((double(p.y) - fTop) / fScaleY)));
}

void PictraView::FixupScrollBars()
{
	float width = 0, height = 0;
	if (fBitmap != nullptr) {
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
	if (fHasBorder && !fScaledToBounds)
		bitmapLength += 2 * kBorder;
	float range = bitmapLength - viewLength;
	if (range < 0)
		range = 0;
	float proportion = viewLength / bitmapLength;
	if (proportion > 1.0f)
		proportion = 1.0f;
	bar->SetRange(0, range);
	bar->SetProportion(proportion);
	bar->SetSteps(kSmallStep, kBigStep);
}

float PictraView::LimitToRange(float value, orientation o, bool absolute)
{
	BScrollBar* bar = ScrollBar(o);
	if (bar == nullptr)
		return value;
	float t = absolute ? value : value + bar->Value();
	float min, max;
	bar->GetRange(&min, &max);
	if (t < min)
		t = min;
	else if (t > max)
		t = max;
	return absolute ? t : t - bar->Value();
}

void PictraView::ScrollRestrictedBy(float dx, float dy)
{
	ScrollRestricted(dx, dy, false);
}

void PictraView::ScrollRestricted(float dx, float dy, bool absolute)
{
	if (dx != 0)
		dx = LimitToRange(dx, B_HORIZONTAL, absolute);
	if (dy != 0)
		dy = LimitToRange(dy, B_VERTICAL, absolute);

	// The caption stays where it is in the visible area instead of moving with the pixels: take it
	// away, scroll, and paint it at its place again.
	const bool caption = fShowCaption;
	if (caption) {
		fShowCaption = false;
		UpdateCaption();
	}
	if (absolute)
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
	if (fZoom < kZoomMax)
		SetZoom(fZoom + kZoomStep);
}

void PictraView::ZoomOut()
{
	if (fZoom > kZoomMin)
		SetZoom(fZoom - kZoomStep);
}

void PictraView::SetZoom(float zoom)
{
	if ((fScaleBilinear || fDither) && zoom != fZoom)
		DeleteScaler();
	fZoom = zoom;
	FixupScrollBars();
	Invalidate();
}

void PictraView::FrameResized(float, float)
{
	FixupScrollBars();
}

void PictraView::FlushToLeftTop()
{
	if (fBitmap == nullptr)
		return;
	ScrollTo(AlignBitmap().LeftTop());
}

void PictraView::SetAlignment(alignment horizontal, vertical_alignment vertical)
{
	if (horizontal == fHAlignment && vertical == fVAlignment)
		return;
	fHAlignment = horizontal;
	fVAlignment = vertical;
	FixupScrollBars();
	Invalidate();
}

void PictraView::SetBorder(bool hasBorder)
{
	if (hasBorder == fHasBorder)
		return;
	fHasBorder = hasBorder;
	FixupScrollBars();
	Invalidate();
}

void PictraView::SetZoomToBounds(bool enable)
{
	if (enable == fZoomToBounds)
		return;
	SettingsSetBool(preferences::kZoomToBounds, enable);
	fZoomToBounds = enable;
	FixupScrollBars();
	Invalidate();
}

void PictraView::SetShrinkToBounds(bool enable)
{
	if (enable == fShrinkToBounds)
		return;
	SettingsSetBool(preferences::kShrinkToBounds, enable);
	fShrinkToBounds = enable;
	FixupScrollBars();
	Invalidate();
}

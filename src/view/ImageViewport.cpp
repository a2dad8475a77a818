#include "ImageViewport.h"

#include <cmath>

namespace
{

// A 32-bit integer toward zero, as the layout arithmetic truncates.
int32 Trunc(double value)
{
	return int32(value);
}

} // namespace

BRect ImageViewport::ImageUnits(BRect pixels, float ratio)
{
	return BRect(0, 0, (pixels.Width() + 1) / ratio - 1, (pixels.Height() + 1) / ratio - 1);
}

BRect ImageViewport::AlignBitmap(BRect pixels, float ratio, BRect v)
{
	const BRect b = ImageUnits(pixels, ratio);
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

void ImageViewport::Setup(BRect layout, BRect pixels)
{
	fLeft = std::floor(layout.left);
	fTop = std::floor(layout.top);
	fScaleX = (layout.Width() + 1) / (pixels.Width() + 1);
	fScaleY = (layout.Height() + 1) / (pixels.Height() + 1);
}

BPoint ImageViewport::ImageToView(BPoint p) const
{
	return BPoint(std::floor(float(double(fScaleX) * p.x + fLeft)),
	              std::floor(float(double(fScaleY) * p.y + fTop)));
}

BRect ImageViewport::ImageToView(BRect r) const
{
	// Pixel column x covers the view columns from its own left edge up to the left edge of x + 1.
	return BRect(std::floor(float(double(r.left) * fScaleX + fLeft)),
	             std::floor(float(double(r.top) * fScaleY + fTop)),
	             std::floor(float((double(r.right) + 1) * fScaleX + fLeft)) - 1,
	             std::floor(float((double(r.bottom) + 1) * fScaleY + fTop)) - 1);
}

BPoint ImageViewport::ViewToImage(BPoint p) const
{
	return BPoint(std::floor(float((double(p.x) - fLeft) / fScaleX)),
	              std::floor(float((double(p.y) - fTop) / fScaleY)));
}

ImageViewport::BarRange ImageViewport::RangeFor(float layoutLength, float viewLength) const
{
	if (fHasBorder && !fScaledToBounds)
		layoutLength += 2 * kBorder;
	float range = layoutLength - viewLength;
	if (range < 0)
		range = 0;
	float proportion = viewLength / layoutLength;
	if (proportion > 1.0f)
		proportion = 1.0f;
	return BarRange{range, proportion};
}

float ImageViewport::LimitToRange(float value, Scroll kind, float position, float min, float max)
{
	float t = kind == Scroll::kTo ? value : value + position;
	if (t < min)
		t = min;
	else if (t > max)
		t = max;
	return kind == Scroll::kTo ? t : t - position;
}

float ImageViewport::ZoomedIn() const
{
	return fZoom < kZoomMax ? fZoom + kZoomStep : fZoom;
}

float ImageViewport::ZoomedOut() const
{
	return fZoom > kZoomMin ? fZoom - kZoomStep : fZoom;
}

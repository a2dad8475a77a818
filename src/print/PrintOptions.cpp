/*
 * Keeps two coupled pairs of numbers, scale with resolution and width with height, and turns the
 * chosen option into one print width.
 */
#include "PrintOptions.h"

#include <algorithm>

PrintOptions::PrintOptions()
    : fBounds(0, 0, -1, -1), fOption(kPrintFitToPage), fZoomFactor(1.0f), fDPI(72.0f),
      fWidth(1024.0f / 72.0f), fHeight(768.0f / 72.0f)
{
}

void PrintOptions::SetBounds(BRect bounds)
{
	fBounds = bounds;
}

void PrintOptions::SetZoomFactor(float zoom)
{
	fZoomFactor = zoom;
	fDPI = 72.0f / zoom;
}

void PrintOptions::SetDPI(float dpi)
{
	fDPI = dpi;
	fZoomFactor = 72.0f / dpi;
}

void PrintOptions::SetWidth(float width)
{
	fWidth = width;
	// Needs SetBounds first, since the initial bounds count 0 pixels each way.
	fHeight = (fBounds.bottom - fBounds.top + 1) * width / (fBounds.right - fBounds.left + 1);
}

void PrintOptions::SetHeight(float height)
{
	fHeight = height;
	fWidth = (fBounds.right - fBounds.left + 1) * height / (fBounds.bottom - fBounds.top + 1);
}

float PrintOptions::PrintWidth(BRect printable) const
{
	const float iw = fBounds.Width() + 1, ih = fBounds.Height() + 1;
	switch (fOption) {
	case kPrintFitToPage:
		// The tighter page edge decides: 200 by 100 pixels on a 400 by 100 point area gives
		// min(400, 100 * 200 / 100) = 200.
		return std::min(printable.Width() + 1, (printable.Height() + 1) * iw / ih);
	case kPrintZoom:
		return iw * fZoomFactor;
	case kPrintDpi:
		return iw * 72 / fDPI;
	case kPrintWidth:
	case kPrintHeight:
		return fWidth;
	default:
		return iw;
	}
}

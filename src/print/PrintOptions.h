// PrintOptions: how large an image comes out on paper, a small record copied by value. The print
// size is chosen by fOption: fitted to the page, a zoom factor, a resolution, or a width (and
// height) in points (1/72 inch).
//
// Invariants kept by the setters: zoom and resolution describe the same scale, fDPI = 72 /
// fZoomFactor; width and height keep the aspect ratio of fBounds (width + 1 by height + 1
// pixels, a BRect including its right and bottom edges). SetBounds changes nothing else, so the
// ratio holds again only after the next SetWidth or SetHeight. Values have no range limits: a zoom
// or resolution of 0 makes the other one infinite. The fields are read directly by their users.
#pragma once

#include "Rect.h"
#include "SupportDefs.h"

enum {
	kPrintFitToPage = 0, // fit into the printable rectangle, keeping the aspect ratio
	kPrintZoom = 1,      // image width times fZoomFactor
	kPrintDpi = 2,       // image width times 72 / fDPI
	kPrintWidth = 3,     // fWidth
	kPrintHeight = 4,    // fWidth as well (the same choice as kPrintWidth)
};

class PrintOptions
{
public:
	PrintOptions();

	void SetBounds(BRect bounds);
	void SetZoomFactor(float zoom);
	void SetDPI(float dpi);
	void SetWidth(float width);
	void SetHeight(float height);

	// The width in points the image of fBounds is printed at by fOption on a page whose
	// printable area is `printable`: fitted into it keeping the aspect ratio, scaled by
	// fZoomFactor, at fDPI dots per inch (a pixel being a dot), or fWidth; any other option
	// prints a pixel a point.
	float PrintWidth(BRect printable) const;

	BRect fBounds;
	int32 fOption;
	float fZoomFactor;
	float fDPI;
	float fWidth;
	float fHeight;
};

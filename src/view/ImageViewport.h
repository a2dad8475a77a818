// ImageViewport: where the image goes in the view and at what size, as arithmetic over its own
// state — fitted to the view (shrunk or zoomed to it), or zoomed and aligned inside a 16-unit
// margin — the mapping between image pixels and view coordinates, the scroll bars' ranges and
// the limits of scrolling within them. It touches no window: the view applies what it computes
// (the bars, the scrolling, the redraws), and tests can check it alone.
//
// Device pixels: an image's size in view units is its size in pixels divided by the device pixel
// ratio (ImageUnits). That division is made here and nowhere else; the view passes ratio 1.
//
// Invariants: Zoom() stays in [kZoomMin, kZoomMax] when changed by ZoomedIn/ZoomedOut steps;
// ScaledToBounds() tells whether the last AlignBitmap fitted the image to the view; the mapping
// (Left, Top, ScaleX, ScaleY) is the one the last Setup made, and ImageToView and ViewToImage
// are its only conversions.
#pragma once

#include "InterfaceDefs.h"
#include "Point.h"
#include "Rect.h"
#include "SupportDefs.h"

class ImageViewport
{
public:
	static constexpr float kZoomStep = 0.25f;
	static constexpr float kZoomMin = 0.25f;
	static constexpr float kZoomMax = 16.0f;
	// The margin around an image that is not fitted, and the scroll bars' steps.
	static constexpr float kBorder = 16.0f;
	static constexpr float kSmallStep = 10.0f;
	static constexpr float kBigStep = 100.0f;

	// Whether a scroll moves to a position or by an amount.
	enum class Scroll { kBy, kTo };

	// The image of `pixels` (its bounds in pixels) in view units at `ratio` device pixels per
	// unit: (0, 0, width / ratio - 1, height / ratio - 1).
	static BRect ImageUnits(BRect pixels, float ratio);

	// The rectangle the image of `pixels` covers in a view of bounds `view`, past the one-unit
	// frame: fitted when a fit mode applies (ScaledToBounds() then true), else at the zoom,
	// aligned, inside the margin.
	BRect AlignBitmap(BRect pixels, float ratio, BRect view);
	// The mapping for an image of `pixels` laid out at `layout`.
	void Setup(BRect layout, BRect pixels);
	BPoint ImageToView(BPoint p) const;
	// The view rectangle that exactly covers the image pixels of `r`.
	BRect ImageToView(BRect r) const;
	BPoint ViewToImage(BPoint p) const;

	// A scroll bar's range (from 0) and proportion for a layout `layoutLength` long (the margin
	// added when not fitted) in a view `viewLength` long.
	struct BarRange {
		float range;
		float proportion;
	};
	BarRange RangeFor(float layoutLength, float viewLength) const;
	// `value` (a position, or an amount from `position`) held within [min, max]; the same kind
	// it was given.
	static float LimitToRange(float value, Scroll kind, float position, float min, float max);

	// The zoom one step in or out, or the same at the limit.
	float ZoomedIn() const;
	float ZoomedOut() const;

	float Zoom() const { return fZoom; }
	void SetZoom(float zoom) { fZoom = zoom; }
	bool ShrinkToBounds() const { return fShrinkToBounds; }
	void SetShrinkToBounds(bool on) { fShrinkToBounds = on; }
	bool ZoomToBounds() const { return fZoomToBounds; }
	void SetZoomToBounds(bool on) { fZoomToBounds = on; }
	bool ScaledToBounds() const { return fScaledToBounds; }
	bool HasBorder() const { return fHasBorder; }
	void SetBorder(bool on) { fHasBorder = on; }
	alignment HAlignment() const { return fHAlignment; }
	vertical_alignment VAlignment() const { return fVAlignment; }
	void SetAlignment(alignment horizontal, vertical_alignment vertical)
	{
		fHAlignment = horizontal;
		fVAlignment = vertical;
	}
	float Left() const { return fLeft; }
	float Top() const { return fTop; }
	float ScaleX() const { return fScaleX; }
	float ScaleY() const { return fScaleY; }

private:
	float fZoom = 1.0f;
	bool fShrinkToBounds = false;
	bool fZoomToBounds = false;
	bool fScaledToBounds = false;
	bool fHasBorder = true;
	alignment fHAlignment = B_ALIGN_LEFT;
	vertical_alignment fVAlignment = B_ALIGN_TOP;
	float fLeft = 0;
	float fTop = 0;
	float fScaleX = 1.0f;
	float fScaleY = 1.0f;
};

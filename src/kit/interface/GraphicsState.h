// kit::GraphicsState: what drawing calls paint with — high and low colours, drawing and blending
// modes, pen size and location, font, scale and the clipping constraint. A view owns one (and the
// saved ones of PushState); the painter draws with the one it is given (Painter::SetState), so
// what a view reports is what it draws with.
//
// Invariants: the pen size is a number from 0 to kMaxPenSize (not a number and negative sizes
// become 0, larger ones kMaxPenSize); the scale is a number above 0 and at most kMaxScale (other
// values are refused and leave it as it was).
//
// The clipping constraint is in the owner's coordinates (a view's own), as it was when set. The
// painter does not read it: the owner maps it onto the surface together with what is visible
// (Painter::SetClipping).
#pragma once

#include "Font.h"
#include "GraphicsDefs.h"
#include "Rect.h"
#include "Region.h"

namespace kit
{

class GraphicsState
{
public:
	static constexpr float kMaxPenSize = 10000.0f;
	static constexpr float kMaxScale = 100000.0f;

	rgb_color high = {0, 0, 0, 255};
	rgb_color low = {255, 255, 255, 255};
	drawing_mode mode = B_OP_COPY;
	source_alpha srcAlpha = B_PIXEL_ALPHA;
	alpha_function alphaFunc = B_ALPHA_OVERLAY;
	BPoint pen;
	BFont font;

	void SetPenSize(float size);
	float PenSize() const { return fPenSize; }
	// Ignores scales outside (0, kMaxScale] and not-a-number.
	void SetScale(float scale);
	float Scale() const { return fScale; }

	bool HasClipping() const { return fHasClipping; }
	const BRegion& Clipping() const { return fClipping; }
	// Limits drawing to `region`, and to `enclosing`'s constraint when there is one (a state
	// pushed before this one narrows what it allows); NULL lifts the constraint.
	void ConstrainClipping(const BRegion* region, const GraphicsState* enclosing);

private:
	float fPenSize = 1.0f;
	float fScale = 1.0f;
	bool fHasClipping = false;
	BRegion fClipping;
};

} // namespace kit

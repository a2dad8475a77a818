/*
 * Guards the pen size, scale and clipping as they are set, so the getters can return them
 * unchecked.
 */
#include "GraphicsState.h"

#include <algorithm>
#include <cmath>

namespace kit
{

void GraphicsState::SetPenSize(float size)
{
	// NaN needs its own test, since `NaN < 0` is false.
	if (std::isnan(size) || size < 0)
		size = 0;
	fPenSize = std::min(size, kMaxPenSize);
}

void GraphicsState::SetScale(float scale)
{
	if (std::isnan(scale) || scale <= 0 || scale > kMaxScale)
		return;
	fScale = scale;
}

void GraphicsState::ConstrainClipping(const BRegion* region, const GraphicsState* enclosing)
{
	if (region == nullptr) {
		fHasClipping = false;
		fClipping.MakeEmpty();
		return;
	}
	fClipping = *region;
	// Without a constraint the enclosing region is empty, and intersecting would block all
	// drawing.
	if (enclosing != nullptr && enclosing->fHasClipping)
		fClipping.IntersectWith(&enclosing->fClipping);
	fHasClipping = true;
}

} // namespace kit

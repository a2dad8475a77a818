/*
 * Keeps a scroll bar's value and its target view's origin in step along one axis. SetTarget links
 * the two both ways: the bar points at the view, and the view holds the bar in its horizontal or
 * vertical slot. A new value, from code or a widget event, passes through SetValue, which clamps
 * and stores it, then ValueChanged scrolls the target. GetWidgetState copies the bar's state out
 * for display.
 */
#include "ScrollBar.h"

#include <algorithm>

#include "Catalog.h"
#include "DisplayServer.h"
#include "Message.h"

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name,
            direction == B_HORIZONTAL ? B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM
                                      : B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT,
            B_WILL_DRAW | B_FRAME_EVENTS),
      fMin(min), fMax(std::max(min, max)), fOrientation(direction)
{
	// Set directly, so construction scrolls nothing; a range of 5 to 20 starts at 5.
	fValue = std::clamp(0.0f, fMin, fMax);
	SetTarget(target);
}

BScrollBar::~BScrollBar()
{
	SetTarget(nullptr);
}

void BScrollBar::SetTarget(BView* target)
{
	if (fTarget != nullptr) {
		BScrollBar*& slot =
		    fOrientation == B_HORIZONTAL ? fTarget->fHorizontalBar : fTarget->fVerticalBar;
		if (slot == this)
			slot = nullptr;
	}
	fTarget = target;
	if (target != nullptr) {
		BScrollBar*& slot =
		    fOrientation == B_HORIZONTAL ? target->fHorizontalBar : target->fVerticalBar;
		// A view has one bar per direction, so the bar displaced here loses its target and can no
		// longer scroll the view.
		if (slot != nullptr && slot != this)
			slot->fTarget = nullptr;
		slot = this;
	}
}

void BScrollBar::SetValue(float value)
{
	value = Clamped(value);
	if (value == fValue)
		return;
	// Stored before the target scrolls, so that when the scroll reports the same value back, the
	// equality test above ends the exchange.
	fValue = value;
	ValueChanged(value);
}

void BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	// Starting from the present origin leaves the other axis where it was.
	BPoint origin = fTarget->Bounds().LeftTop();
	if (fOrientation == B_HORIZONTAL)
		origin.x = newValue;
	else
		origin.y = newValue;
	fTarget->ScrollTo(origin);
}

void BScrollBar::SetProportion(float proportion)
{
	fProportion = std::clamp(proportion, 0.0f, 1.0f);
}

void BScrollBar::SetRange(float min, float max)
{
	fMin = min;
	// A max below min collapses the range to min, since std::clamp needs ordered bounds: (10, 4)
	// becomes 10 to 10.
	fMax = std::max(min, max);
	if (fTarget != nullptr) {
		// The target's origin, not only the value, goes back into the range: the target clamps
		// it and sets the value through SetValue.
		BPoint origin = fTarget->Bounds().LeftTop();
		float& coordinate = fOrientation == B_HORIZONTAL ? origin.x : origin.y;
		const float clamped = Clamped(coordinate);
		if (clamped != coordinate) {
			coordinate = clamped;
			fTarget->ScrollTo(origin);
			return;
		}
	}
	// Reached without a target, or when its origin already fits the range.
	float clamped = Clamped(fValue);
	if (clamped != fValue) {
		fValue = clamped;
		ValueChanged(clamped);
	}
}

float BScrollBar::Clamped(float value) const
{
	return std::clamp(value, fMin, fMax);
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}

void BScrollBar::SetSteps(float smallStep, float bigStep)
{
	fSmallStep = smallStep;
	fBigStep = bigStep;
}

void BScrollBar::GetSteps(float* smallStep, float* bigStep) const
{
	if (smallStep != nullptr)
		*smallStep = fSmallStep;
	if (bigStep != nullptr)
		*bigStep = fBigStep;
}

void BScrollBar::GetWidgetState(kit::WidgetState* state) const
{
	state->kind = kit::kWidgetScrollBar;
	state->direction = fOrientation;
	state->fvalue = fValue;
	state->min = fMin;
	state->max = fMax;
	state->proportion = fProportion;
	state->smallStep = fSmallStep;
	state->bigStep = fBigStep;
	state->enabled = fMax > fMin;
	// Named by what it does; SetAccessibleName may name it after what it scrolls instead.
	state->accessibleName = fOrientation == B_HORIZONTAL ? kit::Translate("Horizontal scroll bar")
	                                                     : kit::Translate("Vertical scroll bar");
}

void BScrollBar::WidgetEvent(BMessage* message)
{
	float value;
	if (message->FindFloat("value", &value) == B_OK)
		SetValue(value);
}

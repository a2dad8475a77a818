// BScrollBar: a horizontal or vertical bar that scrolls a target view. Its value lies in
// [min, max] (SetRange); the proportion (0..1) is the visible share of the content, the steps are
// how far an arrow click (small) and a click in the trough (big) move it.
//
// Both ways: SetValue (from code or from the user's drag that the display reports) scrolls the
// target to that coordinate; the target's ScrollTo/ScrollBy sets the bar's value. Setting an
// equal value does nothing, so the two never call each other in a loop.
//
// Invariant: the target's scroll origin in the bar's direction lies within [min, max], and is the
// bar's value. A scroll the target is asked for is clamped to the range, and a range that no
// longer holds the origin (a larger view, a smaller image) scrolls the target back into it, so a
// view never stays scrolled where its bars cannot reach.
#pragma once

#include "View.h"

class BScrollBar : public BView
{
public:
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	           orientation direction);
	~BScrollBar() override;

	void SetValue(float value);
	float Value() const { return fValue; }
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	void SetSteps(float smallStep, float bigStep);
	void GetSteps(float* smallStep, float* bigStep) const;
	void SetTarget(BView* target);
	BView* Target() const { return fTarget; }
	orientation Orientation() const { return fOrientation; }
	// `value` held to the range.
	float Clamped(float value) const;

	// Called after every change of the value; scrolls the target.
	virtual void ValueChanged(float newValue);

private:
	friend class BView;

	bool IsNativeWidget() const override { return true; }
	void GetWidgetState(kit::WidgetState* state) const override;
	void WidgetEvent(BMessage* message) override;

	BView* fTarget = nullptr;
	float fMin;
	float fMax;
	float fValue = 0;
	float fProportion = 0;
	float fSmallStep = 1;
	float fBigStep = 10;
	orientation fOrientation;
};

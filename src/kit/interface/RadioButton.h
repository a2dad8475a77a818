// BRadioButton: one of a group of choices; the group is the radio buttons with the same parent.
// Turning one on (by SetValue or by the user) turns the others of its group off; the user's
// choice also invokes its message.
#pragma once

#include "Control.h"

class BRadioButton : public BControl
{
public:
	BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
	             uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BRadioButton() override;

	void SetValue(int32 value) override;
	void GetPreferredSize(float* width, float* height) override;

private:
	void GetWidgetState(kit::WidgetState* state) const override;
	void WidgetEvent(BMessage* message) override;
};

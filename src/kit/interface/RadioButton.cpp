/*
 * Keeps at most one radio button on among siblings by scanning the parent's children whenever one
 * is turned on. No group object exists, so a button without a parent changes only itself. A user's
 * click goes through the same SetValue and then invokes the message.
 */
#include "RadioButton.h"

#include <cmath>

#include "DisplayServer.h"

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BRadioButton::~BRadioButton() = default;

void BRadioButton::SetValue(int32 value)
{
	value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
	BControl::SetValue(value);
	if (value != B_CONTROL_ON || Parent() == nullptr)
		return;
	for (int32 i = 0; i < Parent()->CountChildren(); i++) {
		auto* other = dynamic_cast<BRadioButton*>(Parent()->ChildAt(i));
		// The qualified call bypasses the override, so turning a sibling off cannot start another
		// scan of the group.
		if (other != nullptr && other != this && other->Value() != B_CONTROL_OFF)
			other->BControl::SetValue(B_CONTROL_OFF);
	}
}

void BRadioButton::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	// Text 13.2 high gives 14 + 6 = 20; small fonts get the minimum of 18.
	float h = std::ceil(fh.ascent + fh.descent) + 6;
	if (h < 18)
		h = 18;
	if (width != nullptr)
		*width = std::ceil(StringWidth(Label())) + 22;
	if (height != nullptr)
		*height = h;
}

void BRadioButton::GetWidgetState(kit::WidgetState* state) const
{
	BControl::GetWidgetState(state);
	state->kind = kit::kWidgetRadioButton;
}

void BRadioButton::WidgetEvent(BMessage* message)
{
	if (!IsEnabled())
		return;
	// The value changes before Invoke, so the receiver finds the group already updated.
	SetValue(B_CONTROL_ON);
	Invoke();
}

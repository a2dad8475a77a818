/*
 * Stores a control's label, value and enabled state for GetWidgetState, and sends its message
 * through BInvoker with the time and the control added.
 */
#include "Control.h"

#include "DisplayServer.h"
#include "Message.h"
#include "OS.h"
#include "Window.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr),
      fLabel(label != nullptr ? label : "")
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

BControl::~BControl() = default;

void BControl::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
}

void BControl::SetValue(int32 value)
{
	fValue = value;
}

void BControl::SetEnabled(bool enabled)
{
	fEnabled = enabled;
}

status_t BControl::Invoke(BMessage* message)
{
	// An explicit message wins over the stored one; with neither, nothing is sent.
	BMessage* source = message != nullptr ? message : Message();
	if (source == nullptr)
		return B_BAD_VALUE;
	// The fields go into a copy, or the stored message would gain another "when" and "source" with
	// each Invoke.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	return BInvoker::Invoke(&copy);
}

BMessenger BControl::DefaultTarget() const
{
	return Window() != nullptr ? BMessenger(Window()) : BMessenger();
}

void BControl::GetWidgetState(kit::WidgetState* state) const
{
	state->label = fLabel;
	state->value = fValue;
	state->enabled = fEnabled;
}

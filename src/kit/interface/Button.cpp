/*
 * Ties a push button to its window's default button, sizes it from its label, and turns a widget
 * event into Invoke.
 */
#include "Button.h"

#include <algorithm>
#include <cmath>

#include "DisplayServer.h"
#include "Window.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton()
{
	// The window would otherwise keep a pointer to a deleted button.
	if (fDefault && Window() != nullptr && Window()->DefaultButton() == this)
		Window()->SetDefaultButton(nullptr);
}

void BButton::MakeDefault(bool isDefault)
{
	if (isDefault == fDefault)
		return;
	// Set before the window is told, so a call back into MakeDefault with the same value returns
	// above.
	fDefault = isDefault;
	if (Window() != nullptr) {
		if (isDefault && Window()->DefaultButton() != this)
			Window()->SetDefaultButton(this);
		else if (!isDefault && Window()->DefaultButton() == this)
			Window()->SetDefaultButton(nullptr);
	}
}

void BButton::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	float h = std::ceil(fh.ascent + fh.descent) + 12;
	// A label 40 wide gives 60, raised to 75; one 60 wide gives 80.
	float w = std::max(75.0f, std::ceil(StringWidth(Label())) + 20);
	if (width != nullptr)
		*width = w;
	if (height != nullptr)
		*height = h;
}

void BButton::GetWidgetState(kit::WidgetState* state) const
{
	BControl::GetWidgetState(state);
	state->kind = kit::kWidgetButton;
	state->isDefault = fDefault;
}

void BButton::WidgetEvent(BMessage* message)
{
	if (IsEnabled())
		Invoke();
}

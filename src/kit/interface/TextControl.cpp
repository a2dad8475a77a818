#include "TextControl.h"

#include <cmath>

#include "DisplayServer.h"
#include "Message.h"
#include "OS.h"

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(text != nullptr ? text : "")
{
	if (label != nullptr && label[0] != '\0')
		fDivider = std::floor(StringWidth(label) + 5);
}

BTextControl::~BTextControl() = default;

void BTextControl::SetText(const char* text)
{
	std::string newText = text != nullptr ? text : "";
	// Setting the text it already has sends nothing, so a receiver that answers a modification by
	// setting the same text starts no loop.
	if (newText == fText)
		return;
	fText = newText;
	Modified();
}

void BTextControl::Modified()
{
	if (!fModification)
		return;
	// A copy of it goes out with "when" and "source", as every control's message does.
	BControl::Invoke(fModification.get());
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	// Resetting to the pointer already held would delete the message and keep a dangling pointer.
	if (message != fModification.get())
		fModification.reset(message);
}

void BTextControl::SetDivider(float position)
{
	fDivider = std::max(0.0f, position);
}

void BTextControl::SetAlignment(alignment label, alignment text)
{
	fLabelAlign = label;
	fTextAlign = text;
}

void BTextControl::GetAlignment(alignment* label, alignment* text) const
{
	if (label != nullptr)
		*label = fLabelAlign;
	if (text != nullptr)
		*text = fTextAlign;
}

void BTextControl::GetPreferredSize(float* width, float* height)
{
	font_height fh;
	GetFontHeight(&fh);
	if (width != nullptr)
		*width = Bounds().Width();
	if (height != nullptr)
		*height = std::ceil(fh.ascent + fh.descent) + 10;
}

void BTextControl::GetWidgetState(kit::WidgetState* state) const
{
	BControl::GetWidgetState(state);
	state->kind = kit::kWidgetTextControl;
	state->text = fText;
	state->divider = fDivider;
	state->labelAlign = fLabelAlign;
	state->textAlign = fTextAlign;
	// A field without a label of its own is named after the control just before it, the option
	// it belongs to ("Zoom Factor in %:" for the field beside that radio button).
	if (Label()[0] == '\0')
		if (const auto* before = dynamic_cast<const BControl*>(PreviousSibling())) {
			std::string name = before->Label();
			name.erase(name.find_last_not_of(' ') + 1);
			state->accessibleName = name;
		}
}

void BTextControl::WidgetEvent(BMessage* message)
{
	if (!IsEnabled())
		return;
	const char* text = nullptr;
	// The text is taken before Invoke, so a receiver of the control's message finds the new text
	// in place.
	if (message->FindString("text", &text) == B_OK && text != nullptr)
		SetText(text);
	bool invoke = false;
	if (message->FindBool("invoke", &invoke) == B_OK && invoke)
		Invoke();
}

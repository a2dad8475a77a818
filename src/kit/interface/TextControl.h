// BTextControl: a label and a one-line text field. The label takes the first Divider() units;
// the text follows. Every change of the text (each keystroke, and SetText) sends the
// modification message when one is set; Enter in the field invokes the control's message.
// Assistive technology reads the field by its label; a field without one by the label of the
// control just before it among its siblings (the option it belongs to), unless it was given an
// accessible name.
#pragma once

#include <memory>
#include <string>

#include "Control.h"

class BTextControl : public BControl
{
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
	             BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	             uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	virtual void SetText(const char* text);
	const char* Text() const { return fText.c_str(); }
	// Takes `message` over and deletes the one it held, so taking the message away for a while
	// (NULL) and putting it back needs a copy of it kept meanwhile.
	virtual void SetModificationMessage(BMessage* message);
	BMessage* ModificationMessage() const { return fModification.get(); }
	virtual void SetDivider(float position);
	float Divider() const { return fDivider; }
	virtual void SetAlignment(alignment label, alignment text);
	void GetAlignment(alignment* label, alignment* text) const;

	void GetPreferredSize(float* width, float* height) override;

private:
	void GetWidgetState(kit::WidgetState* state) const override;
	// "text": the field's text after a keystroke; "invoke": Enter was pressed.
	void WidgetEvent(BMessage* message) override;
	void Modified();

	std::string fText;
	std::unique_ptr<BMessage> fModification;
	float fDivider = 0;
	alignment fLabelAlign = B_ALIGN_LEFT;
	alignment fTextAlign = B_ALIGN_LEFT;
};

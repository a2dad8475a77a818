// BButton: a push button; pressing it (or Enter in its window while it is the default button)
// invokes its message.
#pragma once

#include "Control.h"

class BButton : public BControl
{
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
	        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	virtual void MakeDefault(bool isDefault);
	bool IsDefault() const { return fDefault; }
	void GetPreferredSize(float* width, float* height) override;

private:
	void GetWidgetState(kit::WidgetState* state) const override;
	void WidgetEvent(BMessage* message) override;

	bool fDefault = false;
};

// BControl: a view with a label, a value and a message it sends when the user operates it
// (Invoke). The message goes to the control's target, or to its window when none is set. A
// control's value changes only on the window's thread, from code or from the user's action that
// the display server reports; the native widget mirrors it.
#pragma once

#include <string>

#include "Invoker.h"
#include "View.h"

class BControl : public BView, public BInvoker
{
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
	         uint32 resizingMode, uint32 flags);
	~BControl() override;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.c_str(); }
	virtual void SetValue(int32 value);
	int32 Value() const { return fValue; }
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const { return fEnabled; }

	status_t Invoke(BMessage* message = nullptr) override;

protected:
	BMessenger DefaultTarget() const override;
	// What every control shows natively: label, value, enabled; subclasses add their kind.
	void GetWidgetState(kit::WidgetState* state) const override;

private:
	bool IsNativeWidget() const override { return true; }

	std::string fLabel;
	int32 fValue = 0;
	bool fEnabled = true;
};

// BAlert: a small modal window with a text and up to three buttons, shown by the display server
// (a native message box, modal to the window whose thread opened it).
//
// Go() blocks only the calling thread until a button is pressed and returns its index (-1 when
// no display can show it); a window thread keeps drawing its window meanwhile (its update
// requests are handled, nothing else). Go(invoker) returns at once and later sends the invoker's
// message with "which" (int32) = the index. Either way the alert deletes itself afterwards. Until
// then it is one of the application's windows (CountWindows) and refuses QuitRequested.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Window.h"

class BInvoker;

class BAlert : public BWindow
{
public:
	BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
	       const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
	       alert_type type = B_INFO_ALERT);
	~BAlert() override;

	int32 Go();
	status_t Go(BInvoker* invoker);

	const char* Text() const { return fText.c_str(); }
	void SetText(const char* text) { fText = text != nullptr ? text : ""; }
	int32 CountButtons() const { return int32(fButtons.size()); }
	void SetShortcut(int32 index, char key) {}

	bool QuitRequested() override { return !fShowing; }
	void MessageReceived(BMessage* message) override;

private:
	std::string fText;
	std::vector<std::string> fButtons;
	alert_type fType;
	bool fShowing = false;
	std::unique_ptr<BInvoker> fInvoker;
};

// KeyListWindow: the window F1 opens, listing every key and mouse action of the document windows
// (KeyList) in two columns, in the user's language; Escape or the close button closes it. One at
// a time: F1 while it is open brings it to the front.
//
// Invariants: the window is sized to its list once, when it is made; gOpen (behind Open) names it
// while it exists, and only under its lock.
#pragma once

#include "Window.h"

class KeyListWindow : public BWindow
{
public:
	// Shows the list: the open window brought to the front, else a new one near `where`.
	static void Open(BPoint where);
	// The window's title, as Open's window has it.
	static const char* Title();

	void MessageReceived(BMessage* message) override;
	void Quit() override;

private:
	explicit KeyListWindow(BPoint where);
};

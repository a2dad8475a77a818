// WindowCommand: one command of the document window, as the window's one table of them
// (PictraWindow::Commands()) lists it: its message code, what carries it out, whether it reads or
// changes the image's pixels (and so waits for the whole image first), whether it leaves the
// shown image (and so asks the close prompt first), its menu label and shortcut, and when its
// menu item is enabled. The table drives the window's dispatch, the decode guard, the menus'
// labels, shortcuts and enabled states, and lists every command with its keys for people
// (ShortcutText).
//
// Invariants: a code appears at most once in the table; a command with kWholeImage is carried
// out only once the image is whole (a decode still running is waited for; an image that did not
// decode whole refuses it); one with kAsk only when the user agrees to leave an edited image.
#pragma once

#include <string>

#include "SupportDefs.h"

class BMessage;
class PictraWindow;

// Whether a command reads or changes the image's pixels.
enum class PixelUse { kNone, kWholeImage };
// Whether a command leaves the shown image: kAsk asks the close prompt before the command runs;
// kHandlerAsks leaves it to the command, which asks only once it knows it will leave the image
// (a page that exists, a slide show that starts, a window that closes).
enum class PromptUse { kNone, kAsk, kHandlerAsks };
// Who a menu item sends its message to.
enum class CommandTarget { kWindow, kApplication };

// What the window knows of its image and the clipboard, for the menus' enabled states.
struct WindowState {
	bool selection = false;
	bool canUndo = false;
	bool clipboardBitmap = false;
	bool pages = true;      // several pages (before the first report: not known yet)
	bool invertible = true; // not a palette image
	bool zoomable = true;   // neither fit mode is on
};

struct WindowCommand {
	uint32 code;
	// Carries it out; NULL for items whose message goes elsewhere (the application).
	void (*handler)(PictraWindow& window, BMessage* message);
	PixelUse pixels;
	PromptUse prompt;
	// The menu item's label (NULL: no item of its own: a report, a submenu's items); its
	// shortcut with Command (0: none) and further modifiers.
	const char* label;
	char shortcut;
	uint32 modifiers;
	CommandTarget target;
	// Whether its item is enabled (NULL: always).
	bool (*enabled)(const WindowState& state);
	// A further key with Command that sends it, also while the menu bar is off the screen.
	char alsoKey;
};

// "Ctrl+Shift+→" for a shortcut with its modifiers, as people read it.
std::string ShortcutText(char shortcut, uint32 modifiers);

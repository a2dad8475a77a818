// Looking into the Qt display from tests, without Qt headers: what the native widgets of a window
// show, and user actions on them. Every function runs on the main thread (it posts there and
// waits for the answer, thirty seconds at most), so it is for test threads only, never for
// loopers or the main thread itself.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DisplayServer.h"
#include "SupportDefs.h"

namespace kit::qt_probe
{

// Runs `work` on the main thread and waits for it; false when it did not run within `seconds`.
// The bound only ends a run that fails (work that still runs after it would write into the
// caller's gone frame): a loaded machine may keep the main thread from it for far longer than a
// second.
bool OnMain(const std::function<void()>& work, int seconds = 30);

struct Action {
	std::string path;     // "File/Close"
	std::string shortcut; // portable text, "Ctrl+W"
	bool enabled = false;
	bool checked = false;
	bool inWindow = false; // also added to the top-level window (shortcuts with the bar hidden)
	bool submenu = false;  // the entry of a submenu (its items follow, below its path)
	// The icon shown in front of the label: its size (0 x 0 without one) and its pixels
	// (0xAARRGGBB, row after row) at that size; the entry's height in its menu.
	int32 iconWidth = 0, iconHeight = 0;
	std::vector<uint32> iconPixels;
	int32 height = 0;
};

struct Window {
	bool found = false;
	bool visible = false;
	bool fullScreen = false;
	int32 width = 0, height = 0;                              // content area
	int32 left = 0, top = 0, outerWidth = 0, outerHeight = 0; // the top-level widget's geometry
	int32 minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0; // its size limits
	std::vector<Action> actions;
	std::vector<int32> scrollBarValues;
	std::vector<std::string> texts; // text fields, in order
	std::vector<bool> radioChecked; // radio buttons, in order
	uint32 pixel = 0;               // the front buffer at (pixelX, pixelY), 0xAARRGGBB
};

// The top-level window with this title. `pixelX`, `pixelY`: which front-buffer pixel to report.
Window Query(const char* title, int32 pixelX = 0, int32 pixelY = 0);
// Triggers the menu action at `path` as a click would.
bool Trigger(const char* title, const char* path);
// Opens the menus on the way to `path` and clicks its entry with the mouse (press and release).
bool Click(const char* title, const char* path);
// Opens the menus on the way to `path` ("File", "File/Open") and that one, as the user does.
bool OpenMenu(const char* title, const char* path);
// The Qt menu at `path`: whether it is open, what it lists (separators as "-") and a serial
// number that stays the same as long as it is the same Qt menu (one made anew gets another).
struct Menu {
	bool found = false;
	bool visible = false;
	int32 serial = 0;
	std::vector<std::string> items;
};
Menu FindMenu(const char* title, const char* path);
// Moves the index-th scroll bar as a drag would.
bool SetScrollBar(const char* title, int32 index, int32 value);
// Clicks the index-th scroll bar's trough with the mouse, after the knob (`after`) or before it.
bool ClickScrollBarTrough(const char* title, int32 index, bool after);
// A key press and release on the window's content (its focus widget), as the platform sends
// it: `character` is the one printable character the key types (with Shift already applied, as
// '+'), `modifiers` the kit's (B_COMMAND_KEY is Ctrl, B_SHIFT_KEY, B_OPTION_KEY is Alt). Qt's
// shortcuts see it first, as they see a real key.
bool Key(const char* title, char character, uint32 modifiers);
// Types `text` into the index-th text field, one key press a character.
bool Type(const char* title, int32 index, const char* text);
// Clicks the window's close box.
bool Close(const char* title);
// Minimises the window, or restores it, as the window manager does.
bool Minimize(const char* title, bool minimize);
// A mouse event on the window's content at (x, y), content coordinates, as the platform sends
// it: `what` B_MOUSE_DOWN, B_MOUSE_MOVED or B_MOUSE_UP; `buttons` held after the event.
bool Mouse(const char* title, uint32 what, int32 x, int32 y, uint32 buttons);
// Puts the pointer over (x, y) of the window's content, as the platform knows it (QCursor::pos:
// where a drag that ends at once is released); the platform reports that move too.
bool MovePointer(const char* title, int32 x, int32 y);

// The user resizes the window to `width` x `height` (the top-level widget's size), as a window
// manager would: Qt keeps it within the widget's size limits.
bool UserResize(const char* title, int32 width, int32 height);

// Records every size the window's top-level widget takes from now on, and whether it was full
// screen then; WatchedSizes hands them over, WatchedHides tells how often it was hidden since.
struct Size {
	int32 width = 0, height = 0;
	bool fullScreen = false;
};
bool WatchSizes(const char* title);
std::vector<Size> WatchedSizes(const char* title);
int32 WatchedHides(const char* title);

// Qt's icon theme from now on: the theme `name` found in the folder `searchPath`.
bool SetIconTheme(const char* searchPath, const char* name);

// The primary screen reports a new geometry, as the platform does when the screen changes.
bool ChangeScreen(int32 left, int32 top, int32 width, int32 height);

// Another program offers an image on the system clipboard: `width` x `height` of one colour
// (0xAARRGGBB), a new offer each call, as a Wayland compositor makes one each time a window
// gains the keyboard.
bool OfferClipboardImage(int32 width, int32 height, uint32 argb);

// The open message box: its text and buttons, and whether it is modal to a window (not the
// whole application); PressAlertButton clicks one.
struct Alert {
	bool found = false;
	std::string title;
	std::string text;
	std::vector<std::string> buttons;
	bool windowModal = false;
};
Alert FindAlert();
bool PressAlertButton(int32 index);

// The open file dialog: accepts it with the file at `path` (absolute) chosen, or rejects it when
// `path` is NULL. `saveDialog` tells which kind it was.
bool AnswerFileDialog(const char* path, bool* saveDialog = nullptr);

// The open page setup or print dialog (Qt's own, or the kit's page setup for a PDF printer).
struct PrintDialog {
	bool found = false;
	bool pageSetup = false; // page setup, not the print dialog
	bool windowModal = false;
};
PrintDialog FindPrintDialog();
// Accepts the open page setup dialog with the paper named `paper` ("Letter", "A5"…; NULL keeps
// it) in the orientation given.
bool AcceptPageSetup(const char* paper, bool landscape);
// Accepts the open print dialog, printing into the PDF file at `pdfPath` (absolute, not yet
// there) or, when NULL, to the printer it shows.
bool AcceptPrintDialog(const char* pdfPath);
// Cancels the open page setup or print dialog.
bool RejectPrintDialog();

// Drag and drop. The QDrag the window `title` makes for a kit drag of `params` (as its drag
// would start it): the pixmap's size, its left-top pixel (0xAARRGGBB), the hot spot, the
// formats offered, and the data a receiver gets for each type of `take` (left out when none).
struct Drag {
	bool made = false;
	int32 width = 0, height = 0;
	uint32 pixel = 0;
	int32 hotX = 0, hotY = 0;
	std::vector<std::string> formats;
	std::map<std::string, std::string> data;
};
Drag MakeDrag(const char* title, const DragParams& params, const std::vector<std::string>& take);
// A drag entering the window's content at (x, y) and dropped there, as the platform delivers
// it: a drag of this process when `local` is given (its data is what the server makes for that
// drag), else another program's with `bytes` as `mime`. True when the content took the drop.
bool Drop(const char* title, int32 x, int32 y, const DragParams* local, const char* mime,
          const std::string& bytes);

// The system clipboard as another program sees it: the types offered, and the bytes of one as
// that program would ask for them (empty when there are none). SetClipboard puts another
// program's content there: each (MIME type, bytes) pair offered.
std::vector<std::string> ClipboardFormats();
std::string ClipboardData(const char* mimeType);
bool SetClipboard(const std::vector<std::pair<std::string, std::string>>& content);

} // namespace kit::qt_probe

// Looking into the Qt display from tests, without Qt headers: what the native widgets of a window
// show, and user actions on them. Every function runs on the main thread (it posts there and
// waits, up to a second, for the answer), so it is for test threads only, never for loopers or
// the main thread itself.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace kit::qt_probe
{

struct Action {
	std::string path;     // "File/Close"
	std::string shortcut; // portable text, "Ctrl+W"
	bool enabled = false;
	bool checked = false;
	bool inWindow = false; // also added to the top-level window (shortcuts with the bar hidden)
};

struct Window {
	bool found = false;
	bool visible = false;
	bool fullScreen = false;
	int32 width = 0, height = 0; // content area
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
// Moves the index-th scroll bar as a drag would.
bool SetScrollBar(const char* title, int32 index, int32 value);
// Types `text` into the index-th text field, one key press a character.
bool Type(const char* title, int32 index, const char* text);
// Clicks the window's close box.
bool Close(const char* title);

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

} // namespace kit::qt_probe

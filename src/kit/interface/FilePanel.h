// BFilePanel: an open or save panel, shown by the display server (a native file dialog).
//
// From construction on the panel owns one hidden window of the application (Window()), which
// counts in CountWindows. Show() opens the dialog and returns at once. When the user confirms,
// the target (the application by default) gets, for an open panel, B_REFS_RECEIVED (or the
// panel's message) with every chosen file under "refs"; for a save panel, the panel's message
// (B_SAVE_REQUESTED by default) with "directory" (entry_ref) and "name" (string). Every time the
// panel goes away — cancelled, closed, hidden by Hide(), or hidden after a confirmed choice — the
// target gets B_CANCEL (with "old_what" = the panel's message code), exactly once per Show().
//
// Save panels start in the panel's folder (the current folder when none is set) with the name
// SetSaveText gives. SetSaveType names the type of file saved (a MIME type): the dialog lists that
// type's files (by the name patterns the desktop's type database gives it, besides every file),
// the suggested name shows that type's extension in place of another type's, and a name typed
// without an extension gets the type's preferred one, so that the dialog's own question about
// replacing a file is asked about the name that is saved. A type the database does not know
// changes none of this.
//
// Ownership: the panel takes the messenger and the message it is given, in the constructor and in
// SetMessage, and deletes them; pass objects made with new and forget them (the caller keeps no
// pointer to either). SetTarget takes its messenger by value.
#pragma once

#include <memory>

#include "EntryRef.h"
#include "Messenger.h"

class BMessage;
class BRefFilter;
class BWindow;

enum file_panel_mode { B_OPEN_PANEL, B_SAVE_PANEL };
enum file_panel_button { B_CANCEL_BUTTON, B_DEFAULT_BUTTON };
enum { B_FILE_NODE = 0x01, B_SYMLINK_NODE = 0x02, B_DIRECTORY_NODE = 0x04 };

namespace kit
{
struct PanelCore;
}

class BFilePanel
{
public:
	explicit BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
	                    const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
	                    bool allowMultipleSelection = true, BMessage* message = nullptr,
	                    BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
	virtual ~BFilePanel();

	void Show();
	void Hide();
	bool IsShowing() const;
	BWindow* Window() const;

	void SetTarget(const BMessenger& target);
	BMessenger Messenger() const;
	void SetMessage(BMessage* message); // taken; NULL restores the default message
	void SetPanelDirectory(const entry_ref* directory);
	void SetPanelDirectory(const char* path);
	void GetPanelDirectory(entry_ref* directory) const;
	void SetSaveText(const char* text);
	void SetSaveType(const char* mimeType); // NULL or "": any type
	void SetButtonLabel(file_panel_button button, const char* label) {}
	file_panel_mode PanelMode() const;

	virtual void WasHidden() {}

private:
	BFilePanel(const BFilePanel&) = delete;
	BFilePanel& operator=(const BFilePanel&) = delete;

	std::shared_ptr<kit::PanelCore> fCore;
};

// HeadlessDriver: the test's side of a HeadlessServer. It plays the user and the other
// applications — pointer, keys, window-manager actions, menu choices, widget actions, answers to
// alerts, panels and pop-up menus, clipboard changes from outside, drops and drop receivers —
// by posting to windows the same messages a real display posts, and it reads back what the
// server recorded: windows, widgets, front buffers, dialogs, drags.
//
// Threads: any thread. It takes the server's leaf mutex only to read or change records and sends
// messages and completion callbacks after releasing it. The server must outlive the driver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessServer.h"
#include "InterfaceDefs.h"

namespace kit
{
class DragOffer;
}

class HeadlessDriver
{
public:
	explicit HeadlessDriver(HeadlessServer* server);
	~HeadlessDriver();

	void SetScreenSize(int32 width, int32 height);
	// The screen's device pixel ratio (fractional ones too, within what the kit takes): every
	// window is shown at it from now on and is told (kMsgDevicePixelRatio), so it draws anew at it.
	void SetDevicePixelRatio(float ratio);
	float DevicePixelRatio();

	// Ids of the windows not closed, in creation order.
	std::vector<int32> Windows();
	bool GetWindow(int32 id, HeadlessServer::WindowInfo* info);
	// The first open window with this title, or -1.
	int32 FindWindow(const char* title);
	// The open window whose input goes to `target` (a messenger to the BWindow), or -1.
	int32 WindowFor(const BMessenger& target);

	// The front buffer: what the window shows, B_RGB32 words (0xAARRGGBB), row after row, in
	// device pixels (the window's units at ratio 1).
	bool Capture(int32 window, std::vector<uint32>* pixels, int32* width, int32* height);
	// One device pixel of the front buffer as a colour; alpha 0 when outside.
	rgb_color PixelAt(int32 window, int32 x, int32 y);

	// Input, in window coordinates. Buttons and modifiers stay as given until changed. As with a
	// hand on a mouse, give the window time to see a press (HeadlessApp::Settle or the like)
	// before the release: a window that asks GetMouse while handling the press sees a release
	// that is already queued.
	void SetModifiers(uint32 modifiers);
	void MouseDown(int32 window, BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON,
	               int32 clicks = 1);
	void MouseMoved(int32 window, BPoint where);
	// During a drag the release drops it (DropDrag).
	void MouseUp(int32 window, BPoint where);
	// A key press and release; `bytes` is the UTF-8 text of the key (B_ENTER: "\n").
	void KeyDown(int32 window, const char* bytes, uint32 mods = 0);
	void Wheel(int32 window, BPoint where, float dx, float dy);
	void CloseBox(int32 window);
	// The user resizes or moves the window (limits and B_NOT_RESIZABLE are honoured).
	void UserResize(int32 window, float width, float height);
	void UserMove(int32 window, BPoint leftTop);
	void SetActive(int32 window, bool active);
	// The window manager minimised the window, or restored it.
	void SetMinimized(int32 window, bool minimized);

	// Menus of the window's menu bar: an item by its message code (submenus searched) or by a
	// path of labels, "File/Open". Choosing an enabled item (or the entry of a submenu that has a
	// message of its own) posts kMsgMenuItemChosen; opening a
	// menu first tells the window (kMsgMenuOpening) when the menu fills itself on opening.
	bool FindMenuItem(int32 window, uint32 command, kit::MenuState::Item* item);
	bool FindMenuItem(int32 window, const char* path, kit::MenuState::Item* item);
	bool ChooseMenuItem(int32 window, uint32 command);
	bool ChooseMenuItem(int32 window, const char* path);
	bool OpenMenu(int32 window, const char* path);
	// A widget of the window by the view's name is not known here; by kind and index instead.
	bool FindWidget(int32 window, kit::WidgetKind kind, int32 index, kit::WidgetState* state);
	// The first widget whose view has this name.
	bool FindWidget(int32 window, const char* name, kit::WidgetState* state);
	// User actions on widgets: a scroll bar moved, a button or radio button clicked, text typed.
	bool SetScrollBarValue(int32 window, int32 index, float value);
	bool SetScrollBarValue(int32 window, const char* name, float value);
	bool ClickWidget(int32 window, kit::WidgetKind kind, int32 index);
	bool ClickWidget(int32 window, const char* name);
	bool TypeText(int32 window, int32 index, const char* text);
	// The user selects all of a text field's text (the field's view named `name`) and types
	// `text` over it: one event with the new text.
	bool ReplaceText(int32 window, const char* name, const char* text);

	// Pop-up menus that are open, oldest first.
	int32 CountPopUps();
	bool PopUpAt(int32 index, kit::MenuState* menu, BPoint* where);
	bool ChoosePopUpItem(uint32 command); // in the oldest open pop-up
	bool DismissPopUp();

	// Alerts: answers given ahead are used by the next alerts in order; without one an alert
	// stays open until AnswerAlert.
	void ScriptAlertAnswers(const std::vector<int32>& answers);
	std::vector<HeadlessServer::AlertInfo> Alerts();
	bool AnswerAlert(int32 button); // the oldest open alert

	// File panels, likewise.
	void ScriptPanelAnswer(const kit::PanelResult& result);
	std::vector<HeadlessServer::PanelInfo> Panels();
	bool AnswerPanel(const kit::PanelResult& result); // the oldest open panel

	// The icon theme: a picture under an icon name (a plain colour, `size` pixels square, or
	// any image), and the lists of names asked for so far, oldest first.
	void SetThemeIcon(const std::string& name, const kit::IconImage& image);
	static kit::IconImage PlainIcon(rgb_color colour, int32 size = 16);
	std::vector<std::vector<std::string>> ThemeIconRequests();

	// The page setup and print dialogs, likewise (one queue for both kinds).
	void ScriptPrintDialogAnswer(const kit::PrintDialogResult& result);
	std::vector<HeadlessServer::PrintDialogInfo> PrintDialogs();
	bool AnswerPrintDialog(const kit::PrintDialogResult& result); // the oldest open one
	// The jobs the print system took, oldest first; with another status than B_OK the print
	// system refuses the jobs that follow (and keeps none of them).
	std::vector<std::shared_ptr<const kit::PrintJobData>> PrintJobs();
	void SetPrintResult(status_t status);

	// The clipboard as another application would change it.
	void SetClipboardFromOutside(const std::string& flattened);
	std::string ClipboardBytes();

	// Drags (BView::DragMessage). The last drag a window started; false before the first.
	bool LastDrag(HeadlessServer::DragInfo* drag);
	// Waits until a drag runs; false when none starts within `timeout`.
	bool WaitForDrag(HeadlessServer::DragInfo* drag, bigtime_t timeout = 5000000);
	// The user releases the buttons over `window` at `where` (window coordinates), as a display
	// reports it: `window` gets the drop (kMsgDropped, with the drag's source), then the drag's
	// window gets B_MOUSE_UP at that point in its own coordinates. False when no drag runs.
	bool DropDrag(int32 window, BPoint where);
	// The release somewhere else (another program, the desktop) or Escape: only the B_MOUSE_UP,
	// at `screenWhere`.
	bool EndDrag(BPoint screenWhere);
	// A receiver in another program takes the last drag's data in `mime`, as the desktop hands
	// it over (kit::DragOffer: the snapshot encoded; for text/uri-list the list naming the file
	// written, whose path `file` gets). False when the drag does not offer it or it cannot be made.
	bool TakeDragData(const char* mime, std::string* data, std::string* file = nullptr);
	// The formats the last drag offers other programs.
	std::vector<std::string> DragFormats();
	// A receiver in another program answers the last drag the platform's way: `answer`
	// (B_COPY_TARGET) goes to the drag's source as a reply to the dragged message. Returns the
	// source's reply: B_NO_REPLY when none came (the answer was handled without one).
	BMessage AnswerDrag(const BMessage& answer);
	// Another program drops `flattened` (the kit's own drag type) on `window` at `where`.
	void DropFromOutside(int32 window, BPoint where, const std::string& flattened);
	// A message from another program (IsSourceRemote) to `target`; the reply as AnswerDrag's.
	static BMessage SendFromOutside(const BMessenger& target, const BMessage& message);

	// Waits (polling) until `condition` holds or `timeout` passes; true when it held.
	static bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 5000000);

private:
	void Post(int32 window, BMessage* message);
	BMessage* MouseMessage(uint32 what, int32 window, BPoint where);
	bool FindWidgetLocked(int32 window, kit::WidgetKind kind, int32 index, kit::WidgetState* state);
	bool PostScrollBarValue(int32 window, const kit::WidgetState& state, float value);
	bool PostClick(int32 window, const kit::WidgetState& state);

	HeadlessServer* fServer;
	// What the last drag offers other programs, made for the drag of that serial.
	std::unique_ptr<kit::DragOffer> fOffer;
	int32 fOfferSerial = 0;
};

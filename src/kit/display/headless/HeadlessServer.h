// HeadlessServer: the display server for tests. No window appears anywhere: each window is a
// record with a front buffer that Present fills, native widgets are kept as their last
// WidgetState, input is injected by the test and arrives at the window as the same messages a
// real display posts, alerts and file panels are answered from a script (or later by the test),
// pop-up menus wait to be chosen from, and the clipboard is a byte string in memory.
//
// Threads: every method may be called from any thread. One mutex guards all state; it is a leaf
// lock (nothing else is locked while it is held, no kit code runs under it), and messages to
// loopers and completion callbacks are sent after it has been released.
//
// Windows are named by ids handed out in creation order; a closed window keeps its record (with
// closed = true) so tests can still look at it.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "DisplayServer.h"

class HeadlessServer : public DisplayServer
{
public:
	// Makes the process's QGuiApplication (on the "offscreen" platform) when there is none, since
	// fonts need one: construct the first server on the main thread.
	explicit HeadlessServer(int32 screenWidth = 1024, int32 screenHeight = 768);
	~HeadlessServer() override;
	// Deletes the QGuiApplication a server made (main thread, when no server is in use any more).
	static void ReleaseGuiApplication();

	// DisplayServer
	void Run(void (*started)(void*), void* cookie) override;
	void Quit() override;
	BRect ScreenFrame() override;
	uint32 Modifiers() override;
	std::unique_ptr<kit::WindowPeer> CreateWindow(const kit::WindowParams& params) override;
	void ShowAlert(const kit::AlertParams& params, std::function<void(int32)> done) override;
	int32 ShowPanel(const kit::PanelParams& params,
	                std::function<void(const kit::PanelResult&)> done) override;
	void HidePanel(int32 id) override;
	void ShowPopUp(const kit::MenuState& menu, BPoint screenWhere,
	               const BMessenger& target) override;
	status_t ReadClipboard(std::string* flattened) override;
	status_t WriteClipboard(const std::string& flattened) override;

	// --- The test's side ---------------------------------------------------------------------
	void SetScreenSize(int32 width, int32 height);

	struct WindowInfo {
		int32 id = -1;
		BMessenger target;
		std::string title;
		BRect frame;
		window_look look = B_TITLED_WINDOW_LOOK;
		window_feel feel = B_NORMAL_WINDOW_FEEL;
		uint32 flags = 0;
		uint32 workspaces = 0;
		float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
		std::vector<BMessenger> subsetOwners;
		bool visible = false;
		bool active = false;
		bool fullScreen = false;
		BRect fullScreenVisible;
		bool closed = false;
		int32 presents = 0; // how many times Present was called
		std::vector<kit::WidgetState> widgets;
	};
	// Ids of the windows not closed, in creation order.
	std::vector<int32> Windows();
	bool GetWindow(int32 id, WindowInfo* info);
	// The first open window with this title, or -1.
	int32 FindWindow(const char* title);
	// The open window whose input goes to `target` (a messenger to the BWindow), or -1.
	int32 WindowFor(const BMessenger& target);

	// The front buffer: what the window shows, B_RGB32 words (0xAARRGGBB), row after row.
	bool Capture(int32 window, std::vector<uint32>* pixels, int32* width, int32* height);
	// One pixel of the front buffer as a colour; alpha 0 when outside.
	rgb_color PixelAt(int32 window, int32 x, int32 y);

	// Input, in window coordinates. Buttons and modifiers stay as given until changed. As with a
	// hand on a mouse, give the window time to see a press (HeadlessApp::Settle or the like)
	// before the release: a window that asks GetMouse while handling the press sees a release
	// that is already queued.
	void SetModifiers(uint32 modifiers);
	void MouseDown(int32 window, BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON,
	               int32 clicks = 1);
	void MouseMoved(int32 window, BPoint where);
	void MouseUp(int32 window, BPoint where);
	// A key press and release; `bytes` is the UTF-8 text of the key (B_ENTER: "\n").
	void KeyDown(int32 window, const char* bytes, uint32 modifiers = 0);
	void Wheel(int32 window, BPoint where, float dx, float dy);
	void CloseBox(int32 window);
	// The user resizes or moves the window (limits and B_NOT_RESIZABLE are honoured).
	void UserResize(int32 window, float width, float height);
	void UserMove(int32 window, BPoint leftTop);
	void SetActive(int32 window, bool active);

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
	bool TypeText(int32 window, int32 index, const char* text);

	// Pop-up menus that are open, oldest first.
	int32 CountPopUps();
	bool PopUpAt(int32 index, kit::MenuState* menu, BPoint* where);
	bool ChoosePopUpItem(uint32 command); // in the oldest open pop-up
	bool DismissPopUp();

	// Alerts: answers given ahead are used by the next alerts in order; without one an alert
	// stays open until AnswerAlert.
	void ScriptAlertAnswers(const std::vector<int32>& answers);
	struct AlertInfo {
		kit::AlertParams params;
		bool open = true;
		int32 answer = -1;
	};
	std::vector<AlertInfo> Alerts();
	bool AnswerAlert(int32 button); // the oldest open alert

	// File panels, likewise.
	void ScriptPanelAnswer(const kit::PanelResult& result);
	struct PanelInfo {
		int32 id = -1;
		kit::PanelParams params;
		bool open = true;
	};
	std::vector<PanelInfo> Panels();
	bool AnswerPanel(const kit::PanelResult& result); // the oldest open panel

	// The clipboard as another application would change it.
	void SetClipboardFromOutside(const std::string& flattened);
	std::string ClipboardBytes();

	// Waits (polling) until `condition` holds or `timeout` passes; true when it held.
	static bool WaitFor(const std::function<bool()>& condition, bigtime_t timeout = 5000000);

private:
	class Peer;
	struct WindowRecord {
		WindowInfo info;
		int32 frontWidth = 0;
		int32 frontHeight = 0;
		std::vector<uint32> front;
		Peer* peer = nullptr;
	};
	struct PanelRecord {
		PanelInfo info;
		std::function<void(const kit::PanelResult&)> done;
	};
	struct AlertRecord {
		AlertInfo info;
		std::function<void(int32)> done;
	};
	struct PopUpRecord {
		kit::MenuState menu;
		BPoint where;
		BMessenger target;
	};

	WindowRecord* RecordLocked(int32 id);
	void Post(int32 window, BMessage* message);
	BMessage* MouseMessage(uint32 what, int32 window, BPoint where);
	bool FindWidgetLocked(int32 window, kit::WidgetKind kind, int32 index, kit::WidgetState* state);
	bool PostScrollBarValue(int32 window, const kit::WidgetState& state, float value);

	std::mutex fLock;
	std::condition_variable fQuitCondition;
	bool fQuit = false;
	BRect fScreen;
	uint32 fModifiers = 0;
	uint32 fButtons = 0;
	BPoint fPointer; // screen coordinates
	int32 fNextWindow = 1;
	std::map<int32, WindowRecord> fWindows;
	std::deque<int32> fScriptedAlerts;
	std::vector<AlertRecord> fAlerts;
	std::deque<kit::PanelResult> fScriptedPanels;
	int32 fNextPanel = 1;
	std::vector<PanelRecord> fPanels;
	std::deque<PopUpRecord> fPopUps;
	std::string fClipboard;
	bool fHasClipboard = false;
};

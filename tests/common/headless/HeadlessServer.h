// HeadlessServer: the display server for tests. No window appears anywhere: each window is a
// record with a front buffer that Present fills, native widgets are kept as their last
// WidgetState, alerts, file panels and the page setup and print dialogs are answered from a
// script (or later by the test), pop-up menus wait to be chosen from, print jobs are kept with
// their pages, the clipboard is a byte string in memory, a drag waits for the driver to drop it
// (the last one is kept), and the icon theme is a table of pictures by name that the test fills
// (empty: a machine without icon themes). It only implements the display seam and keeps these
// records; the test's side — injecting input, choosing menu items, answering dialogs, reading the
// records — is HeadlessDriver.
//
// Threads: every method may be called from any thread. One mutex guards all state; it is a leaf
// lock (nothing else is locked while it is held, no kit code runs under it), and messages to
// loopers and completion callbacks are sent after it has been released.
//
// Windows are named by ids handed out in creation order; a closed window keeps its record (with
// closed = true) so tests can still look at it.
//
// Device pixels: the screen has a device pixel ratio (1 unless the driver sets another, fractional
// ones too); every window is shown at it, so its front buffer is in device pixels, ratio per unit
// (WindowInfo::ratio: the ratio the window last presented at).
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
	// The first of `names` in the table, as it was given (tests give it at the size they ask).
	bool ThemeIcon(const std::vector<std::string>& names, int32 size,
	               kit::IconImage* image) override;
	void ShowPrintDialog(const kit::PrintDialogParams& params,
	                     std::function<void(const kit::PrintDialogResult&)> done) override;
	void Print(std::shared_ptr<const kit::PrintJobData> job,
	           std::function<void(status_t)> done) override;
	status_t ReadClipboard(std::string* flattened) override;
	status_t WriteClipboard(const std::string& flattened) override;

	// What the server records about a window, an alert and a file panel.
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
		float ratio = 1;    // device pixels per unit of the front buffer, as last presented
		std::vector<kit::WidgetState> widgets;
	};
	struct AlertInfo {
		kit::AlertParams params;
		bool open = true;
		int32 answer = -1;
	};
	struct PanelInfo {
		int32 id = -1;
		kit::PanelParams params;
		bool open = true;
	};
	// The last drag a window started (BView::DragMessage): what the kit handed over, the window
	// it started in, and whether it still runs (until the driver drops or cancels it).
	struct DragInfo {
		kit::DragParams params;
		int32 window = -1;
		int32 serial = 0; // 1 for the first drag of the server, and so on
		bool active = false;
	};
	struct PrintDialogInfo {
		kit::PrintDialogParams params;
		bool open = true;
		kit::PrintDialogResult answer;
	};

private:
	friend class HeadlessDriver;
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
	struct PrintDialogRecord {
		PrintDialogInfo info;
		std::function<void(const kit::PrintDialogResult&)> done;
	};
	struct PopUpRecord {
		kit::MenuState menu;
		BPoint where;
		BMessenger target;
	};

	WindowRecord* RecordLocked(int32 id);

	std::mutex fLock;
	std::condition_variable fQuitCondition;
	bool fQuit = false;
	BRect fScreen;
	uint32 fModifiers = 0;
	uint32 fButtons = 0;
	float fRatio = 1; // the screen's device pixel ratio
	BPoint fPointer;  // screen coordinates
	int32 fNextWindow = 1;
	std::map<int32, WindowRecord> fWindows;
	std::deque<int32> fScriptedAlerts;
	std::vector<AlertRecord> fAlerts;
	std::deque<kit::PanelResult> fScriptedPanels;
	int32 fNextPanel = 1;
	std::vector<PanelRecord> fPanels;
	std::deque<kit::PrintDialogResult> fScriptedPrintDialogs;
	std::vector<PrintDialogRecord> fPrintDialogs;
	status_t fPrintStatus = B_OK;
	std::vector<std::shared_ptr<const kit::PrintJobData>> fPrintJobs;
	std::deque<PopUpRecord> fPopUps;
	std::string fClipboard;
	bool fHasClipboard = false;
	DragInfo fDrag;
	std::map<std::string, kit::IconImage> fThemeIcons;
	std::vector<std::vector<std::string>> fThemeIconRequests;
};

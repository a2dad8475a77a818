// PictraApp: the program's one application object. It turns command-line paths and file
// references into document windows (one PictraWindow per reference, in order), shows its open
// panel when start-up opened no document window, quits by itself shortly after the last document
// window has gone, tells every window whether the clipboard holds a bitmap (from the types it
// offers alone: another program's image is fetched and decoded only when a window pastes it), and
// shows the about box. It owns the settings store with the typed preferences over it, and the
// one image loader; it hands both to its windows. A signal to end (SIGTERM, SIGINT, SIGHUP) ends
// it as Quit does, without asking, and the settings are written all the same.
//
// Opening: every window starts its image's decode when it is made, so the files of a command line
// decode at once; the windows show in the order they were made, each once its first picture is
// ready (or its load failed, which it reports itself) and the window before it has shown. The
// application thread never waits for a decode. The open panel is decided once every window of
// the start-up has shown or reported its failure.
//
// Invariants: the open panel exists for the object's whole life, and its hidden window is always
// one of the application's windows, so a window count of 1 means that no document window is left.
// The quit pulse (every 250 000 µs) is switched on at most once and never off again; until
// ReadyToRun has run it never quits. The settings are written once, while the object is destroyed.
// The loader outlives the windows: it goes with the application object, after them.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "Application.h"
#include "ImageLoader.h"
#include "Messenger.h"
#include "PictraSettings.h"
#include "Preferences.h"

class BFilePanel;
struct entry_ref;

class PictraApp : public BApplication
{
public:
	// Decodes through `loader` (one of its own when NULL): main hands over the one that began
	// decoding the command line's files while the display started.
	explicit PictraApp(std::unique_ptr<ImageLoader> loader = nullptr);
	~PictraApp() override;

	void MessageReceived(BMessage* message) override;
	void Quit() override;
	void Pulse() override;
	void ReadyToRun() override;
	void ArgvReceived(int32 argc, char** argv) override;
	void RefsReceived(BMessage* message) override;
	void AboutRequested() override;
	bool QuitRequested() override;

	void Open(const entry_ref* ref);
	void CheckClipboard();
	void BroadcastToWindows(BMessage* message);
	void StartPulse();

	PictraSettings* Settings() { return &fSettings; }
	// The typed preferences over the store, which the windows and their views are given.
	const Preferences& Prefs() const { return fPreferences; }
	ImageLoader& Loader() { return *fLoader; }

	// The pulse period of the quit watch, in microseconds.
	static constexpr bigtime_t kQuitPulseRate = 250000;

private:
	// A window made and not yet shown (or reported), in the order they show.
	struct Opening {
		BMessenger window;
		bool ready = false;
		bool launch = false; // made during start-up
	};
	void WindowReady(BMessage* message);
	void WindowShown(BMessage* message);
	// Asks the first window in order to show itself, once it is ready and none is showing.
	void ShowNextWindow();
	// Shows the open panel when start-up opened no document window, else starts the quit pulse,
	// once start-up is over and every window it made has shown or reported.
	void DecideOpenPanel();

	std::unique_ptr<ImageLoader> fLoader;
	BFilePanel* fOpenPanel;
	bool fPulseStarted;
	PictraSettings fSettings;
	Preferences fPreferences;
	std::deque<Opening> fOpening;
	bool fShowing; // a window was asked to show itself and has not said it did
	bool fReady;   // ReadyToRun has run
	bool fPanelDecided;
	std::vector<BMessenger> fDocuments; // the document windows that showed and have not quit
};

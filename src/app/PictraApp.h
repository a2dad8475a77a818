// PictraApp: the program's one application object. It turns command-line paths and file
// references into document windows (one PictraWindow per reference, in order), shows its open
// panel when start-up opened no document window, quits by itself shortly after the last document
// window has gone, tells every window whether the clipboard holds a bitmap (from the types it
// offers alone: another program's image is fetched and decoded only when a window pastes it), and
// shows the about box. It owns the settings store; everything else reaches the store through
// Settings(). A signal to end (SIGTERM, SIGINT, SIGHUP) ends it as Quit does, without asking, and
// the settings are written all the same.
//
// Invariants: the open panel exists for the object's whole life, and its hidden window is always
// one of the application's windows, so a window count of 1 means that no document window is left.
// The quit pulse (every 250 000 µs) is switched on at most once and never off again; until
// ReadyToRun has run it never quits. The settings are written once, while the object is destroyed.
#pragma once

#include "Application.h"
#include "PictraSettings.h"
#include "Preferences.h"

class BFilePanel;
struct entry_ref;

class PictraApp : public BApplication
{
public:
	PictraApp();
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

	// The pulse period of the quit watch, in microseconds.
	static constexpr bigtime_t kQuitPulseRate = 250000;

private:
	BFilePanel* fOpenPanel;
	bool fPulseStarted;
	PictraSettings fSettings;
	Preferences fPreferences;
};

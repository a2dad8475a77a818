// BApplication: the program's one application looper.
//
// Threads: Run() is called on the main thread. It starts the application looper on a thread of its
// own and hands the main thread to the installed main loop (kit::MainLoop: the display server),
// which returns once the application looper has quit. Without one, the main thread simply waits.
// The application's hooks (ArgvReceived, RefsReceived, ReadyToRun, Pulse, AboutRequested,
// MessageReceived, QuitRequested) all run on the application looper's thread.
//
// End: when the application's loop ends, it closes the windows still open, has the recent
// documents still pending written (BRoster's background writer), then tells the display to quit.
//
// Signals: from Run() until the object is destroyed, SIGTERM, SIGINT and SIGHUP end the
// application as Quit() does, without asking the windows (what they hold unsaved is discarded).
// The handler only writes the signal's number to a pipe; a thread of the kit's reads it, has the
// display close its dialogs (kit::MainLoop::CloseDialogs: an open close prompt would otherwise
// hold its window until answered) and posts a message to the application, whose thread then calls
// Quit(). Later signals change nothing.
// The previous dispositions come back when the object is destroyed (after the program's own
// destructors, which write its settings, have run).
//
// Start-up order on the looper thread: ArgvReceived (when the command line has arguments), then
// every message queued before Run() (launch references), then ReadyToRun; IsLaunching() is true
// until ReadyToRun has returned.
//
// Windows: every BWindow registers itself here on construction and leaves on destruction
// (through kit::ApplicationAccess); CountWindows/WindowAt see them in creation order. The
// messaging kit knows a window only as the BLooper it is: it keeps both pointers to each, and a
// messenger to it made while it registered. A pointer from WindowAt is only safe to use while
// nothing can delete the window (a window quits on its own thread at any time);
// WindowMessengers is for reaching every window from another thread: the messengers are taken
// under the list's lock and never touch a window that has gone. The application's own use of
// its windows (QuitRequested, the end of its loop) locks each one through its messenger, so a
// window deleted meanwhile is passed over.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Looper.h"
#include "Messenger.h"

class BWindow;
class BMessage;

namespace kit
{
struct ApplicationAccess;
}

class BApplication : public BLooper
{
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	~BApplication() override;

	status_t InitCheck() const { return fInitError; }
	const char* Signature() const { return fSignature.c_str(); }

	thread_id Run() override;
	void Quit() override;
	bool QuitRequested() override; // asks every window; true only when all agree

	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void ReadyToRun();
	virtual void Pulse();
	virtual void AboutRequested();
	virtual void AppActivated(bool active);

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	void SetPulseRate(bigtime_t rate);
	bool IsLaunching() const { return fLaunching; }

	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;
	// A messenger to every window, in creation order (one that has gone by the time it is used
	// fails to send: B_BAD_PORT_ID).
	std::vector<BMessenger> WindowMessengers() const;

	// The command line Run() delivers to ArgvReceived; by default read from /proc/self/cmdline.
	void SetArgs(int argc, char** argv);

protected:
	bool DeletesItselfOnQuit() const override { return false; }
	void LoopEnded() override;

private:
	friend struct kit::ApplicationAccess;

	// One window of the application: `looper` is `window` itself, seen as a BLooper.
	struct WindowEntry {
		BWindow* window = nullptr;
		BLooper* looper = nullptr;
		BMessenger messenger; // to `looper`
	};

	void RegisterWindow(BWindow* window, BLooper* looper);
	void UnregisterWindow(BWindow* window);
	bool IsRegistered(BWindow* window);
	std::vector<WindowEntry>::iterator FindWindowLocked(BWindow* window);
	static int32 AppThreadEntry(void* data);
	void RunLoop();

	// The end signals turned into a message to this application while it lives.
	class SignalWatch;
	std::unique_ptr<SignalWatch> fSignalWatch;

	std::string fSignature;
	status_t fInitError = B_OK;
	bool fLaunching = true;
	std::vector<std::string> fArgs;
	bool fArgsSet = false;
	mutable std::mutex fWindowsLock;   // leaf lock
	std::vector<WindowEntry> fWindows; // creation order
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

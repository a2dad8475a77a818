// The harness of every test on the Qt display server: the server installed on one of Qt's
// platforms ("offscreen" unless the test asks for another), an application whose loop and the
// Qt display run on the main thread as in the program, and the test's body on a driver thread
// that plays the user through the Qt probe (QtProbe.h) and checks the kit's side.
//
// Invariants: the application quits when the body returns, however it returns (a failed
// ASSERT returns early), unless the body saw it end by itself; Run returns only
// once both threads are done; the destructor deletes the application and uninstalls the
// server, so each test starts on a display of its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "Application.h"
#include "DisplayServer.h"
#include "SupportDefs.h"

// Skips the calling test under ThreadSanitizer. Painting on the offscreen platform, Qt Gui hands
// work to its own worker pool through uninstrumented semaphores, and the reports carry no
// symbols to suppress precisely; under ThreadSanitizer the Qt server is checked end to end on a
// real X server instead (tests/scripts/e2e_qt_display.sh and the other e2e scripts). A test
// that paints nothing (the clipboard alone) runs under ThreadSanitizer too and does not use it.
#ifdef PICTRA_TSAN
#define SKIP_QT_PAINTING_UNDER_TSAN()                                                              \
	GTEST_SKIP() << "Qt's offscreen painting pool is opaque to ThreadSanitizer"
#else
#define SKIP_QT_PAINTING_UNDER_TSAN() (void)0
#endif

namespace pictra_test
{

// Asks `check` again and again until it holds; false once `timeout` (microseconds) has passed
// first. The bound only ends a run that fails, so it is generous enough for a sanitizer build on
// a loaded machine.
bool Eventually(const std::function<bool()>& check, bigtime_t timeout = 10000000);

class QtRun
{
public:
	// Installs the Qt display server on `platform` (QT_QPA_PLATFORM, options included).
	explicit QtRun(const char* platform = "offscreen");
	~QtRun();
	QtRun(const QtRun&) = delete;
	QtRun& operator=(const QtRun&) = delete;

	DisplayServer* Server() const { return fServer; }
	// The application the run drives: one the test made (after this object, so that it found
	// the server installed) and hands over with Use, else a plain BApplication made on first
	// call, with no arguments.
	void Use(BApplication* app);
	BApplication* App();

	// Runs the application's loop and the Qt display on this thread (the main one) while `body`
	// runs on a driver thread; returns when both have ended. With the plain application the body
	// starts once its looper answers; with the test's own it starts at once (Pictra's keeps its
	// thread busy while it opens its first windows, an alert included).
	void Run(const std::function<void()>& body);
	// For the body, after the step that should end the application by itself (its last window
	// closed, Qt told to end its loop): waits until its loop has ended. True then, and the run
	// does not quit it; false after `timeout`, and the run quits it when the body returns.
	bool EndsByItself(bigtime_t timeout = 30000000);

private:
	DisplayServer* fServer;
	std::unique_ptr<BApplication> fApp;
	bool fOwnApp = false; // made by the test
	std::atomic<bool> fQuitsByItself{false};
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fEnded = false; // the application's loop has returned
};

// The common case: a plain application on the offscreen platform, `body` given it and the server.
void RunOnQt(const std::function<void(BApplication* app, DisplayServer* server)>& body);

} // namespace pictra_test

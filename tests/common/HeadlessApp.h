// A running application on the headless display server, for tests that need windows: the
// server is installed, a BApplication (or the test's subclass) runs its loop on a thread of its
// own, Driver() plays the user, and the destructor quits the application and uninstalls the
// server. Construct on the main thread (the
// server makes the process's QGuiApplication there).
#pragma once

#include <memory>
#include <thread>

#include "Application.h"
#include "HeadlessDriver.h"
#include "HeadlessServer.h"
#include "Window.h"

namespace pictra_test
{

class HeadlessApp
{
public:
	explicit HeadlessApp(BApplication* app = nullptr, int32 screenWidth = 1024,
	                     int32 screenHeight = 768);
	~HeadlessApp();

	HeadlessServer& Server() { return *fServer; }
	HeadlessDriver& Driver() { return fDriver; }
	BApplication* App() { return fApp; }

	// Returns once `window` has handled everything queued before the call and has drawn and
	// presented the result.
	static void Settle(BWindow* window);
	// The server's id of a window (-1 when the server has none for it).
	int32 IdOf(BWindow* window);

private:
	std::unique_ptr<HeadlessServer> fServer;
	HeadlessDriver fDriver;
	BApplication* fApp;
	std::thread fThread;
};

} // namespace pictra_test

// The one interface between the kit and a display. The kit never talks to a window system
// directly: windows, views, dialogs, the clipboard and input reach it through the DisplayServer
// that is installed before BApplication::Run.
//
// Threads: Run() is called on the main thread by BApplication::Run and keeps that thread until
// Quit() (callable from any thread) has been called; every other call may come from any looper
// thread and must not block on a looper. The server talks back to loopers only by posting
// messages.
#pragma once

#include "SupportDefs.h"

class DisplayServer {
public:
	virtual ~DisplayServer() = default;

	// Takes over the main thread until Quit(). `started` is called on the main thread once the
	// server is ready (it starts the application looper).
	virtual void Run(void (*started)(void*), void* cookie) = 0;
	virtual void Quit() = 0;

	// The installed server, or NULL. Set before Run; owned by the caller.
	static DisplayServer* Current();
	static void Install(DisplayServer* server);
};

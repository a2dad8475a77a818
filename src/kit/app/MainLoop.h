// kit::MainLoop: what owns the main thread while the application runs. BApplication::Run hands
// the main thread to the installed loop (the display server implements it) and tells it to quit
// once the application loop has ended; with none installed the main thread simply waits for the
// application loop. The messaging kit knows the display only through this interface; when a
// signal ends the application, it has the loop close the dialogs that would hold a looper.
//
// Threads: Run() is called on the main thread and keeps it until Quit() (callable from any
// thread) has been called. Install() happens before BApplication::Run; the installed pointer is
// read and written atomically and is owned by whoever installed it.
#pragma once

namespace kit
{

class MainLoop
{
public:
	virtual ~MainLoop() = default;

	// Takes over the main thread until Quit(). `started` is called on the main thread once the
	// loop is ready (it starts the application looper).
	virtual void Run(void (*started)(void*), void* cookie) = 0;
	virtual void Quit() = 0;
	// The application is ending without asking anyone (a signal): every dialog open now, and
	// any shown from now on, is closed as its close box would close it. Callable from any
	// thread; never waits.
	virtual void CloseDialogs() {}

	// The installed loop, or NULL.
	static MainLoop* Current();
	static void Install(MainLoop* loop);
};

} // namespace kit

#include "Application.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "AppDefs.h"
#include "Catalog.h"
#include "LooperCore.h"
#include "MainLoop.h"
#include "Message.h"
#include "MessengerAccess.h"
#include "Roster.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace
{

// Posted by the signal watch: the application ends as Quit() ends it.
constexpr uint32 kMsgEndSignal = '_SIG';
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe the signal handler writes to: made once and never closed, so that a handler that runs
// late never writes into a descriptor the process has since reused.
int gSignalPipe[2] = {-1, -1};

extern "C" void OnEndSignal(int number)
{
	// Only async-signal-safe calls: one byte into a non-blocking pipe (a full pipe holds a wake
	// already).
	const int saved = errno;
	const char byte = char(number);
	ssize_t written = write(gSignalPipe[1], &byte, 1);
	(void)written;
	errno = saved;
}

std::vector<std::string> ReadOwnCommandLine()
{
	std::ifstream in("/proc/self/cmdline", std::ios::binary);
	std::string all((std::istreambuf_iterator<char>(in)), {});
	std::vector<std::string> args;
	size_t start = 0;
	for (size_t i = 0; i < all.size(); i++) {
		if (all[i] == '\0') {
			args.push_back(all.substr(start, i - start));
			start = i + 1;
		}
	}
	return args;
}

} // namespace

class BApplication::SignalWatch
{
public:
	explicit SignalWatch(const BMessenger& application) : fApplication(application)
	{
		static const bool piped = [] { return pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0; }();
		if (!piped)
			return;
		// What a signal wrote after the last watch ended is no request to this application.
		char stale[64];
		while (read(gSignalPipe[0], stale, sizeof(stale)) > 0)
			;
		fThread = std::thread([this] { Watch(); });
		struct sigaction action {
		};
		action.sa_handler = OnEndSignal;
		sigemptyset(&action.sa_mask);
		action.sa_flags = SA_RESTART;
		for (size_t i = 0; i < std::size(kEndSignals); i++)
			fInstalled[i] = sigaction(kEndSignals[i], &action, &fPrevious[i]) == 0;
	}

	~SignalWatch()
	{
		for (size_t i = 0; i < std::size(kEndSignals); i++)
			if (fInstalled[i])
				sigaction(kEndSignals[i], &fPrevious[i], nullptr);
		if (!fThread.joinable())
			return;
		// A zero byte ends the watch (no signal has that number).
		const char stop = 0;
		while (write(gSignalPipe[1], &stop, 1) < 0 && (errno == EINTR || errno == EAGAIN))
			;
		fThread.join();
	}

private:
	void Watch()
	{
		for (;;) {
			pollfd readable{gSignalPipe[0], POLLIN, 0};
			if (poll(&readable, 1, -1) < 0 && errno != EINTR)
				return;
			char byte = 0;
			const ssize_t got = read(gSignalPipe[0], &byte, 1);
			if (got < 0 && (errno == EINTR || errno == EAGAIN))
				continue;
			if (got <= 0 || byte == 0)
				return;
			// A dialog may hold the application's thread (the about box) or a window's (a close
			// prompt) that the end must lock: it is closed as its close box would close it.
			if (kit::MainLoop* display = kit::MainLoop::Current())
				display->CloseDialogs();
			BMessage message(kMsgEndSignal);
			message.AddInt32("signal", byte);
			fApplication.SendMessage(&message);
		}
	}

	BMessenger fApplication;
	std::thread fThread;
	struct sigaction fPrevious[std::size(kEndSignals)]{};
	bool fInstalled[std::size(kEndSignals)] = {};
};

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper(signature != nullptr ? signature : "application"),
      fSignature(signature != nullptr ? signature : "")
{
	if (be_app != nullptr) {
		fInitError = B_ALREADY_RUNNING;
	} else if (fSignature.empty()) {
		fInitError = B_BAD_VALUE;
	}
	if (fInitError == B_OK) {
		be_app = this;
		be_app_messenger = BMessenger(this);
		// The user's language, on the main thread before the loopers show any text.
		kit::SetUpMessages();
	}
	if (error != nullptr)
		*error = fInitError;
}

BApplication::~BApplication()
{
	fSignalWatch.reset();
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

void BApplication::SetArgs(int argc, char** argv)
{
	fArgs.clear();
	for (int i = 0; i < argc; i++)
		fArgs.push_back(argv[i] != nullptr ? argv[i] : "");
	fArgsSet = true;
}

int32 BApplication::AppThreadEntry(void* data)
{
	static_cast<BApplication*>(data)->RunLoop();
	return 0;
}

void BApplication::RunLoop()
{
	Loop();
}

thread_id BApplication::Run()
{
	if (fInitError != B_OK)
		return fInitError;
	if (!fArgsSet)
		fArgs = ReadOwnCommandLine();
	// The command line comes first, before anything queued before Run (launch references);
	// B_READY_TO_RUN comes after all of them.
	if (fArgs.size() > 1) {
		auto argv = std::make_unique<BMessage>(B_ARGV_RECEIVED);
		argv->AddInt32("argc", int32(fArgs.size()));
		for (const std::string& arg : fArgs)
			argv->AddString("argv", arg.c_str());
		kit::MessageAccess::SetTarget(argv.get(), Token(), false);
		Core()->Post(std::move(argv), true);
	}
	PostMessage(B_READY_TO_RUN);
	if (fSignalWatch == nullptr)
		fSignalWatch = std::make_unique<SignalWatch>(BMessenger(this));

	struct Start {
		BApplication* app;
		thread_id thread;
	} start{this, -1};
	auto startLooper = [](void* cookie) {
		auto* s = static_cast<Start*>(cookie);
		s->thread = s->app->BLooper::Run();
	};
	// BLooper::Run spawns a thread running Loop().
	kit::MainLoop* display = kit::MainLoop::Current();
	if (display != nullptr) {
		display->Run(startLooper, &start);
		if (start.thread >= 0 && !Core()->HasExited()) {
			// The display went away first: end the application loop too.
			Core()->Post(std::make_unique<BMessage>(_QUIT_), true);
		}
	} else {
		startLooper(&start);
	}
	if (start.thread >= 0)
		Core()->WaitForExit();
	// The application's thread and its windows' have ended; the caller goes on after all they
	// did (whoever destroys what they used, Qt's global objects at exit among them).
	kit::JoinEndedLoopers(kit::kLooperEndTimeout);
	return start.thread;
}

void BApplication::Quit()
{
	if (Thread() >= 0 && Thread() == find_thread(nullptr)) {
		BLooper::Quit(); // ends the loop after this message
		return;
	}
	// From another thread (or before Run): ask the loop to end; Run returns when it has.
	Core()->Post(std::make_unique<BMessage>(_QUIT_), true);
}

bool BApplication::QuitRequested()
{
	// Ask the windows one at a time, in order; the first that refuses stops the quit. A running
	// window is asked on its own thread, as its close box would ask it (a close prompt is then
	// modal to that window), and is gone before the next one is asked.
	std::vector<WindowEntry> windows;
	{
		std::lock_guard<std::mutex> l(fWindowsLock);
		windows = fWindows;
	}
	for (const WindowEntry& entry : windows) {
		bool ownThread;
		{
			// A registered window is alive: it leaves the list before it goes.
			std::lock_guard<std::mutex> l(fWindowsLock);
			if (FindWindowLocked(entry.window) == fWindows.end())
				continue; // already gone
			thread_id thread = entry.looper->Thread();
			ownThread = thread >= 0 && thread != find_thread(nullptr);
		}
		if (!ownThread) {
			// Never ran (or this is its thread): ask it here, with its lock. The lock is taken
			// through the window's looper core, which outlives it, and whoever deletes a window
			// holds its lock: once we have it, the window is there, or it has gone meanwhile.
			if (!entry.messenger.LockTarget())
				continue;
			if (!IsRegistered(entry.window)) {
				entry.looper->Unlock();
				continue;
			}
			if (!entry.looper->QuitRequested()) {
				entry.looper->Unlock();
				return false;
			}
			entry.looper->Quit();
			continue;
		}
		std::shared_ptr<kit::LooperCore> core =
		    kit::FindLooper(kit::MessengerAccess::LooperToken(entry.messenger));
		BMessage reply;
		status_t sent;
		{
			// The window may need the application while it decides (its lock included), so
			// nothing of ours stays locked while we wait.
			int32 held = IsLocked() ? CountLocks() : 0;
			for (int32 i = 0; i < held; i++)
				Unlock();
			sent = entry.messenger.SendMessage(B_QUIT_REQUESTED, &reply);
			for (int32 i = 0; i < held; i++)
				Lock();
		}
		if (sent != B_OK || reply.what != B_REPLY)
			continue; // it went away while asked
		bool agreed = false;
		reply.FindBool("result", &agreed);
		if (!agreed)
			return false;
		if (core)
			core->WaitForExit(); // it quits on its own thread once it has answered
	}
	return true;
}

void BApplication::LoopEnded()
{
	// Windows still open when the application quits without asking them (Quit() called
	// directly) are closed now, so none outlives the application object. Each is locked through
	// its messenger: one that quits on its own thread meanwhile is passed over.
	for (;;) {
		WindowEntry entry;
		{
			std::lock_guard<std::mutex> l(fWindowsLock);
			if (fWindows.empty())
				break;
			entry = fWindows.front();
		}
		if (!entry.messenger.LockTarget()) {
			UnregisterWindow(entry.window); // gone (it left the list, or is about to)
			continue;
		}
		if (IsRegistered(entry.window))
			entry.looper->Quit();
		else
			entry.looper->Unlock();
	}
	// The recent documents the windows asked for are written before the display goes and Run
	// returns.
	kit::StopRecentDocumentsWriter();
	if (kit::MainLoop* display = kit::MainLoop::Current())
		display->Quit();
}

void BApplication::ArgvReceived(int32 argc, char** argv) {}
void BApplication::RefsReceived(BMessage* message) {}
void BApplication::ReadyToRun() {}
void BApplication::Pulse() {}
void BApplication::AboutRequested() {}
void BApplication::AppActivated(bool active) {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
	case B_ARGV_RECEIVED: {
		int32 argc = 0;
		message->FindInt32("argc", &argc);
		std::vector<std::string> strings;
		const char* arg = nullptr;
		for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; i++)
			strings.push_back(arg);
		std::vector<char*> argv;
		argv.reserve(strings.size() + 1);
		for (std::string& s : strings)
			argv.push_back(s.data());
		argv.push_back(nullptr);
		ArgvReceived(int32(strings.size()), argv.data());
		break;
	}
	case B_REFS_RECEIVED:
		RefsReceived(message);
		break;
	case B_READY_TO_RUN:
		ReadyToRun();
		fLaunching = false;
		break;
	case B_PULSE:
		Pulse();
		break;
	case B_ABOUT_REQUESTED:
		AboutRequested();
		break;
	case kMsgEndSignal:
		// A signal to end (the session logging out, Ctrl+C, the terminal gone): as Quit does,
		// without asking anyone.
		Quit();
		break;
	case B_APP_ACTIVATED: {
		bool active = true;
		message->FindBool("active", &active);
		AppActivated(active);
		break;
	}
	default:
		BLooper::DispatchMessage(message, handler);
		break;
	}
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::SetPulseRate(bigtime_t rate)
{
	SetPulseInterval(rate);
}

int32 BApplication::CountWindows() const
{
	std::lock_guard<std::mutex> l(fWindowsLock);
	return int32(fWindows.size());
}

BWindow* BApplication::WindowAt(int32 index) const
{
	std::lock_guard<std::mutex> l(fWindowsLock);
	if (index < 0 || size_t(index) >= fWindows.size())
		return nullptr;
	return fWindows[size_t(index)].window;
}

std::vector<BMessenger> BApplication::WindowMessengers() const
{
	std::lock_guard<std::mutex> l(fWindowsLock);
	std::vector<BMessenger> messengers;
	messengers.reserve(fWindows.size());
	for (const WindowEntry& entry : fWindows)
		messengers.push_back(entry.messenger);
	return messengers;
}

bool BApplication::IsRegistered(BWindow* window)
{
	std::lock_guard<std::mutex> l(fWindowsLock);
	return FindWindowLocked(window) != fWindows.end();
}

std::vector<BApplication::WindowEntry>::iterator BApplication::FindWindowLocked(BWindow* window)
{
	return std::find_if(fWindows.begin(), fWindows.end(),
	                    [window](const WindowEntry& entry) { return entry.window == window; });
}

void BApplication::RegisterWindow(BWindow* window, BLooper* looper)
{
	std::lock_guard<std::mutex> l(fWindowsLock);
	if (window != nullptr && looper != nullptr && FindWindowLocked(window) == fWindows.end())
		fWindows.push_back({window, looper, BMessenger(looper)});
}

void BApplication::UnregisterWindow(BWindow* window)
{
	std::lock_guard<std::mutex> l(fWindowsLock);
	auto it = FindWindowLocked(window);
	if (it != fWindows.end())
		fWindows.erase(it);
}

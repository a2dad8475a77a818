// The application object: start-up order, pulses, the about hook and quitting through windows.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "AppDefs.h"
#include "Application.h"
#include "Locker.h"
#include "LooperCore.h"
#include "Message.h"
#include "OS.h"
#include "ThreadEndLooper.h"
#include "Window.h"

namespace
{

class TestApp : public BApplication
{
public:
	TestApp() : BApplication("application/x-vnd.pictra-test") {}

	void ArgvReceived(int32 argc, char** argv) override
	{
		std::string line = "argv:";
		for (int32 i = 0; i < argc; i++)
			line += std::string(" ") + argv[i];
		Log(line);
	}
	void RefsReceived(BMessage* message) override { Log("refs"); }
	void ReadyToRun() override
	{
		Log("ready");
		if (onReady)
			onReady(this);
	}
	void Pulse() override
	{
		pulses++;
		if (onPulse)
			onPulse(this);
	}
	void AboutRequested() override
	{
		Log("about");
		PostMessage(B_QUIT_REQUESTED);
	}
	bool QuitRequested() override
	{
		bool agreed = BApplication::QuitRequested();
		if (!agreed && onRefused)
			onRefused(this);
		return agreed;
	}

	void Log(const std::string& what)
	{
		events.push_back(what + (IsLaunching() ? " (launching)" : ""));
	}

	std::vector<std::string> events; // only touched on the application thread
	std::atomic<int> pulses{0};
	std::function<void(TestApp*)> onReady;
	std::function<void(TestApp*)> onPulse;
	std::function<void(TestApp*)> onRefused; // a quit request was refused; on the app thread
};

class TestWindow : public BWindow
{
public:
	TestWindow(const char* title, std::atomic<bool>* agree, std::atomic<int>* asked)
	    : BWindow(BRect(0, 0, 99, 99), title, B_DOCUMENT_WINDOW, 0), fAgree(agree), fAsked(asked)
	{
	}
	bool QuitRequested() override
	{
		(*fAsked)++;
		return fAgree->load();
	}

private:
	std::atomic<bool>* fAgree;
	std::atomic<int>* fAsked;
};

} // namespace

TEST(Application, StartUpOrderWithoutWindows)
{
	TestApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	EXPECT_EQ(be_app, &app);
	EXPECT_TRUE(be_app_messenger.IsValid());
	char arg0[] = "pictra", arg1[] = "a.png", arg2[] = "b.png";
	char* argv[] = {arg0, arg1, arg2};
	app.SetArgs(3, argv);
	// A launch reference queued before Run arrives after the command line, before ReadyToRun.
	BMessage refs(B_REFS_RECEIVED);
	app.PostMessage(&refs);
	app.onReady = [](TestApp* a) { a->PostMessage(B_QUIT_REQUESTED); };
	app.Run();
	std::vector<std::string> expected = {"argv: pictra a.png b.png (launching)", "refs (launching)",
	                                     "ready (launching)"};
	EXPECT_EQ(app.events, expected);
	EXPECT_FALSE(app.IsLaunching());
	EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, NoArgumentsMeansNoArgvHook)
{
	TestApp app;
	char arg0[] = "pictra";
	char* argv[] = {arg0};
	app.SetArgs(1, argv);
	app.onReady = [](TestApp* a) { a->PostMessage(B_ABOUT_REQUESTED); };
	app.Run();
	std::vector<std::string> expected = {"ready (launching)", "about"};
	EXPECT_EQ(app.events, expected);
}

TEST(Application, PulseAtTheSetRate)
{
	TestApp app;
	app.SetArgs(0, nullptr);
	app.onReady = [](TestApp* a) { a->SetPulseRate(10000); };
	app.onPulse = [](TestApp* a) {
		if (a->pulses == 5)
			a->PostMessage(B_QUIT_REQUESTED);
	};
	bigtime_t start = system_time();
	app.Run();
	EXPECT_GE(app.pulses.load(), 5);
	EXPECT_GE(system_time() - start, 40000) << "five pulses 10 ms apart";
}

TEST(Application, QuitAsksEveryWindowAndStopsAtARefusal)
{
	TestApp app;
	app.SetArgs(0, nullptr);
	std::atomic<bool> agreeA{true}, agreeB{false};
	std::atomic<int> askedA{0}, askedB{0};
	std::atomic<int> windowsAfterRefusal{-1};
	std::atomic<int> windowsAtStart{-1};
	app.onReady = [&](TestApp* a) {
		auto* shown = new TestWindow("shown", &agreeA, &askedA);
		shown->Show();
		new TestWindow("never shown", &agreeB, &askedB);
		windowsAtStart = a->CountWindows();
		a->PostMessage(B_QUIT_REQUESTED);
	};
	app.onRefused = [&](TestApp* a) {
		// Once the first request is over, the second window agrees and the quit is asked again.
		windowsAfterRefusal = a->CountWindows();
		agreeB = true;
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	};
	app.Run();
	EXPECT_EQ(windowsAtStart.load(), 2);
	EXPECT_EQ(askedA.load(), 1) << "the first window quit at the first request";
	EXPECT_EQ(askedB.load(), 2);
	EXPECT_EQ(windowsAfterRefusal.load(), 1);
	EXPECT_EQ(app.CountWindows(), 0);
}

// Quitting locks a window that never ran through its looper's core before it asks it: a window
// that goes while the application waits for its lock (deleted by the thread holding the lock,
// as Quit does) is passed over, never touched.
TEST(Application, QuitPassesOverAWindowThatGoesWhileTheApplicationWaitsForItsLock)
{
	TestApp app;
	app.SetArgs(0, nullptr);
	std::atomic<bool> agree{true};
	std::atomic<int> asked{0};
	auto* window = new TestWindow("going", &agree, &asked);
	std::shared_ptr<kit::LooperCore> core = kit::FindLooper(window->Token());
	ASSERT_TRUE(core);
	sem_id locked = create_sem(0, "locked");
	std::atomic<bool> waitedFor{false};
	std::thread closer([&] {
		window->Lock();
		release_sem(locked);
		waitedFor = kit_testing::WaitForLockWaiters(core->Lock(), 1, 30000000);
		window->Quit();
	});
	acquire_sem(locked);
	app.onReady = [](TestApp* a) { a->PostMessage(B_QUIT_REQUESTED); };
	app.Run();
	closer.join();
	delete_sem(locked);
	EXPECT_TRUE(waitedFor.load()) << "the application never waited for the window's lock";
	EXPECT_EQ(asked.load(), 0) << "the window was asked after it had gone";
	EXPECT_EQ(app.CountWindows(), 0);
}

// Messengers to every window, in creation order, that outlive the windows.
TEST(Application, WindowMessengersReachEveryWindowAndFailOnceOneHasGone)
{
	TestApp app;
	app.SetArgs(0, nullptr);
	std::atomic<bool> agree{true};
	std::atomic<int> asked{0};
	auto* first = new TestWindow("first", &agree, &asked);
	auto* second = new TestWindow("second", &agree, &asked);
	second->Show();
	std::vector<BMessenger> messengers = app.WindowMessengers();
	ASSERT_EQ(messengers.size(), 2u);
	EXPECT_EQ(messengers[0], BMessenger(first));
	EXPECT_EQ(messengers[1], BMessenger(second));
	second->Lock();
	second->Quit();
	EXPECT_EQ(messengers[1].SendMessage('ping'), B_BAD_PORT_ID);
	EXPECT_EQ(app.WindowMessengers().size(), 1u);
	first->Lock();
	first->Quit();
	EXPECT_EQ(messengers[0].SendMessage('ping'), B_BAD_PORT_ID);
	EXPECT_TRUE(app.WindowMessengers().empty());
}

TEST(Application, DirectQuitClosesRemainingWindows)
{
	TestApp app;
	app.SetArgs(0, nullptr);
	std::atomic<bool> agree{false};
	std::atomic<int> asked{0};
	BMessenger windowMessenger;
	app.onReady = [&](TestApp* a) {
		auto* window = new TestWindow("left open", &agree, &asked);
		window->Show();
		windowMessenger = BMessenger(window);
		a->Quit();
	};
	app.Run();
	EXPECT_EQ(app.CountWindows(), 0);
	EXPECT_FALSE(windowMessenger.IsValid());
	EXPECT_EQ(asked.load(), 0) << "Quit() does not ask";
}

// A looper that quits on its own thread has ended completely, its thread-local objects destroyed,
// when the application's Run() returns: what the caller does next (Qt's objects going at exit)
// comes after it.
TEST(Application, RunReturnsAfterTheThreadsOfLoopersThatQuitOnTheirOwn)
{
	TestApp app;
	int ended = 0;
	auto* looper = new ThreadEndLooper(&ended);
	looper->Run();
	BMessenger messenger(looper);
	app.onReady = [&](TestApp* a) {
		BMessage reply;
		messenger.SendMessage('note', &reply);
		messenger.SendMessage(B_QUIT_REQUESTED, &reply); // it agrees and quits on its thread
		a->PostMessage(B_QUIT_REQUESTED);
	};
	app.Run();
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(ended, 1);
}

// SIGTERM, SIGINT and SIGHUP end the application as Quit() does: no window is asked (the one
// here would refuse), every window is closed and Run() returns. Once the application object has
// gone, the signals are the process's again.
TEST(Application, EndSignalsQuitWithoutAskingTheWindows)
{
	for (int number : {SIGTERM, SIGINT, SIGHUP}) {
		SCOPED_TRACE(number);
		struct sigaction before {
		};
		ASSERT_EQ(sigaction(number, nullptr, &before), 0);
		{
			TestApp app;
			app.SetArgs(0, nullptr);
			std::atomic<bool> agree{false};
			std::atomic<int> asked{0};
			BMessenger windowMessenger;
			app.onReady = [&](TestApp*) {
				auto* window = new TestWindow("edited", &agree, &asked);
				window->Show();
				windowMessenger = BMessenger(window);
				kill(getpid(), number);
			};
			app.Run();
			EXPECT_EQ(asked.load(), 0) << "a signal does not ask";
			EXPECT_EQ(app.CountWindows(), 0);
			EXPECT_FALSE(windowMessenger.IsValid());
		}
		struct sigaction after {
		};
		ASSERT_EQ(sigaction(number, nullptr, &after), 0);
		EXPECT_EQ(after.sa_handler, before.sa_handler);
	}
}

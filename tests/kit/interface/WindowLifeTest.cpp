// Window life cycle on the headless display: hidden until Show, the thread starting with the first
// Show, Quit of a window that never ran, the close box, pulses, geometry and the window count with
// alerts and panels.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Alert.h"
#include "AppDefs.h"
#include "AskedWindow.h"
#include "BusyWindow.h"
#include "FilePanel.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "OS.h"
#include "View.h"
#include "Window.h"

using pictra_test::HeadlessApp;

namespace
{

class CloseWindow : public BWindow
{
public:
	CloseWindow(std::atomic<int>* asked, bool agree)
	    : BWindow(BRect(50, 60, 249, 159), "closing", B_DOCUMENT_WINDOW, 0), fAsked(asked),
	      fAgree(agree)
	{
	}
	bool QuitRequested() override
	{
		(*fAsked)++;
		return fAgree;
	}

private:
	std::atomic<int>* fAsked;
	bool fAgree;
};

class PulseView : public BView
{
public:
	PulseView(uint32 flags, std::vector<bigtime_t>* times, std::mutex* lock)
	    : BView(BRect(0, 0, 9, 9), "pulse", B_FOLLOW_NONE, flags), fTimes(times), fLock(lock)
	{
	}
	void Pulse() override
	{
		std::lock_guard<std::mutex> l(*fLock);
		fTimes->push_back(system_time());
	}

private:
	std::vector<bigtime_t>* fTimes;
	std::mutex* fLock;
};

// Its thread is already inside its first message when Run() returns within Show(): the order
// the scheduler may always choose.
class EagerWindow : public BWindow
{
public:
	EagerWindow()
	    : BWindow(BRect(10, 20, 109, 69), "eager", B_TITLED_WINDOW, 0),
	      started(create_sem(0, "started"))
	{
	}
	~EagerWindow() override { delete_sem(started); }
	thread_id Run() override
	{
		thread_id thread = BWindow::Run();
		acquire_sem_etc(started, 1, B_RELATIVE_TIMEOUT, 30000000);
		return thread;
	}

	const sem_id started;
};

// Invalidates itself on 'frst' (as the image view does on its first status message), once its
// window's caller may go on.
class FirstMessageView : public BView
{
public:
	explicit FirstMessageView(sem_id started)
	    : BView(BRect(0, 0, 99, 49), "first", B_FOLLOW_ALL, B_WILL_DRAW), fStarted(started)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'frst') {
			BView::MessageReceived(message);
			return;
		}
		release_sem(fStarted);
		Invalidate();
		handled++;
	}
	void Draw(BRect) override
	{
		SetHighColor(20, 40, 60);
		FillRect(Bounds());
	}
	std::atomic<int> handled{0};

private:
	sem_id fStarted;
};

} // namespace

TEST(WindowLife, HiddenUntilShowWhichStartsTheThread)
{
	HeadlessApp app;
	auto* window = new BWindow(BRect(10, 20, 109, 69), "first", B_TITLED_WINDOW, 0);
	int32 id = app.IdOf(window);
	ASSERT_GE(id, 0);
	HeadlessServer::WindowInfo info;
	ASSERT_TRUE(app.Driver().GetWindow(id, &info));
	EXPECT_FALSE(info.visible);
	EXPECT_EQ(info.title, "first");
	EXPECT_LT(window->Thread(), 0);
	EXPECT_TRUE(window->IsHidden());

	window->Show();
	EXPECT_GE(window->Thread(), 0);
	HeadlessApp::Settle(window);
	ASSERT_TRUE(app.Driver().GetWindow(id, &info));
	EXPECT_TRUE(info.visible);
	EXPECT_EQ(info.frame, BRect(10, 20, 109, 69));

	// The content area is width + 1 by height + 1 pixels.
	std::vector<uint32> pixels;
	int32 w = 0, h = 0;
	ASSERT_TRUE(app.Driver().Capture(id, &pixels, &w, &h));
	EXPECT_EQ(w, 100);
	EXPECT_EQ(h, 50);

	window->Lock();
	window->Quit();
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return app.App()->CountWindows() == 0; }));
	ASSERT_TRUE(app.Driver().GetWindow(id, &info));
	EXPECT_TRUE(info.closed);
}

// Messages queued before the first Show() are handled as soon as the thread starts; Show() writes
// nothing of the window once it has started it (ThreadSanitizer sees any such write race with
// the thread's first message).
TEST(WindowLife, ShowIsDoneWithTheWindowBeforeItsThreadRuns)
{
	HeadlessApp app;
	auto* window = new EagerWindow();
	auto* view = new FirstMessageView(window->started);
	window->AddChild(view);
	ASSERT_EQ(window->PostMessage('frst', view), B_OK);
	window->Show();
	HeadlessApp::Settle(window);
	EXPECT_EQ(view->handled.load(), 1);
	EXPECT_FALSE(window->IsHidden());
	int32 id = app.IdOf(window);
	std::vector<uint32> pixels;
	int32 w = 0, h = 0;
	ASSERT_TRUE(app.Driver().Capture(id, &pixels, &w, &h));
	ASSERT_EQ(pixels.size(), size_t(100 * 50));
	EXPECT_EQ(pixels[0] & 0xffffffu, 0x14283cu);
	window->Lock();
	window->Quit();
}

TEST(WindowLife, NeverShownWindowIsDisposedOfAtOnce)
{
	HeadlessApp app;
	auto* window = new BWindow(BRect(0, 0, 99, 99), "unseen", B_DOCUMENT_WINDOW, 0);
	window->AddChild(new BView(BRect(0, 0, 9, 9), "child", B_FOLLOW_NONE, B_WILL_DRAW));
	int32 id = app.IdOf(window);
	EXPECT_EQ(app.App()->CountWindows(), 1);
	window->Lock();
	window->Quit();
	EXPECT_EQ(app.App()->CountWindows(), 0);
	HeadlessServer::WindowInfo info;
	ASSERT_TRUE(app.Driver().GetWindow(id, &info));
	EXPECT_TRUE(info.closed);
	EXPECT_FALSE(info.visible);
}

TEST(WindowLife, CloseBoxAsksQuitRequested)
{
	struct Case {
		const char* name;
		bool agree;
	};
	for (const Case& c : {Case{"refuses", false}, Case{"agrees", true}}) {
		SCOPED_TRACE(c.name);
		HeadlessApp app;
		std::atomic<int> asked{0};
		auto* window = new CloseWindow(&asked, c.agree);
		window->Show();
		int32 id = app.IdOf(window);
		app.Driver().CloseBox(id);
		EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return asked.load() == 1; }));
		if (c.agree) {
			EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return app.App()->CountWindows() == 0; }));
		} else {
			HeadlessApp::Settle(window);
			EXPECT_EQ(app.App()->CountWindows(), 1);
			HeadlessServer::WindowInfo info;
			ASSERT_TRUE(app.Driver().GetWindow(id, &info));
			EXPECT_TRUE(info.visible);
		}
	}
}

TEST(WindowLife, QuittingTheApplicationAsksEachWindowOnItsOwnThread)
{
	HeadlessApp app;
	std::atomic<bool> yes{true}, no{false};
	std::atomic<thread_id> hiddenAsked{-1}, promptingAsked{-1}, refusingAsked{-1};
	new AskedWindow("never shown", &yes, false, &hiddenAsked);
	auto* prompting = new AskedWindow("prompting", &yes, true, &promptingAsked);
	auto* refusing = new AskedWindow("refusing", &no, false, &refusingAsked);
	prompting->Show();
	refusing->Show();
	thread_id promptingThread = prompting->Thread();
	thread_id refusingThread = refusing->Thread();
	BMessenger promptingMessenger(prompting);
	app.Driver().ScriptAlertAnswers({1});

	// In order: the window that never ran is asked on the application's thread, the others on
	// their own (so the prompt is modal to its window); the refusing one stops the quit.
	BMessage reply;
	ASSERT_EQ(BMessenger(app.App()).SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
	bool result = true;
	EXPECT_EQ(reply.FindBool("result", &result), B_OK);
	EXPECT_FALSE(result);
	EXPECT_EQ(hiddenAsked.load(), app.App()->Thread());
	EXPECT_EQ(promptingAsked.load(), promptingThread);
	EXPECT_EQ(refusingAsked.load(), refusingThread);
	std::vector<HeadlessServer::AlertInfo> alerts = app.Driver().Alerts();
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_TRUE(alerts[0].params.owner == promptingMessenger);
	ASSERT_EQ(app.App()->CountWindows(), 1); // the others are gone when the answer comes
	EXPECT_EQ(app.App()->WindowAt(0), refusing);

	no = true;
	reply = BMessage();
	ASSERT_EQ(BMessenger(app.App()).SendMessage(B_QUIT_REQUESTED, &reply), B_OK);
	EXPECT_EQ(reply.FindBool("result", &result), B_OK);
	EXPECT_TRUE(result);
	EXPECT_EQ(app.App()->CountWindows(), 0);
}

TEST(WindowLife, PulsesReachOnlyViewsThatNeedThemAtTheRate)
{
	HeadlessApp app;
	std::mutex lock;
	std::vector<bigtime_t> needed, notNeeded;
	auto* window = new BWindow(BRect(0, 0, 99, 99), "pulse", B_TITLED_WINDOW, 0);
	window->AddChild(new PulseView(B_WILL_DRAW | B_PULSE_NEEDED, &needed, &lock));
	window->AddChild(new PulseView(B_WILL_DRAW, &notNeeded, &lock));
	const bigtime_t rate = 20000;
	const bigtime_t set = system_time();
	window->SetPulseRate(rate);
	window->Show();
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] {
		std::lock_guard<std::mutex> l(lock);
		return needed.size() >= 5;
	}));
	window->Lock();
	window->SetPulseRate(0);
	window->Unlock();
	HeadlessApp::Settle(window);
	std::lock_guard<std::mutex> l(lock);
	EXPECT_TRUE(notNeeded.empty());
	// Pulses come no faster than the rate: the n-th no sooner than n intervals after the rate was
	// set. A loaded machine only makes them later (one late pulse may make the next early, never
	// earlier than its turn), so this holds however busy the machine is.
	ASSERT_GE(needed.size(), 5u);
	for (size_t i = 0; i < needed.size(); i++)
		EXPECT_GE(needed[i] - set, bigtime_t(i + 1) * rate) << "pulse " << i + 1;
}

TEST(WindowLife, PulsesKeepTheirRateWhileTheWindowIsBusy)
{
	HeadlessApp app;
	auto* window = new BusyWindow("busy");
	window->SetPulseRate(10000);
	window->Show();
	window->PostMessage('busy');
	std::vector<int> handledAt;
	bool pulsed = window->WaitForPulses(3, &handledAt);
	window->keepBusy = false;
	HeadlessApp::Settle(window);
	EXPECT_TRUE(pulsed) << "no pulses while the queue was full, or no work between them";
	// The work went on meanwhile (two pulses may follow each other when the thread was held up
	// longer than the interval, but not all of them).
	if (handledAt.size() >= 3) {
		EXPECT_GT(handledAt.back(), handledAt.front());
	}
}

TEST(WindowLife, GeometryFollowsTheCallsAndTheLimits)
{
	HeadlessApp app(nullptr, 800, 600);
	auto* window = new BWindow(BRect(5, 24, 250, 100), "", B_DOCUMENT_WINDOW, 0);
	window->SetSizeLimits(250, 100000, 100, 100000);
	float minW, maxW, minH, maxH;
	window->GetSizeLimits(&minW, &maxW, &minH, &maxH);
	EXPECT_EQ(minW, 250);
	EXPECT_EQ(maxW, 100000);
	EXPECT_EQ(minH, 100);
	EXPECT_EQ(maxH, 100000);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 245, 76));

	struct Case {
		float w, h;
		BRect bounds;
	};
	for (const Case& c :
	     {Case{300, 200, BRect(0, 0, 300, 200)}, Case{10, 10, BRect(0, 0, 250, 100)},
	      Case{1014, 739, BRect(0, 0, 1014, 739)}}) {
		window->ResizeTo(c.w, c.h);
		EXPECT_EQ(window->Bounds(), c.bounds);
		EXPECT_EQ(window->Frame().LeftTop(), BPoint(5, 24));
	}
	window->MoveTo(40, 50);
	EXPECT_EQ(window->Frame(), BRect(40, 50, 1054, 789));
	EXPECT_EQ(window->ConvertToScreen(BPoint(1, 2)), BPoint(41, 52));

	window->Show();
	int32 id = app.IdOf(window);
	HeadlessApp::Settle(window);
	HeadlessServer::WindowInfo info;
	ASSERT_TRUE(app.Driver().GetWindow(id, &info));
	EXPECT_EQ(info.frame, BRect(40, 50, 1054, 789));
	EXPECT_EQ(info.minWidth, 250);

	// The user resizes: the limits hold and the window follows.
	app.Driver().UserResize(id, 100, 50);
	HeadlessApp::Settle(window);
	window->Lock();
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 250, 100));
	window->Unlock();
}

TEST(WindowLife, AUserSizeOutsideTheLimitsIsClampedAndSentBack)
{
	HeadlessApp app;
	auto* window = new BWindow(BRect(10, 20, 309, 219), "limited", B_DOCUMENT_WINDOW, 0);
	window->SetSizeLimits(200, 400, 100, 300);
	window->Show();
	int32 id = app.IdOf(window);
	// As a display that did not keep to the limits reports the user's resize: the window keeps
	// to them and sends its frame back; a size within them is the window's, and the display,
	// which has it already, hears nothing.
	struct Case {
		float width, height;
		BRect bounds;
		bool sentBack;
	};
	BRect shown = window->Frame();
	for (const Case& c :
	     {Case{10, 10, BRect(0, 0, 200, 100), true}, Case{900, 250, BRect(0, 0, 400, 250), true},
	      Case{250, 150, BRect(0, 0, 250, 150), false}}) {
		BMessage resized(B_WINDOW_RESIZED);
		resized.AddFloat("width", c.width);
		resized.AddFloat("height", c.height);
		BMessenger(window).SendMessage(&resized);
		HeadlessApp::Settle(window);
		window->Lock();
		EXPECT_EQ(window->Bounds(), c.bounds);
		window->Unlock();
		if (c.sentBack)
			shown = c.bounds.OffsetByCopy(10, 20);
		HeadlessServer::WindowInfo info;
		ASSERT_TRUE(app.Driver().GetWindow(id, &info));
		EXPECT_EQ(info.frame, shown);
	}
}

TEST(WindowLife, FrameCoveringTheScreenIsFullScreen)
{
	HeadlessApp app(nullptr, 640, 480);
	auto* window = new BWindow(BRect(5, 24, 300, 200), "full", B_DOCUMENT_WINDOW, 0);
	window->Show();
	int32 id = app.IdOf(window);
	window->Lock();
	BRect normal = window->Frame();
	// Larger than the screen on every side, as a program hides its bars outside it.
	BRect full(-1, -22, 640 + 14, 480 + 14);
	window->SetFlags(window->Flags() | B_NOT_MOVABLE | B_NOT_RESIZABLE);
	window->MoveTo(full.LeftTop());
	window->ResizeTo(full.Width(), full.Height());
	EXPECT_TRUE(window->IsFullScreen());
	window->Unlock();
	HeadlessApp::Settle(window);
	HeadlessServer::WindowInfo info;
	ASSERT_TRUE(app.Driver().GetWindow(id, &info));
	EXPECT_TRUE(info.fullScreen);
	EXPECT_EQ(info.fullScreenVisible, BRect(1, 22, 640, 501));
	EXPECT_NE(info.flags & B_NOT_RESIZABLE, 0u);

	window->Lock();
	window->SetFlags(window->Flags() & ~uint32(B_NOT_MOVABLE | B_NOT_RESIZABLE));
	window->MoveTo(normal.LeftTop());
	window->ResizeTo(normal.Width(), normal.Height());
	EXPECT_FALSE(window->IsFullScreen());
	EXPECT_EQ(window->Frame(), normal);
	window->Unlock();
	HeadlessApp::Settle(window);
	ASSERT_TRUE(app.Driver().GetWindow(id, &info));
	EXPECT_FALSE(info.fullScreen);
	EXPECT_EQ(info.frame, normal);
}

TEST(WindowLife, AlertsAndPanelsCountAsWindows)
{
	HeadlessApp app;
	auto* document = new BWindow(BRect(0, 0, 99, 99), "doc", B_DOCUMENT_WINDOW, 0);
	document->Show();
	EXPECT_EQ(app.App()->CountWindows(), 1);

	auto* panel = new BFilePanel();
	EXPECT_EQ(app.App()->CountWindows(), 2);
	ASSERT_NE(panel->Window(), nullptr);
	EXPECT_TRUE(panel->Window()->IsHidden());

	// While an alert waits for its answer it is one more window.
	std::atomic<int32> result{-2};
	std::thread asker([&] {
		auto* alert = new BAlert("Pictra", "text", "OK");
		result = alert->Go();
	});
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return app.App()->CountWindows() == 3; }));
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return !app.Driver().Alerts().empty(); }));
	EXPECT_TRUE(app.Driver().AnswerAlert(0));
	asker.join();
	EXPECT_EQ(result.load(), 0);
	EXPECT_EQ(app.App()->CountWindows(), 2);

	delete panel;
	EXPECT_EQ(app.App()->CountWindows(), 1);
}

TEST(WindowLife, LookFeelSubsetTitleAndWorkspacesReachTheDisplay)
{
	HeadlessApp app;
	auto* document = new BWindow(BRect(5, 24, 250, 100), "", B_DOCUMENT_WINDOW, 0);
	auto* dialog = new BWindow(BRect(10, 10, 310, 210), "Print Options", B_TITLED_WINDOW_LOOK,
	                           B_MODAL_SUBSET_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
	EXPECT_EQ(dialog->AddToSubset(document), B_OK);
	EXPECT_EQ(document->AddToSubset(dialog), B_BAD_VALUE); // a normal window has no subset
	EXPECT_EQ(document->Look(), B_DOCUMENT_WINDOW_LOOK);
	document->SetTitle("/tmp/picture.png");
	document->SetWorkspaces(B_ALL_WORKSPACES);
	document->Show();
	dialog->Show();
	HeadlessApp::Settle(document);
	HeadlessApp::Settle(dialog);
	document->Lock();
	EXPECT_TRUE(document->IsActive());
	document->Unlock();

	HeadlessServer::WindowInfo info;
	ASSERT_TRUE(app.Driver().GetWindow(app.IdOf(dialog), &info));
	EXPECT_EQ(info.look, B_TITLED_WINDOW_LOOK);
	EXPECT_EQ(info.feel, B_MODAL_SUBSET_WINDOW_FEEL);
	EXPECT_EQ(info.flags, uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
	ASSERT_EQ(info.subsetOwners.size(), 1u);
	EXPECT_EQ(info.subsetOwners[0], BMessenger(document));
	ASSERT_TRUE(app.Driver().GetWindow(app.IdOf(document), &info));
	EXPECT_EQ(info.title, "/tmp/picture.png");
	EXPECT_EQ(info.workspaces, uint32(B_ALL_WORKSPACES));
	EXPECT_EQ(info.look, B_DOCUMENT_WINDOW_LOOK);

	// The user cannot resize a window that says so.
	int32 id = app.IdOf(dialog);
	app.Driver().UserResize(id, 500, 500);
	HeadlessApp::Settle(dialog);
	dialog->Lock();
	EXPECT_EQ(dialog->Bounds(), BRect(0, 0, 300, 200));
	dialog->Unlock();
	app.Driver().SetActive(app.IdOf(document), false);
	HeadlessApp::Settle(document);
	document->Lock();
	EXPECT_FALSE(document->IsActive());
	document->Unlock();
}

// Input from the display reaching views: mouse events to the deepest view under the pointer in
// its own coordinates, a view holding the pointer with SetMouseEventMask, GetMouse and
// modifiers(), keys as UTF-8 bytes to the focus view, and the wheel.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "HeadlessApp.h"
#include "HeldPointerView.h"
#include "Message.h"
#include "OS.h"
#include "View.h"
#include "Window.h"

using pictra_test::HeadlessApp;

namespace
{

// One call of a view's hook. Each hook fills in what it knows and leaves the rest zero or empty,
// so a zero in `buttons` means "released" only in a mouse-up record.
struct Event {
	std::string view;
	uint32 what;
	BPoint where;
	uint32 buttons;
	uint32 transit;
	std::string bytes;
	uint32 mods;
	float dx, dy;
};

// Writes down each input hook it gets, under its own name. All views of a test append to one log,
// so the order of the records is the order of delivery across views. The log and its lock belong
// to the fixture and must outlive the view.
class InputView : public BView
{
public:
	InputView(BRect frame, const char* name, std::vector<Event>* log, std::mutex* lock)
	    : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW), fLog(log), fLock(lock)
	{
	}
	void MouseDown(BPoint where) override
	{
		BPoint now;
		uint32 buttons = 0;
		GetMouse(&now, &buttons);
		Add(Event{Name(), B_MOUSE_DOWN, where, buttons, 0, "", modifiers(), 0, 0});
		if (captures)
			SetMouseEventMask(B_POINTER_EVENTS);
	}
	void MouseUp(BPoint where) override
	{
		// Starts at 1 so that a 0 in the log can only have come from GetMouse.
		uint32 buttons = 1;
		GetMouse(nullptr, &buttons);
		Add(Event{Name(), B_MOUSE_UP, where, buttons, 0, "", 0, 0, 0});
	}
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		Add(Event{Name(), B_MOUSE_MOVED, where, 0, transit, "", 0, 0, 0});
	}
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		// Built from the count, so a character of several bytes stays whole in one record.
		Add(Event{Name(), B_KEY_DOWN, BPoint(), 0, 0, std::string(bytes, size_t(numBytes)),
		          modifiers(), 0, 0});
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_MOUSE_WHEEL_CHANGED) {
			Event e{Name(), B_MOUSE_WHEEL_CHANGED, BPoint(), 0, 0, "", 0, 0, 0};
			// A missing field is logged as -99, a value no test sends, so it cannot pass for a
			// delta of 0.
			e.dx = message->FindFloat("be:wheel_delta_x", &e.dx) == B_OK ? e.dx : -99;
			e.dy = message->FindFloat("be:wheel_delta_y", &e.dy) == B_OK ? e.dy : -99;
			Add(e);
			return;
		}
		BView::MessageReceived(message);
	}
	// Read on the window's thread in MouseDown; a test sets it with the window locked.
	bool captures = false;

private:
	void Add(const Event& e)
	{
		std::lock_guard<std::mutex> l(*fLock);
		fLog->push_back(e);
	}
	std::vector<Event>* fLog;
	std::mutex* fLock;
};

// The window's corner is at (100, 100) on the screen. In window coordinates "outer" starts at (10,
// 10), "inner", its child, at (30, 30), and "other" at (150, 10).
class InputTest : public testing::Test
{
protected:
	void SetUp() override
	{
		app = std::make_unique<HeadlessApp>();
		window = new BWindow(BRect(100, 100, 299, 199), "input", B_TITLED_WINDOW, 0);
		outer = new InputView(BRect(10, 10, 109, 89), "outer", &log, &lock);
		inner = new InputView(BRect(20, 20, 39, 39), "inner", &log, &lock);
		other = new InputView(BRect(150, 10, 189, 89), "other", &log, &lock);
		outer->AddChild(inner);
		window->AddChild(outer);
		window->AddChild(other);
		window->Show();
		id = app->IdOf(window);
	}
	// `app` is declared first and would be destroyed last, after the log and lock the views write
	// to. Resetting it here ends it while both still exist.
	void TearDown() override { app.reset(); }
	// Settles the window before copying, so that the input a test has sent is in the log. The copy
	// is made while the lock is still held.
	std::vector<Event> Log()
	{
		HeadlessApp::Settle(window);
		std::lock_guard<std::mutex> l(lock);
		return log;
	}

	std::unique_ptr<HeadlessApp> app;
	BWindow* window = nullptr;
	InputView* outer = nullptr;
	InputView* inner = nullptr;
	InputView* other = nullptr;
	int32 id = -1;
	std::mutex lock;
	std::vector<Event> log;
};

} // namespace

TEST_F(InputTest, MouseGoesToTheDeepestViewInItsCoordinates)
{
	struct Case {
		BPoint windowPoint;
		const char* view;
		BPoint viewPoint;
	};
	// Each view point is the window point less the corners of the view and its parents: (35, 35) -
	// (10, 10) - (20, 20) = (5, 5) for "inner".
	const Case cases[] = {
	    {BPoint(35, 35), "inner", BPoint(5, 5)},
	    {BPoint(15, 15), "outer", BPoint(5, 5)},
	    {BPoint(160, 20), "other", BPoint(10, 10)},
	};
	// A press is held until the window has seen it, as a hand holds a button.
	for (const Case& c : cases) {
		app->Driver().MouseDown(id, c.windowPoint, B_SECONDARY_MOUSE_BUTTON);
		HeadlessApp::Settle(window);
		app->Driver().MouseUp(id, c.windowPoint);
	}
	// Must add no record: the count of presses below stays at three.
	app->Driver().MouseDown(id, BPoint(5, 5)); // on no view
	std::vector<Event> events = Log();
	std::vector<Event> downs;
	for (const Event& e : events)
		if (e.what == B_MOUSE_DOWN)
			downs.push_back(e);
	ASSERT_EQ(downs.size(), 3u);
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(downs[i].view, cases[i].view);
		EXPECT_EQ(downs[i].where, cases[i].viewPoint);
		EXPECT_EQ(downs[i].buttons, uint32(B_SECONDARY_MOUSE_BUTTON)); // GetMouse while held
	}
}

TEST_F(InputTest, MouseEventMaskKeepsTheDragOutsideTheView)
{
	window->Lock();
	inner->captures = true;
	window->Unlock();
	app->Driver().MouseDown(id, BPoint(35, 35));
	// The view sets its event mask in MouseDown, so the press has to be handled before the pointer
	// leaves.
	HeadlessApp::Settle(window);
	app->Driver().MouseMoved(id, BPoint(160, 30)); // over "other"
	app->Driver().MouseUp(id, BPoint(170, 40));
	HeadlessApp::Settle(window);
	app->Driver().MouseMoved(id, BPoint(165, 35)); // released: no longer held
	std::vector<Event> events = Log();
	// Press, move, release and the move after it; more may follow, so the last is read from the
	// back.
	ASSERT_GE(events.size(), 4u);
	EXPECT_EQ(events[0].view, "inner");
	EXPECT_EQ(events[1].view, "inner");
	EXPECT_EQ(events[1].what, uint32(B_MOUSE_MOVED));
	// (160, 30) less inner's corner (30, 30).
	EXPECT_EQ(events[1].where, BPoint(130, 0)); // inner's coordinates, outside its bounds
	EXPECT_EQ(events[1].transit, uint32(B_OUTSIDE_VIEW));
	EXPECT_EQ(events[2].view, "inner");
	EXPECT_EQ(events[2].what, uint32(B_MOUSE_UP));
	EXPECT_EQ(events[2].buttons, 0u);
	EXPECT_EQ(events.back().view, "other");
}

TEST_F(InputTest, KeysArriveAsBytesAtTheFocusView)
{
	window->Lock();
	inner->MakeFocus(true);
	EXPECT_TRUE(inner->IsFocus());
	window->Unlock();
	struct Case {
		const char* bytes;
		uint32 mods;
	};
	const Case cases[] = {
	    {"\x08", 0}, {"\n", 0},   {" ", B_SHIFT_KEY}, {"\x1b", 0},     {"\x1c", 0},
	    {"\x1d", 0}, {"\x1e", 0}, {"\x1f", 0},        {"\xc3\xa9", 0}, {"a", B_CONTROL_KEY},
	};
	// Sent without settling in between, so KeyDown must find the modifiers of its own key, not
	// those of the latest one sent.
	for (const Case& c : cases)
		app->Driver().KeyDown(id, c.bytes, c.mods);
	std::vector<Event> events = Log();
	ASSERT_EQ(events.size(), std::size(cases));
	for (size_t i = 0; i < events.size(); i++) {
		EXPECT_EQ(events[i].view, "inner");
		EXPECT_EQ(events[i].bytes, cases[i].bytes);
		EXPECT_EQ(events[i].mods, cases[i].mods);
	}
	// The two-byte character came as one KeyDown, not two.
	EXPECT_EQ(events[8].bytes.size(), 2u);
}

// The wheel follows the pointer: nothing is pressed or focused here.
TEST_F(InputTest, WheelReportsItsDeltasToTheViewUnderThePointer)
{
	app->Driver().Wheel(id, BPoint(160, 20), 0, 1);
	app->Driver().Wheel(id, BPoint(35, 35), -2, 0.5f);
	std::vector<Event> events = Log();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].view, "other");
	EXPECT_EQ(events[0].dx, 0);
	EXPECT_EQ(events[0].dy, 1);
	EXPECT_EQ(events[1].view, "inner");
	EXPECT_EQ(events[1].dx, -2);
	EXPECT_EQ(events[1].dy, 0.5f);
}

TEST_F(InputTest, ConversionsToAndFromTheScreen)
{
	window->Lock();
	EXPECT_EQ(inner->ConvertToScreen(BPoint(1, 2)), BPoint(100 + 10 + 20 + 1, 100 + 10 + 20 + 2));
	EXPECT_EQ(inner->ConvertFromScreen(BPoint(131, 132)), BPoint(1, 2));
	inner->ScrollTo(5, 6);
	// Scrolled to (5, 6), that point is at the view's top left corner, which is at 100 + 10 + 20 =
	// 130 both ways.
	EXPECT_EQ(inner->ConvertToScreen(BPoint(5, 6)), BPoint(130, 130));
	outer->ScrollBy(3, 0);
	// Scrolling the parent by 3 carries the child 3 to the left: 130 - 3 = 127.
	EXPECT_EQ(inner->ConvertToScreen(BPoint(5, 6)), BPoint(127, 130));
	window->Unlock();
}

TEST(InputLoop, GetMouseReadsTheQueueWithoutTakingFromIt)
{
	HeadlessApp app;
	auto* window = new BWindow(BRect(0, 0, 99, 99), "loop", B_TITLED_WINDOW, 0);
	auto* view = new HeldPointerView();
	window->AddChild(view);
	window->Show();
	int32 id = app.IdOf(window);
	app.Driver().MouseDown(id, BPoint(10, 10));
	// Once this returns the window's thread is inside MouseDown, so what is sent next stays in the
	// queue.
	ASSERT_EQ(acquire_sem_etc(view->entered, 1, B_RELATIVE_TIMEOUT, 30000000), B_OK);
	// While the thread is held: a hundred moves and the release, all queued.
	for (int32 i = 1; i <= 100; i++) {
		// No move lands on the release's point or the press's: x is 45 only at i = 35 and 85,
		// where y is 27 and 52, not 55. The points checked below can therefore come from one event
		// only.
		const int32 down = i / 2;
		app.Driver().MouseMoved(id, BPoint(10 + i % 50, 10 + down));
	}
	app.Driver().MouseUp(id, BPoint(45, 55));
	// Only after the release is queued, or GetMouse could find an older event as the newest.
	release_sem(view->proceed);
	HeadlessApp::Settle(window);
	window->Lock();
	EXPECT_EQ(view->seen, BPoint(45, 55)); // the newest queued event: the release
	EXPECT_EQ(view->seenButtons, 0u);
	EXPECT_EQ(view->handled, BPoint(10, 10)); // without the queue: the press being handled
	EXPECT_EQ(view->handledButtons, uint32(B_PRIMARY_MOUSE_BUTTON));
	window->Unlock();
	EXPECT_EQ(view->moves.load(), 100); // every move still reaches MouseMoved
	EXPECT_EQ(view->ups.load(), 1);
}

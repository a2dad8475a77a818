// Alerts, file panels and the screen: an alert blocks only its window's thread (which keeps
// drawing) while other windows answer; panels report their choice and always a B_CANCEL when
// they go away; the screen is the display's.
#include <gtest/gtest.h>

#include <atomic>

#include "Alert.h"
#include "AppDefs.h"
#include "FilePanel.h"
#include "HeadlessApp.h"
#include "Invoker.h"
#include "Message.h"
#include "Recording.h"
#include "Screen.h"
#include "View.h"

using pictra_test::HeadlessApp;

// The hook runs on window a's own thread and stays inside Go until the test answers. Everything
// checked in between happens while that thread is blocked, and the test's thread stays free to
// drive the display.
TEST(Alerts, BlockOnlyTheirThreadWhichKeepsDrawing)
{
	HeadlessApp app;
	Record recordA, recordB;
	auto* a = new RecordingWindow(&recordA, BRect(10, 10, 109, 109));
	auto* b = new RecordingWindow(&recordB, BRect(200, 10, 299, 109));
	auto* view = new BView(BRect(0, 0, 99, 99), "v", B_FOLLOW_ALL, 0);
	view->SetViewColor(make_color(255, 255, 255));
	a->AddChild(view);
	// -2 is no button's index, so it means that Go has not returned yet. The value is atomic
	// because a's thread writes it and the test's thread reads it.
	std::atomic<int32> answer{-2};
	// Returning true keeps 'ask?' out of the record, so 'late' is the first message recorded for
	// a; other messages take the normal way.
	a->hook = [&](BMessage* message) {
		if (message->what != 'ask?')
			return false;
		view->SetViewColor(make_color(0, 0, 200)); // drawn while the alert is open
		auto* alert = new BAlert("Close document", "Close?", "Cancel", "Close");
		answer = alert->Go();
		return true;
	};
	a->Show();
	b->Show();
	int32 idA = app.IdOf(a);
	// This fixes the starting colour: without white on the display first, the later blue would not
	// prove that a redraw took place.
	HeadlessApp::Settle(a);
	EXPECT_EQ(app.Driver().PixelAt(idA, 5, 5), make_color(255, 255, 255));

	BMessenger(a).SendMessage('ask?');
	// SendMessage without a reply returns before the hook has run, so the alert must be waited for
	// before element 0 is read.
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return !app.Driver().Alerts().empty(); }));
	HeadlessServer::AlertInfo info = app.Driver().Alerts()[0];
	EXPECT_EQ(info.params.title, "Close document");
	ASSERT_EQ(info.params.buttons.size(), 2u);
	EXPECT_EQ(info.params.buttons[1], "Close");
	EXPECT_EQ(info.params.owner, BMessenger(a));
	// The blocked window still presents its pending drawing.
	EXPECT_TRUE(HeadlessDriver::WaitFor(
	    [&] { return app.Driver().PixelAt(idA, 5, 5) == make_color(0, 0, 200); }));
	// Another window answers at once; the blocked one holds its messages.
	BMessage reply;
	// Asking for a reply makes this call wait until b has answered, so it would hang or fail if
	// the alert held up b's thread too.
	EXPECT_EQ(BMessenger(b).SendMessage('ping', &reply), B_OK);
	EXPECT_EQ(recordB.Count(), 1u);
	BMessenger(a).SendMessage('late');
	// Only b is settled, as a's thread is still inside Go and 'late' waits in its queue.
	HeadlessApp::Settle(b);
	EXPECT_EQ(recordA.Count(), 0u);
	EXPECT_EQ(answer.load(), -2);

	ASSERT_TRUE(app.Driver().AnswerAlert(1));
	// 'late' is handled after the hook returns, on the same thread, so once it is recorded the
	// answer has been stored as well.
	ASSERT_TRUE(recordA.WaitFor(1));
	EXPECT_EQ(answer.load(), 1);
	EXPECT_EQ(recordA.At(0).what, uint32('late'));
}

TEST(Alerts, ScriptedAnswersAndAsynchronousGo)
{
	HeadlessApp app;
	// Answers are used in order, one for each alert: 2 picks "C" and 0 picks "OK". They must be in
	// place before Go, which would otherwise block the test's thread with nobody left to answer.
	app.Driver().ScriptAlertAnswers({2, 0});
	auto* first = new BAlert("About", "text", "A", "B", "C");
	EXPECT_EQ(first->Go(), 2);
	auto* second = new BAlert("About", "text", "OK");
	EXPECT_EQ(second->Go(), 0);
	EXPECT_EQ(app.App()->CountWindows(), 0);

	Record record;
	auto* looper = new RecordingLooper(&record);
	looper->Run();
	auto* async = new BAlert("Async", "text", "No", "Yes");
	EXPECT_EQ(async->Go(new BInvoker(new BMessage('answ'), looper)), B_OK);
	// Answered alerts stay in the list, so the two scripted ones plus this one make three.
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return app.Driver().Alerts().size() == 3; }));
	EXPECT_EQ(app.App()->CountWindows(), 1);
	ASSERT_TRUE(app.Driver().AnswerAlert(1));
	ASSERT_TRUE(record.WaitFor(1));
	int32 which = -1;
	EXPECT_EQ(record.At(0).FindInt32("which", &which), B_OK);
	EXPECT_EQ(which, 1);
	// The alert's window closes on its own thread, perhaps after the answer has arrived, so the
	// count is polled.
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return app.App()->CountWindows() == 0; }));
	looper->Lock();
	// Quit needs the looper locked and deletes it, so the pointer is dead afterwards. It goes
	// before record, which it writes to.
	looper->Quit();
}

namespace
{

class PanelTest : public testing::Test
{
protected:
	void SetUp() override
	{
		app = std::make_unique<HeadlessApp>();
		looper = new RecordingLooper(&record);
		looper->Run();
		target = BMessenger(looper);
	}
	void TearDown() override
	{
		// The looper quits while the app still runs and the record still exists, since it needs
		// both.
		looper->Lock();
		looper->Quit();
		app.reset();
	}
	std::unique_ptr<HeadlessApp> app;
	Record record;
	RecordingLooper* looper = nullptr;
	BMessenger target;
};

} // namespace

TEST_F(PanelTest, OpenPanelSendsRefsThenCancelEveryTimeItGoesAway)
{
	// The panel takes the messenger it is given (the leak checker sees one it keeps).
	BFilePanel panel(B_OPEN_PANEL, new BMessenger(target));
	EXPECT_EQ(panel.PanelMode(), B_OPEN_PANEL);
	struct Case {
		const char* name;
		bool confirm;
		bool hideByCall;
		std::vector<uint32> expected;
	};
	const Case cases[] = {
	    {"confirmed", true, false, {B_REFS_RECEIVED, B_CANCEL}},
	    {"cancelled", false, false, {B_CANCEL}},
	    {"hidden", false, true, {B_CANCEL}},
	};
	// Counts the records earlier rounds used up, the 'sync' ones included: the rounds start at 0,
	// 3 and 5.
	size_t seen = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		panel.Show();
		panel.Show(); // already showing: still one dialog
		EXPECT_TRUE(panel.IsShowing());
		if (c.hideByCall) {
			panel.Hide();
		} else {
			kit::PanelResult result;
			result.confirmed = c.confirm;
			// The cancelled case carries files as well, to show that they are not reported unless
			// the panel was confirmed.
			result.refs = {entry_ref("/tmp", "a.png"), entry_ref("/tmp", "b.jpg")};
			ASSERT_TRUE(app->Driver().AnswerPanel(result));
		}
		panel.Hide(); // gone already: nothing more
		ASSERT_TRUE(record.WaitFor(seen + c.expected.size()));
		BMessage sync;
		// The looper handles messages in order, so once 'sync' is answered, a surplus B_CANCEL
		// sent before it would be in the record. 'sync' is recorded too, hence the + 1 below.
		target.SendMessage('sync', &sync);
		std::vector<uint32> codes = record.Codes();
		ASSERT_EQ(codes.size(), seen + c.expected.size() + 1);
		for (size_t i = 0; i < c.expected.size(); i++)
			EXPECT_EQ(codes[seen + i], c.expected[i]);
		if (c.confirm) {
			BMessage refs = record.At(seen);
			entry_ref ref;
			ASSERT_EQ(refs.FindRef("refs", 1, &ref), B_OK);
			EXPECT_EQ(ref, entry_ref("/tmp", "b.jpg"));
		}
		seen = codes.size();
		EXPECT_FALSE(panel.IsShowing());
	}
	std::vector<HeadlessServer::PanelInfo> panels = app->Driver().Panels();
	// Six calls of Show made three dialogs, one a round; closed ones stay in the list.
	ASSERT_EQ(panels.size(), 3u);
	EXPECT_TRUE(panels[0].params.allowMultiple);
	EXPECT_EQ(panels[0].params.mode, kit::kOpenPanel);
}

TEST_F(PanelTest, SavePanelSendsItsMessageWithFolderAndName)
{
	// The panel takes the messenger and the message it is given.
	auto* message = new BMessage('mFSP');
	message->AddInt32("be:type", 42);
	auto* panel = new BFilePanel(B_SAVE_PANEL, new BMessenger(target), nullptr, 0, false, message);
	panel->SetSaveText("picture.png");
	kit::PanelResult result;
	result.confirmed = true;
	result.directory = "/tmp/pictures";
	result.name = "copy.png";
	// A scripted answer serves one Show, so it is given again before each one that should close by
	// itself. The last Show gets none and stays open for the delete.
	app->Driver().ScriptPanelAnswer(result);
	panel->Show();
	// Each confirmed round adds two records, the message and then B_CANCEL, so the messages are at
	// 0, 2 and 4, and the deletion's B_CANCEL is at 6.
	ASSERT_TRUE(record.WaitFor(2));
	// The proposed name and the answered one differ on purpose, so a mix-up of the two would show.
	EXPECT_EQ(app->Driver().Panels()[0].params.saveName, "picture.png");
	BMessage saved = record.At(0);
	EXPECT_EQ(saved.what, uint32('mFSP'));
	int32 type = 0;
	EXPECT_EQ(saved.FindInt32("be:type", &type), B_OK);
	EXPECT_EQ(type, 42);
	entry_ref directory;
	ASSERT_EQ(saved.FindRef("directory", &directory), B_OK);
	EXPECT_EQ(directory.path(), "/tmp/pictures");
	const char* name = nullptr;
	ASSERT_EQ(saved.FindString("name", &name), B_OK);
	EXPECT_STREQ(name, "copy.png");
	EXPECT_EQ(record.At(1).what, uint32(B_CANCEL));
	// A message set later is taken too; none brings back the default one.
	panel->SetMessage(new BMessage('mFS2'));
	app->Driver().ScriptPanelAnswer(result);
	panel->Show();
	ASSERT_TRUE(record.WaitFor(4));
	EXPECT_EQ(record.At(2).what, uint32('mFS2'));
	panel->SetMessage(nullptr);
	app->Driver().ScriptPanelAnswer(result);
	panel->Show();
	ASSERT_TRUE(record.WaitFor(6));
	EXPECT_EQ(record.At(4).what, uint32(B_SAVE_REQUESTED));
	// A panel deleted while showing still says it went away.
	panel->Show();
	delete panel;
	ASSERT_TRUE(record.WaitFor(7));
	EXPECT_EQ(record.At(6).what, uint32(B_CANCEL));
}

TEST(Screen, FrameComesFromTheDisplayAndThePaletteFromTheKit)
{
	{
		// Made before there is an app, and so without a display to ask: the screen is invalid and
		// its frame is empty.
		BScreen none;
		EXPECT_FALSE(none.IsValid());
		EXPECT_EQ(none.Frame().right, 0);
	}
	HeadlessApp app(nullptr, 1024, 768);
	BScreen screen(B_MAIN_SCREEN_ID);
	EXPECT_TRUE(screen.IsValid());
	// Edges are inclusive, so 1024 pixels across run from 0 to 1023.
	EXPECT_EQ(screen.Frame(), BRect(0, 0, 1023, 767));
	for (int index : {0, 17, 63, 200, 255}) {
		rgb_color c = screen.ColorForIndex(uint8(index));
		// Colours are compared, not indexes: if two palette entries had the same colour, the
		// lookup could return either one.
		EXPECT_EQ(screen.ColorForIndex(screen.IndexForColor(c)), c) << index;
	}
	EXPECT_EQ(screen.ColorMap(), &kit::SystemColorMap());
	EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), make_color(216, 216, 216));
}

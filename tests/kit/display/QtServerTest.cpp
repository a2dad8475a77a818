// The Qt display server on Qt's "offscreen" platform: the application runs its display on this
// (the main) thread while a driver thread works the window through its native widgets and
// checks the kit's side. Menus, shortcuts owned by the window, scroll bars both ways, text fields,
// radio buttons, the front buffer, full screen, the close box, and the order of the end when
// Qt ends its loop by itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "../interface/Recording.h"
#include <filesystem>

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "DisplayServer.h"
#include "FilePanel.h"
#include "HeadlessApp.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "QtDisplay.h"
#include "QtDisplayServer.h"
#include "QtProbe.h"
#include "RadioButton.h"
#include "ScrollBar.h"
#include "TestUtil.h"
#include "TextControl.h"
#include "View.h"

namespace probe = kit::qt_probe;
using pictra_test::HeadlessApp;

namespace
{

constexpr const char* kTitle = "Qt Test";

class PaintedView : public BView
{
public:
	explicit PaintedView(BRect frame) : BView(frame, "painted", B_FOLLOW_ALL, B_WILL_DRAW) {}
	void Draw(BRect) override
	{
		SetHighColor(10, 200, 30);
		FillRect(Bounds());
	}
};

struct Fixture {
	Record record;
	RecordingWindow* window = nullptr;
	PaintedView* view = nullptr;
	BScrollBar* bar = nullptr;
	BTextControl* field = nullptr;
	BRadioButton* radio = nullptr;
};

void Build(Fixture* f)
{
	f->window = new RecordingWindow(&f->record, BRect(40, 40, 339, 239));
	f->window->SetTitle(kTitle);
	auto* menuBar = new BMenuBar(BRect(0, 0, 299, 20), "menu_bar");
	auto* file = new BMenu("File");
	file->AddItem(new BMenuItem("Close", new BMessage('mCLS'), 'W'));
	auto* marked = new BMenuItem("Bilinear", new BMessage('mSBL'));
	marked->SetMarked(true);
	file->AddItem(marked);
	menuBar->AddItem(file);
	f->window->AddChild(menuBar);
	f->view = new PaintedView(BRect(0, 21, 200, 150));
	f->window->AddChild(f->view);
	f->bar = new BScrollBar(BRect(0, 151, 200, 165), "hscroll", f->view, 0, 100, B_HORIZONTAL);
	f->window->AddChild(f->bar);
	f->field = new BTextControl(BRect(210, 30, 290, 50), "zoom", nullptr, "", new BMessage('mTXT'));
	f->field->SetModificationMessage(new BMessage('mMOD'));
	f->window->AddChild(f->field);
	f->radio = new BRadioButton(BRect(210, 60, 290, 80), "r", "Fit", new BMessage('mRAD'));
	f->window->AddChild(f->radio);
	f->window->Show();
}

// Waits until `check` holds, asking the display again and again (a second at most).
bool Eventually(const std::function<bool()>& check)
{
	return HeadlessDriver::WaitFor(check, 3000000);
}

} // namespace

TEST(QtServer, NativeWidgetsMirrorTheModelsBothWays)
{
#ifdef PICTRA_TSAN
	// Painting on the offscreen platform, Qt Gui hands work to its own worker pool through
	// uninstrumented semaphores, and the reports carry no symbols to suppress precisely. Under
	// ThreadSanitizer the Qt server is checked end to end on a real X server instead
	// (tests/scripts/e2e_qt_display.sh).
	GTEST_SKIP() << "Qt's offscreen painting pool is opaque to ThreadSanitizer";
#endif
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	DisplayServer* server = kit::QtDisplay();
	DisplayServer::Install(server);
	auto* app = new BApplication("application/x-vnd.pictra-qt-test");
	char name[] = "test";
	char* argv[] = {name, nullptr};
	app->SetArgs(1, argv);
	Fixture f;
	std::atomic<bool> driverDone{false};
	std::thread driver([&] {
		// However the driver ends (a failed assertion returns early), the application quits.
		struct QuitAtEnd {
			BApplication* app;
			~QuitAtEnd() { app->Quit(); }
		} quitAtEnd{app};
		// The application looper runs once it answers.
		BMessage reply;
		BMessenger(app).SendMessage('stlp', &reply);
		Build(&f);
		HeadlessApp::Settle(f.window);
		EXPECT_TRUE(Eventually([] { return probe::Query(kTitle).visible; }));

		// The window's content is the back buffer, where the view drew.
		probe::Window w = probe::Query(kTitle, 50, 60);
		EXPECT_EQ(w.width, 300);
		EXPECT_EQ(w.height, 200);
		EXPECT_TRUE(Eventually([] { return probe::Query(kTitle, 50, 60).pixel == 0xff0ac81eu; }));

		// Menus: shortcut with Ctrl, marks, and every action owned by the window too.
		ASSERT_EQ(w.actions.size(), 2u);
		EXPECT_EQ(w.actions[0].path, "File/Close");
		EXPECT_EQ(w.actions[0].shortcut, "Ctrl+W");
		EXPECT_TRUE(w.actions[0].inWindow);
		EXPECT_TRUE(w.actions[1].checked);
		ASSERT_TRUE(probe::Trigger(kTitle, "File/Close"));
		ASSERT_TRUE(f.record.WaitFor(1));
		EXPECT_EQ(f.record.At(0).what, uint32('mCLS'));
		EXPECT_EQ(f.record.ThreadAt(0), f.window->Thread());
		f.window->Lock();
		f.window->KeyMenuBar()->FindItem('mCLS')->SetEnabled(false);
		f.window->KeyMenuBar()->FindItem('mSBL')->SetMarked(false);
		f.window->Unlock();
		HeadlessApp::Settle(f.window);
		EXPECT_TRUE(Eventually([] {
			probe::Window now = probe::Query(kTitle);
			return now.actions.size() == 2 && !now.actions[0].enabled && !now.actions[1].checked;
		}));
		EXPECT_FALSE(probe::Trigger(kTitle, "File/Close"));

		// Scroll bars both ways.
		f.window->Lock();
		f.bar->SetProportion(0.5f);
		f.window->Unlock();
		ASSERT_TRUE(probe::SetScrollBar(kTitle, 0, 40));
		EXPECT_TRUE(Eventually([&] {
			f.window->Lock();
			bool moved = f.view->Bounds().left == 40;
			f.window->Unlock();
			return moved;
		}));
		f.window->Lock();
		f.view->ScrollTo(10, 0);
		f.window->Unlock();
		HeadlessApp::Settle(f.window);
		EXPECT_TRUE(Eventually([] {
			probe::Window now = probe::Query(kTitle);
			return now.scrollBarValues.size() == 1 && now.scrollBarValues[0] == 10;
		}));

		// Text fields report every keystroke; radio buttons show the model's value.
		size_t before = f.record.Count();
		ASSERT_TRUE(probe::Type(kTitle, 0, "72"));
		ASSERT_TRUE(f.record.WaitFor(before + 2));
		EXPECT_EQ(f.record.At(before).what, uint32('mMOD'));
		f.window->Lock();
		EXPECT_STREQ(f.field->Text(), "72");
		f.radio->SetValue(B_CONTROL_ON);
		f.window->Unlock();
		HeadlessApp::Settle(f.window);
		EXPECT_TRUE(Eventually([] {
			probe::Window now = probe::Query(kTitle);
			return now.radioChecked.size() == 1 && now.radioChecked[0] && now.texts.size() == 1 &&
			       now.texts[0] == "72";
		}));

		// A frame covering the screen is the window manager's full screen, and back.
		BRect screen = server->ScreenFrame();
		f.window->Lock();
		BRect normal = f.window->Frame();
		f.window->MoveTo(screen.left - 1, screen.top - 22);
		f.window->ResizeTo(screen.Width() + 16, screen.Height() + 38);
		EXPECT_TRUE(f.window->IsFullScreen());
		f.window->Unlock();
		EXPECT_TRUE(Eventually([] { return probe::Query(kTitle).fullScreen; }));
		f.window->Lock();
		f.window->MoveTo(normal.LeftTop());
		f.window->ResizeTo(normal.Width(), normal.Height());
		f.window->Unlock();
		EXPECT_TRUE(Eventually([] { return !probe::Query(kTitle).fullScreen; }));

		// The close box asks the window; RecordingWindow agrees, and the window goes.
		ASSERT_TRUE(probe::Close(kTitle));
		EXPECT_TRUE(Eventually([&] { return app->CountWindows() == 0; }));
		EXPECT_TRUE(Eventually([] { return !probe::Query(kTitle).found; }));
		driverDone = true;
	});
	app->Run(); // the display runs here, on the main thread
	driver.join();
	EXPECT_TRUE(driverDone.load());
	delete app;
	DisplayServer::Install(nullptr);
}

TEST(QtServer, AlertsAndPanelsAreNativeDialogs)
{
#ifdef PICTRA_TSAN
	GTEST_SKIP() << "Qt's offscreen painting pool is opaque to ThreadSanitizer";
#endif
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	DisplayServer* server = kit::QtDisplay();
	DisplayServer::Install(server);
	auto* app = new BApplication("application/x-vnd.pictra-qt-test");
	char name[] = "test";
	char* argv[] = {name, nullptr};
	app->SetArgs(1, argv);
	std::filesystem::path folder = pictra_test::MakeScratchDir("qt-panels");
	pictra_test::WriteFileBytes(folder / "a.png", {1, 2, 3});
	Record record;
	std::thread driver([&] {
		struct QuitAtEnd {
			BApplication* app;
			~QuitAtEnd() { app->Quit(); }
		} quitAtEnd{app};
		BMessage reply;
		BMessenger(app).SendMessage('stlp', &reply);
		auto* window = new RecordingWindow(&record, BRect(40, 40, 239, 139));
		window->SetTitle(kTitle);
		std::atomic<int32> answer{-2};
		window->hook = [&](BMessage* message) {
			if (message->what != 'ask?')
				return false;
			answer = (new BAlert("Close document", "Close?", "Cancel", "Close"))->Go();
			return true;
		};
		window->Show();
		HeadlessApp::Settle(window);

		// The alert is a message box modal to its window; the window's thread waits for it.
		BMessenger(window).SendMessage('ask?');
		probe::Alert alert;
		EXPECT_TRUE(Eventually([&] { return (alert = probe::FindAlert()).found; }));
		EXPECT_EQ(alert.title, "Close document");
		EXPECT_EQ(alert.text, "Close?");
		ASSERT_EQ(alert.buttons.size(), 2u);
		EXPECT_TRUE(alert.windowModal);
		EXPECT_EQ(answer.load(), -2);
		ASSERT_TRUE(probe::PressAlertButton(1));
		EXPECT_TRUE(Eventually([&] { return answer.load() == 1; }));

		// An open panel: the choice, then B_CANCEL; cancelled: B_CANCEL alone.
		auto* looper = new RecordingLooper(&record);
		looper->Run();
		BMessenger target(looper);
		auto* panel = new BFilePanel(B_OPEN_PANEL, &target);
		panel->Show();
		std::string path = (folder / "a.png").string();
		bool save = true;
		EXPECT_TRUE(Eventually([&] { return probe::AnswerFileDialog(path.c_str(), &save); }));
		EXPECT_FALSE(save);
		ASSERT_TRUE(record.WaitFor(2));
		EXPECT_EQ(record.At(0).what, uint32(B_REFS_RECEIVED));
		entry_ref ref;
		EXPECT_EQ(record.At(0).FindRef("refs", &ref), B_OK);
		EXPECT_EQ(ref.path(), path);
		EXPECT_EQ(record.At(1).what, uint32(B_CANCEL));
		panel->Show();
		EXPECT_TRUE(Eventually([] { return probe::AnswerFileDialog(nullptr); }));
		ASSERT_TRUE(record.WaitFor(3));
		EXPECT_EQ(record.At(2).what, uint32(B_CANCEL));
		delete panel;
		looper->Lock();
		looper->Quit();
	});
	app->Run();
	driver.join();
	delete app;
	DisplayServer::Install(nullptr);
}

// A window that notes, as it goes, whether the display's QApplication is still there.
class LastLookWindow : public BWindow
{
public:
	explicit LastLookWindow(std::atomic<int>* sawApplication)
	    : BWindow(BRect(40, 40, 239, 139), "last look", B_DOCUMENT_WINDOW, 0),
	      fSawApplication(sawApplication)
	{
	}
	~LastLookWindow() override { *fSawApplication = QCoreApplication::instance() != nullptr; }

private:
	std::atomic<int>* fSawApplication;
};

TEST(QtServer, WhenQtEndsItsLoopTheWindowsCloseBeforeTheApplicationGoes)
{
#ifdef PICTRA_TSAN
	GTEST_SKIP() << "Qt's offscreen painting pool is opaque to ThreadSanitizer";
#endif
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	DisplayServer* server = kit::QtDisplay();
	DisplayServer::Install(server);
	auto* app = new BApplication("application/x-vnd.pictra-qt-test");
	char name[] = "test";
	char* argv[] = {name, nullptr};
	app->SetArgs(1, argv);
	std::atomic<int> sawApplication{-1};
	std::thread driver([&] {
		BMessage reply;
		BMessenger(app).SendMessage('stlp', &reply);
		auto* window = new LastLookWindow(&sawApplication);
		window->Show();
		HeadlessApp::Settle(window);
		// Qt ends its loop by itself, not through the application.
		kit::QtDisplayServer::Instance()->Post([] { QCoreApplication::exit(0); });
	});
	app->Run();
	driver.join();
	EXPECT_EQ(sawApplication.load(), 1) << "the window outlived the QApplication";
	EXPECT_EQ(app->CountWindows(), 0);
	delete app;
	DisplayServer::Install(nullptr);
}

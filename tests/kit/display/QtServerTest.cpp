// The Qt display server on Qt's "offscreen" platform: the application runs its display on this
// (the main) thread while a driver thread works the window through its native widgets and
// checks the kit's side. Menus, shortcuts owned by the window, scroll bars both ways, text fields,
// radio buttons, the front buffer, full screen, the close box, menu items' icons, the desktop's
// icon theme, the file dialogs, and the order of the end when Qt ends its loop by itself.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../interface/AskedWindow.h"
#include "../interface/BusyWindow.h"
#include "../interface/HeldPointerView.h"
#include "../interface/Recording.h"
#include <filesystem>

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "Clipboard.h"
#include "ClipboardImages.h"
#include "DataIO.h"
#include "DisplayServer.h"
#include "FilePanel.h"
#include "HeadlessApp.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "MimeType.h"
#include "QtDisplay.h"
#include "QtDisplayServer.h"
#include "QtProbe.h"
#include "QtRun.h"
#include "RadioButton.h"
#include "ScrollBar.h"
#include "TestUtil.h"
#include "TextControl.h"
#include "TranslatorFormats.h"
#include "TranslatorRoster.h"
#include "View.h"

namespace probe = kit::qt_probe;
using pictra_test::Eventually;
using pictra_test::HeadlessApp;
using pictra_test::RunOnQt;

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

} // namespace

TEST(QtServer, NativeWidgetsMirrorTheModelsBothWays)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	BApplication* app = qt.App();
	DisplayServer* server = qt.Server();
	Fixture f;
	std::atomic<bool> driverDone{false};
	qt.Run([&] {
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
	EXPECT_TRUE(driverDone.load());
}

TEST(QtServer, AlertsAndPanelsAreNativeDialogs)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	std::filesystem::path folder = pictra_test::MakeScratchDir("qt-panels");
	pictra_test::WriteFileBytes(folder / "a.png", {1, 2, 3});
	Record record;
	qt.Run([&] {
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
		auto* panel = new BFilePanel(B_OPEN_PANEL, new BMessenger(target));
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
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	BApplication* app = qt.App();
	std::atomic<int> sawApplication{-1};
	qt.Run([&] {
		auto* window = new LastLookWindow(&sawApplication);
		window->Show();
		HeadlessApp::Settle(window);
		// Qt ends its loop by itself, not through the application.
		kit::QtDisplayServer::Instance()->Post([] { QCoreApplication::exit(0); });
		EXPECT_TRUE(qt.EndsByItself());
	});
	EXPECT_EQ(sawApplication.load(), 1) << "the window outlived the QApplication";
	EXPECT_EQ(app->CountWindows(), 0);
}

TEST(QtServer, GetMouseReadsTheQueueWithoutTakingFromIt)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		auto* window = new BWindow(BRect(40, 40, 139, 139), kTitle, B_TITLED_WINDOW, 0);
		auto* view = new HeldPointerView();
		window->AddChild(view);
		window->Show();
		HeadlessApp::Settle(window);
		ASSERT_TRUE(Eventually([] { return probe::Query(kTitle).visible; }));
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_DOWN, 10, 10, B_PRIMARY_MOUSE_BUTTON));
		ASSERT_EQ(acquire_sem_etc(view->entered, 1, B_RELATIVE_TIMEOUT, 30000000), B_OK);
		for (int32 i = 1; i <= 100; i++)
			ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_MOVED, 10 + i % 50, 10 + i / 2,
			                         B_PRIMARY_MOUSE_BUTTON));
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_UP, 45, 55, 0));
		release_sem(view->proceed);
		HeadlessApp::Settle(window);
		window->Lock();
		EXPECT_EQ(view->seen, BPoint(45, 55));
		EXPECT_EQ(view->seenButtons, 0u);
		EXPECT_EQ(view->handled, BPoint(10, 10));
		EXPECT_EQ(view->handledButtons, uint32(B_PRIMARY_MOUSE_BUTTON));
		window->Unlock();
		EXPECT_EQ(view->moves.load(), 100);
		EXPECT_EQ(view->ups.load(), 1);
	});
}

// Another program's clipboard offered again with the same content (as Wayland does each time a
// window gains the keyboard) is no change to the watchers; new content is one.
TEST(QtServer, TheSameClipboardOfferedAgainIsNoChange)
{
	RunOnQt([](BApplication*, DisplayServer*) {
		Record record;
		auto* looper = new RecordingLooper(&record);
		looper->Run();
		BMessenger watcher(looper);
		ASSERT_EQ(be_clipboard->StartWatching(watcher), B_OK);
		auto bitmapWidth = [] {
			BRect bounds;
			if (!be_clipboard->Lock())
				return -1.0f;
			BMessage* data = be_clipboard->Data();
			float width = data != nullptr && data->FindRect("_frame", &bounds) == B_OK
			                  ? bounds.Width() + 1
			                  : -1.0f;
			be_clipboard->Unlock();
			return width;
		};
		// Each offer is handled on the main thread before the probe returns, and the watcher
		// hears of changes in order: the last one's message comes after any the others sent.
		ASSERT_TRUE(probe::OfferClipboardImage(8, 6, 0xff102030));
		ASSERT_TRUE(record.WaitFor(1));
		EXPECT_EQ(bitmapWidth(), 8.0f);
		ASSERT_TRUE(probe::OfferClipboardImage(8, 6, 0xff102030));
		ASSERT_TRUE(probe::OfferClipboardImage(8, 6, 0xff102030));
		ASSERT_TRUE(probe::OfferClipboardImage(4, 4, 0xff405060));
		ASSERT_TRUE(record.WaitFor(2));
		BMessage reply;
		ASSERT_EQ(watcher.SendMessage('sync', &reply), B_OK); // the looper's queue is empty
		std::vector<uint32> codes = record.Codes();
		EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32(B_CLIPBOARD_CHANGED)), 2)
		    << "the same content offered again was reported as a change";
		EXPECT_EQ(bitmapWidth(), 4.0f);
		be_clipboard->StopWatching(watcher);
		looper->Lock();
		looper->Quit();
	});
}

TEST(QtServer, QuittingAsksEachWindowOnItsThreadSoItsPromptIsModalToIt)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication* app, DisplayServer*) {
		std::atomic<bool> yes{true};
		std::atomic<thread_id> asked{-1};
		auto* window = new AskedWindow(kTitle, &yes, true, &asked);
		window->Show();
		thread_id thread = window->Thread();
		HeadlessApp::Settle(window);
		app->PostMessage(B_QUIT_REQUESTED);
		probe::Alert alert;
		ASSERT_TRUE(Eventually([&] { return (alert = probe::FindAlert()).found; }));
		EXPECT_EQ(alert.text, "Close it?");
		EXPECT_TRUE(alert.windowModal);
		EXPECT_EQ(asked.load(), thread);
		ASSERT_TRUE(probe::PressAlertButton(1));
		EXPECT_TRUE(Eventually([&] { return app->CountWindows() == 0; }));
	});
}

TEST(QtServer, PulsesKeepTheirRateWhileTheWindowIsBusy)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		auto* window = new BusyWindow(kTitle);
		window->SetPulseRate(10000);
		window->Show();
		ASSERT_TRUE(Eventually([] { return probe::Query(kTitle).visible; }));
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
	});
}

// A window that notes every Minimize the display reports.
class MinimizeWindow : public BWindow
{
public:
	MinimizeWindow() : BWindow(BRect(40, 40, 239, 139), kTitle, B_DOCUMENT_WINDOW, 0) {}
	void Minimize(bool minimize) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fCalls.push_back(minimize);
	}
	std::vector<bool> Calls() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fCalls;
	}

private:
	mutable std::mutex fLock;
	std::vector<bool> fCalls;
};

// The window manager's minimising and restoring reach the window as changes (never the same
// state twice in a row), and IsMinimized follows.
TEST(QtServer, MinimisingAndRestoringReachTheWindow)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		auto* window = new MinimizeWindow();
		window->Show();
		ASSERT_TRUE(Eventually([] { return probe::Query(kTitle).visible; }));
		auto lastIs = [&](bool minimized) {
			const std::vector<bool> calls = window->Calls();
			if (calls.empty() || calls.back() != minimized)
				return false;
			window->Lock();
			const bool state = window->IsMinimized();
			window->Unlock();
			return state == minimized;
		};
		ASSERT_TRUE(probe::Minimize(kTitle, true));
		EXPECT_TRUE(Eventually([&] { return lastIs(true); }));
		ASSERT_TRUE(probe::Minimize(kTitle, false));
		EXPECT_TRUE(Eventually([&] { return lastIs(false); }));
		const std::vector<bool> calls = window->Calls();
		ASSERT_FALSE(calls.empty());
		EXPECT_TRUE(calls.front());
		EXPECT_TRUE(std::adjacent_find(calls.begin(), calls.end()) == calls.end());
	});
}

TEST(QtServer, ASubmenuWithAMessageOfItsOwnIsChosenLikeAnItem)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		Record record;
		auto* window = new RecordingWindow(&record, BRect(40, 40, 339, 239));
		window->SetTitle(kTitle);
		auto* bar = new BMenuBar(BRect(0, 0, 299, 20), "menu_bar");
		auto* file = new BMenu("File");
		auto* open = new BMenu("Open");
		open->AddItem(new BMenuItem("recent.png", new BMessage('mREC')));
		file->AddItem(open);
		file->ItemAt(0)->SetMessage(new BMessage('mFOP'));
		file->ItemAt(0)->SetShortcut('O', 0);
		file->AddItem(new BMenuItem("Close", new BMessage('mCLS'), 'W'));
		bar->AddItem(file);
		window->AddChild(bar);
		window->Show();
		HeadlessApp::Settle(window);
		probe::Window w;
		ASSERT_TRUE(Eventually([&] { return (w = probe::Query(kTitle)).actions.size() == 3; }));
		EXPECT_EQ(w.actions[0].path, "File/Open");
		EXPECT_TRUE(w.actions[0].submenu);
		EXPECT_EQ(w.actions[0].shortcut, "Ctrl+O");
		EXPECT_TRUE(w.actions[0].inWindow);
		EXPECT_EQ(w.actions[1].path, "File/Open/recent.png");

		// A click on "Open" itself chooses it; its submenu's items and plain items as ever.
		struct Case {
			const char* path;
			uint32 what;
		};
		size_t count = 0;
		for (const Case& c : {Case{"File/Open", 'mFOP'}, Case{"File/Open/recent.png", 'mREC'},
		                      Case{"File/Close", 'mCLS'}}) {
			SCOPED_TRACE(c.path);
			ASSERT_TRUE(probe::Click(kTitle, c.path));
			ASSERT_TRUE(record.WaitFor(++count));
			EXPECT_EQ(record.At(count - 1).what, c.what);
		}
		HeadlessApp::Settle(window);
		EXPECT_EQ(record.Count(), count); // each once
		window->Lock();
		window->Quit();
	});
}

TEST(QtServer, ShortcutsMatchTheCharacterTyped)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		Record record;
		auto* window = new RecordingWindow(&record, BRect(40, 40, 339, 239));
		window->SetTitle(kTitle);
		auto* bar = new BMenuBar(BRect(0, 0, 299, 20), "menu_bar");
		auto* file = new BMenu("File");
		auto* open = new BMenu("Open");
		open->AddItem(new BMenuItem("recent.png", new BMessage('mREC')));
		file->AddItem(open);
		file->ItemAt(0)->SetMessage(new BMessage('mFOP'));
		file->ItemAt(0)->SetShortcut('O', 0);
		bar->AddItem(file);
		auto* edit = new BMenu("Edit");
		edit->AddItem(new BMenuItem("Undo", new BMessage(B_UNDO), 'Z'));
		edit->AddItem(new BMenuItem("Redo", new BMessage(B_REDO), 'Z', B_SHIFT_KEY));
		bar->AddItem(edit);
		auto* view = new BMenu("View");
		view->AddItem(new BMenuItem("Zoom In", new BMessage('mZIN'), '+'));
		view->AddItem(new BMenuItem("Zoom Out", new BMessage('mZOU'), '-'));
		bar->AddItem(view);
		window->AddChild(bar);
		window->AddShortcut('?', 0, new BMessage('mHLP'));
		window->Show();
		HeadlessApp::Settle(window);
		ASSERT_TRUE(Eventually([] { return probe::Query(kTitle).actions.size() == 6; }));
		struct Case {
			const char* name;
			char key;
			uint32 mods;
			uint32 expected; // 0: nothing
		};
		const Case cases[] = {
		    {"plus typed with shift", '+', B_COMMAND_KEY | B_SHIFT_KEY, 'mZIN'},
		    {"plus from the keypad", '+', B_COMMAND_KEY, 'mZIN'},
		    {"minus", '-', B_COMMAND_KEY, 'mZOU'},
		    {"equals is not plus", '=', B_COMMAND_KEY, 0},
		    {"window shortcut typed with shift", '?', B_COMMAND_KEY | B_SHIFT_KEY, 'mHLP'},
		    {"ctrl z", 'z', B_COMMAND_KEY, B_UNDO},
		    {"ctrl shift z", 'Z', B_COMMAND_KEY | B_SHIFT_KEY, B_REDO},
		    {"a submenu entry's own shortcut", 'o', B_COMMAND_KEY, 'mFOP'},
		};
		for (const Case& c : cases) {
			SCOPED_TRACE(c.name);
			size_t before = record.Count();
			ASSERT_TRUE(probe::Key(kTitle, c.key, c.mods));
			HeadlessApp::Settle(window);
			if (c.expected == 0) {
				EXPECT_EQ(record.Count(), before);
			} else {
				ASSERT_EQ(record.Count(), before + 1); // once, by Qt or by the kit
				EXPECT_EQ(record.At(before).what, c.expected);
			}
		}
		window->Lock();
		window->Quit();
	});
}

namespace
{
// Records every size the window takes (FrameResized), from the program or from the user.
class SizeLogWindow : public BWindow
{
public:
	SizeLogWindow() : BWindow(BRect(40, 40, 339, 239), kTitle, B_DOCUMENT_WINDOW, 0) {}
	void FrameResized(float width, float height) override
	{
		std::lock_guard<std::mutex> l(lock);
		sizes.push_back(BPoint(width, height));
	}
	std::vector<BPoint> Sizes()
	{
		std::lock_guard<std::mutex> l(lock);
		return sizes;
	}

private:
	std::mutex lock;
	std::vector<BPoint> sizes;
};
} // namespace

TEST(QtServer, SizeLimitsSurviveFlagsAndFullScreenWhichLeavesWithoutAFlash)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer* server) {
		auto* window = new SizeLogWindow();
		window->SetSizeLimits(200, 4000, 100, 3000); // room for full screen
		window->Show();
		HeadlessApp::Settle(window);
		ASSERT_TRUE(Eventually([] { return probe::Query(kTitle).visible; }));
		// Limits are content sizes - 1, as frame widths are.
		auto limitsHold = [] {
			probe::Window w = probe::Query(kTitle);
			return w.minWidth == 201 && w.minHeight == 101 && w.maxWidth == 4001 &&
			       w.maxHeight == 3001;
		};
		EXPECT_TRUE(Eventually(limitsHold));

		window->Lock();
		window->SetFlags(B_NOT_RESIZABLE);
		window->Unlock();
		HeadlessApp::Settle(window);
		EXPECT_TRUE(Eventually([] {
			probe::Window w = probe::Query(kTitle);
			return w.minWidth == 300 && w.maxWidth == 300 && w.minHeight == 200 &&
			       w.maxHeight == 200;
		}));
		window->Lock();
		window->SetFlags(0);
		window->Unlock();
		HeadlessApp::Settle(window);
		EXPECT_TRUE(Eventually(limitsHold)) << "after B_NOT_RESIZABLE and back";

		// Full screen and back: no normal window of the screen's size on the way.
		ASSERT_TRUE(probe::WatchSizes(kTitle));
		BRect screen = server->ScreenFrame();

		window->Lock();
		BRect normal = window->Frame();
		window->MoveTo(screen.left - 1, screen.top - 22);
		window->ResizeTo(screen.Width() + 16, screen.Height() + 38);
		window->Unlock();
		EXPECT_TRUE(Eventually([] { return probe::Query(kTitle).fullScreen; }));
		window->Lock();
		window->MoveTo(normal.LeftTop());
		window->ResizeTo(normal.Width(), normal.Height());
		window->Unlock();
		EXPECT_TRUE(Eventually([&] {
			probe::Window w = probe::Query(kTitle);
			return !w.fullScreen && w.outerWidth == 300 && w.outerHeight == 200 &&
			       w.left == int32(normal.left) && w.top == int32(normal.top);
		}));
		probe::Query(kTitle);
		HeadlessApp::Settle(window);
		for (const probe::Size& size : probe::WatchedSizes(kTitle))
			EXPECT_FALSE(!size.fullScreen && size.width >= int32(screen.Width()) + 1 &&
			             size.height >= int32(screen.Height()) + 1)
			    << "a normal window of " << size.width << " x " << size.height;
		EXPECT_TRUE(Eventually(limitsHold)) << "after full screen and back";
		// Only the program's own sizes reached the window.
		for (BPoint size : window->Sizes())
			EXPECT_TRUE(size == BPoint(screen.Width() + 16, screen.Height() + 38) ||
			            size == BPoint(normal.Width(), normal.Height()))
			    << size.x << " x " << size.y;
		window->Lock();
		EXPECT_EQ(window->Frame(), normal);
		window->Unlock();

		// The user cannot make it smaller than the limits.
		ASSERT_TRUE(probe::UserResize(kTitle, 50, 50));
		EXPECT_TRUE(Eventually([&] {
			window->Lock();
			BRect bounds = window->Bounds();
			window->Unlock();
			return bounds == BRect(0, 0, 200, 100);
		}));
	});
}

namespace
{
// The window shows its content where its frame says, at the frame's size, not full screen.
bool ContentAt(BRect frame)
{
	probe::Window w = probe::Query(kTitle);
	return w.visible && !w.fullScreen && w.left == int32(frame.left) && w.top == int32(frame.top) &&
	       w.outerWidth == int32(frame.Width()) + 1 && w.outerHeight == int32(frame.Height()) + 1;
}
} // namespace

TEST(QtServer, TheContentLiesAtTheFrameWhateverTheFlagsAndAfterFullScreen)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer* server) {
		const BRect frame(40, 40, 339, 239);
		// Changed before the window is first shown: the platform still places its content, not
		// its decorated frame, at the frame's left-top.
		struct Case {
			const char* name;
			std::function<void(BWindow*)> change;
		};
		const Case cases[] = {
		    {"as made", [](BWindow*) {}},
		    {"not resizable", [](BWindow* w) { w->SetFlags(B_NOT_RESIZABLE); }},
		    {"modal look", [](BWindow* w) { w->SetLook(B_MODAL_WINDOW_LOOK); }},
		};
		for (const Case& c : cases) {
			SCOPED_TRACE(c.name);
			auto* window = new BWindow(frame, kTitle, B_DOCUMENT_WINDOW, 0);
			c.change(window);
			window->Show();
			HeadlessApp::Settle(window);
			EXPECT_TRUE(Eventually([&] { return ContentAt(frame); }));
			window->Lock();
			window->Quit();
			ASSERT_TRUE(Eventually([] { return !probe::Query(kTitle).found; }));
		}

		// Full screen as the viewer makes it: neither movable nor resizable while the frame
		// covers the screen, both again with the frame it had. The window stays mapped all the
		// way (a window manager puts a window mapped again into the state it had) and comes back
		// where it was.
		auto* window = new BWindow(frame, kTitle, B_DOCUMENT_WINDOW, 0);
		window->Show();
		HeadlessApp::Settle(window);
		ASSERT_TRUE(Eventually([&] { return ContentAt(frame); }));
		ASSERT_TRUE(probe::WatchSizes(kTitle));
		BRect screen = server->ScreenFrame();
		for (int round = 0; round < 2; round++) {
			SCOPED_TRACE(round);
			window->Lock();
			window->SetFlags(B_NOT_MOVABLE | B_NOT_RESIZABLE);
			window->MoveTo(screen.left - 1, screen.top - 22);
			window->ResizeTo(screen.Width() + 16, screen.Height() + 38);
			window->Unlock();
			EXPECT_TRUE(Eventually([] { return probe::Query(kTitle).fullScreen; }));
			window->Lock();
			window->SetFlags(0);
			window->MoveTo(frame.LeftTop());
			window->ResizeTo(frame.Width(), frame.Height());
			window->Unlock();
			EXPECT_TRUE(Eventually([&] { return ContentAt(frame); }));
		}
		EXPECT_EQ(probe::WatchedHides(kTitle), 0) << "the window was hidden on the way";
		HeadlessApp::Settle(window);
		window->Lock();
		EXPECT_EQ(window->Frame(), frame);
		window->Quit();
	});
}

TEST(QtServer, TheScreenFrameFollowsThePrimaryScreen)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer* server) {
		BRect before = server->ScreenFrame();
		ASSERT_TRUE(probe::ChangeScreen(0, 0, 1920, 1080));
		EXPECT_EQ(server->ScreenFrame(), BRect(0, 0, 1919, 1079));
		ASSERT_TRUE(probe::ChangeScreen(int32(before.left), int32(before.top),
		                                int32(before.Width()) + 1, int32(before.Height()) + 1));
		EXPECT_EQ(server->ScreenFrame(), before);
	});
}

namespace
{
// Lists its documents afresh each time it opens, as the recent-documents menu does.
class FillingMenu : public BMenu
{
public:
	FillingMenu() : BMenu("Open") {}

protected:
	bool AddDynamicItem(add_state state) override
	{
		if (state != B_INITIAL_ADD)
			return false;
		fOpened++;
		while (BMenuItem* old = RemoveItem(int32(0)))
			delete old;
		AddItem(new BMenuItem(fOpened == 1 ? "first.png" : "second.png", new BMessage('mREC')));
		return false;
	}

private:
	int fOpened = 0; // the window's thread
};
} // namespace

TEST(QtServer, MenusChangeInPlaceAndAnOpenMenuShowsItsNewItems)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		Record record;
		auto* window = new RecordingWindow(&record, BRect(40, 40, 339, 239));
		window->SetTitle(kTitle);
		auto* bar = new BMenuBar(BRect(0, 0, 299, 20), "menu_bar");
		auto* file = new BMenu("File");
		file->AddItem(new FillingMenu());
		file->AddItem(new BMenuItem("Close", new BMessage('mCLS'), 'W'));
		bar->AddItem(file);
		auto* browse = new BMenu("Browse");
		auto* pages = new BMenu("Go To Page");
		pages->SetRadioMode(true);
		pages->AddItem(new BMenuItem("Page 1", new BMessage('pag1')));
		browse->AddItem(pages);
		bar->AddItem(browse);
		window->AddChild(bar);
		window->Show();
		HeadlessApp::Settle(window);
		ASSERT_TRUE(Eventually([] { return probe::FindMenu(kTitle, "Browse/Go To Page").found; }));
		probe::Menu fileBefore = probe::FindMenu(kTitle, "File");
		probe::Menu openBefore = probe::FindMenu(kTitle, "File/Open");
		probe::Menu browseBefore = probe::FindMenu(kTitle, "Browse");
		probe::Menu pagesBefore = probe::FindMenu(kTitle, "Browse/Go To Page");
		EXPECT_TRUE(openBefore.items.empty());

		// The menu that fills itself shows its items while it is open, the first time.
		ASSERT_TRUE(probe::OpenMenu(kTitle, "File/Open"));
		EXPECT_TRUE(Eventually([&] {
			probe::Menu open = probe::FindMenu(kTitle, "File/Open");
			return open.items == std::vector<std::string>{"first.png"};
		}));
		probe::Menu open = probe::FindMenu(kTitle, "File/Open");
		EXPECT_TRUE(open.visible);
		EXPECT_EQ(open.serial, openBefore.serial);
		EXPECT_EQ(probe::FindMenu(kTitle, "File").serial, fileBefore.serial);

		// Another menu's items change while that one is open (the page menu on 'mUPS').
		window->Lock();
		while (BMenuItem* old = pages->RemoveItem(int32(0)))
			delete old;
		for (uint32 i = 1; i <= 3; i++) {
			std::string label = "Page " + std::to_string(i);
			pages->AddItem(new BMenuItem(label.c_str(), new BMessage('pag0' + i)));
		}
		pages->ItemAt(1)->SetMarked(true);
		window->Unlock();
		HeadlessApp::Settle(window);
		EXPECT_TRUE(Eventually([] {
			return probe::FindMenu(kTitle, "Browse/Go To Page").items ==
			       std::vector<std::string>{"Page 1", "Page 2", "Page 3"};
		}));
		EXPECT_EQ(probe::FindMenu(kTitle, "Browse/Go To Page").serial, pagesBefore.serial);
		EXPECT_EQ(probe::FindMenu(kTitle, "Browse").serial, browseBefore.serial);
		open = probe::FindMenu(kTitle, "File/Open");
		EXPECT_TRUE(open.visible) << "the open menu was closed";
		EXPECT_EQ(open.serial, openBefore.serial);
		EXPECT_EQ(open.items, std::vector<std::string>{"first.png"});

		// The new items work, shortcuts of the others too.
		ASSERT_TRUE(probe::Click(kTitle, "Browse/Go To Page/Page 3"));
		ASSERT_TRUE(record.WaitFor(1));
		EXPECT_EQ(record.At(0).what, uint32('pag3'));
		ASSERT_TRUE(probe::Key(kTitle, 'w', B_COMMAND_KEY));
		ASSERT_TRUE(record.WaitFor(2));
		EXPECT_EQ(record.At(1).what, uint32('mCLS'));
		window->Lock();
		window->Quit();
	});
}

TEST(QtServer, ScrollBarsKeepTheProgramsValueAndStepByItsBigStep)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		auto* window = new BWindow(BRect(40, 40, 339, 239), kTitle, B_TITLED_WINDOW, 0);
		auto* view = new PaintedView(BRect(0, 0, 283, 183));
		window->AddChild(view);
		auto* bar = new BScrollBar(BRect(0, 184, 283, 199), "hscroll", view, 0, 1000, B_HORIZONTAL);
		bar->SetProportion(0.2f);
		bar->SetSteps(10, 77);
		window->AddChild(bar);
		window->Show();
		HeadlessApp::Settle(window);
		ASSERT_TRUE(Eventually([] { return probe::Query(kTitle).scrollBarValues.size() == 1; }));
		auto valueIs = [&](float expected) {
			return Eventually([&] {
				window->Lock();
				float value = bar->Value();
				window->Unlock();
				return value == expected;
			});
		};

		// A value the program sets stays as set, whatever else changes; the bar shows it as near
		// as it can.
		struct Change {
			const char* name;
			std::function<void()> apply;
		};
		const Change changes[] = {
		    {"value", [&] { bar->SetValue(10.4f); }},
		    {"range", [&] { bar->SetRange(0, 999.5f); }},
		    {"proportion", [&] { bar->SetProportion(0.7f); }},
		    {"hidden", [&] { bar->Hide(); }},
		    {"shown", [&] { bar->Show(); }},
		    {"window resized", [&] { window->ResizeBy(-50, 0); }},
		};
		for (const Change& change : changes) {
			SCOPED_TRACE(change.name);
			window->Lock();
			change.apply();
			window->Unlock();
			HeadlessApp::Settle(window);
			EXPECT_TRUE(Eventually([] { return probe::Query(kTitle).scrollBarValues[0] == 10; }));
			HeadlessApp::Settle(window);
			window->Lock();
			EXPECT_EQ(bar->Value(), 10.4f);
			EXPECT_EQ(view->Bounds().left, 10.4f);
			window->Unlock();
		}

		// The user's moves: a click in the trough moves by the big step, both ways; a drag.
		struct Case {
			bool after;
			float value;
		};
		for (const Case& c : {Case{true, 87}, Case{true, 164}, Case{false, 87}}) {
			ASSERT_TRUE(probe::ClickScrollBarTrough(kTitle, 0, c.after));
			EXPECT_TRUE(valueIs(c.value)) << "expected " << c.value;
		}
		ASSERT_TRUE(probe::SetScrollBar(kTitle, 0, 300));
		EXPECT_TRUE(valueIs(300));
	});
}

namespace
{

// An item that shows a picture of one colour in front of its label.
class PlainIconItem : public BMenuItem
{
public:
	PlainIconItem(const char* label, uint32 colour)
	    : BMenuItem(label, new BMessage('mICN')),
	      fIcon(std::make_unique<BBitmap>(BRect(0, 0, 15, 15), B_RGBA32))
	{
		auto* bits = static_cast<uint32*>(fIcon->Bits());
		for (int32 i = 0; i < 16 * 16; i++)
			bits[i] = colour;
	}
	const BBitmap* Icon() const override { return fIcon.get(); }

private:
	std::unique_ptr<BBitmap> fIcon;
};

// An icon theme of its own, "pictra-test", in `folder`: 16-pixel pictures of one colour each.
void WriteIconTheme(const std::filesystem::path& folder,
                    const std::vector<std::pair<std::string, uint32>>& icons)
{
	std::filesystem::path theme = folder / "pictra-test";
	std::filesystem::create_directories(theme / "16x16" / "mimetypes");
	std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=pictra-test\n"
	                                        "Directories=16x16/mimetypes\n\n"
	                                        "[16x16/mimetypes]\nSize=16\nContext=MimeTypes\n"
	                                        "Type=Fixed\n";
	for (const auto& [name, colour] : icons) {
		QImage image(16, 16, QImage::Format_ARGB32);
		image.fill(colour);
		image.save(
		    QString::fromStdString((theme / "16x16" / "mimetypes" / (name + ".png")).string()));
	}
}

} // namespace

TEST(QtServer, MenuIconsTheIconThemeAndTheSavePanel)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	const std::filesystem::path folder = pictra_test::MakeScratchDir("qt-icons");
	WriteIconTheme(folder / "icons", {{"image-png", 0xffc00000}, {"image-x-generic", 0xff0000c0}});
	RunOnQt([&](BApplication*, DisplayServer* server) {
		// The desktop's theme, asked on the display's thread; the first name it has wins.
		ASSERT_TRUE(probe::SetIconTheme((folder / "icons").c_str(), "pictra-test"));
		kit::IconImage image;
		ASSERT_TRUE(server->ThemeIcon({"image-nothing", "image-png"}, 16, &image));
		ASSERT_EQ(image.width, 16);
		ASSERT_EQ(image.pixels.size(), 256u);
		EXPECT_EQ(image.pixels[8 * 16 + 8], 0xffc00000u);
		EXPECT_FALSE(server->ThemeIcon({"image-nothing"}, 16, &image));
		// Types' icons through it: the type's own, its generic one, the kit's own drawing.
		struct Case {
			const char* type;
			bool themed;
			uint32 centre;
		};
		const Case cases[] = {{"image/png", true, 0xffc00000},
		                      {"image/gif", true, 0xff0000c0},
		                      {"text/plain", false, 0}};
		for (const Case& c : cases) {
			SCOPED_TRACE(c.type);
			BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
			ASSERT_EQ(BMimeType(c.type).GetIcon(&icon, B_MINI_ICON), B_OK);
			uint32 centre = static_cast<const uint32*>(icon.Bits())[8 * 16 + 8];
			if (c.themed)
				EXPECT_EQ(centre, c.centre);
			else
				EXPECT_NE(centre, 0xffc00000u);
		}

		// Menu items show their icons at the menu's icon size, at least as high as the icon.
		Record record;
		auto* window = new RecordingWindow(&record, BRect(40, 40, 339, 239));
		window->SetTitle(kTitle);
		auto* bar = new BMenuBar(BRect(0, 0, 299, 20), "menu_bar");
		auto* file = new BMenu("File");
		file->AddItem(new PlainIconItem("a.png", 0xff20a040));
		file->AddItem(new BMenuItem("Close", new BMessage('mCLS')));
		bar->AddItem(file);
		window->AddChild(bar);
		window->Show();
		HeadlessApp::Settle(window);
		ASSERT_TRUE(Eventually([] {
			probe::Window shown = probe::Query(kTitle);
			return shown.actions.size() == 2 && shown.actions[0].iconWidth == 16;
		}));
		probe::Window shown = probe::Query(kTitle);
		const probe::Action& withIcon = shown.actions[0];
		EXPECT_EQ(withIcon.path, "File/a.png");
		EXPECT_EQ(withIcon.iconHeight, 16);
		ASSERT_EQ(withIcon.iconPixels.size(), 256u);
		EXPECT_EQ(withIcon.iconPixels[8 * 16 + 8], 0xff20a040u);
		EXPECT_GE(withIcon.height, 16);
		EXPECT_EQ(shown.actions[1].iconWidth, 0);

		// A save panel is the platform's save dialog; it names the folder and the file.
		auto* looper = new RecordingLooper(&record);
		looper->Run();
		auto* panel = new BFilePanel(B_SAVE_PANEL, new BMessenger(looper), nullptr, 0, false,
		                             new BMessage('mFSP'));
		panel->Show();
		std::string path = (folder / "saved.png").string();
		bool save = false;
		EXPECT_TRUE(Eventually([&] { return probe::AnswerFileDialog(path.c_str(), &save); }));
		EXPECT_TRUE(save);
		ASSERT_TRUE(record.WaitFor(2));
		BMessage saved = record.At(0);
		EXPECT_EQ(saved.what, uint32('mFSP'));
		entry_ref directory;
		EXPECT_EQ(saved.FindRef("directory", &directory), B_OK);
		EXPECT_EQ(directory.path(), folder.string());
		const char* name = nullptr;
		EXPECT_EQ(saved.FindString("name", &name), B_OK);
		EXPECT_STREQ(name, "saved.png");
		EXPECT_EQ(record.At(1).what, uint32(B_CANCEL));
		delete panel;
		looper->Lock();
		looper->Quit();
		window->Lock();
		window->Quit();
	});
}

namespace
{

// Another program's clipboard content as Qt sees it: the types it offers, and its bytes only
// when they are asked for (counted).
class CountingMimeData : public QMimeData
{
public:
	CountingMimeData(QByteArray png, std::atomic<int>* fetches)
	    : fPng(std::move(png)), fFetches(fetches)
	{
	}
	QStringList formats() const override { return {"text/plain", "image/png"}; }
	bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
	QVariant retrieveData(const QString& type, QMetaType) const override
	{
		if (type != QLatin1String("image/png"))
			return QVariant();
		(*fFetches)++;
		return fPng;
	}

private:
	QByteArray fPng;
	std::atomic<int>* fFetches;
};

// Takes the bitmap of every clipboard read it is sent ('past'), or ignores it when told to.
class PasteLooper : public BLooper
{
public:
	explicit PasteLooper(Record* record) : BLooper("paste"), fRecord(record) {}
	void MessageReceived(BMessage* message) override
	{
		if (!kit::ClipboardImages::IsReadResult(message)) {
			BLooper::MessageReceived(message);
			return;
		}
		BMessage noted('note');
		if (!ignore) {
			BPoint where;
			std::unique_ptr<BBitmap> bitmap(kit::ClipboardImages::TakeBitmap(message, &where));
			if (bitmap != nullptr)
				noted.AddRect("bounds", bitmap->Bounds());
			// Once only.
			noted.AddBool("again", kit::ClipboardImages::TakeBitmap(message, &where) != nullptr);
		}
		fRecord->Add(&noted);
	}
	std::atomic<bool> ignore{false};

private:
	Record* fRecord;
};

QByteArray PngBytes(int32 width, int32 height)
{
	BBitmap bitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
	std::memset(bitmap.Bits(), 0x5a, bitmap.BitsLength64());
	BBitmapStream stream(&bitmap);
	BMallocIO out;
	BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &out, B_PNG_FORMAT);
	BBitmap* detached = nullptr;
	stream.DetachBitmap(&detached); // the stack's bitmap
	return QByteArray(static_cast<const char*>(out.Buffer()), qsizetype(out.BufferLength()));
}

} // namespace

// Another program's image on the clipboard is known by the types it offers: watching it and
// deciding that it holds a bitmap fetch nothing. A window's paste has it fetched and decoded off
// the window's thread, once per paste and in order; the bitmap is handed over once, a result not
// taken is deleted, and a target that has gone gets nothing while the next still does.
TEST(QtServer, AnOfferIsLookedAtByItsTypesAndFetchedOnlyWhenPasted)
{
	RunOnQt([](BApplication*, DisplayServer*) {
		Record changes;
		auto* watcher = new RecordingLooper(&changes);
		watcher->Run();
		ASSERT_EQ(be_clipboard->StartWatching(BMessenger(watcher)), B_OK);
		std::atomic<int> fetches{0};
		const QByteArray png = PngBytes(40, 30);
		std::atomic<bool> offered{false};
		kit::QtDisplayServer::Instance()->Post([&] {
			QGuiApplication::clipboard()->setMimeData(new CountingMimeData(png, &fetches));
			offered = true;
		});
		// Qt tells of the change inside setMimeData, before the closure goes on.
		ASSERT_TRUE(Eventually([&] { return offered.load(); }));
		ASSERT_TRUE(changes.WaitFor(1));
		ASSERT_TRUE(be_clipboard->Lock());
		EXPECT_TRUE(be_clipboard->HoldsBitmap());
		EXPECT_TRUE(be_clipboard->IsRemote());
		be_clipboard->Unlock();
		EXPECT_EQ(fetches.load(), 0) << "the watcher fetched the image";

		Record pastes;
		auto* gone = new PasteLooper(&pastes);
		gone->Run();
		BMessenger goneTarget(gone);
		gone->Lock();
		gone->Quit();
		auto* target = new PasteLooper(&pastes);
		target->Run();
		kit::ClipboardImages::ReadBitmapAsync(goneTarget, 'past');
		kit::ClipboardImages::ReadBitmapAsync(BMessenger(target), 'past');
		kit::ClipboardImages::ReadBitmapAsync(BMessenger(target), 'past');
		ASSERT_TRUE(pastes.WaitFor(2));
		kit::ClipboardImages::WaitUntilIdleForTesting();
		EXPECT_EQ(pastes.Codes().size(), 2u) << "the target that had gone got something";
		for (int32 i = 0; i < 2; i++) {
			SCOPED_TRACE(i);
			EXPECT_EQ(pastes.At(i).GetRect("bounds", BRect()), BRect(0, 0, 39, 29));
			EXPECT_FALSE(pastes.At(i).GetBool("again", true));
		}
		EXPECT_EQ(fetches.load(), 2) << "one fetch per paste";

		// Not taken by its target: deleted by the reader (LeakSanitizer would see it otherwise).
		target->ignore = true;
		kit::ClipboardImages::ReadBitmapAsync(BMessenger(target), 'past');
		ASSERT_TRUE(pastes.WaitFor(3));
		kit::ClipboardImages::WaitUntilIdleForTesting();
		EXPECT_EQ(fetches.load(), 3);

		be_clipboard->StopWatching(BMessenger(watcher));
		for (BLooper* looper : {static_cast<BLooper*>(target), static_cast<BLooper*>(watcher)}) {
			looper->Lock();
			looper->Quit();
		}
	});
}

// When the application ends by a signal, the display closes its dialogs as their close boxes
// would: an alert a window waits for answers its default (last) button, and one shown later
// answers at once.
TEST(QtServer, DialogsCloseWhenTheApplicationEndsWithoutAsking)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunOnQt([](BApplication*, DisplayServer*) {
		Record record;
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
		BMessenger(window).SendMessage('ask?');
		EXPECT_TRUE(Eventually([] { return probe::FindAlert().found; }));
		EXPECT_EQ(answer.load(), -2);
		kit::MainLoop::Current()->CloseDialogs();
		EXPECT_TRUE(Eventually([&] { return answer.load() == 1; }));
		answer = -2;
		BMessage reply;
		ASSERT_EQ(BMessenger(window).SendMessage('ask?', &reply), B_OK);
		EXPECT_EQ(answer.load(), 1);
		window->Lock();
		window->Quit();
	});
}

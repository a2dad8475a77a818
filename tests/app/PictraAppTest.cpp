// The application object on the headless display: start-up with and without files (the open
// panel, one window per path in order, paths that cannot be named skipped, a file that is not an
// image reported and followed by the open panel), quitting by the quarter-second pulse once the
// last document window has gone, the clipboard state broadcast, the about box, and the settings
// file read at start and written at the end of every run.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "AppDefs.h"
#include "Bitmap.h"
#include "HeadlessApp.h"
#include "LaunchOptions.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraApp.h"
#include "PictraHarness.h"
#include "PictraMessages.h"
#include "PictraSettings.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "TestUtil.h"

namespace fs = std::filesystem;
using pictra_test::PictraHarness;
using pictra_test::WithLock;
using pictra_test::WritePlainImage;

namespace
{

constexpr const char* kLoadFailed =
    "Could not load image! Either the file or an image translator for it does not exist.";

// PictraApp with its pulses, quit requests and messages counted, so that the tests can tell by
// events (not by the clock) on which pulse the program decided to quit.
class WatchedApp : public PictraApp
{
public:
	void Pulse() override
	{
		pulses++;
		PictraApp::Pulse();
	}
	bool QuitRequested() override
	{
		if (pulsesAtQuit < 0)
			pulsesAtQuit = pulses.load();
		return PictraApp::QuitRequested();
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kMsgWindowQuit)
			pulsesAtLastWindowQuit = pulses.load();
		if (message->what == B_CLIPBOARD_CHANGED)
			clipboardRequests++;
		PictraApp::MessageReceived(message);
	}
	bigtime_t Rate() const { return PulseInterval(); }

	std::atomic<int32> pulses{0};
	std::atomic<int32> pulsesAtQuit{-1};
	std::atomic<int32> pulsesAtLastWindowQuit{-1};
	std::atomic<int32> clipboardRequests{0};
};

class AppTest : public testing::Test
{
protected:
	void SetUp() override
	{
		harness = std::make_unique<PictraHarness>("app");
		folder = harness->Folder() / "images";
		fs::create_directories(folder);
	}
	void StartWatched(const std::vector<std::string>& args)
	{
		harness->Start(args, [this] { return app = new WatchedApp(); });
	}
	int32 OpenPanels()
	{
		int32 open = 0;
		for (const auto& panel : harness->Driver().Panels())
			open += panel.open && panel.params.mode == kit::kOpenPanel ? 1 : 0;
		return open;
	}
	std::string Title(PictraWindow* window)
	{
		std::string title;
		WithLock(window, [&] { title = window->Title(); });
		return title;
	}

	std::unique_ptr<PictraHarness> harness;
	fs::path folder;
	WatchedApp* app = nullptr;
};

} // namespace

TEST_F(AppTest, WithoutArgumentsTheOpenPanelShowsAndCancellingItQuitsOnTheNextPulse)
{
	StartWatched({});
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return OpenPanels() == 1; }));
	EXPECT_TRUE(harness->Windows().empty());
	EXPECT_EQ(app->Rate(), 0) << "the quit pulse waits for the panel";

	kit::PanelResult cancelled;
	ASSERT_TRUE(harness->Driver().AnswerPanel(cancelled));
	ASSERT_TRUE(harness->WaitForExit());
	EXPECT_EQ(app->Rate(), PictraApp::kQuitPulseRate);
	// The first pulse after B_CANCEL found only the panel's window and asked to quit: the program
	// ends one pulse period (a quarter second) after the cancel.
	EXPECT_EQ(app->pulsesAtQuit.load(), 1);
	EXPECT_EQ(app->pulses.load(), 1);
}

TEST_F(AppTest, TwoImagesAndAPathIntoAMissingFolderOpenTwoWindowsInOrder)
{
	WritePlainImage(folder / "a.png", 40, 30);
	WritePlainImage(folder / "b.png", 50, 20);
	StartWatched(
	    {(folder / "a.png").string(), "/no/such/folder/c.png", (folder / "b.png").string()});
	ASSERT_TRUE(harness->WaitForWindows(2));
	std::vector<PictraWindow*> windows = harness->Windows();
	EXPECT_EQ(Title(windows[0]), (folder / "a.png").string());
	EXPECT_EQ(Title(windows[1]), (folder / "b.png").string());
	EXPECT_TRUE(harness->Driver().Alerts().empty()) << "nothing is said about the third path";
	EXPECT_EQ(OpenPanels(), 0);

	// One window left: the pulses keep finding it, and the program keeps running.
	harness->Driver().CloseBox(harness->IdOf(windows[0]));
	ASSERT_TRUE(harness->WaitForWindows(1));
	int32 seen = app->pulses.load();
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return app->pulses.load() >= seen + 2; }));
	EXPECT_EQ(app->pulsesAtQuit.load(), -1);

	harness->Driver().CloseBox(harness->IdOf(windows[1]));
	ASSERT_TRUE(harness->WaitForExit());
	// Quit on the first pulse that ran after the last window left the application's list (it
	// may run just before the window's 'mWQT' is handled).
	int32 after = app->pulsesAtQuit.load() - app->pulsesAtLastWindowQuit.load();
	EXPECT_GE(after, 0);
	EXPECT_LE(after, 1);
}

TEST_F(AppTest, AFileThatIsNotAnImageIsReportedThenTheOpenPanelShows)
{
	std::ofstream(folder / "notes.txt") << "just some words, not a picture\n";
	harness->Driver().ScriptAlertAnswers({0});
	StartWatched({(folder / "notes.txt").string()});
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return OpenPanels() == 1; }));
	std::vector<HeadlessServer::AlertInfo> alerts = harness->Driver().Alerts();
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0].params.title, "Pictra");
	EXPECT_EQ(alerts[0].params.text, kLoadFailed);
	EXPECT_EQ(alerts[0].params.buttons, std::vector<std::string>{"OK"});
	EXPECT_TRUE(harness->Windows().empty()) << "no window is left behind";
	// The failed window still asked for the clipboard state.
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return app->clipboardRequests.load() == 1; }));
	for (const auto& info : harness->Driver().Windows()) {
		HeadlessServer::WindowInfo window;
		ASSERT_TRUE(harness->Driver().GetWindow(info, &window));
		EXPECT_FALSE(window.visible) << "window " << window.title << " was shown";
	}
}

TEST_F(AppTest, ATruncatedFileShowsItsFirstRowsThenTheAlertAndItsWindowGoes)
{
	// A baseline JPEG taller than the screen, cut after about 60% of its rows: the screen's rows
	// are decoded and shown before the decode fails.
	const fs::path path = folder / "cut.jpg";
	pictra_test::WriteImage(
	    path, 200, 2000,
	    [](int32, int32) {
		    return rgb_color{40, 160, 80, 255};
	    },
	    'JPEG');
	std::vector<uint8_t> bytes = pictra_test::ReadFileBytes(path);
	bytes.resize(bytes.size() * 6 / 10);
	pictra_test::WriteFileBytes(path, bytes);

	// Generous bounds: a sanitizer build on a loaded machine takes seconds for each step.
	constexpr bigtime_t kPatience = 30000000;
	StartWatched({path.string()});
	// The alert stays open until answered: while it is, the window is on screen with the rows.
	ASSERT_TRUE(
	    HeadlessDriver::WaitFor([&] { return harness->Driver().Alerts().size() == 1; }, kPatience));
	HeadlessServer::AlertInfo alert = harness->Driver().Alerts()[0];
	EXPECT_EQ(alert.params.title, "Pictra");
	EXPECT_EQ(alert.params.text, kLoadFailed);
	// The window shows its rows before it reports; the alert, a window of its own, may reach the
	// display first.
	int32 shown = -1;
	HeadlessDriver::WaitFor(
	    [&] {
		    for (int32 id : harness->Driver().Windows()) {
			    HeadlessServer::WindowInfo window;
			    if (harness->Driver().GetWindow(id, &window) && window.visible &&
			        window.title == path)
				    shown = id;
		    }
		    return shown >= 0;
	    },
	    kPatience);
	ASSERT_GE(shown, 0) << "the window with the first rows was not shown";
	// The top of the picture, below the menu bar, inside the image's frame, once the window has
	// drawn (it may show before its first drawing reaches the display).
	rgb_color top{};
	HeadlessDriver::WaitFor(
	    [&] {
		    top = harness->Driver().PixelAt(shown, 20, 40);
		    return std::abs(top.red - 40) <= 3 && std::abs(top.green - 160) <= 3 &&
		           std::abs(top.blue - 80) <= 3;
	    },
	    kPatience);
	EXPECT_NEAR(top.red, 40, 3);
	EXPECT_NEAR(top.green, 160, 3);
	EXPECT_NEAR(top.blue, 80, 3);

	ASSERT_TRUE(harness->Driver().AnswerAlert(0));
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return harness->Windows().empty(); }, kPatience));
	EXPECT_EQ(harness->Driver().Alerts().size(), 1u) << "reported once";
}

TEST_F(AppTest, AFileConfirmedInTheOpenPanelOpensAndTheProgramQuitsWhenItCloses)
{
	WritePlainImage(folder / "a.png", 40, 30);
	StartWatched({});
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return OpenPanels() == 1; }));
	kit::PanelResult chosen;
	chosen.confirmed = true;
	chosen.refs = {entry_ref(folder.c_str(), "a.png")};
	ASSERT_TRUE(harness->Driver().AnswerPanel(chosen));
	ASSERT_TRUE(harness->WaitForWindows(1));
	PictraWindow* window = harness->Windows()[0];
	EXPECT_EQ(Title(window), (folder / "a.png").string());
	EXPECT_EQ(app->pulsesAtQuit.load(), -1);
	harness->Driver().CloseBox(harness->IdOf(window));
	ASSERT_TRUE(harness->WaitForExit());
	EXPECT_EQ(app->Rate(), PictraApp::kQuitPulseRate);
}

TEST_F(AppTest, WindowQuitMessagesAreConsumed)
{
	StartWatched({});
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return OpenPanels() == 1; }));
	BMessage reply;
	ASSERT_EQ(BMessenger(app).SendMessage(kMsgWindowQuit, &reply), B_OK);
	EXPECT_NE(reply.what, uint32(B_MESSAGE_NOT_UNDERSTOOD));
}

TEST_F(AppTest, TheAboutBoxNamesTheProgramAndItsAuthors)
{
	StartWatched({});
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return OpenPanels() == 1; }));
	BMessenger(app).SendMessage(B_ABOUT_REQUESTED);
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return !harness->Driver().Alerts().empty(); }));
	HeadlessServer::AlertInfo about = harness->Driver().Alerts()[0];
	EXPECT_EQ(about.params.title, "About Pictra");
	EXPECT_EQ(about.params.buttons, std::vector<std::string>{"OK"});
	const std::string& text = about.params.text;
	ASSERT_EQ(text.rfind("Tolva Pictra\n\n", 0), 0u) << text;
	std::string credits = text.substr(strlen("Tolva Pictra\n\n"));
	EXPECT_FALSE(credits.empty());
	EXPECT_EQ(credits.find('\n'), std::string::npos) << "one credits line";
	EXPECT_TRUE(harness->Driver().AnswerAlert(0));
	// The application thread is free again.
	BMessage reply;
	EXPECT_EQ(BMessenger(app).SendMessage('ping', &reply), B_OK);
}

TEST_F(AppTest, EveryWindowHearsWhetherTheClipboardHoldsABitmap)
{
	WritePlainImage(folder / "a.png", 40, 30);
	WritePlainImage(folder / "b.png", 40, 30);
	StartWatched({(folder / "a.png").string(), (folder / "b.png").string()});
	ASSERT_TRUE(harness->WaitForWindows(2));
	std::vector<PictraWindow*> windows = harness->Windows();
	auto pasteEnabled = [&](PictraWindow* window) {
		kit::MenuState::Item item;
		return harness->Driver().FindMenuItem(harness->IdOf(window), B_PASTE, &item) &&
		       item.enabled;
	};
	for (PictraWindow* window : windows)
		EXPECT_FALSE(pasteEnabled(window));

	BBitmap bitmap(BRect(0, 0, 3, 3), B_RGB32);
	BMessage data;
	ASSERT_EQ(bitmap.Archive(&data, true), B_OK);
	std::string flattened(size_t(data.FlattenedSize()), '\0');
	ASSERT_EQ(data.Flatten(flattened.data(), ssize_t(flattened.size())), B_OK);
	harness->Driver().SetClipboardFromOutside(flattened);
	for (PictraWindow* window : windows)
		EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return pasteEnabled(window); }));

	BMessage text;
	text.AddString("text/plain", "words");
	flattened.assign(size_t(text.FlattenedSize()), '\0');
	ASSERT_EQ(text.Flatten(flattened.data(), ssize_t(flattened.size())), B_OK);
	harness->Driver().SetClipboardFromOutside(flattened);
	for (PictraWindow* window : windows)
		EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return !pasteEnabled(window); }));
}

namespace
{

struct MenuMarks {
	bool showCaption, shrink, zoom, bilinear, dither, zoomItemsEnabled;
	std::string markedDelay;
};

MenuMarks ReadMarks(PictraHarness* harness, PictraWindow* window)
{
	MenuMarks marks{};
	int32 id = harness->IdOf(window);
	auto marked = [&](uint32 code) {
		kit::MenuState::Item item;
		return harness->Driver().FindMenuItem(id, code, &item) && item.marked;
	};
	kit::MenuState::Item zoomIn;
	harness->Driver().FindMenuItem(id, kMsgZoomIn, &zoomIn);
	marks.showCaption = marked(kMsgShowCaption);
	marks.shrink = marked(kMsgShrinkToWindow);
	marks.zoom = marked(kMsgZoomToWindow);
	marks.bilinear = marked(kMsgScaleBilinear);
	marks.dither = marked(kMsgDitherImage);
	marks.zoomItemsEnabled = zoomIn.enabled;
	kit::MenuState::Item delays;
	if (harness->Driver().FindMenuItem(id, "View/Slide Delay", &delays) && delays.submenu)
		for (const auto& item : delays.submenu->items)
			if (item.marked)
				marks.markedDelay = item.label;
	return marks;
}

} // namespace

TEST_F(AppTest, SettingsStartAtTheirDefaultsAndPersistAcrossRuns)
{
	WritePlainImage(folder / "a.png", 40, 30);
	ASSERT_FALSE(fs::exists(harness->SettingsFile()));
	StartWatched({(folder / "a.png").string()});
	ASSERT_TRUE(harness->WaitForWindows(1));
	PictraWindow* window = harness->Windows()[0];
	int32 id = harness->IdOf(window);
	pictra_test::HeadlessApp::Settle(window);
	MenuMarks first = ReadMarks(harness.get(), window);
	EXPECT_TRUE(first.showCaption);
	EXPECT_FALSE(first.shrink || first.zoom || first.bilinear || first.dither);
	EXPECT_TRUE(first.zoomItemsEnabled);
	EXPECT_EQ(first.markedDelay, "Three Seconds");

	// Change every setting the window and the view store, then end the run.
	for (uint32 code : {kMsgShowCaption, kMsgShrinkToWindow, kMsgScaleBilinear, kMsgDitherImage})
		ASSERT_TRUE(harness->Driver().ChooseMenuItem(id, code));
	ASSERT_TRUE(harness->Driver().ChooseMenuItem(id, "View/Slide Delay/Five Seconds"));
	pictra_test::HeadlessApp::Settle(window);
	harness->Driver().CloseBox(id);
	ASSERT_TRUE(harness->WaitForExit());
	harness->Finish();

	ASSERT_TRUE(fs::exists(harness->SettingsFile())) << "the file is created at the end";
	{
		PictraSettings settings;
		ASSERT_TRUE(settings.Lock());
		EXPECT_FALSE(settings.GetBool("ShowCaption", true));
		EXPECT_TRUE(settings.GetBool("ShrinkToBounds", false));
		EXPECT_TRUE(settings.GetBool("ScaleBilinear", false));
		EXPECT_TRUE(settings.GetBool("Dither", false));
		EXPECT_EQ(settings.GetInt32("SlideShowDelay", 0), 50);
		settings.Unlock();
	}

	StartWatched({(folder / "a.png").string()});
	ASSERT_TRUE(harness->WaitForWindows(1));
	window = harness->Windows()[0];
	pictra_test::HeadlessApp::Settle(window);
	MenuMarks second = ReadMarks(harness.get(), window);
	EXPECT_FALSE(second.showCaption);
	EXPECT_TRUE(second.shrink);
	EXPECT_FALSE(second.zoom);
	EXPECT_TRUE(second.bilinear);
	EXPECT_TRUE(second.dither);
	EXPECT_FALSE(second.zoomItemsEnabled);
	EXPECT_EQ(second.markedDelay, "Five Seconds");
}

TEST_F(AppTest, TheCommandLinesOptionsApplyToTheRunsWindowsAndAreNeverStored)
{
	WritePlainImage(folder / "a.png", 40, 30);
	WritePlainImage(folder / "b.png", 40, 30);
	auto startWith = [&](const LaunchOptions& options) {
		harness->Start({(folder / "a.png").string(), (folder / "b.png").string()}, [options] {
			auto* launched = new PictraApp();
			launched->SetLaunchOptions(options);
			return launched;
		});
		ASSERT_TRUE(harness->WaitForWindows(2));
	};
	struct Seen {
		bool fullScreen, slideShow, shrink, zoomToBounds;
		int32 delay;
		float zoom;
	};
	auto seen = [&](PictraWindow* window) {
		Seen s{};
		WithLock(window, [&] {
			s = {window->InFullScreen(),
			     window->ImageView()->SlideShowStarted(),
			     window->ImageView()->GetShrinkToBounds(),
			     window->ImageView()->GetZoomToBounds(),
			     window->ImageView()->GetSlideShowDelay(),
			     window->ImageView()->GetZoom()};
		});
		return s;
	};

	// pictra -f --slideshow=1.5 --fit: every window of the run, as the menus show it too.
	startWith({true, true, 1.5f, true, 0});
	for (PictraWindow* window : harness->Windows()) {
		ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return seen(window).fullScreen; }, 10000000));
		EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return seen(window).slideShow; }, 10000000));
		const Seen s = seen(window);
		EXPECT_TRUE(s.shrink);
		EXPECT_EQ(s.delay, 15);
		EXPECT_TRUE(ReadMarks(harness.get(), window).shrink);
	}
	harness->Finish();
	{
		PictraSettings settings;
		ASSERT_TRUE(settings.Lock());
		EXPECT_FALSE(settings.GetBool("ShrinkToBounds", false)) << "--fit was stored";
		EXPECT_EQ(settings.GetInt32("SlideShowDelay", -1), -1) << "the run's delay was stored";
		// What the user sets during such a run is stored as ever.
		settings.SetBool("ShrinkToBounds", true);
		settings.SetBool("ZoomToBounds", true);
		settings.Unlock();
	}

	// --zoom 2 over stored fit modes: this run zooms, the file keeps the modes.
	startWith({false, false, 0, false, 2.0f});
	for (PictraWindow* window : harness->Windows()) {
		pictra_test::HeadlessApp::Settle(window);
		const Seen s = seen(window);
		EXPECT_FALSE(s.shrink || s.zoomToBounds || s.fullScreen || s.slideShow);
		EXPECT_FLOAT_EQ(s.zoom, 2.0f);
		EXPECT_EQ(s.delay, 30);
	}
	harness->Finish();
	PictraSettings settings;
	ASSERT_TRUE(settings.Lock());
	EXPECT_TRUE(settings.GetBool("ShrinkToBounds", false));
	EXPECT_TRUE(settings.GetBool("ZoomToBounds", false));
	settings.Unlock();
}

TEST_F(AppTest, PrintOptionsAndMistypedKeysFromTheSettingsFile)
{
	{
		PictraSettings settings; // empty: no file yet
		ASSERT_TRUE(settings.Lock());
		settings.SetInt32("Dither", 1); // the wrong type: read as the default
		settings.SetInt32("PO:Option", 4);
		settings.SetFloat("PO:ZoomFactor", 2.0f);
		settings.SetFloat("PO:Width", 100.0f);
		settings.Unlock();
	} // written here
	WritePlainImage(folder / "a.png", 40, 30);
	StartWatched({(folder / "a.png").string()});
	ASSERT_TRUE(harness->WaitForWindows(1));
	PictraWindow* window = harness->Windows()[0];
	int32 id = harness->IdOf(window);
	PrintOptions options;
	WithLock(window, [&] { options = window->Options(); });
	EXPECT_EQ(options.fBounds, BRect(0, 0, 1023, 767));
	EXPECT_EQ(options.fOption, 4);
	EXPECT_FLOAT_EQ(options.fZoomFactor, 2.0f);
	EXPECT_FLOAT_EQ(options.fDPI, 36.0f);
	EXPECT_FLOAT_EQ(options.fWidth, 100.0f);
	EXPECT_FLOAT_EQ(options.fHeight, 75.0f);
	EXPECT_FALSE(ReadMarks(harness.get(), window).dither);

	// Switching dithering on cannot store a bool over the int32: the entry stays as it was.
	ASSERT_TRUE(harness->Driver().ChooseMenuItem(id, kMsgDitherImage));
	pictra_test::HeadlessApp::Settle(window);
	harness->Driver().CloseBox(id);
	ASSERT_TRUE(harness->WaitForExit());
	harness->Finish();
	PictraSettings settings;
	ASSERT_TRUE(settings.Lock());
	EXPECT_EQ(settings.GetInt32("Dither", 0), 1);
	EXPECT_TRUE(settings.GetBool("Dither", false) == false);
	settings.Unlock();
}

// SIGTERM (the session logging out) ends the program as Quit does, without the close prompt of
// its edited image: the edit is discarded and the settings changed during the run are written.
TEST_F(AppTest, ASignalEndsTheProgramWithoutAskingAndTheSettingsAreWritten)
{
	WritePlainImage(folder / "a.png", 40, 30);
	StartWatched({(folder / "a.png").string()});
	ASSERT_TRUE(harness->WaitForWindows(1));
	PictraWindow* window = harness->Windows()[0];
	int32 id = harness->IdOf(window);
	ASSERT_TRUE(harness->Driver().ChooseMenuItem(id, kMsgScaleBilinear));
	ASSERT_TRUE(harness->Driver().ChooseMenuItem(id, kMsgSelectAll));
	// Clear is enabled once the window has the view's report of the selection.
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] {
		kit::MenuState::Item clear;
		return harness->Driver().FindMenuItem(id, kMsgClearSelection, &clear) && clear.enabled;
	}));
	ASSERT_TRUE(harness->Driver().ChooseMenuItem(id, kMsgClearSelection));
	// The view reports the edit to its window by a message of its own.
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] {
		bool modified = false;
		WithLock(window, [&] { modified = window->IsModified(); });
		return modified;
	})) << "the image is edited: closing it would ask";

	ASSERT_EQ(kill(getpid(), SIGTERM), 0);
	ASSERT_TRUE(harness->WaitForExit());
	EXPECT_TRUE(harness->Driver().Alerts().empty()) << "nothing was asked";
	harness->Finish();
	PictraSettings settings;
	ASSERT_TRUE(settings.Lock());
	EXPECT_TRUE(settings.GetBool("ScaleBilinear", false));
	settings.Unlock();
}

// Pictra's application and document window on the Qt display server (Qt's "offscreen"
// platform), for what they rely on from the display that the headless server could hide: the
// load-failure alert as a message box, the window titled with the path and sized to its image,
// every menu command's shortcut with Ctrl and owned by the window too (so it works while the menu
// bar is off the screen), full screen and back to the same size, the program quitting by itself
// once its last window is closed; Save As through the platform's save dialog, and the recent
// documents with their icons in the native menu; the view's margins, frame and centring as the
// display paints them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "Bitmap.h"
#include "DisplayServer.h"
#include "File.h"
#include "HeadlessServer.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraApp.h"
#include "PictraHarness.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "QtProbe.h"
#include "QtRun.h"
#include "TestUtil.h"
#include "TranslationUtils.h"

namespace probe = kit::qt_probe;
using pictra_test::Eventually;

namespace
{

const probe::Action* FindAction(const probe::Window& window, const std::string& path)
{
	for (const probe::Action& action : window.actions)
		if (action.path == path)
			return &action;
	return nullptr;
}

} // namespace

TEST(QtWindow, MenusAlertFullScreenAndQuittingOnTheQtDisplay)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	const std::filesystem::path folder = pictra_test::MakeScratchDir("qt-window");
	setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
	setenv("XDG_DATA_HOME", folder.c_str(), 1);
	pictra_test::WritePlainImage(folder / "a.png", 200, 160);
	std::ofstream(folder / "notes.txt") << "no picture\n";
	const std::string title = (folder / "a.png").string();

	auto* app = new PictraApp();
	qt.Use(app);
	std::string program = "pictra", image = title, text = (folder / "notes.txt").string();
	char* argv[] = {program.data(), image.data(), text.data(), nullptr};
	app->SetArgs(3, argv);
	std::atomic<bool> driverDone{false};
	qt.Run([&] {
		// The second file is reported in a message box, which the application thread waits for.
		ASSERT_TRUE(Eventually([] { return probe::FindAlert().found; }));
		probe::Alert alert = probe::FindAlert();
		EXPECT_EQ(alert.title, "Pictra");
		EXPECT_EQ(alert.text, "Could not load image! Either the file or an image translator "
		                      "for it does not exist.");
		EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
		ASSERT_TRUE(probe::PressAlertButton(0));

		// Shown, with the page menu that the view's first report filled.
		ASSERT_TRUE(Eventually([&] {
			probe::Window shown = probe::Query(title.c_str());
			return shown.visible && FindAction(shown, "Browse/Go To Page/1") != nullptr;
		}));
		probe::Window window = probe::Query(title.c_str());
		EXPECT_EQ(window.width, 251);  // 199 + 14 gives way to the minimum width 250
		EXPECT_EQ(window.height, 195); // 159 + 14 + 21

		struct Shortcut {
			const char* path;
			const char* keys;
		};
		const Shortcut shortcuts[] = {
		    {"File/Open", "Ctrl+O"},
		    {"File/Close", "Ctrl+W"},
		    {"File/Quit", "Ctrl+Q"},
		    {"Edit/Undo", "Ctrl+Z"},
		    {"Edit/Select All", "Ctrl+A"},
		    {"Browse/First Page", "Ctrl+Shift+Left"},
		    {"Browse/Last Page", "Ctrl+Shift+Right"},
		    {"Browse/Next Page", "Ctrl+Right"},
		    {"Browse/Previous Page", "Ctrl+Left"},
		    {"Browse/Go To Page/1", "Ctrl+1"},
		    {"Browse/Next File", "Ctrl+Down"},
		    {"Browse/Previous File", "Ctrl+Up"},
		    {"Image/Rotate +90", "Ctrl+]"},
		    {"Image/Rotate -90", "Ctrl+["},
		    {"View/Zoom In", "Ctrl++"},
		    {"View/Zoom Out", "Ctrl+-"},
		    {"View/Full Screen", "Ctrl+F"},
		};
		for (const Shortcut& shortcut : shortcuts) {
			SCOPED_TRACE(shortcut.path);
			const probe::Action* action = FindAction(window, shortcut.path);
			if (action == nullptr) {
				ADD_FAILURE() << "no action " << shortcut.path;
				continue;
			}
			EXPECT_EQ(action->shortcut, shortcut.keys);
			EXPECT_TRUE(action->inWindow);
		}
		const probe::Action* undo = FindAction(window, "Edit/Undo");
		ASSERT_NE(undo, nullptr);
		EXPECT_FALSE(undo->enabled);
		const probe::Action* caption = FindAction(window, "View/Show Caption in Full Screen Mode");
		ASSERT_NE(caption, nullptr);
		EXPECT_TRUE(caption->checked);

		// Full screen and back to the same size.
		ASSERT_TRUE(probe::Trigger(title.c_str(), "View/Full Screen"));
		EXPECT_TRUE(Eventually([&] { return probe::Query(title.c_str()).fullScreen; }));
		ASSERT_TRUE(probe::Trigger(title.c_str(), "View/Full Screen"));
		EXPECT_TRUE(Eventually([&] {
			probe::Window now = probe::Query(title.c_str());
			return !now.fullScreen && now.width == 251 && now.height == 195;
		}));

		// The last window closed: the program quits by itself.
		ASSERT_TRUE(probe::Close(title.c_str()));
		EXPECT_TRUE(qt.EndsByItself()) << "the program went on once its last window was closed";
		driverDone = true;
	});
	EXPECT_TRUE(driverDone.load());
}

TEST(QtWindow, SaveAsThroughTheFileDialogAndTheRecentDocumentsWithIcons)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	const std::filesystem::path folder = pictra_test::MakeScratchDir("qt-save");
	setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
	setenv("XDG_DATA_HOME", folder.c_str(), 1);
	setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
	pictra_test::WriteImage(folder / "a.png", 60, 40, [](int32 x, int32 y) {
		return make_color(uint8(x * 4), uint8(y * 6), 100);
	});
	pictra_test::WritePlainImage(folder / "b.png", 30, 30);
	const std::string a = (folder / "a.png").string(), b = (folder / "b.png").string();

	auto* app = new PictraApp();
	qt.Use(app);
	std::string program = "pictra";
	std::string first = a, second = b;
	char* argv[] = {program.data(), first.data(), second.data(), nullptr};
	app->SetArgs(3, argv);
	qt.Run([&] {
		ASSERT_TRUE(Eventually(
		    [&] { return probe::Query(a.c_str()).visible && probe::Query(b.c_str()).visible; }));

		// The recent documents, newest first, each with the kit's own picture of an image (the
		// offscreen platform has no icon theme), shown when the submenu opens.
		// (Once the window's menu bar is there.)
		ASSERT_TRUE(Eventually([&] { return probe::OpenMenu(b.c_str(), "File/Open"); }));
		EXPECT_TRUE(Eventually([&] {
			return probe::FindMenu(b.c_str(), "File/Open").items ==
			       std::vector<std::string>{"b.png", "a.png"};
		}));
		probe::Window window = probe::Query(b.c_str());
		for (const char* item : {"File/Open/b.png", "File/Open/a.png"}) {
			SCOPED_TRACE(item);
			const probe::Action* action = FindAction(window, item);
			ASSERT_NE(action, nullptr);
			EXPECT_EQ(action->iconWidth, 16);
			EXPECT_EQ(action->iconHeight, 16);
			EXPECT_GE(action->height, 16);
			size_t opaque = 0;
			for (uint32 pixel : action->iconPixels)
				opaque += (pixel >> 24) == 0xff ? 1 : 0;
			EXPECT_GT(opaque, 100u);
		}

		// Save As PNG through the platform's save dialog: the file holds the image.
		// (Once the window's decode has ended: until then the command is not enabled.)
		ASSERT_TRUE(Eventually(
		    [&] { return probe::Trigger(a.c_str(), "File/Save As\xE2\x80\xA6/PNG image"); }));
		const std::string copy = (folder / "copy.png").string();
		bool save = false;
		ASSERT_TRUE(Eventually([&] { return probe::AnswerFileDialog(copy.c_str(), &save); }));
		EXPECT_TRUE(save);
		ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(copy); }));
		BFile savedFile(copy.c_str(), B_READ_ONLY);
		BFile originalFile(a.c_str(), B_READ_ONLY);
		std::unique_ptr<BBitmap> saved(BTranslationUtils::GetBitmap(&savedFile));
		std::unique_ptr<BBitmap> shown(BTranslationUtils::GetBitmap(&originalFile));
		ASSERT_NE(saved, nullptr);
		ASSERT_NE(shown, nullptr);
		ASSERT_EQ(saved->Bounds(), shown->Bounds());
		for (int32 y = 0; y < 40; y++)
			for (int32 x = 0; x < 60; x++) {
				auto pixel = [&](const BBitmap& bitmap) {
					const uint8* p = static_cast<const uint8*>(bitmap.Bits()) +
					                 size_t(y) * bitmap.BytesPerRow() + size_t(x) * 4;
					return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16;
				};
				ASSERT_EQ(pixel(*saved), pixel(*shown)) << x << "," << y;
			}
	});
}

namespace
{

// Where the view puts its image, read from the window under its lock: the aligned rectangle and
// the view's bounds in window coordinates (the front buffer's), and the scroll origin.
struct Placed {
	BRect image; // the image's pixels, window coordinates
	BRect view;
	BPoint origin;
};

bool PlaceOf(BApplication* app, const std::string& title, Placed* placed)
{
	for (int32 i = 0; i < app->CountWindows(); i++) {
		auto* window = dynamic_cast<PictraWindow*>(app->WindowAt(i));
		if (window == nullptr || !window->Lock())
			continue;
		bool found = title == window->Title() && window->ImageView()->GetBitmap() != nullptr;
		if (found) {
			PictraView* view = window->ImageView();
			placed->image = view->ConvertToWindow(view->AlignBitmap());
			placed->view = view->ConvertToWindow(view->Bounds());
			placed->origin = view->Bounds().LeftTop();
		}
		window->Unlock();
		if (found)
			return true;
	}
	return false;
}

uint32 Rgb(uint32 pixel)
{
	return pixel & 0xffffff;
}

} // namespace

// What the Qt display shows of the view's scrolling: a narrow image with its left margin and
// frame, Zoom to Window and full screen centred, an image fitted from the start whole, and a
// resize keeping it so. Each is checked where the kit's arithmetic puts the frame and the image,
// with the view unscrolled, on the pixels the display painted.
TEST(QtWindow, TheViewShowsItsMarginsAndCentresOnTheQtDisplay)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	const std::filesystem::path folder = pictra_test::MakeScratchDir("qt-scroll");
	setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
	setenv("XDG_DATA_HOME", folder.c_str(), 1);
	constexpr uint32 kRed = 0xff0000, kBlue = 0x0000ff;
	pictra_test::WritePlainImage(folder / "narrow.png", 200, 100, make_color(255, 0, 0));
	pictra_test::WritePlainImage(folder / "small.png", 64, 64, make_color(0, 0, 255));
	pictra_test::WriteImage(folder / "quarters.png", 1200, 900, [](int32 x, int32 y) {
		return y < 450 ? (x < 600 ? make_color(255, 0, 0) : make_color(0, 0, 255))
		               : make_color(0, 255, 0);
	});
	const std::string narrow = (folder / "narrow.png").string();
	const std::string small = (folder / "small.png").string();
	const std::string quarters = (folder / "quarters.png").string();

	auto* app = new PictraApp();
	qt.Use(app);
	std::string program = "pictra", first = narrow, second = small;
	char* argv[] = {program.data(), first.data(), second.data(), nullptr};
	app->SetArgs(3, argv);
	std::atomic<bool> driverDone{false};
	qt.Run([&] {
		auto pixel = [](const std::string& title, float x, float y) {
			return Rgb(probe::Query(title.c_str(), int32(x), int32(y)).pixel);
		};
		// The frame one unit outside the image's pixels, black, in the middle of its sides (and
		// of its top, unless `sidesOnly`); the image's top row `left` and `right` at its ends;
		// the view unscrolled sideways (and down, unless `sidesOnly`). A centred image may lie
		// on half units, which the painter puts on the next whole one.
		auto framed = [&](const std::string& title, uint32 left, uint32 right,
		                  bool sidesOnly = false) {
			Placed p;
			if (!PlaceOf(app, title, &p) || p.origin.x != 0 || (!sidesOnly && p.origin.y != 0))
				return false;
			const float l = std::floor(p.image.left + 0.5f), r = std::floor(p.image.right + 0.5f);
			const float t = std::floor(p.image.top + 0.5f), b = std::floor(p.image.bottom + 0.5f);
			const float midX = std::floor((l + r) / 2), midY = std::floor((t + b) / 2);
			return pixel(title, l - 1, midY) == 0 && pixel(title, r + 1, midY) == 0 &&
			       (sidesOnly || pixel(title, midX, t - 1) == 0) && pixel(title, l, t) == left &&
			       pixel(title, r, t) == right;
		};
		// As much surround left of the frame as right of it, above as below.
		auto centred = [&](const std::string& title) {
			Placed p;
			if (!PlaceOf(app, title, &p))
				return false;
			const float left = p.image.left - 1 - p.view.left;
			const float right = p.view.right - (p.image.right + 1);
			const float top = p.image.top - 1 - p.view.top;
			const float bottom = p.view.bottom - (p.image.bottom + 1);
			return std::abs(left - right) <= 2 && std::abs(top - bottom) <= 2;
		};

		ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return probe::Query(narrow.c_str()).visible; },
		                                    30000000));
		// Narrower than its window: the 16-unit margin and the frame on the left, the image's 200
		// columns right after them (scrolled down past its top margin and frame, as a window
		// shows an image first).
		EXPECT_TRUE(Eventually([&] { return framed(narrow, kRed, kRed, true); }));
		Placed p;
		ASSERT_TRUE(PlaceOf(app, narrow, &p));
		EXPECT_EQ(p.image.left - p.view.left, 17);
		EXPECT_NE(pixel(narrow, p.view.left + 8, p.image.top + 10), 0u);
		EXPECT_NE(pixel(narrow, p.view.left + 8, p.image.top + 10), kRed);

		// Zoom to Window of a small image (fitted into the window), then full screen, both
		// without the caption, which would cover the bottom frame; then full screen at 1:1.
		auto action = [](const std::string& title, const char* path) {
			probe::Window window = probe::Query(title.c_str());
			const probe::Action* found = FindAction(window, path);
			return found != nullptr ? *found : probe::Action();
		};
		// Once the window's menus are there.
		ASSERT_TRUE(HeadlessDriver::WaitFor(
		    [&] { return !action(small, "View/Zoom to Window").path.empty(); }, 30000000));
		ASSERT_TRUE(probe::Trigger(small.c_str(), "View/Show Caption in Full Screen Mode"));
		ASSERT_TRUE(probe::Trigger(small.c_str(), "View/Zoom to Window"));
		EXPECT_TRUE(Eventually([&] { return framed(small, kBlue, kBlue) && centred(small); }));
		ASSERT_TRUE(probe::Trigger(small.c_str(), "View/Full Screen"));
		EXPECT_TRUE(Eventually([&] {
			return probe::Query(small.c_str()).fullScreen && framed(small, kBlue, kBlue) &&
			       centred(small);
		}));
		ASSERT_TRUE(probe::Trigger(small.c_str(), "View/Zoom to Window"));
		EXPECT_TRUE(Eventually([&] { return framed(small, kBlue, kBlue) && centred(small); }));
		ASSERT_TRUE(probe::Trigger(small.c_str(), "View/Full Screen"));
		ASSERT_TRUE(Eventually([&] { return !probe::Query(small.c_str()).fullScreen; }));

		// Shrink to Window on, then a large image opened: fitted whole from the start, and still
		// when the window is resized.
		ASSERT_TRUE(probe::Trigger(small.c_str(), "View/Shrink to Window"));
		ASSERT_TRUE(Eventually([&] { return action(small, "View/Shrink to Window").checked; }));
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(quarters.c_str(), &ref), B_OK);
		BMessage refs(B_REFS_RECEIVED);
		refs.AddRef("refs", &ref);
		BMessenger(app).SendMessage(&refs);
		// (A new window on a machine that may be busy: a generous bound.)
		ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return probe::Query(quarters.c_str()).visible; },
		                                    30000000));
		EXPECT_TRUE(Eventually([&] { return framed(quarters, kRed, kBlue) && centred(quarters); }));
		ASSERT_TRUE(probe::UserResize(quarters.c_str(), 520, 400));
		EXPECT_TRUE(Eventually([&] {
			return probe::Query(quarters.c_str()).width <= 520 && framed(quarters, kRed, kBlue) &&
			       centred(quarters);
		}));
		driverDone = true;
	});
	EXPECT_TRUE(driverDone.load());
}

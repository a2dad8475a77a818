// The image view on the Qt display server (Qt's "offscreen" platform): what the view relies on
// from the display and the headless server could hide. The native scroll bars show the ranges
// and values the view set, the user's moves scroll the view and its image, the view's own
// restricted scrolling is not undone by the bars' echo, and the front buffer shows the image.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "Application.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "DisplayServer.h"
#include "File.h"
#include "HeadlessApp.h" // Settle
#include "Message.h"
#include "Messenger.h"
#include "PictraView.h"
#include "QtDisplay.h"
#include "QtProbe.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TestUtil.h"
#include "TranslatorRoster.h"
#include "Window.h"

namespace probe = kit::qt_probe;
using pictra_test::HeadlessApp;

namespace
{

constexpr const char* kTitle = "Qt View";

uint32 PatternWord(int32 x, int32 y)
{
	return 0xff000000u | uint32(uint8(x * 7)) << 16 | uint32(uint8(y * 5)) << 8 |
	       uint32(uint8(x + y));
}

bool WritePattern(const std::filesystem::path& path, int32 width, int32 height)
{
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	for (int32 y = 0; y < height; y++)
		for (int32 x = 0; x < width; x++)
			reinterpret_cast<uint32*>(static_cast<uint8*>(bitmap->Bits()) +
			                          y * bitmap->BytesPerRow())[x] = PatternWord(x, y);
	BBitmapStream stream(bitmap);
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	return BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file,
	                                               B_PNG_FORMAT) == B_OK;
}

// The document window's arrangement: the view in a plain-border scroll view with two bars.
class Host : public BWindow
{
public:
	Host() : BWindow(BRect(40, 40, 256, 206), kTitle, B_DOCUMENT_WINDOW, 0)
	{
		view = new PictraView(BRect(1, 1, 200, 150), "image_view", B_FOLLOW_ALL,
		                      B_WILL_DRAW | B_FRAME_EVENTS | B_FULL_UPDATE_ON_RESIZE);
		auto* scroller =
		    new BScrollView("image_scroller", view, B_FOLLOW_ALL, 0, false, false, B_PLAIN_BORDER);
		AddChild(scroller);
		AddChild(new BScrollBar(BRect(0, 152, 201, 166), "hscroll", view, 0, 150, B_HORIZONTAL));
		AddChild(new BScrollBar(BRect(202, 0, 216, 151), "vscroll", view, 0, 150, B_VERTICAL));
	}
	void With(const std::function<void()>& work)
	{
		Lock();
		work();
		Unlock();
		HeadlessApp::Settle(this);
	}
	PictraView* view;
};

// Asks the display again and again until `check` holds (three seconds at most).
bool Eventually(const std::function<bool()>& check)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	while (!check()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

} // namespace

TEST(QtView, ScrollBarsAndTheImageFollowTheViewBothWays)
{
#ifdef PICTRA_TSAN
	GTEST_SKIP() << "Qt's offscreen painting pool is opaque to ThreadSanitizer";
#endif
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	DisplayServer::Install(kit::QtDisplay());
	auto* app = new BApplication("application/x-vnd.pictra-qt-view-test");
	char name[] = "test";
	char* argv[] = {name, nullptr};
	app->SetArgs(1, argv);
	const std::filesystem::path folder = pictra_test::MakeScratchDir("qt-view");
	ASSERT_TRUE(WritePattern(folder / "image.png", 400, 300));
	std::atomic<bool> driverDone{false};
	std::thread driver([&] {
		struct QuitAtEnd {
			BApplication* app;
			~QuitAtEnd() { app->Quit(); }
		} quitAtEnd{app};
		BMessage reply;
		BMessenger(app).SendMessage('stlp', &reply);
		auto* host = new Host();
		host->Show();
		host->With([&] {
			entry_ref ref;
			get_ref_for_path((folder / "image.png").c_str(), &ref);
			ASSERT_EQ(host->view->SetImage(&ref), B_OK);
			host->view->FlushToLeftTop();
		});
		EXPECT_TRUE(Eventually([] { return probe::Query(kTitle).visible; }));

		// The bars show where the view went; the view's first pixel is the image's first.
		EXPECT_TRUE(Eventually([] {
			probe::Window w = probe::Query(kTitle, 1, 1);
			return w.scrollBarValues == std::vector<int32>{17, 17} && w.pixel == PatternWord(0, 0);
		}));

		// The user drags the horizontal bar: the view and its picture follow.
		ASSERT_TRUE(probe::SetScrollBar(kTitle, 0, 100));
		EXPECT_TRUE(Eventually([&] {
			BPoint origin;
			host->With([&] { origin = host->view->Bounds().LeftTop(); });
			return origin == BPoint(100, 17);
		}));
		EXPECT_TRUE(
		    Eventually([] { return probe::Query(kTitle, 1, 1).pixel == PatternWord(83, 0); }));

		// The view scrolls itself as far as the range allows (399 + 32 - 199 = 232); the bar
		// shows that and does not move the view anywhere else.
		host->With([&] { host->view->ScrollRestrictedBy(1000, 1000); });
		EXPECT_TRUE(Eventually([] {
			return probe::Query(kTitle).scrollBarValues == std::vector<int32>{232, 182};
		}));
		BPoint origin;
		host->With([&] { origin = host->view->Bounds().LeftTop(); });
		EXPECT_EQ(origin, BPoint(232, 182));
		EXPECT_TRUE(Eventually([] {
			// Visible (0, 0) is view (232, 182), image pixel (215, 165).
			return probe::Query(kTitle, 1, 1).pixel == PatternWord(215, 165);
		}));

		// Zooming out shrinks the ranges, and the bars take the clamped values.
		host->With([&] { host->view->SetZoom(0.25f); });
		EXPECT_TRUE(Eventually([] {
			return probe::Query(kTitle).scrollBarValues == std::vector<int32>{0, 0};
		}));
		host->With([&] { origin = host->view->Bounds().LeftTop(); });
		EXPECT_EQ(origin, BPoint(0, 0));

		host->Lock();
		host->Quit();
		driverDone = true;
	});
	app->Run();
	driver.join();
	EXPECT_TRUE(driverDone.load());
	delete app;
	DisplayServer::Install(nullptr);
}

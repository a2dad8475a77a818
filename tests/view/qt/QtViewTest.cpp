// The image view on the Qt display server (Qt's "offscreen" platform): what the view relies on
// from the display and the headless server could hide. The native scroll bars show the ranges
// and values the view set, the user's moves scroll the view and its image, the view's own
// restricted scrolling is not undone by the bars' echo, and the front buffer shows the image.
// Selections drawn and moved with the mouse the display reports, and the system clipboard: a
// copy offered to other programs as a PNG, other programs' images pasted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "ClipboardImages.h"
#include "DataIO.h"
#include "DisplayServer.h"
#include "File.h"
#include "HeadlessApp.h" // Settle
#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "PictraView.h"
#include "QtDisplay.h"
#include "QtProbe.h"
#include "QtRun.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TestUtil.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"
#include "Window.h"

namespace probe = kit::qt_probe;
using pictra_test::Eventually;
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
	explicit Host(ImageLoader& loader)
	    : BWindow(BRect(40, 40, 256, 206), kTitle, B_DOCUMENT_WINDOW, 0)
	{
		view = new PictraView(BRect(1, 1, 200, 150), "image_view", B_FOLLOW_ALL,
		                      B_WILL_DRAW | B_FRAME_EVENTS | B_FULL_UPDATE_ON_RESIZE, loader);
		auto* scroller =
		    new BScrollView("image_scroller", view, B_FOLLOW_ALL, 0, false, false, B_PLAIN_BORDER);
		AddChild(scroller);
		AddChild(new BScrollBar(BRect(0, 152, 201, 166), "hscroll", view, 0, 150, B_HORIZONTAL));
		AddChild(new BScrollBar(BRect(202, 0, 216, 151), "vscroll", view, 0, 150, B_VERTICAL));
	}
	// As the document window does: a paste of another program's image comes back as B_PASTE.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_PASTE)
			view->Paste();
		else
			BWindow::MessageReceived(message);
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

} // namespace

TEST(QtView, ScrollBarsAndTheImageFollowTheViewBothWays)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	const std::filesystem::path folder = pictra_test::MakeScratchDir("qt-view");
	ASSERT_TRUE(WritePattern(folder / "image.png", 400, 300));
	// The loader outlives the window of its view.
	ImageLoader loader;
	std::atomic<bool> driverDone{false};
	qt.Run([&] {
		auto* host = new Host(loader);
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
	EXPECT_TRUE(driverDone.load());
}

namespace
{

// An image file of `bitmap` (taken) in the format `type`, as another program would put it on the
// clipboard.
std::string ImageFile(BBitmap* bitmap, uint32 type)
{
	BBitmapStream stream(bitmap);
	BMallocIO out;
	if (BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &out, type) != B_OK)
		return std::string();
	return std::string(static_cast<const char*>(out.Buffer()), out.BufferLength());
}

BBitmap* Solid(int32 width, int32 height, uint32 word)
{
	auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
	for (int32 i = 0; i < width * height; i++)
		static_cast<uint32*>(bitmap->Bits())[i] = word;
	return bitmap;
}

} // namespace

TEST(QtView, SelectionsAndTheSystemClipboardBetweenPrograms)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	pictra_test::QtRun qt;
	const std::filesystem::path folder = pictra_test::MakeScratchDir("qt-view-clipboard");
	ASSERT_TRUE(WritePattern(folder / "image.png", 150, 100));
	// The loader outlives the window of its view.
	ImageLoader loader;
	std::atomic<bool> driverDone{false};
	qt.Run([&] {
		auto* host = new Host(loader);
		host->Show();
		host->With([&] {
			entry_ref ref;
			get_ref_for_path((folder / "image.png").c_str(), &ref);
			ASSERT_EQ(host->view->SetImage(&ref), B_OK);
		});
		ASSERT_TRUE(Eventually([] { return probe::Query(kTitle).visible; }));
		// Image pixel (x, y) lies at (18 + x, 18 + y) of the window's content.
		auto at = [](int32 x, int32 y) { return std::pair<int32, int32>(18 + x, 18 + y); };
		auto mouse = [&](uint32 what, std::pair<int32, int32> p, uint32 buttons) {
			ASSERT_TRUE(probe::Mouse(kTitle, what, p.first, p.second, buttons));
		};
		auto selection = [&] {
			BRect rect;
			host->With([&] { rect = host->view->GetSelectionRect(); });
			return rect;
		};

		// A drag with the mouse draws a selection.
		mouse(B_MOUSE_DOWN, at(10, 10), B_PRIMARY_MOUSE_BUTTON);
		mouse(B_MOUSE_MOVED, at(20, 15), B_PRIMARY_MOUSE_BUTTON);
		mouse(B_MOUSE_MOVED, at(29, 19), B_PRIMARY_MOUSE_BUTTON);
		mouse(B_MOUSE_UP, at(29, 19), 0);
		EXPECT_TRUE(Eventually([&] { return selection() == BRect(10, 10, 29, 19); }));

		// A press inside it drags it; the view waits for the release the display reports and
		// moves the selection there. On this display the drag ends at once, released where the
		// pointer is; Qt's own late copy of the release follows and changes nothing.
		ASSERT_TRUE(probe::MovePointer(kTitle, at(45, 42).first, at(45, 42).second));
		host->With([] {});
		mouse(B_MOUSE_DOWN, at(15, 12), B_PRIMARY_MOUSE_BUTTON);
		EXPECT_TRUE(Eventually([&] { return selection() == BRect(40, 40, 59, 49); }));
		mouse(B_MOUSE_UP, at(45, 42), 0);
		EXPECT_EQ(selection(), BRect(40, 40, 59, 49));

		// Copied: on the system clipboard as our own type and as a PNG of the selection.
		host->With([&] { host->view->CopySelectionToClipboard(); });
		EXPECT_TRUE(Eventually([] {
			const std::vector<std::string> formats = probe::ClipboardFormats();
			return formats ==
			       std::vector<std::string>{"application/x-vnd.pictra-message", "image/png"};
		}));
		const std::string png = probe::ClipboardData("image/png");
		BMemoryIO pngStream(png.data(), png.size());
		std::unique_ptr<BBitmap> copied(BTranslationUtils::GetBitmap(&pngStream));
		ASSERT_NE(copied, nullptr);
		EXPECT_EQ(copied->Bounds(), BRect(0, 0, 19, 9));
		for (int32 y = 0; y < 10; y++)
			for (int32 x = 0; x < 20; x++)
				ASSERT_EQ(static_cast<const uint32*>(copied->Bits())[y * 20 + x],
				          PatternWord(10 + x, 10 + y))
				    << x << ", " << y;

		// Images other programs put there paste as floating selections, at (0, 0); what is not
		// an image, or a damaged one, pastes nothing.
		struct Case {
			const char* name;
			std::vector<std::pair<std::string, std::string>> content;
			bool pastes;
		};
		const Case cases[] = {
		    {"a PNG", {{"image/png", ImageFile(Solid(6, 4, 0xff123456u), B_PNG_FORMAT)}}, true},
		    {"a BMP after text",
		     {{"text/plain", "hello"}, {"image/bmp", ImageFile(Solid(6, 4, 0xff123456u), 'BMP ')}},
		     true},
		    {"a JPEG", {{"image/jpeg", ImageFile(Solid(6, 4, 0xff808080u), B_JPEG_FORMAT)}}, true},
		    {"a TIFF under a name of its own",
		     {{"image/x-unusual", ImageFile(Solid(6, 4, 0xff123456u), B_TIFF_FORMAT)}},
		     true},
		    {"text only", {{"text/plain", "hello"}}, false},
		    {"a damaged PNG",
		     {{"image/png", ImageFile(Solid(6, 4, 0xff123456u), B_PNG_FORMAT).substr(0, 60) +
		                        std::string(40, 'x')}},
		     false},
		    {"bytes that are no image", {{"image/png", std::string(1000, '\x07')}}, false},
		};
		for (const Case& c : cases) {
			SCOPED_TRACE(c.name);
			host->With([&] { host->view->SetHasSelection(false); });
			ASSERT_TRUE(probe::SetClipboard(c.content));
			bool floating = false;
			BRect rect;
			uint32 word = 0;
			// Read off the window's thread, pasted when the window gets the result.
			host->With([&] { host->view->Paste(); });
			kit::ClipboardImages::WaitUntilIdleForTesting();
			host->With([&] {
				floating = host->view->GetSelBitmap() != nullptr;
				rect = host->view->GetSelectionRect();
				if (floating)
					word = *static_cast<const uint32*>(host->view->GetSelBitmap()->Bits());
			});
			EXPECT_EQ(floating, c.pastes);
			if (c.pastes) {
				EXPECT_EQ(rect, BRect(0, 0, 5, 3));
				// A JPEG of plain grey stays grey; the others are exact.
				EXPECT_EQ(word | 0xff000000u,
				          std::string(c.name) == "a JPEG" ? 0xff808080u : 0xff123456u);
			}
		}

		// Another Pictra's own type, with its location.
		BBitmap* clip = Solid(3, 2, 0xff0000ffu);
		BMessage data;
		clip->Archive(&data, true);
		delete clip;
		data.AddPoint("be:location", BPoint(7, 8));
		std::string flattened(size_t(data.FlattenedSize()), '\0');
		data.Flatten(flattened.data(), ssize_t(flattened.size()));
		ASSERT_TRUE(probe::SetClipboard({{"application/x-vnd.pictra-message", flattened}}));
		host->With([&] { host->view->Paste(); });
		kit::ClipboardImages::WaitUntilIdleForTesting();
		EXPECT_EQ(selection(), BRect(7, 8, 9, 9));

		host->Lock();
		host->Quit();
		driverDone = true;
	});
	EXPECT_TRUE(driverDone.load());
}

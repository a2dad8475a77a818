// Drag and drop on the Qt display (the "offscreen" platform, whose drags end at once): the QDrag
// a kit drag becomes, its data made only when a receiver asks, the release a drag loop waits
// for, and drops on a window's content reaching the view under the point, from this process and
// from other programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "../interface/DragView.h"
#include "../interface/Recording.h"
#include "Application.h"
#include "BitmapStream.h"
#include "DisplayServer.h"
#include "DragOffer.h"
#include "HeadlessApp.h"
#include "HeadlessDriver.h"
#include "QtDisplay.h"
#include "QtProbe.h"
#include "QtRun.h"
#include "Window.h"

namespace probe = kit::qt_probe;
using pictra_test::Eventually;
using pictra_test::HeadlessApp;
using pictra_test::RunOnQt;

namespace
{

constexpr const char* kTitle = "Qt Drag";

// A window that counts the releases the display sends it, wherever they land.
class ReleaseWindow : public RecordingWindow
{
public:
	using RecordingWindow::RecordingWindow;
	void DispatchMessage(BMessage* message, BHandler* handler) override
	{
		if (message->what == B_MOUSE_UP)
			releases++;
		RecordingWindow::DispatchMessage(message, handler);
	}
	std::atomic<int> releases{0};
};

// Runs `drive` on a driver thread with a window holding one DragView at (10, 10), shown on the
// Qt display that runs on this (the main) thread.
void RunWithWindow(const std::function<void(ReleaseWindow*, DragView*)>& drive)
{
	RunOnQt([&](BApplication*, DisplayServer*) {
		Record record;
		auto* window = new ReleaseWindow(&record, BRect(60, 60, 259, 209));
		window->SetTitle(kTitle);
		auto* view = new DragView(BRect(10, 10, 109, 109));
		window->AddChild(view);
		window->Show();
		HeadlessApp::Settle(window);
		if (!Eventually([] { return probe::Query(kTitle).visible; })) {
			ADD_FAILURE() << "the window did not appear";
			return;
		}
		drive(window, view);
	});
}

kit::DragParams Params(const BMessenger& source)
{
	kit::DragParams drag;
	BMessage message(B_SIMPLE_DATA);
	message.AddString("be:clip_name", "Bitmap Clip");
	message.AddInt32("mark", 42);
	drag.message.resize(size_t(message.FlattenedSize()));
	message.Flatten(drag.message.data(), ssize_t(drag.message.size()));
	drag.types = {"image/png", "application/octet-stream"};
	drag.clipName = "Bitmap Clip";
	drag.image = {10, 20, 30, 128, 40, 50, 60, 128};
	drag.imageWidth = 2;
	drag.imageHeight = 1;
	drag.imageAlpha = true;
	drag.hotSpot = BPoint(1, 0);
	drag.source = source;
	// One white pixel as a raw bitmap stream.
	auto* pixel = new BBitmap(BRect(0, 0, 0, 0), B_RGB32);
	memset(pixel->Bits(), 255, 4);
	BBitmapStream stream(pixel);
	off_t size = 0;
	stream.GetSize(&size);
	drag.snapshot.resize(size_t(size));
	stream.ReadAt(0, drag.snapshot.data(), drag.snapshot.size());
	return drag;
}

} // namespace

TEST(QtDragDrop, ADragIsAQDragWhoseDataIsMadeWhenAReceiverAsks)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunWithWindow([](ReleaseWindow* window, DragView* view) {
		kit::DragParams params = Params(BMessenger(view));
		probe::Drag drag = probe::MakeDrag(
		    kTitle, params,
		    {"image/png", "text/uri-list", kit::kDragMessageType, "application/octet-stream"});
		ASSERT_TRUE(drag.made);
		EXPECT_EQ(drag.width, 2);
		EXPECT_EQ(drag.height, 1);
		EXPECT_EQ(drag.pixel, 0x801e140au); // alpha 128, red 30, green 20, blue 10
		EXPECT_EQ(drag.hotX, 1);
		EXPECT_EQ(drag.hotY, 0);
		EXPECT_EQ(drag.formats,
		          (std::vector<std::string>{"image/png", "text/uri-list", kit::kDragMessageType}));
		ASSERT_EQ(drag.data.count("image/png"), 1u);
		EXPECT_EQ(drag.data["image/png"].substr(1, 3), "PNG");
		ASSERT_EQ(drag.data.count("text/uri-list"), 1u);
		EXPECT_NE(drag.data["text/uri-list"].find("/Bitmap%20Clip.png"), std::string::npos);
		EXPECT_EQ(drag.data[kit::kDragMessageType], params.message);
		EXPECT_EQ(drag.data.count("application/octet-stream"), 0u);

		// Drawn without its alpha, the image is opaque.
		params.imageAlpha = false;
		EXPECT_EQ(probe::MakeDrag(kTitle, params, {}).pixel, 0xff1e140au);
		window->Lock();
		window->Quit();
	});
}

TEST(QtDragDrop, TheReleaseThatEndsADragReachesTheWindowOnce)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunWithWindow([](ReleaseWindow* window, DragView* view) {
		// The press starts the drag; the release that ends it comes to the window from the
		// display, and the view's drag loop ends.
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_DOWN, 30, 40, B_PRIMARY_MOUSE_BUTTON));
		ASSERT_TRUE(Eventually([&] { return view->releases.load() == 1; }));
		HeadlessApp::Settle(window);
		EXPECT_EQ(window->releases.load(), 1);
		// Qt's own late copy of that release is not passed on; the next click is.
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_UP, 30, 40, 0));
		HeadlessApp::Settle(window);
		EXPECT_EQ(window->releases.load(), 1);
		view->drags = false;
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_DOWN, 30, 40, B_PRIMARY_MOUSE_BUTTON));
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_UP, 30, 40, 0));
		HeadlessApp::Settle(window);
		EXPECT_EQ(window->releases.load(), 2);

		// A drag asked for once the button is up (a quick click) does not begin, and adds no
		// release of its own.
		view->drags = true;
		view->entered = create_sem(0, "entered");
		view->proceed = create_sem(0, "proceed");
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_DOWN, 30, 40, B_PRIMARY_MOUSE_BUTTON));
		ASSERT_EQ(acquire_sem_etc(view->entered, 1, B_RELATIVE_TIMEOUT, 30000000), B_OK);
		ASSERT_TRUE(probe::Mouse(kTitle, B_MOUSE_UP, 30, 40, 0));
		release_sem(view->proceed);
		ASSERT_TRUE(Eventually([&] { return view->releases.load() == 2; }));
		// The display has had the drag by the time it answers, and the window anything it sent.
		ASSERT_TRUE(probe::Query(kTitle).found);
		HeadlessApp::Settle(window);
		EXPECT_EQ(window->releases.load(), 3);
		delete_sem(view->entered);
		delete_sem(view->proceed);
		view->entered = view->proceed = -1;
		window->Lock();
		window->Quit();
	});
}

TEST(QtDragDrop, DropsOnTheContentReachTheViewUnderThePoint)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunWithWindow([](ReleaseWindow* window, DragView* view) {
		// A drag of this process: the dragged message with its source, at the screen point.
		Record elsewhere;
		auto* source = new RecordingLooper(&elsewhere);
		source->Run();
		kit::DragParams params = Params(BMessenger(source));
		ASSERT_TRUE(probe::Drop(kTitle, 30, 40, &params, nullptr, std::string()));
		ASSERT_TRUE(view->record.WaitFor(1));
		std::vector<Seen> seen = view->Seens();
		ASSERT_EQ(seen.size(), 1u);
		EXPECT_EQ(seen[0].message.GetInt32("mark", 0), 42);
		EXPECT_TRUE(seen[0].dropped);
		EXPECT_FALSE(seen[0].remote);
		EXPECT_EQ(seen[0].returnAddress, BMessenger(source));
		window->Lock();
		BPoint screen = window->ConvertToScreen(BPoint(30, 40));
		window->Unlock();
		EXPECT_EQ(seen[0].dropPoint, screen);
		EXPECT_EQ(seen[0].dropOffset, BPoint(1, 0));
		source->Lock();
		source->Quit();

		// Another program's drag of the kit's type: data without a sender.
		BMessage theirs(B_SIMPLE_DATA);
		theirs.AddInt32("mark", 7);
		std::string flat(size_t(theirs.FlattenedSize()), '\0');
		theirs.Flatten(flat.data(), ssize_t(flat.size()));
		ASSERT_TRUE(probe::Drop(kTitle, 30, 40, nullptr, kit::kDragMessageType, flat));
		ASSERT_TRUE(view->record.WaitFor(2));
		seen = view->Seens();
		ASSERT_EQ(seen.size(), 2u);
		EXPECT_EQ(seen[1].message.GetInt32("mark", 0), 7);
		EXPECT_TRUE(seen[1].dropped);
		EXPECT_TRUE(seen[1].remote);
		EXPECT_FALSE(seen[1].returnAddress.IsValid());

		// Other data is not taken; of the kit's type only data is delivered.
		EXPECT_FALSE(probe::Drop(kTitle, 30, 40, nullptr, "image/png", "\x89PNG"));
		BMessage command('mFSP');
		std::string flatCommand(size_t(command.FlattenedSize()), '\0');
		command.Flatten(flatCommand.data(), ssize_t(flatCommand.size()));
		probe::Drop(kTitle, 30, 40, nullptr, kit::kDragMessageType, flatCommand);
		HeadlessApp::Settle(window);
		EXPECT_EQ(view->Seens().size(), 2u);
		window->Lock();
		window->Quit();
	});
}

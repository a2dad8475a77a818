// Drag and drop in the kit, on the headless display: what BView::DragMessage hands the display
// (the message, its image, the hot spot, the source and the data the source gives at once), the
// release that ends a drag loop, and drops delivered to the view under the point: from this
// process with the drag's source as return address, from other programs as untrusted data.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Bitmap.h"
#include "DisplayServer.h"
#include "DragView.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "Recording.h"
#include "View.h"
#include "Window.h"

using pictra_test::HeadlessApp;

namespace
{

class DragDropTest : public testing::Test
{
protected:
	void SetUp() override
	{
		app = std::make_unique<HeadlessApp>();
		for (int i = 0; i < 2; i++) {
			float left = 100 + 300 * i;
			windows[i] = new RecordingWindow(&windowRecords[i], BRect(left, 100, left + 199, 249));
			views[i] = new DragView(BRect(10, 10, 109, 109));
			windows[i]->AddChild(views[i]);
			windows[i]->Show();
			HeadlessApp::Settle(windows[i]);
			ids[i] = app->IdOf(windows[i]);
		}
	}
	void TearDown() override { app.reset(); }

	HeadlessDriver& Driver() { return app->Driver(); }
	// Presses inside view `i` (view point (20, 30)) and returns the drag that started.
	HeadlessServer::DragInfo Press(int i)
	{
		Driver().MouseDown(ids[i], BPoint(30, 40));
		HeadlessServer::DragInfo drag;
		EXPECT_TRUE(Driver().WaitForDrag(&drag));
		return drag;
	}
	void Settle()
	{
		HeadlessApp::Settle(windows[0]);
		HeadlessApp::Settle(windows[1]);
	}
	static BBitmap* Image(color_space space)
	{
		auto* image = new BBitmap(BRect(0, 0, 1, 0), space);
		auto* bits = static_cast<uint8*>(image->Bits());
		if (space == B_CMAP8) {
			bits[0] = 0;   // black
			bits[1] = 215; // white, the last of the colour cube
		} else {
			const uint8 pixels[8] = {10, 20, 30, 128, 40, 50, 60, 128};
			memcpy(bits, pixels, 8);
		}
		return image;
	}
	static std::vector<BMessage> Flattened(const std::string& flat)
	{
		BMessage message;
		if (message.Unflatten(flat.data(), flat.size()) != B_OK)
			return {};
		return {message};
	}

	std::unique_ptr<HeadlessApp> app;
	Record windowRecords[2];
	RecordingWindow* windows[2] = {};
	DragView* views[2] = {};
	int32 ids[2] = {};
};

} // namespace

TEST_F(DragDropTest, DragMessageHandsTheDisplayTheMessageItsImageAndTheSourcesData)
{
	views[0]->image = Image(B_RGBA32);
	HeadlessServer::DragInfo drag = Press(0);
	EXPECT_EQ(drag.window, ids[0]);
	std::vector<BMessage> message = Flattened(drag.params.message);
	ASSERT_EQ(message.size(), 1u);
	EXPECT_EQ(message[0].what, uint32(B_SIMPLE_DATA));
	EXPECT_EQ(message[0].GetPoint("be:_source_point", BPoint()), BPoint(20, 30));
	EXPECT_EQ(drag.params.types,
	          (std::vector<std::string>{"image/png", "image/png", "application/octet-stream"}));
	EXPECT_EQ(drag.params.clipName, "Clip");
	// The image as it was, with its alpha, held at the hot spot.
	EXPECT_EQ(drag.params.imageWidth, 2);
	EXPECT_EQ(drag.params.imageHeight, 1);
	EXPECT_EQ(drag.params.image, (std::vector<uint8>{10, 20, 30, 128, 40, 50, 60, 128}));
	EXPECT_TRUE(drag.params.imageAlpha);
	EXPECT_EQ(drag.params.hotSpot, BPoint(3, 4));
	// The source answers for the drag, and gave its data at once, asked the way a receiver asks.
	EXPECT_EQ(drag.params.source, BMessenger(views[0]));
	EXPECT_EQ(drag.params.snapshot, kSnapshot);

	// The release ends the view's drag loop; the drag is over.
	ASSERT_TRUE(Driver().EndDrag(BPoint(900, 700)));
	Settle();
	EXPECT_EQ(views[0]->releases.load(), 1);
	EXPECT_EQ(views[0]->ups.load(), 1);
	EXPECT_FALSE(Driver().EndDrag(BPoint(900, 700)));
	std::vector<Seen> seen = views[0]->Seens();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].message.what, uint32(B_COPY_TARGET));
	EXPECT_STREQ(seen[0].message.GetString("be:types", ""), kSnapshotType);
	EXPECT_FALSE(seen[0].dropped);
}

TEST_F(DragDropTest, TheImageIsHandedOverInRGBA32AndOpaqueUnlessDrawnWithAlpha)
{
	struct Case {
		color_space space;
		drawing_mode mode;
		std::vector<uint8> pixels;
		bool alpha;
	} cases[] = {
	    {B_RGBA32, B_OP_ALPHA, {10, 20, 30, 128, 40, 50, 60, 128}, true},
	    {B_RGBA32, B_OP_COPY, {10, 20, 30, 128, 40, 50, 60, 128}, false},
	    {B_RGB32, B_OP_ALPHA, {10, 20, 30, 255, 40, 50, 60, 255}, true},
	    {B_CMAP8, B_OP_COPY, {0, 0, 0, 255, 255, 255, 255, 255}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "colour space " << c.space << ", mode " << c.mode);
		views[0]->image = Image(c.space);
		views[0]->mode = c.mode;
		HeadlessServer::DragInfo drag = Press(0);
		ASSERT_TRUE(Driver().EndDrag(BPoint(0, 0)));
		Settle();
		EXPECT_EQ(drag.params.imageWidth, 2);
		EXPECT_EQ(drag.params.image, c.pixels);
		EXPECT_EQ(drag.params.imageAlpha, c.alpha);
	}
	// No image: none is shown, and the rest of the drag is the same.
	views[0]->image = nullptr;
	HeadlessServer::DragInfo drag = Press(0);
	ASSERT_TRUE(Driver().EndDrag(BPoint(0, 0)));
	EXPECT_TRUE(drag.params.image.empty());
	EXPECT_EQ(drag.params.snapshot, kSnapshot);
}

TEST_F(DragDropTest, TheSourceIsAskedForItsDataOnlyWhenItOffersSomeAndCanAnswerAtOnce)
{
	// Nothing in "be:types": nothing to give other programs, nobody asked.
	views[0]->types.clear();
	HeadlessServer::DragInfo drag = Press(0);
	ASSERT_TRUE(Driver().EndDrag(BPoint(0, 0)));
	Settle();
	EXPECT_TRUE(drag.params.snapshot.empty());
	EXPECT_TRUE(views[0]->Seens().empty());

	// A reply handler of another looper answers for the drag, but could not answer now.
	Record elsewhere;
	auto* looper = new RecordingLooper(&elsewhere);
	looper->Run();
	views[0]->types = {"image/png"};
	views[0]->replyTo = looper;
	drag = Press(0);
	ASSERT_TRUE(Driver().EndDrag(BPoint(0, 0)));
	Settle();
	EXPECT_EQ(drag.params.source, BMessenger(looper));
	EXPECT_TRUE(drag.params.snapshot.empty());
	EXPECT_EQ(elsewhere.Count(), 0u);
	looper->Lock();
	looper->Quit();

	// A source that does not answer gives no data.
	views[0]->replyTo = nullptr;
	views[0]->answersSnapshot = false;
	drag = Press(0);
	ASSERT_TRUE(Driver().EndDrag(BPoint(0, 0)));
	EXPECT_TRUE(drag.params.snapshot.empty());
}

TEST_F(DragDropTest, ADragNeedsAHeldButton)
{
	// The release came first (a quick click): the press's drag does not begin.
	BMessage message(B_SIMPLE_DATA);
	windows[0]->Lock();
	views[0]->DragMessage(&message, nullptr, B_OP_COPY, BPoint(), nullptr);
	windows[0]->Unlock();
	HeadlessServer::DragInfo drag;
	EXPECT_FALSE(Driver().LastDrag(&drag));
	EXPECT_FALSE(Driver().DropDrag(ids[1], BPoint(30, 40)));
}

TEST_F(DragDropTest, ADropFromThisProcessIsTheDraggedMessageWithItsSourceAndPlace)
{
	Press(0);
	ASSERT_TRUE(Driver().DropDrag(ids[1], BPoint(30, 40)));
	Settle();
	// The source's loop saw the release at the drop, in its own coordinates (outside it).
	EXPECT_EQ(views[0]->releases.load(), 1);
	EXPECT_EQ(views[0]->released, BPoint(300 + 30 - 10, 40 - 10));

	std::vector<Seen> seen = views[1]->Seens();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].message.what, uint32(B_SIMPLE_DATA));
	EXPECT_TRUE(seen[0].dropped);
	EXPECT_FALSE(seen[0].remote);
	EXPECT_EQ(seen[0].dropPoint, BPoint(400 + 30, 100 + 40)); // on the screen
	EXPECT_EQ(seen[0].dropOffset, BPoint(3, 4));              // the image's hot spot
	EXPECT_EQ(seen[0].returnAddress, BMessenger(views[0]));
	EXPECT_EQ(seen[0].message.GetPoint("be:_source_point", BPoint()), BPoint(20, 30));

	// The receiver answers the source the platform's way and gets its data back.
	Record replies;
	auto* receiver = new RecordingLooper(&replies);
	receiver->Run();
	BMessage answer(B_COPY_TARGET);
	answer.AddString("be:types", "image/png");
	ASSERT_EQ(seen[0].returnAddress.SendMessage(&answer, receiver), B_OK);
	ASSERT_TRUE(replies.WaitFor(1));
	EXPECT_EQ(replies.At(0).what, uint32(B_MIME_DATA));
	EXPECT_TRUE(replies.At(0).HasData("image/png", B_MIME_TYPE));
	receiver->Lock();
	receiver->Quit();

	// A drop where no view is goes to the window.
	Press(0);
	ASSERT_TRUE(Driver().DropDrag(ids[1], BPoint(150, 120)));
	Settle();
	EXPECT_EQ(views[1]->Seens().size(), 1u);
	ASSERT_TRUE(windowRecords[1].WaitFor(1));
	EXPECT_EQ(windowRecords[1].At(0).what, uint32(B_SIMPLE_DATA));
}

TEST_F(DragDropTest, ADropFromAnotherProgramIsDataWithoutASender)
{
	auto flat = [](const BMessage& m) {
		std::string bytes(size_t(m.FlattenedSize()), '\0');
		m.Flatten(bytes.data(), ssize_t(bytes.size()));
		return bytes;
	};
	BMessage data(B_SIMPLE_DATA);
	data.AddString("be:clip_name", "theirs");
	Driver().DropFromOutside(ids[1], BPoint(30, 40), flat(data));
	Settle();
	std::vector<Seen> seen = views[1]->Seens();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_TRUE(seen[0].dropped);
	EXPECT_TRUE(seen[0].remote);
	EXPECT_FALSE(seen[0].returnAddress.IsValid());
	EXPECT_EQ(seen[0].dropPoint, BPoint(430, 140));
	EXPECT_STREQ(seen[0].message.GetString("be:clip_name", ""), "theirs");

	// Anything but data never reaches the views or the window: not the window's commands, not
	// an answer to a drag, not input; nor bytes that do not read as a whole message.
	std::string truncated = flat(data);
	truncated.resize(truncated.size() - 3);
	std::string garbage = "not a message at all";
	std::vector<std::string> refused = {truncated, garbage, std::string()};
	for (uint32 what : {uint32(B_QUIT_REQUESTED), uint32('mFSP'), uint32(B_COPY_TARGET),
	                    uint32(kit::kMsgMenuItemChosen), uint32(B_KEY_DOWN), uint32(B_MIME_DATA)}) {
		BMessage other(what);
		other.AddString("be:types", "image/png");
		other.AddString("bytes", "q");
		refused.push_back(flat(other));
	}
	for (const std::string& bytes : refused)
		for (BPoint where : {BPoint(30, 40), BPoint(150, 120)})
			Driver().DropFromOutside(ids[1], where, bytes);
	Settle();
	EXPECT_EQ(views[1]->Seens().size(), 1u);
	EXPECT_EQ(windowRecords[1].Count(), 0u);
	EXPECT_EQ(app->App()->CountWindows(), 2);
}

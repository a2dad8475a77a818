// Windows on a screen of several device pixels per unit (the headless display at ratios 1 to 3,
// fractional ones included): the back and front buffers are in device pixels, views draw into
// their units' device pixels (fills, lines, clipping, bitmaps one pixel per device pixel), a ratio
// change re-makes the buffer and redraws after the window's hook, and points at device precision
// reach the view whose units hold them, gestures staying with the view they began over.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

#include "AppDefs.h"
#include "Bitmap.h"
#include "CheckerBitmap.h"
#include "HeadlessApp.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "Recording.h"
#include "Region.h"
#include "View.h"
#include "Window.h"

using pictra_test::HeadlessApp;

namespace
{

const float kRatios[] = {1.0f, 1.25f, 1.5f, 2.0f, 3.0f};

constexpr rgb_color kBackground = {10, 20, 30, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};

int32 Edge(double units, double ratio)
{
	return int32(std::floor(units * ratio + 0.5));
}

class ScriptView : public BView
{
public:
	ScriptView(BRect frame, const char* name, std::function<void(BView*)> draw, Record* record)
	    : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW), fDraw(std::move(draw)), fRecord(record)
	{
	}
	void Draw(BRect) override
	{
		draws++;
		if (fDraw)
			fDraw(this);
	}
	void MouseDown(BPoint where) override
	{
		BMessage m(B_MOUSE_DOWN);
		m.AddPoint("where", where);
		m.AddString("view", Name());
		fRecord->Add(&m);
	}
	void MessageReceived(BMessage* message) override
	{
		BMessage copy(*message);
		copy.AddString("view", Name());
		fRecord->Add(&copy);
	}
	std::atomic<int> draws{0};

private:
	std::function<void(BView*)> fDraw;
	Record* fRecord;
};

// Records the ratios its hook is told, with the drawing count of its view at that moment.
class RatioWindow : public BWindow
{
public:
	explicit RatioWindow(BRect frame) : BWindow(frame, "ratio", B_TITLED_WINDOW, 0) {}
	void DevicePixelRatioChanged(float ratio) override
	{
		std::lock_guard<std::mutex> l(lock);
		told.push_back(ratio);
		onThread = Thread() == find_thread(nullptr);
		boundsThen = Bounds();
	}
	std::vector<float> Told()
	{
		std::lock_guard<std::mutex> l(lock);
		return told;
	}
	std::mutex lock;
	std::vector<float> told;
	bool onThread = false;
	BRect boundsThen;
};

class DevicePixelTest : public testing::Test
{
protected:
	void SetUp() override { app = std::make_unique<HeadlessApp>(); }
	void TearDown() override { app.reset(); }

	// A shown 64 x 48 window with the background view and `draw` in a view at (10, 7, 29, 26).
	void Open(std::function<void(BView*)> draw)
	{
		window = new RatioWindow(BRect(100, 100, 163, 147));
		background = new ScriptView(BRect(0, 0, 63, 47), "background", nullptr, &record);
		background->SetViewColor(kBackground);
		window->AddChild(background);
		view = new ScriptView(BRect(10, 7, 29, 26), "view", std::move(draw), &record);
		view->SetViewColor(B_TRANSPARENT_COLOR);
		background->AddChild(view);
		other = new ScriptView(BRect(30, 7, 49, 26), "other", nullptr, &record);
		background->AddChild(other);
		window->Show();
		HeadlessApp::Settle(window);
		id = app->IdOf(window);
	}
	rgb_color At(int32 x, int32 y) { return app->Driver().PixelAt(id, x, y); }

	std::unique_ptr<HeadlessApp> app;
	Record record;
	RatioWindow* window = nullptr;
	ScriptView* background = nullptr;
	ScriptView* view = nullptr;
	ScriptView* other = nullptr;
	int32 id = -1;
};

} // namespace

TEST_F(DevicePixelTest, ViewsDrawIntoTheDevicePixelsOfTheirUnits)
{
	std::unique_ptr<BBitmap> checker = MakeChecker(17, 11);
	for (float ratio : kRatios) {
		SCOPED_TRACE(ratio);
		app->Driver().SetDevicePixelRatio(ratio);
		Open([&](BView* v) {
			v->SetHighColor(kRed);
			v->FillRect(v->Bounds());
			// Clipped to its left half in units: the line stops there.
			BRegion left(BRect(0, 0, 9, 19));
			v->ConstrainClippingRegion(&left);
			v->SetHighColor(kBlack);
			v->StrokeLine(BPoint(0, 15), BPoint(19, 15));
			v->ConstrainClippingRegion(nullptr);
			// The checker one bitmap pixel per device pixel, from unit (1, 1).
			v->DrawBitmap(checker.get(), checker->Bounds(),
			              BRect(1, 1, 1 + 17 / window->DevicePixelRatio() - 1,
			                    1 + 11 / window->DevicePixelRatio() - 1));
		});
		EXPECT_EQ(window->DevicePixelRatio(), ratio);
		HeadlessServer::WindowInfo info;
		ASSERT_TRUE(app->Driver().GetWindow(id, &info));
		EXPECT_EQ(info.ratio, ratio);
		std::vector<uint32> pixels;
		int32 width = 0, height = 0;
		ASSERT_TRUE(app->Driver().Capture(id, &pixels, &width, &height));
		EXPECT_EQ(width, Edge(64, ratio));
		EXPECT_EQ(height, Edge(48, ratio));

		// The view's units 10..29 by 7..26, red but for the checker and the line.
		EXPECT_EQ(At(Edge(10, ratio) - 1, Edge(20, ratio)), kBackground);
		EXPECT_EQ(At(Edge(30, ratio) - 1, Edge(20, ratio)), kRed);
		EXPECT_EQ(At(Edge(29, ratio), Edge(27, ratio) - 1), kRed);
		EXPECT_EQ(At(Edge(29, ratio), Edge(27, ratio)), kBackground);
		// The 1-unit line: round(ratio) device rows from unit row 22's first, to unit column 19.
		int32 rows = 0;
		for (int32 y = Edge(19, ratio); y < Edge(27, ratio); y++)
			rows += At(Edge(15, ratio), y) == kBlack;
		EXPECT_EQ(rows, Edge(1, ratio));
		EXPECT_EQ(At(Edge(15, ratio), Edge(22, ratio)), kBlack);
		EXPECT_EQ(At(Edge(19, ratio) - 1, Edge(22, ratio)), kBlack);
		EXPECT_EQ(At(Edge(20, ratio), Edge(22, ratio)), kRed);
		// The checker: one bitmap pixel per device pixel.
		const int32 left = Edge(11, ratio), top = Edge(8, ratio);
		for (int32 y = 0; y < 11; y++)
			for (int32 x = 0; x < 17; x++)
				ASSERT_EQ(At(left + x, top + y), CheckIsBlack(x, y) ? kBlack : kWhite)
				    << x << "," << y;
		EXPECT_EQ(At(left + 17, top), kRed);
		EXPECT_EQ(At(left, top + 11), kRed);
		window->Lock();
		window->Quit();
	}
}

TEST_F(DevicePixelTest, ARatioChangeRemakesTheBufferAndRedrawsAfterTheHook)
{
	Open([](BView* v) {
		v->SetHighColor(kRed);
		v->FillRect(v->Bounds());
	});
	EXPECT_TRUE(window->Told().empty()); // shown at the screen's ratio from the start
	int32 width = 0, height = 0;
	std::vector<uint32> pixels;
	for (float ratio : {2.0f, 1.5f, 1.0f}) {
		SCOPED_TRACE(ratio);
		const int drawsBefore = view->draws;
		app->Driver().SetDevicePixelRatio(ratio);
		HeadlessApp::Settle(window);
		ASSERT_FALSE(window->Told().empty());
		EXPECT_EQ(window->Told().back(), ratio);
		EXPECT_TRUE(window->onThread);
		EXPECT_EQ(window->boundsThen, BRect(0, 0, 63, 47)); // units do not change
		EXPECT_GT(view->draws, drawsBefore);
		ASSERT_TRUE(app->Driver().Capture(id, &pixels, &width, &height));
		EXPECT_EQ(width, Edge(64, ratio));
		EXPECT_EQ(height, Edge(48, ratio));
		EXPECT_EQ(At(Edge(10, ratio), Edge(7, ratio)), kRed);
		EXPECT_EQ(At(Edge(10, ratio) - 1, Edge(7, ratio)), kBackground);
		EXPECT_EQ(At(Edge(30, ratio) - 1, Edge(27, ratio) - 1), kRed);
	}
	// The same ratio again is no change.
	const size_t told = window->Told().size();
	app->Driver().SetDevicePixelRatio(1.0f);
	HeadlessApp::Settle(window);
	EXPECT_EQ(window->Told().size(), told);
}

TEST_F(DevicePixelTest, PointsAtDevicePrecisionReachTheViewWhoseUnitsHoldThem)
{
	app->Driver().SetDevicePixelRatio(2);
	Open(nullptr);
	// Device pixel 59 of the row is unit 29.5: still the view's last unit, at 19.5 in it.
	app->Driver().MouseDown(id, BPoint(29.5f, 10.5f));
	app->Driver().MouseUp(id, BPoint(29.5f, 10.5f));
	app->Driver().MouseDown(id, BPoint(30, 10));
	app->Driver().MouseUp(id, BPoint(30, 10));
	ASSERT_TRUE(record.WaitFor(2));
	BMessage first = record.At(0), second = record.At(1);
	EXPECT_STREQ(first.GetString("view", ""), "view");
	EXPECT_EQ(first.GetPoint("where", BPoint()), BPoint(19.5f, 3.5f));
	EXPECT_STREQ(second.GetString("view", ""), "other");
	EXPECT_EQ(second.GetPoint("where", BPoint()), BPoint(0, 3));
}

TEST_F(DevicePixelTest, TheWheelAndGesturesGoToTheirViewInItsCoordinates)
{
	app->Driver().SetDevicePixelRatio(1.5f);
	Open(nullptr);
	auto post = [&](uint32 what, BPoint where, int32 phase) {
		BMessage m(what);
		m.AddPoint("where", where);
		if (phase != 0)
			m.AddInt32("phase", phase);
		m.AddInt32("modifiers", int32(B_COMMAND_KEY | B_CONTROL_KEY));
		BMessenger(window).SendMessage(&m);
	};
	// A pan that begins over "view" and goes on over "other" and beyond the window stays with
	// "view"; a wheel turn and a swipe go where they happen.
	post(B_PAN_GESTURE, BPoint(12, 9), B_GESTURE_BEGIN);
	post(B_PAN_GESTURE, BPoint(35, 9), B_GESTURE_UPDATE);
	post(B_PAN_GESTURE, BPoint(70, 9), B_GESTURE_END);
	post(B_MOUSE_WHEEL_CHANGED, BPoint(31, 8), 0);
	post(B_SWIPE_GESTURE, BPoint(11, 8), 0);
	// After the end, a gesture's next message begins anew.
	post(B_ZOOM_GESTURE, BPoint(33, 20), B_GESTURE_BEGIN);
	post(B_ZOOM_GESTURE, BPoint(12, 20), B_GESTURE_END);
	ASSERT_TRUE(record.WaitFor(7));
	struct Expected {
		uint32 what;
		const char* view;
		BPoint where;
	} expected[] = {
	    {B_PAN_GESTURE, "view", BPoint(2, 2)},      {B_PAN_GESTURE, "view", BPoint(25, 2)},
	    {B_PAN_GESTURE, "view", BPoint(60, 2)},     {B_MOUSE_WHEEL_CHANGED, "other", BPoint(1, 1)},
	    {B_SWIPE_GESTURE, "view", BPoint(1, 1)},    {B_ZOOM_GESTURE, "other", BPoint(3, 13)},
	    {B_ZOOM_GESTURE, "other", BPoint(-18, 13)},
	};
	for (size_t i = 0; i < std::size(expected); i++) {
		SCOPED_TRACE(i);
		BMessage m = record.At(i);
		EXPECT_EQ(m.what, expected[i].what);
		EXPECT_STREQ(m.GetString("view", ""), expected[i].view);
		EXPECT_EQ(m.GetPoint("where", BPoint(-1, -1)), expected[i].where);
		EXPECT_EQ(m.GetInt32("modifiers", 0), int32(B_COMMAND_KEY | B_CONTROL_KEY));
	}
	EXPECT_EQ(record.Count(), std::size(expected));
}

// The Qt display server at the device pixel ratio QT_SCALE_FACTOR gives (CTest runs this program
// at 1, 1.5, 2 and 3 on Qt's "offscreen" platform): a window's buffers and drawing are in device
// pixels (a 1-pixel checker drawn at device mapping is one bitmap pixel per device pixel in the
// front buffer and on the widget, a 1-unit line is round(ratio) device pixels wide, text is drawn
// at device resolution, not a drawing at one pixel per unit made larger), and the wheel, touchpad
// gestures and touch-screen gestures Qt delivers reach the view as the kit's messages, at device
// precision, their deltas adding up to the whole movement.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "../../interface/CheckerBitmap.h"
#include "../../interface/Recording.h"
#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "DeviceProbe.h"
#include "DisplayServer.h"
#include "Font.h"
#include "HeadlessApp.h"
#include "HeadlessDriver.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "Painter.h"
#include "QtRun.h"
#include "TestUtil.h"
#include "View.h"
#include "Window.h"

using pictra_test::HeadlessApp;

namespace
{

constexpr int32 kWidth = 120, kHeight = 90; // the window's content, units
constexpr int32 kCheckerWidth = 33, kCheckerHeight = 21;
constexpr const char* kText = "Rag Wax 0.5";
const BPoint kTextAt(4, 70);

// The ratio this run is at.
double Expected()
{
	const char* factor = std::getenv("QT_SCALE_FACTOR");
	return factor != nullptr && factor[0] != '\0' ? std::atof(factor) : 1.0;
}

int32 Edge(double units, double ratio)
{
	return int32(std::floor(units * ratio + 0.5));
}

bool IsCheck(uint32 argb, int32 x, int32 y)
{
	return (argb & 0xffffff) == (CheckIsBlack(x, y) ? 0x000000u : 0xffffffu);
}

BFont TextFont()
{
	BFont font(be_plain_font);
	font.SetFamilyAndStyle("DejaVu Sans", "Book");
	font.SetSize(14);
	return font;
}

// White, a checker from unit (4, 4) at one bitmap pixel per device pixel, a 1-unit line along
// unit row 40 and a line of text; every message it gets is recorded.
class DeviceView : public BView
{
public:
	explicit DeviceView(Record* record)
	    : BView(BRect(0, 0, kWidth - 1, kHeight - 1), "device", B_FOLLOW_ALL, B_WILL_DRAW),
	      fRecord(record), fChecker(MakeChecker(kCheckerWidth, kCheckerHeight))
	{
	}
	void Draw(BRect) override
	{
		SetHighColor(255, 255, 255);
		FillRect(Bounds());
		const float ratio = Window()->DevicePixelRatio();
		DrawBitmap(fChecker.get(), fChecker->Bounds(),
		           BRect(4, 4, 4 + kCheckerWidth / ratio - 1, 4 + kCheckerHeight / ratio - 1));
		SetHighColor(0, 0, 0);
		StrokeLine(BPoint(4, 40), BPoint(100, 40));
		BFont font = TextFont();
		SetFont(&font);
		DrawString(kText, kTextAt);
	}
	void MouseDown(BPoint where) override { Note(B_MOUSE_DOWN, where); }
	void MouseUp(BPoint where) override { Note(B_MOUSE_UP, where); }
	void MessageReceived(BMessage* message) override { fRecord->Add(message); }

private:
	void Note(uint32 what, BPoint where)
	{
		BMessage m(what);
		m.AddPoint("where", where);
		fRecord->Add(&m);
	}
	Record* fRecord;
	std::unique_ptr<BBitmap> fChecker;
};

struct Shown {
	Record record;
	BWindow* window = nullptr;
	float ratioWhenMade = 0; // before it was shown
};

// Runs `drive` on a driver thread with the Qt display on this (the main) thread and a shown
// window of a DeviceView, drawn at the display's ratio; the application quits when `drive`
// returns.
void RunWithShownWindow(const std::function<void(Shown& shown)>& drive,
                        const char* platform = "offscreen")
{
	pictra_test::QtRun qt(platform);
	Shown shown;
	qt.Run([&] {
		shown.window = new BWindow(BRect(50, 50, 50 + kWidth - 1, 50 + kHeight - 1), "HiDPI",
		                           B_TITLED_WINDOW, 0);
		shown.window->AddChild(new DeviceView(&shown.record));
		shown.ratioWhenMade = shown.window->DevicePixelRatio();
		shown.window->Show();
		// The window takes the ratio once its widget knows the screen.
		ASSERT_TRUE(pictra_test::Eventually([&] {
			shown.window->Lock();
			float ratio = shown.window->DevicePixelRatio();
			shown.window->Unlock();
			return std::fabs(ratio - Expected()) < 1e-6;
		}));
		HeadlessApp::Settle(shown.window);
		drive(shown);
	});
}

// What the kit gives as the point of a Qt position in units.
BPoint Precise(QPointF p)
{
	const double r = Expected();
	return BPoint(float(std::floor(p.x() * r + 1e-4) / r), float(std::floor(p.y() * r + 1e-4) / r));
}

} // namespace

TEST(HiDpi, TheWindowIsDrawnInDevicePixels)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunWithShownWindow([](Shown& shown) {
		const double ratio = Expected();
		kit::qt_probe::DeviceContent content = kit::qt_probe::Content(BMessenger(shown.window));
		ASSERT_TRUE(content.found);
		const QImage front = content.front;
		const QImage painted = content.painted.convertToFormat(QImage::Format_RGB32);
		const float frontRatio = content.frontRatio, widgetRatio = content.ratio;
		// Known from the start (the screen's), so the first frame is drawn at it.
		EXPECT_FLOAT_EQ(shown.ratioWhenMade, float(ratio));
		EXPECT_FLOAT_EQ(widgetRatio, float(ratio));
		EXPECT_FLOAT_EQ(frontRatio, float(ratio));
		ASSERT_EQ(front.width(), Edge(kWidth, ratio));
		ASSERT_EQ(front.height(), Edge(kHeight, ratio));
		ASSERT_EQ(painted.size(), front.size());

		// The checker: one bitmap pixel per device pixel, in the buffer and on the widget.
		const int32 left = Edge(4, ratio), top = Edge(4, ratio);
		for (int32 y = 0; y < kCheckerHeight; y++)
			for (int32 x = 0; x < kCheckerWidth; x++) {
				ASSERT_TRUE(IsCheck(front.pixel(left + x, top + y), x, y)) << x << "," << y;
				ASSERT_TRUE(IsCheck(painted.pixel(left + x, top + y), x, y)) << x << "," << y;
			}
		EXPECT_EQ(front.pixel(left + kCheckerWidth, top) & 0xffffff, 0xffffffu);
		EXPECT_EQ(front.pixel(left - 1, top) & 0xffffff, 0xffffffu);
		// The whole widget shows the buffer as it is.
		int32 differing = 0;
		for (int32 y = 0; y < front.height(); y++)
			for (int32 x = 0; x < front.width(); x++)
				differing += (front.pixel(x, y) & 0xffffff) != (painted.pixel(x, y) & 0xffffff);
		EXPECT_EQ(differing, 0);

		// The 1-unit line is round(ratio) device rows of black.
		int32 rows = 0;
		for (int32 y = Edge(30, ratio); y < Edge(50, ratio); y++)
			rows += (front.pixel(Edge(50, ratio), y) & 0xffffff) == 0;
		EXPECT_EQ(rows, Edge(1, ratio));
		EXPECT_EQ(front.pixel(Edge(50, ratio), Edge(40, ratio)) & 0xffffff, 0u);

		// The text, against the same text drawn at one pixel per unit and made larger (each
		// unit's device cell one colour): at a ratio above 1 the glyph edges and their
		// antialiasing split cells, which such a drawing never does.
		std::vector<uint8> unitBytes(size_t(kWidth) * kHeight * 4, 0xff);
		kit::Painter unitPainter(unitBytes.data(), kWidth, kHeight, kWidth * 4);
		unitPainter.SetFont(TextFont());
		unitPainter.DrawString(kText, kTextAt);
		auto unitAt = [&](int32 u, int32 v) {
			const uint8* p = &unitBytes[(size_t(v) * kWidth + size_t(u)) * 4];
			return uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
		};
		int32 inked = 0, split = 0, unlikeUpscaled = 0;
		for (int32 v = 50; v < kHeight; v++)
			for (int32 u = 0; u < kWidth; u++) {
				bool cellInked = false, cellSplit = false;
				const uint32 first = front.pixel(Edge(u, ratio), Edge(v, ratio)) & 0xffffff;
				for (int32 y = Edge(v, ratio); y < Edge(v + 1, ratio); y++)
					for (int32 x = Edge(u, ratio); x < Edge(u + 1, ratio); x++) {
						const uint32 c = front.pixel(x, y) & 0xffffff;
						cellInked |= c != 0xffffff;
						cellSplit |= c != first;
						unlikeUpscaled += c != unitAt(u, v);
					}
				inked += cellInked;
				split += cellSplit;
			}
		ASSERT_GT(inked, 40);
		if (ratio == 1) {
			EXPECT_EQ(unlikeUpscaled, 0); // at 1 the device drawing is the unit drawing
		} else {
			EXPECT_GT(unlikeUpscaled, 0);
			EXPECT_GT(split, inked / 4) << split << " of " << inked;
		}
	});
}

TEST(HiDpi, WheelGesturesAndTouchesReachTheViewAsKitMessages)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	RunWithShownWindow([](Shown& shown) {
		QPointingDevice touchpad("test touchpad", 4201, QInputDevice::DeviceType::TouchPad,
		                         QPointingDevice::PointerType::Finger,
		                         QInputDevice::Capability::Position, 5, 0);
		QPointingDevice screen("test touch screen", 4202, QInputDevice::DeviceType::TouchScreen,
		                       QPointingDevice::PointerType::Finger,
		                       QInputDevice::Capability::Position, 10, 0);
		const QPointF at(30.6, 20.2);
		size_t expected = 0;
		auto take = [&](size_t count) {
			expected += count;
			EXPECT_TRUE(shown.record.WaitFor(expected));
			std::vector<BMessage> got;
			for (size_t i = expected - count; i < expected; i++)
				got.push_back(shown.record.At(i));
			return got;
		};

		const BMessenger window(shown.window);
		auto send = [&](const std::function<void(QObject*, QPointF)>& events) {
			ASSERT_TRUE(kit::qt_probe::WithContent(window, events));
		};
		// A touchpad's scroll: small pixel deltas, 1:1 with the fingers, with Ctrl.
		send([&](QObject* content, QPointF origin) {
			for (int i = 0; i < 7; i++) {
				QWheelEvent wheel(at, origin + at, QPoint(0, 3), QPoint(0, 24), Qt::NoButton,
				                  Qt::ControlModifier, i == 0 ? Qt::ScrollBegin : Qt::ScrollUpdate,
				                  false);
				QCoreApplication::sendEvent(content, &wheel);
			}
		});
		float travel = 0;
		for (const BMessage& m : take(7)) {
			EXPECT_EQ(m.what, uint32(B_MOUSE_WHEEL_CHANGED));
			EXPECT_TRUE(m.GetBool("pixel_deltas", false));
			EXPECT_EQ(m.GetPoint("where", BPoint()), Precise(at));
			EXPECT_EQ(m.GetInt32("modifiers", 0) & int32(B_COMMAND_KEY), int32(B_COMMAND_KEY));
			travel += 40 * m.GetFloat("be:wheel_delta_y", 0);
		}
		EXPECT_NEAR(travel, -21, 1e-4); // the fingers went 21 units down: content follows
		// A wheel with eighth notches: every fraction arrives.
		send([&](QObject* content, QPointF origin) {
			for (int i = 0; i < 8; i++) {
				QWheelEvent wheel(at, origin + at, QPoint(), QPoint(0, -15), Qt::NoButton,
				                  Qt::NoModifier, Qt::NoScrollPhase, false);
				QCoreApplication::sendEvent(content, &wheel);
			}
		});
		float notches = 0;
		for (const BMessage& m : take(8)) {
			EXPECT_FALSE(m.GetBool("pixel_deltas", false));
			notches += m.GetFloat("be:wheel_delta_y", 0);
		}
		EXPECT_NEAR(notches, 1, 1e-6);

		// Touchpad gestures: a pinch (with its centre moving), a three-finger swipe, the
		// platform's swipe and smart zoom.
		QObject* content = nullptr;
		QPointF origin;
		auto gesture = [&](Qt::NativeGestureType type, double value, QPointF delta, int fingers) {
			QNativeGestureEvent event(type, &touchpad, fingers, at, at, origin + at, value, delta);
			QCoreApplication::sendEvent(content, &event);
		};
		auto onContent = [&](const std::function<void()>& events) {
			send([&](QObject* to, QPointF globalOrigin) {
				content = to;
				origin = globalOrigin;
				events();
			});
		};
		onContent([&] {
			gesture(Qt::BeginNativeGesture, 0, QPointF(), 2);
			gesture(Qt::PanNativeGesture, 0, QPointF(1, 1), 2);
			gesture(Qt::ZoomNativeGesture, 0.1, QPointF(), 2);
			gesture(Qt::ZoomNativeGesture, 0.1, QPointF(), 2);
			gesture(Qt::PanNativeGesture, 0, QPointF(2, 0), 2);
			gesture(Qt::ZoomNativeGesture, -0.05, QPointF(), 2);
			gesture(Qt::EndNativeGesture, 0, QPointF(), 2);
		});
		std::vector<BMessage> pinch = take(7);
		struct Step {
			uint32 what;
			int32 phase;
		} steps[] = {{B_PAN_GESTURE, B_GESTURE_BEGIN},   {B_PAN_GESTURE, B_GESTURE_END},
		             {B_ZOOM_GESTURE, B_GESTURE_BEGIN},  {B_ZOOM_GESTURE, B_GESTURE_UPDATE},
		             {B_ZOOM_GESTURE, B_GESTURE_UPDATE}, {B_ZOOM_GESTURE, B_GESTURE_UPDATE},
		             {B_ZOOM_GESTURE, B_GESTURE_END}};
		double magnification = 1;
		for (size_t i = 0; i < pinch.size(); i++) {
			SCOPED_TRACE(i);
			EXPECT_EQ(pinch[i].what, steps[i].what);
			EXPECT_EQ(pinch[i].GetInt32("phase", 0), steps[i].phase);
			EXPECT_EQ(pinch[i].GetPoint("where", BPoint()), Precise(at));
			if (pinch[i].what == B_ZOOM_GESTURE)
				magnification *= pinch[i].GetFloat("scale", 0);
		}
		EXPECT_NEAR(magnification, 1.15, 1e-5);
		EXPECT_EQ(pinch[0].GetPoint("delta", BPoint()), BPoint(1, 1));
		EXPECT_EQ(pinch[4].GetPoint("delta", BPoint()), BPoint(2, 0)); // the centre moving

		onContent([&] {
			gesture(Qt::BeginNativeGesture, 0, QPointF(), 3);
			gesture(Qt::PanNativeGesture, 0, QPointF(-10, 2), 3);
			gesture(Qt::PanNativeGesture, 0, QPointF(-30.5, -1), 3);
			gesture(Qt::PanNativeGesture, 0, QPointF(-25, 0), 3);
			gesture(Qt::EndNativeGesture, 0, QPointF(), 3);
			gesture(Qt::SwipeNativeGesture, 90, QPointF(), 3);
			gesture(Qt::SmartZoomNativeGesture, 0, QPointF(), 2);
		});
		std::vector<BMessage> swipe = take(7);
		BPoint moved;
		for (size_t i = 0; i < 4; i++) {
			EXPECT_EQ(swipe[i].what, uint32(B_PAN_GESTURE));
			EXPECT_EQ(swipe[i].GetInt32("fingers", 0), 3);
			moved += swipe[i].GetPoint("delta", BPoint());
		}
		EXPECT_EQ(moved, BPoint(-65.5f, 1));
		EXPECT_EQ(swipe[3].GetInt32("phase", 0), B_GESTURE_END);
		EXPECT_EQ(swipe[4].what, uint32(B_SWIPE_GESTURE));
		EXPECT_EQ(swipe[4].GetPoint("direction", BPoint()), BPoint(-1, 0));
		EXPECT_EQ(swipe[5].GetPoint("direction", BPoint()), BPoint(0, -1));
		EXPECT_EQ(swipe[6].what, uint32(B_SMART_ZOOM_GESTURE));

		// A touch screen: two fingers pinching apart while their centre moves down, one finger
		// dragged slowly, one flicked to the right, and a tap.
		auto touch = [&](QEvent::Type type, const QList<QEventPoint>& points, quint64 time) {
			QList<QEventPoint> global;
			for (const QEventPoint& p : points)
				global.append(
				    QEventPoint(p.id(), p.state(), p.scenePosition(), origin + p.scenePosition()));
			QTouchEvent event(type, &screen, Qt::NoModifier, global);
			event.setTimestamp(time);
			QCoreApplication::sendEvent(content, &event);
		};
		using S = QEventPoint::State;
		onContent([&] {
			touch(QEvent::TouchBegin,
			      {QEventPoint(1, S::Pressed, {40, 30}, {}),
			       QEventPoint(2, S::Pressed, {60, 30}, {})},
			      1000);
			touch(QEvent::TouchUpdate,
			      {QEventPoint(1, S::Updated, {35, 30}, {}),
			       QEventPoint(2, S::Updated, {65, 30}, {})},
			      1020);
			touch(QEvent::TouchUpdate,
			      {QEventPoint(1, S::Updated, {30, 35}, {}),
			       QEventPoint(2, S::Updated, {70, 35}, {})},
			      1040);
			touch(QEvent::TouchEnd,
			      {QEventPoint(1, S::Released, {30, 35}, {}),
			       QEventPoint(2, S::Released, {70, 35}, {})},
			      1060);
		});
		std::vector<BMessage> pinched = take(3);
		EXPECT_EQ(pinched[0].GetInt32("phase", 0), B_GESTURE_BEGIN);
		EXPECT_EQ(pinched[2].GetInt32("phase", 0), B_GESTURE_END);
		double scale = 1;
		BPoint centre;
		for (const BMessage& m : pinched) {
			EXPECT_EQ(m.what, uint32(B_ZOOM_GESTURE));
			scale *= m.GetFloat("scale", 0);
			centre += m.GetPoint("delta", BPoint());
		}
		EXPECT_NEAR(scale, 2.0, 1e-5); // the fingers 20 units apart, then 40
		EXPECT_NEAR(centre.y, Precise(QPointF(0, 35)).y - Precise(QPointF(0, 30)).y, 1e-5);
		EXPECT_NEAR(centre.x, 0, 1e-5);

		onContent([&] {
			touch(QEvent::TouchBegin, {QEventPoint(3, S::Pressed, {20, 50}, {})}, 2000);
			touch(QEvent::TouchUpdate, {QEventPoint(3, S::Updated, {23, 50}, {})}, 2300);
			touch(QEvent::TouchUpdate, {QEventPoint(3, S::Updated, {45, 52}, {})}, 2600);
			touch(QEvent::TouchUpdate, {QEventPoint(3, S::Updated, {85, 52}, {})}, 2900);
			touch(QEvent::TouchEnd, {QEventPoint(3, S::Released, {85, 52}, {})}, 3200);
		});
		std::vector<BMessage> dragged = take(3); // slow: a pan, no swipe
		BPoint drag;
		for (const BMessage& m : dragged) {
			EXPECT_EQ(m.what, uint32(B_PAN_GESTURE));
			drag += m.GetPoint("delta", BPoint());
		}
		EXPECT_EQ(dragged[0].GetPoint("where", BPoint()), Precise(QPointF(20, 50)));
		EXPECT_NEAR(drag.x, Precise(QPointF(85, 0)).x - Precise(QPointF(20, 0)).x, 1e-5);
		EXPECT_NEAR(drag.y, 2, 1e-5);

		onContent([&] {
			touch(QEvent::TouchBegin, {QEventPoint(4, S::Pressed, {20, 50}, {})}, 4000);
			touch(QEvent::TouchUpdate, {QEventPoint(4, S::Updated, {60, 53}, {})}, 4080);
			touch(QEvent::TouchUpdate, {QEventPoint(4, S::Updated, {100, 55}, {})}, 4160);
			touch(QEvent::TouchEnd, {QEventPoint(4, S::Released, {100, 55}, {})}, 4200);
			touch(QEvent::TouchBegin, {QEventPoint(5, S::Pressed, {33.4, 44.7}, {})}, 5000);
			touch(QEvent::TouchEnd, {QEventPoint(5, S::Released, {33.4, 44.7}, {})}, 5100);
		});
		std::vector<BMessage> flick = take(6);
		EXPECT_EQ(flick[0].what, uint32(B_PAN_GESTURE));
		EXPECT_EQ(flick[2].GetInt32("phase", 0), B_GESTURE_END);
		EXPECT_EQ(flick[3].what, uint32(B_SWIPE_GESTURE));
		EXPECT_EQ(flick[3].GetPoint("direction", BPoint()), BPoint(1, 0));
		EXPECT_EQ(flick[4].what, uint32(B_MOUSE_DOWN));
		EXPECT_EQ(flick[5].what, uint32(B_MOUSE_UP));
		EXPECT_EQ(flick[4].GetPoint("where", BPoint()), Precise(QPointF(33.4, 44.7)));

		// A touchpad's own touches are not taken: it scrolls and pinches the ways above.
		bool taken = true;
		onContent([&] {
			QTouchEvent event(QEvent::TouchBegin, &touchpad, Qt::NoModifier,
			                  {QEventPoint(6, S::Pressed, {20, 20}, origin + QPointF(20, 20))});
			QCoreApplication::sendEvent(content, &event);
			taken = event.isAccepted();
		});
		EXPECT_FALSE(taken);
		HeadlessApp::Settle(shown.window);
		EXPECT_EQ(shown.record.Count(), expected);
	});
}

TEST(HiDpi, AWindowMovedToAScreenOfAnotherRatioIsDrawnAnewAtIt)
{
	SKIP_QT_PAINTING_UNDER_TSAN();
	// Two screens side by side, the second at twice the ratio of the first.
	const std::filesystem::path folder = pictra_test::MakeScratchDir("hidpi-screens");
	const std::string config = (folder / "screens.json").string();
	std::ofstream(config) << R"({"screens": [
	    {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96,
	     "logicalBaseDpi": 96, "dpr": 1},
	    {"name": "right", "x": 800, "y": 0, "width": 800, "height": 600, "logicalDpi": 96,
	     "logicalBaseDpi": 96, "dpr": 1}]})";
	setenv("QT_SCREEN_SCALE_FACTORS", "left=1;right=2", 1);
	const std::string platform = "offscreen:configfile=" + config;
	RunWithShownWindow(
	    [](Shown& shown) {
		    auto ratioOf = [&] {
			    shown.window->Lock();
			    float ratio = shown.window->DevicePixelRatio();
			    shown.window->Unlock();
			    return ratio;
		    };
		    const double left = Expected(), right = 2 * Expected();
		    // Onto the right screen (Qt keeps each screen's left-top corner where it is in device
		    // pixels: the right one starts at 800 units, whatever the factors), and back.
		    for (double ratio : {right, left}) {
			    SCOPED_TRACE(ratio);
			    shown.window->Lock();
			    shown.window->MoveTo(ratio == right ? 850.0f : 50.0f, 50);
			    shown.window->Unlock();
			    ASSERT_TRUE(HeadlessDriver::WaitFor(
			        [&] { return std::fabs(ratioOf() - ratio) < 1e-6; }, 10000000));
			    HeadlessApp::Settle(shown.window);
			    kit::qt_probe::DeviceContent content =
			        kit::qt_probe::Content(BMessenger(shown.window));
			    ASSERT_TRUE(content.found);
			    EXPECT_FLOAT_EQ(content.frontRatio, float(ratio));
			    EXPECT_EQ(content.front.width(), Edge(kWidth, ratio));
			    const int32 x0 = Edge(4, ratio), y0 = Edge(4, ratio);
			    for (int32 y = 0; y < kCheckerHeight; y++)
				    for (int32 x = 0; x < kCheckerWidth; x++)
					    ASSERT_TRUE(IsCheck(content.front.pixel(x0 + x, y0 + y), x, y))
					        << x << "," << y;
		    }
	    },
	    platform.c_str());
	unsetenv("QT_SCREEN_SCALE_FACTORS");
}

#include "GestureInput.h"

#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "OS.h"

namespace kit
{

namespace
{

// Device positions come as whole device pixels divided by the ratio; a product that lands a hair
// below the whole number it stands for still names that pixel.
constexpr double kDeviceSlack = 1e-4;

// The scale of a pinch never reaches 0, whatever the platform sends.
constexpr double kMinScale = 0.01;

BMessage Gesture(uint32 what, BPoint where, uint32 modifiers, int32 phase)
{
	BMessage message(what);
	message.AddPoint("where", where);
	message.AddInt32("modifiers", int32(modifiers));
	message.AddInt64("when", system_time());
	if (phase != 0)
		message.AddInt32("phase", phase);
	return message;
}

BMessage Zoom(BPoint where, uint32 modifiers, int32 phase, double scale, BPoint delta)
{
	BMessage message = Gesture(B_ZOOM_GESTURE, where, modifiers, phase);
	message.AddFloat("scale", float(scale));
	message.AddPoint("delta", delta);
	return message;
}

BMessage Pan(BPoint where, uint32 modifiers, int32 phase, BPoint delta, int32 fingers)
{
	BMessage message = Gesture(B_PAN_GESTURE, where, modifiers, phase);
	message.AddPoint("delta", delta);
	message.AddInt32("fingers", fingers);
	return message;
}

BMessage Swipe(BPoint where, uint32 modifiers, BPoint direction)
{
	BMessage message = Gesture(B_SWIPE_GESTURE, where, modifiers, 0);
	message.AddPoint("direction", direction);
	return message;
}

// The direction of a movement that is a swipe: far enough along one axis and at least twice as
// far as along the other; (0, 0) otherwise.
BPoint SwipeDirection(BPoint total)
{
	const double ax = std::fabs(total.x), ay = std::fabs(total.y);
	if (ax >= GestureInput::kSwipeDistance && ax >= 2 * ay)
		return BPoint(total.x > 0 ? 1 : -1, 0);
	if (ay >= GestureInput::kSwipeDistance && ay >= 2 * ax)
		return BPoint(0, total.y > 0 ? 1 : -1);
	return BPoint(0, 0);
}

int32 WheelPhase(Qt::ScrollPhase phase)
{
	switch (phase) {
	case Qt::ScrollBegin:
		return B_GESTURE_BEGIN;
	case Qt::ScrollUpdate:
		return B_GESTURE_UPDATE;
	case Qt::ScrollEnd:
		return B_GESTURE_END;
	case Qt::ScrollMomentum:
		return B_GESTURE_MOMENTUM;
	case Qt::NoScrollPhase:
		break;
	}
	return 0;
}

double Distance(BPoint a, BPoint b)
{
	return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

} // namespace

BPoint DevicePrecise(QPointF position, double ratio)
{
	if (!(ratio > 0))
		ratio = 1;
	auto axis = [ratio](double v) {
		if (std::isnan(v))
			return 0.0f;
		const double device = std::clamp(std::floor(v * ratio + kDeviceSlack), -1e9, 1e9);
		return float(device / ratio);
	};
	return BPoint(axis(position.x()), axis(position.y()));
}

BMessage WheelMessage(const QWheelEvent& event, BPoint where, uint32 modifiers)
{
	BMessage message(B_MOUSE_WHEEL_CHANGED);
	message.AddPoint("where", where);
	// Content follows the fingers: a pixel delta is how far they went (in units, as Qt's
	// positions are), 40 units to a notch. Otherwise one notch is 120 eighths of a degree; away
	// from the user scrolls up (negative). Fractions are kept either way.
	const QPoint pixels = event.pixelDelta();
	if (!pixels.isNull()) {
		message.AddFloat("be:wheel_delta_x", float(-pixels.x() / 40.0));
		message.AddFloat("be:wheel_delta_y", float(-pixels.y() / 40.0));
		message.AddBool("pixel_deltas", true);
	} else {
		message.AddFloat("be:wheel_delta_x", float(-event.angleDelta().x() / 120.0));
		message.AddFloat("be:wheel_delta_y", float(-event.angleDelta().y() / 120.0));
	}
	message.AddInt32("modifiers", int32(modifiers));
	message.AddInt64("when", system_time());
	if (int32 phase = WheelPhase(event.phase()))
		message.AddInt32("phase", phase);
	return message;
}

// --- Native gestures -----------------------------------------------------------------------------

void GestureInput::EndNative(BPoint where, uint32 modifiers, bool swipe, std::vector<BMessage>* out)
{
	switch (fKind) {
	case Kind::None:
		break;
	case Kind::Zoom:
		out->push_back(Zoom(where, modifiers, B_GESTURE_END, 1, BPoint()));
		break;
	case Kind::Pan: {
		out->push_back(Pan(where, modifiers, B_GESTURE_END, BPoint(), fFingers));
		BPoint direction = SwipeDirection(fPanTotal);
		if (swipe && direction != BPoint(0, 0))
			out->push_back(Swipe(where, modifiers, direction));
		break;
	}
	}
	fKind = Kind::None;
}

void GestureInput::NativeGesture(const QNativeGestureEvent& event, BPoint where, uint32 modifiers,
                                 std::vector<BMessage>* out)
{
	switch (event.gestureType()) {
	case Qt::BeginNativeGesture: // also ends one left open by a platform that lost its end
	case Qt::EndNativeGesture:
		EndNative(where, modifiers, true, out);
		break;
	case Qt::ZoomNativeGesture: {
		int32 phase = B_GESTURE_UPDATE;
		if (fKind != Kind::Zoom) {
			EndNative(where, modifiers, false, out);
			fKind = Kind::Zoom;
			fScale = 1;
			phase = B_GESTURE_BEGIN;
		}
		const double before = fScale;
		const double value = std::isfinite(event.value()) ? event.value() : 0;
		fScale = std::max(kMinScale, fScale + value);
		out->push_back(Zoom(where, modifiers, phase, fScale / before, BPoint()));
		break;
	}
	case Qt::PanNativeGesture: {
		const QPointF d = event.delta();
		const BPoint delta(std::isfinite(d.x()) ? float(d.x()) : 0.0f,
		                   std::isfinite(d.y()) ? float(d.y()) : 0.0f);
		if (fKind == Kind::Zoom) {
			// The centre of a pinch moving.
			out->push_back(Zoom(where, modifiers, B_GESTURE_UPDATE, 1, delta));
			break;
		}
		int32 phase = B_GESTURE_UPDATE;
		if (fKind != Kind::Pan) {
			fKind = Kind::Pan;
			fPanTotal = BPoint();
			fFingers = std::max(1, event.fingerCount());
			phase = B_GESTURE_BEGIN;
		}
		fPanTotal += delta;
		out->push_back(Pan(where, modifiers, phase, delta, fFingers));
		break;
	}
	case Qt::SwipeNativeGesture: {
		// The platform's own swipe gives its angle: 0 right, 90 up, 180 left, 270 down.
		const double angle = std::fmod(std::fmod(event.value(), 360.0) + 360.0, 360.0);
		BPoint direction = angle < 45 || angle >= 315 ? BPoint(1, 0)
		                   : angle < 135              ? BPoint(0, -1)
		                   : angle < 225              ? BPoint(-1, 0)
		                                              : BPoint(0, 1);
		if (std::isfinite(event.value()))
			out->push_back(Swipe(where, modifiers, direction));
		break;
	}
	case Qt::SmartZoomNativeGesture:
		out->push_back(Gesture(B_SMART_ZOOM_GESTURE, where, modifiers, 0));
		break;
	case Qt::RotateNativeGesture:
		break;
	}
}

// --- Touch ---------------------------------------------------------------------------------------

void GestureInput::EndTouch(bool cancelled, unsigned long time, uint32 modifiers,
                            std::vector<BMessage>* out)
{
	switch (fMode) {
	case Mode::None:
		break;
	case Mode::Pending:
		// A tap: a click of the primary button where the finger was.
		if (!cancelled && fMostPoints == 1) {
			for (uint32 what : {uint32(B_MOUSE_DOWN), uint32(B_MOUSE_UP)}) {
				BMessage click(what);
				click.AddPoint("where", fStart);
				click.AddInt32("buttons", what == B_MOUSE_DOWN ? B_PRIMARY_MOUSE_BUTTON : 0);
				click.AddInt32("modifiers", int32(modifiers));
				click.AddInt64("when", system_time());
				if (what == B_MOUSE_DOWN)
					click.AddInt32("clicks", 1);
				out->push_back(click);
			}
		}
		break;
	case Mode::Pan: {
		out->push_back(Pan(fLast, modifiers, B_GESTURE_END, BPoint(), 1));
		BPoint direction = SwipeDirection(fLast - fStart);
		if (!cancelled && time - fStartTime <= kFlickMs && direction != BPoint(0, 0))
			out->push_back(Swipe(fLast, modifiers, direction));
		break;
	}
	case Mode::Pinch:
		if (fZoomBegun)
			out->push_back(Zoom(fLast, modifiers, B_GESTURE_END, 1, BPoint()));
		break;
	}
	fMode = Mode::None;
}

bool GestureInput::Touch(const QTouchEvent& event, QPointF origin, double ratio, uint32 modifiers,
                         std::vector<BMessage>* out)
{
	if (event.device() != nullptr &&
	    event.device()->type() != QInputDevice::DeviceType::TouchScreen)
		return false;
	const unsigned long time = event.timestamp();
	if (event.type() == QEvent::TouchCancel) {
		EndTouch(true, time, modifiers, out);
		return true;
	}
	// The fingers still down, by id.
	struct Finger {
		int id;
		BPoint where;
	};
	std::vector<Finger> down;
	for (const QEventPoint& point : event.points())
		if (point.state() != QEventPoint::Released)
			down.push_back({point.id(), DevicePrecise(point.globalPosition() - origin, ratio)});
	std::sort(down.begin(), down.end(),
	          [](const Finger& a, const Finger& b) { return a.id < b.id; });
	const size_t n = down.size();
	if (n == 0 || event.type() == QEvent::TouchEnd) {
		EndTouch(false, time, modifiers, out);
		return true;
	}
	BPoint centre;
	for (const Finger& finger : down)
		centre += finger.where;
	centre = BPoint(centre.x / float(n), centre.y / float(n));

	if (fMode == Mode::None) {
		fMode = Mode::Pending;
		fStart = fLast = centre;
		fStartTime = time;
		fMostPoints = 0;
	}
	fMostPoints = std::max(fMostPoints, int32(n));
	if (n >= 2) {
		if (fMode != Mode::Pinch) {
			if (fMode == Mode::Pan)
				out->push_back(Pan(fLast, modifiers, B_GESTURE_END, BPoint(), 1));
			fMode = Mode::Pinch;
			fZoomBegun = false;
			fPinchIds[0] = fPinchIds[1] = -1;
		}
		const double distance = Distance(down[0].where, down[1].where);
		if (down[0].id != fPinchIds[0] || down[1].id != fPinchIds[1] || fPinchDistance <= 0) {
			// Other fingers than the ones measured: they are the measure from here on.
			fPinchIds[0] = down[0].id;
			fPinchIds[1] = down[1].id;
			fPinchDistance = distance;
			fLast = centre;
			return true;
		}
		const double scale = distance > 0 ? distance / fPinchDistance : 1;
		const BPoint delta = centre - fLast;
		if (scale != 1 || delta != BPoint(0, 0)) {
			out->push_back(Zoom(centre, modifiers, fZoomBegun ? B_GESTURE_UPDATE : B_GESTURE_BEGIN,
			                    scale, delta));
			fZoomBegun = true;
		}
		if (distance > 0)
			fPinchDistance = distance;
		fLast = centre;
		return true;
	}
	switch (fMode) {
	case Mode::Pending:
		if (Distance(centre, fStart) >= kTouchSlop) {
			fMode = Mode::Pan;
			// Begun where the finger went down: the view there takes the gesture.
			out->push_back(Pan(fStart, modifiers, B_GESTURE_BEGIN, centre - fStart, 1));
			fLast = centre;
		}
		break;
	case Mode::Pan:
		if (centre != fLast) {
			out->push_back(Pan(centre, modifiers, B_GESTURE_UPDATE, centre - fLast, 1));
			fLast = centre;
		}
		break;
	case Mode::Pinch:
		// One finger left of a pinch: it waits for a second one (or the end).
		fPinchIds[0] = fPinchIds[1] = -1;
		break;
	case Mode::None:
		break;
	}
	return true;
}

} // namespace kit

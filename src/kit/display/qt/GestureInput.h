// How Qt's pointer input becomes the kit's messages (InterfaceDefs.h lists them): positions at
// device precision, the wheel with pixel or angle deltas, touchpad gestures (QNativeGestureEvent)
// and touch-screen gestures recognised from QTouchEvent. Main thread only; one GestureInput per
// window, since a gesture belongs to the window it began in. Nothing here sends anything: the
// messages are handed back for the window to post.
//
// Native gestures: a platform sequence (BeginNativeGesture … EndNativeGesture) is a pan as long
// as only pan deltas come (a touchpad swipe of three or more fingers), and a zoom from its first
// zoom step on (the pan so far ends there; the pan deltas that come with a pinch are the zoom's
// "delta"). Qt's zoom values on Linux are the changes of the pinch's scale since it began (1 +
// their sum is that scale), which become the kit's step factors.
//
// Touch: one finger that moves more than kTouchSlop units is a pan; two or more fingers are a
// pinch (zoom and the movement of their centre) until every finger has left; a finger that never
// moved that far is a tap (a click). A pan that ends as a flick (kSwipeDistance units or more along
// one axis, at least twice as far as along the other, within kFlickMs) also gives a swipe; so does
// a touchpad pan sequence of that shape, whatever its speed. Touchpads' own touch events are not
// taken (touchpads scroll through the wheel and pinch through native gestures).
#pragma once

#include <QPointF>
#include <vector>

#include "Message.h"
#include "Point.h"

class QNativeGestureEvent;
class QTouchEvent;
class QWheelEvent;

namespace kit
{

// A Qt position in units as the kit gives points: the device pixel under it, d, as d / ratio.
BPoint DevicePrecise(QPointF position, double ratio);

// B_MOUSE_WHEEL_CHANGED for `event`, with "where" (window coordinates) and "modifiers".
BMessage WheelMessage(const QWheelEvent& event, BPoint where, uint32 modifiers);

class GestureInput
{
public:
	static constexpr double kTouchSlop = 8;      // units a finger moves before it drags
	static constexpr double kSwipeDistance = 48; // units of a flick or a swipe
	static constexpr unsigned long kFlickMs = 500;

	// The messages for a native gesture event at `where` (window coordinates), appended.
	void NativeGesture(const QNativeGestureEvent& event, BPoint where, uint32 modifiers,
	                   std::vector<BMessage>* out);
	// The messages for a touch event, appended: its points' global positions less `origin` (the
	// window content's left-top, global) are window coordinates, through `ratio`. False when the
	// event is not one to take (a touchpad's).
	bool Touch(const QTouchEvent& event, QPointF origin, double ratio, uint32 modifiers,
	           std::vector<BMessage>* out);

private:
	enum class Kind { None, Pan, Zoom };
	enum class Mode { None, Pending, Pan, Pinch };

	// The open native sequence ends: its end message (and a swipe when `swipe` and it was one).
	void EndNative(BPoint where, uint32 modifiers, bool swipe, std::vector<BMessage>* out);
	void EndTouch(bool cancelled, unsigned long time, uint32 modifiers, std::vector<BMessage>* out);

	// Native gestures.
	Kind fKind = Kind::None;
	double fScale = 1;  // the pinch's scale since it began
	BPoint fPanTotal;   // the pan's movement since it began
	int32 fFingers = 0; // of the pan

	// Touch.
	Mode fMode = Mode::None;
	BPoint fStart, fLast; // window coordinates: where it began, the centre last reported
	unsigned long fStartTime = 0;
	int32 fMostPoints = 0;
	int fPinchIds[2] = {-1, -1}; // the two fingers the pinch measures
	double fPinchDistance = 0;
	bool fZoomBegun = false;
};

} // namespace kit

// BWindow's input: mouse events to the view under the pointer (or the one holding it), keys to
// the focus view (shortcuts first), the wheel and the gestures, activation, drops, and the
// pointer state GetMouse reads; and the drags its views start.
//
// Points arrive at device precision (fractions of a unit at ratios above 1); the view under a
// point is the one whose units hold it, the unit being the point rounded down.
#include <cmath>
#include <cstring>

#include "AppDefs.h"
#include "Button.h"
#include "DisplayServer.h"
#include "DragDrop.h"
#include "LooperCore.h"
#include "Message.h"
#include "View.h"
#include "Window.h"

namespace
{

BPoint HitPoint(BPoint where)
{
	return BPoint(std::floor(where.x), std::floor(where.y));
}

} // namespace

void BWindow::PointerState(bool checkQueue, BPoint* where, uint32* buttons)
{
	if (checkQueue && Thread() == find_thread(nullptr)) {
		// The newest pointer event waiting in the queue is where the pointer is now. The events
		// stay queued: every move still reaches MouseMoved, the release MouseUp.
		bool queued = false;
		BPoint newest;
		uint32 newestButtons = 0;
		Core()->VisitQueued([&](const BMessage& m) {
			if (m.what != B_MOUSE_DOWN && m.what != B_MOUSE_MOVED && m.what != B_MOUSE_UP)
				return;
			BPoint p;
			if (m.FindPoint("where", &p) != B_OK)
				return;
			int32 b = 0;
			m.FindInt32("buttons", &b);
			queued = true;
			newest = p;
			newestButtons = m.what == B_MOUSE_UP ? 0 : uint32(b);
		});
		if (queued) {
			*where = newest;
			*buttons = newestButtons;
			return;
		}
	}
	if (!fPointerKnown && fPeer) {
		fPeer->GetMouse(where, buttons);
		return;
	}
	*where = fPointer;
	*buttons = fPointerButtons;
}

void BWindow::HandleMouse(BMessage* message)
{
	BPoint where;
	message->FindPoint("where", &where);
	int32 held = 0;
	message->FindInt32("buttons", &held);
	fPointer = where;
	fPointerButtons = message->what == B_MOUSE_UP ? 0 : uint32(held);
	fPointerKnown = true;
	BView* target = fMouseEventView != nullptr ? fMouseEventView : ViewAt(HitPoint(where));
	if (message->what == B_MOUSE_DOWN) {
		if (target != nullptr) {
			message->ReplacePoint("where", target->ConvertFromWindow(where));
			target->MouseDown(target->ConvertFromWindow(where));
		}
		return;
	}
	if (message->what == B_MOUSE_UP) {
		BView* capture = fMouseEventView;
		fMouseEventView = nullptr;
		if (capture != nullptr)
			capture->fEventMask &= ~uint32(B_POINTER_EVENTS);
		if (target != nullptr) {
			message->ReplacePoint("where", target->ConvertFromWindow(where));
			target->MouseUp(target->ConvertFromWindow(where));
		}
		return;
	}
	// Moves: leaving one view is reported before entering the next.
	BView* under = ViewAt(HitPoint(where));
	if (fLastMouseMoved != nullptr && fLastMouseMoved != under && fLastMouseMoved != target) {
		BView* left = fLastMouseMoved;
		left->MouseMoved(left->ConvertFromWindow(where), B_EXITED_VIEW, nullptr);
	}
	if (target != nullptr) {
		uint32 transit;
		if (target == under)
			transit = fLastMouseMoved == target ? B_INSIDE_VIEW : B_ENTERED_VIEW;
		else
			transit = fLastMouseMoved == target ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
		message->ReplacePoint("where", target->ConvertFromWindow(where));
		target->MouseMoved(target->ConvertFromWindow(where), transit, nullptr);
	}
	fLastMouseMoved = under;
}

void BWindow::HandleKey(BMessage* message)
{
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr)
		return;
	if (message->what == B_KEY_DOWN && HandleShortcut(message))
		return;
	int32 length = int32(strlen(bytes));
	if (fFocus != nullptr) {
		if (message->what == B_KEY_DOWN)
			fFocus->KeyDown(bytes, length);
		else
			fFocus->KeyUp(bytes, length);
		return;
	}
	if (message->what == B_KEY_DOWN && bytes[0] == B_ENTER && fDefaultButton != nullptr)
		fDefaultButton->Invoke();
}

void BWindow::HandleWheel(BMessage* message)
{
	BPoint where;
	message->FindPoint("where", &where);
	BView* target = ViewAt(HitPoint(where));
	if (target == nullptr)
		target = fFocus;
	if (target == nullptr)
		return;
	message->ReplacePoint("where", target->ConvertFromWindow(where));
	target->MessageReceived(message);
}

void BWindow::HandleGesture(BMessage* message)
{
	BPoint where;
	message->FindPoint("where", &where);
	int32 phase = 0;
	message->FindInt32("phase", &phase);
	// A gesture stays with the view it began over, wherever the fingers go; a view that left the
	// window meanwhile no longer gets it.
	BView* target = nullptr;
	if (phase == B_GESTURE_BEGIN || phase == 0) {
		target = ViewAt(HitPoint(where));
		if (target == nullptr)
			target = fFocus;
		if (phase == B_GESTURE_BEGIN)
			fGestureView = target != nullptr ? target->Token() : -1;
	} else {
		target = fGestureView >= 0 ? FindToken(fGestureView) : nullptr;
		if (phase == B_GESTURE_END)
			fGestureView = -1;
	}
	if (target == nullptr)
		return;
	message->ReplacePoint("where", target->ConvertFromWindow(where));
	target->MessageReceived(message);
}

void BWindow::HandleActivated(BMessage* message)
{
	bool active = true;
	message->FindBool("active", &active);
	if (active != fActive) {
		fActive = active;
		WindowActivated(active);
		for (BView* child : fChildren)
			child->WindowActivated(active);
	}
}

void BWindow::HandleMinimized(BMessage* message)
{
	bool minimized = true;
	message->FindBool("minimize", &minimized);
	if (minimized != fMinimized) {
		fMinimized = minimized;
		Minimize(minimized);
	}
}

void BWindow::HandleDropped(BMessage* message)
{
	std::unique_ptr<BMessage> dropped = kit::DroppedMessage(*message);
	if (dropped == nullptr)
		return;
	BPoint where;
	message->FindPoint("where", &where);
	// Straight to the handler: a drop is data for the view under it, never one of the window's
	// own input or control messages (DispatchMessage would take those as such).
	if (BView* target = ViewAt(HitPoint(where)))
		target->MessageReceived(dropped.get());
	else
		MessageReceived(dropped.get());
}

void BWindow::StartDrag(const kit::DragParams& drag)
{
	if (fPeer)
		fPeer->StartDrag(drag);
}

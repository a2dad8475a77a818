// Selection and mouse: the four gestures of the mouse on the image — drawing a selection (primary
// button), dragging a selection (a press inside it), panning (tertiary button, or Shift with the
// primary) and the pop-up menu (secondary button, or Control with the primary) — Select All, and
// the marching ants that outline the selection.
#include <algorithm>

#include "AppDefs.h"
#include "Bitmap.h"
#include "Message.h"
#include "OS.h"
#include "PictraView.h"
#include "Window.h"

namespace
{
// How often the drag of a selection looks at the mouse while it waits for the release.
constexpr bigtime_t kDragPollInterval = 25000;
} // namespace

uint32 PictraView::GetMouseButtons()
{
	BPoint point;
	uint32 buttons = 0;
	// While a press or a move is handled, the buttons are those it reports: the pointer's newest
	// state may be a release already queued behind it (a quick drag while the window was busy),
	// which would make the press nothing.
	const BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	int32 held = 0;
	if (current != nullptr && (current->what == B_MOUSE_DOWN || current->what == B_MOUSE_MOVED) &&
	    current->FindInt32("buttons", &held) == B_OK)
		buttons = uint32(held);
	else
		GetMouse(&point, &buttons, true);
	if (buttons == B_PRIMARY_MOUSE_BUTTON) {
		const uint32 keys = modifiers();
		if ((keys & B_CONTROL_KEY) != 0)
			buttons = B_SECONDARY_MOUSE_BUTTON;
		else if ((keys & B_SHIFT_KEY) != 0)
			buttons = B_TERTIARY_MOUSE_BUTTON;
	}
	return buttons;
}

void PictraView::MouseDown(BPoint where)
{
	MakeFocus(true);
	const BPoint ip = ViewToImage(where);
	const uint32 buttons = GetMouseButtons();
	if (fBitmap != nullptr && fHasSelection && fSelectionRect.Contains(ip) &&
	    (buttons & (B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON)) != 0) {
		// Inside the selection even the secondary button drags; it opens no menu there.
		DragSelection(ip);
	} else if (buttons == B_PRIMARY_MOUSE_BUTTON) {
		if (fBitmap == nullptr)
			return;
		// A new selection commits the floating one first, with undo.
		MergeSelection();
		SetHasSelection(true);
		fMakesSelection = true;
		// Mouse events keep coming while the pointer leaves the view, until the release.
		SetMouseEventMask(B_POINTER_EVENTS, 0);
		BPoint anchor = ip;
		ConstrainToImage(anchor);
		fFirstPoint = anchor;
		fCopyFromRect = fSelectionRect = BRect(anchor, anchor);
		Invalidate();
	} else if (buttons == B_SECONDARY_MOUSE_BUTTON) {
		ShowPopUpMenu(ConvertToScreen(where));
	} else if (buttons == B_TERTIARY_MOUSE_BUTTON) {
		SetMouseEventMask(B_POINTER_EVENTS, 0);
		fMovesImage = true;
		// Screen coordinates, so that the scrolling itself does not change the next delta.
		fFirstPoint = ConvertToScreen(where);
	}
}

void PictraView::DragSelection(BPoint ip)
{
	// Lifting leaves the image as it is: the pixels under the selection stay where they were.
	if (fSelBitmap == nullptr)
		fSelBitmap = CopySelection(255, true);
	BeginDrag(ip);

	// The window waits here for the release; the events it sees meanwhile stay queued.
	BPoint pt;
	uint32 buttons = 0;
	GetMouse(&pt, &buttons, true);
	while (buttons != 0) {
		snooze(kDragPollInterval);
		GetMouse(&pt, &buttons, true);
	}

	// Released inside the view: the selection moves by whole image pixels, unless it would leave
	// the image entirely. A release outside leaves it to whoever takes the drop. A selection that
	// could not be lifted has no pixels to move.
	if (fSelBitmap != nullptr && Bounds().Contains(pt)) {
		const BPoint delta = ViewToImage(pt) - ip;
		const BRect moved = fSelectionRect.OffsetByCopy(delta);
		if (moved.Intersects(fBitmap->Bounds())) {
			fSelectionRect = moved;
			Invalidate();
		}
	}
	fAnimateSelection = true;
}

void PictraView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fMakesSelection)
		UpdateSelectionRect(where, false);
	else if (fMovesImage)
		MoveImage();
}

void PictraView::MouseUp(BPoint where)
{
	if (fMakesSelection) {
		UpdateSelectionRect(where, true);
		fMakesSelection = false;
	} else if (fMovesImage) {
		MoveImage();
		fMovesImage = false;
	}
	fAnimateSelection = true;
}

void PictraView::MoveImage()
{
	BPoint point;
	uint32 buttons = 0;
	GetMouse(&point, &buttons, true);
	const BPoint screen = ConvertToScreen(point);
	const BPoint delta = fFirstPoint - screen;
	fFirstPoint = screen;
	// Moving the mouse right scrolls the view left: the image follows the pointer.
	ScrollRestrictedBy(delta.x, delta.y);
	// The pan ends when the button, or Shift, is released.
	if ((GetMouseButtons() & B_TERTIARY_MOUSE_BUTTON) == 0)
		fMovesImage = false;
}

void PictraView::UpdateSelectionRect(BPoint where, bool final)
{
	if (fBitmap == nullptr)
		return;
	const BRect old = fCopyFromRect;
	BPoint p = ViewToImage(where);
	ConstrainToImage(p);
	// Normalised, whichever way the mouse went from the anchor.
	fCopyFromRect = fSelectionRect =
	    BRect(std::min(fFirstPoint.x, p.x), std::min(fFirstPoint.y, p.y),
	          std::max(fFirstPoint.x, p.x), std::max(fFirstPoint.y, p.y));
	// A click that never left the anchor pixel removes the selection.
	if (final && fSelectionRect.Width() < 1 && fSelectionRect.Height() < 1)
		SetHasSelection(false);
	// Only the old and the new box are redrawn.
	if (fSelectionRect != old || !fHasSelection) {
		BRect area = ImageToView(old | fSelectionRect);
		area.InsetBy(-1, -1);
		Invalidate(area);
	}
}

void PictraView::SelectAll()
{
	if (fBitmap == nullptr)
		return;
	// A floating selection would vanish with its pixels: it is committed first, as it is when a
	// new selection is drawn.
	MergeSelection();
	SetHasSelection(true);
	const BRect r = fBitmap->Bounds();
	fCopyFromRect = fSelectionRect = BRect(0, 0, r.right - r.left, r.bottom - r.top);
	Invalidate();
}

void PictraView::ClearSelection()
{
	RemoveSelection(false);
}

void PictraView::ConstrainToImage(BRect& rect)
{
	BPoint leftTop = rect.LeftTop();
	BPoint rightBottom = rect.RightBottom();
	leftTop.ConstrainTo(fBitmap->Bounds());
	rightBottom.ConstrainTo(fBitmap->Bounds());
	rect.SetLeftTop(leftTop);
	rect.SetRightBottom(rightBottom);
}

void PictraView::ConstrainToImage(BPoint& point)
{
	point.ConstrainTo(fBitmap->Bounds());
}

void PictraView::DrawSelectionBox()
{
	if (fBitmap == nullptr)
		return;
	BRect r = fSelectionRect;
	ConstrainToImage(r);
	r = ImageToView(r);
	r.InsetBy(-1, -1);
	PushState();
	// Clear pattern bits in white, set ones in the view's black.
	SetLowColor(255, 255, 255, 0);
	StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top), fPatternTop);
	StrokeLine(BPoint(r.right, r.top + 1), BPoint(r.right, r.bottom - 1), fPatternRight);
	StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), fPatternBottom);
	StrokeLine(BPoint(r.left, r.top + 1), BPoint(r.left, r.bottom - 1), fPatternLeft);
	PopState();
}

void PictraView::RotatePatterns()
{
	// The ants run counter-clockwise: the top dashes left, the bottom ones right, the right edge's
	// up and the left edge's down.
	for (int i = 0; i < 8; i++) {
		const uint8 top = fPatternTop.data[i];
		fPatternTop.data[i] = uint8((top << 1) | (top >> 7));
		const uint8 bottom = fPatternBottom.data[i];
		fPatternBottom.data[i] = uint8((bottom >> 1) | (bottom << 7));
	}
	const uint8 rightFirst = fPatternRight.data[0];
	const uint8 leftLast = fPatternLeft.data[7];
	for (int i = 0; i < 7; i++) {
		fPatternRight.data[i] = fPatternRight.data[i + 1];
		fPatternLeft.data[7 - i] = fPatternLeft.data[6 - i];
	}
	fPatternRight.data[7] = rightFirst;
	fPatternLeft.data[0] = leftLast;
}

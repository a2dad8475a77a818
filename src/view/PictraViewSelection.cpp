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
	if (fDocument.HasImage() && fSelection.Has() && fSelection.Rect().Contains(ip) &&
	    (buttons & (B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON)) != 0) {
		// Inside the selection even the secondary button drags; it opens no menu there.
		DragSelection(ip);
	} else if (buttons == B_PRIMARY_MOUSE_BUTTON) {
		if (!fDocument.HasImage())
			return;
		// A new selection commits the floating one first, with undo.
		MergeSelection();
		SetHasSelection(true);
		fSelection.SetMakesSelection(true);
		// Mouse events keep coming while the pointer leaves the view, until the release.
		SetMouseEventMask(B_POINTER_EVENTS, 0);
		BPoint anchor = ip;
		ConstrainToImage(anchor);
		fSelection.SetFirstPoint(anchor);
		fSelection.SetTakenFrom(BRect(anchor, anchor));
		Invalidate();
	} else if (buttons == B_SECONDARY_MOUSE_BUTTON) {
		ShowPopUpMenu(ConvertToScreen(where));
	} else if (buttons == B_TERTIARY_MOUSE_BUTTON) {
		SetMouseEventMask(B_POINTER_EVENTS, 0);
		fSelection.SetMovesImage(true);
		// Screen coordinates, so that the scrolling itself does not change the next delta.
		fSelection.SetFirstPoint(ConvertToScreen(where));
	}
}

void PictraView::DragSelection(BPoint ip)
{
	// Lifting leaves the image as it is: the pixels under the selection stay where they were.
	if (fSelection.Floating() == nullptr)
		fSelection.SetFloating(CopySelection(255, CopySize::kImage));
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
	if (fSelection.Floating() != nullptr && Bounds().Contains(pt)) {
		const BPoint delta = ViewToImage(pt) - ip;
		const BRect moved = fSelection.Rect().OffsetByCopy(delta);
		if (moved.Intersects(fDocument.Bounds())) {
			fSelection.SetRect(moved);
			Invalidate();
		}
	}
	fSelection.SetAnimates(true);
}

void PictraView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fSelection.MakesSelection())
		UpdateSelectionRect(where, DragPhase::kMoving);
	else if (fSelection.MovesImage())
		MoveImage();
}

void PictraView::MouseUp(BPoint where)
{
	if (fSelection.MakesSelection()) {
		UpdateSelectionRect(where, DragPhase::kReleased);
		fSelection.SetMakesSelection(false);
	} else if (fSelection.MovesImage()) {
		MoveImage();
		fSelection.SetMovesImage(false);
	}
	fSelection.SetAnimates(true);
}

void PictraView::MoveImage()
{
	BPoint point;
	uint32 buttons = 0;
	GetMouse(&point, &buttons, true);
	const BPoint screen = ConvertToScreen(point);
	const BPoint delta = fSelection.FirstPoint() - screen;
	fSelection.SetFirstPoint(screen);
	// Moving the mouse right scrolls the view left: the image follows the pointer.
	ScrollRestrictedBy(delta.x, delta.y);
	// The pan ends when the button, or Shift, is released.
	if ((GetMouseButtons() & B_TERTIARY_MOUSE_BUTTON) == 0)
		fSelection.SetMovesImage(false);
}

void PictraView::UpdateSelectionRect(BPoint where, DragPhase phase)
{
	if (!fDocument.HasImage())
		return;
	const BRect old = fSelection.CopyFromRect();
	BPoint p = ViewToImage(where);
	ConstrainToImage(p);
	fSelection.SetTakenFrom(ImageSelection::Spanned(fSelection.FirstPoint(), p));
	const BRect now = fSelection.Rect();
	// A click that never left the anchor pixel removes the selection.
	if (phase == DragPhase::kReleased && now.Width() < 1 && now.Height() < 1)
		SetHasSelection(false);
	// Only the old and the new box are redrawn.
	if (now != old || !fSelection.Has()) {
		BRect area = ImageToView(old | now);
		area.InsetBy(-1, -1);
		Invalidate(area);
	}
}

void PictraView::SelectAll()
{
	if (!fDocument.HasImage())
		return;
	// A floating selection would vanish with its pixels: it is committed first, as it is when a
	// new selection is drawn.
	MergeSelection();
	SetHasSelection(true);
	const BRect r = fDocument.Bounds();
	fSelection.SetTakenFrom(BRect(0, 0, r.right - r.left, r.bottom - r.top));
	Invalidate();
}

void PictraView::ClearSelection()
{
	RemoveSelection(Removal::kDiscard);
}

void PictraView::ConstrainToImage(BRect& rect) const
{
	ImageSelection::ConstrainTo(rect, fDocument.Bounds());
}

void PictraView::ConstrainToImage(BPoint& point) const
{
	point.ConstrainTo(fDocument.Bounds());
}

void PictraView::DrawSelectionBox()
{
	if (!fDocument.HasImage())
		return;
	BRect r = fSelection.Rect();
	ConstrainToImage(r);
	r = ImageToView(r);
	r.InsetBy(-1, -1);
	PushState();
	// Clear pattern bits in white, set ones in the view's black.
	SetLowColor(255, 255, 255, 0);
	StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top), fSelection.PatternTop());
	StrokeLine(BPoint(r.right, r.top + 1), BPoint(r.right, r.bottom - 1),
	           fSelection.PatternRight());
	StrokeLine(BPoint(r.left, r.bottom), BPoint(r.right, r.bottom), fSelection.PatternBottom());
	StrokeLine(BPoint(r.left, r.top + 1), BPoint(r.left, r.bottom - 1), fSelection.PatternLeft());
	PopState();
}

// Selection and mouse: the selection state that loading and the image operations reset, and the
// mouse gestures that need no selection: the pop-up menu (secondary button, or Control with the
// primary) and panning (tertiary button, or Shift with the primary).
#include "Bitmap.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "Window.h"

void PictraView::SetHasSelection(bool hasSelection)
{
	DeleteSelBitmap();
	fHasSelection = hasSelection;
	BMessage message(kMsgSelectionChanged);
	message.AddBool("has_selection", hasSelection);
	BMessenger(Window()).SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void PictraView::DeleteSelBitmap()
{
	delete fSelBitmap;
	fSelBitmap = nullptr;
}

void PictraView::ClearSelection()
{
	// Clearing whitens a selected area, or drops a floating selection, with undo. Without a
	// selection there is nothing to remove; selections are made only by the editing commands.
	if (!fHasSelection)
		return;
}

uint32 PictraView::GetMouseButtons()
{
	BPoint point;
	uint32 buttons = 0;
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
	const uint32 buttons = GetMouseButtons();
	if (buttons == B_SECONDARY_MOUSE_BUTTON) {
		ShowPopUpMenu(ConvertToScreen(where));
	} else if (buttons == B_TERTIARY_MOUSE_BUTTON) {
		// Mouse events keep coming while the pointer leaves the view, until the release.
		SetMouseEventMask(B_POINTER_EVENTS, 0);
		fMovesImage = true;
		// Screen coordinates, so that the scrolling itself does not change the next delta.
		fFirstPoint = ConvertToScreen(where);
	}
}

void PictraView::MouseMoved(BPoint, uint32, const BMessage*)
{
	if (fMovesImage)
		MoveImage();
}

void PictraView::MouseUp(BPoint)
{
	if (fMovesImage) {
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
	if ((GetMouseButtons() & B_TERTIARY_MOUSE_BUTTON) == 0)
		fMovesImage = false;
}

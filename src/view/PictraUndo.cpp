/*
 * Holds one edit at a time: recording a new edit frees the previous bitmaps, while an undo refills
 * the same slot with what it replaced.
 */
#include "PictraUndo.h"

#include "Bitmap.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "Window.h"

PictraUndo::PictraUndo()
    : fWindow(nullptr), fState(kUndoEmpty), fRect(0, 0, -1, -1), fRestoreBitmap(nullptr),
      fSelectionBitmap(nullptr)
{
}

PictraUndo::~PictraUndo()
{
	InternalClear();
}

void PictraUndo::SetTo(BRect rect, BBitmap* restore, BBitmap* selection)
{
	// Frees the old pair first, so neither argument may be a bitmap already held here.
	delete fRestoreBitmap;
	delete fSelectionBitmap;
	fState = kUndoEdit;
	fRect = rect;
	fRestoreBitmap = restore;
	fSelectionBitmap = selection;
	SendUndoStateMessage(true);
}

void PictraUndo::Undo(BRect rect, BBitmap* restore, BBitmap* selection)
{
	fState = kUndoUndone;
	fRect = rect;
	delete fRestoreBitmap;
	fRestoreBitmap = restore;
	// A delete here, as in SetTo, would free pixels the view now owns.
	fSelectionBitmap = selection;
}

void PictraUndo::SendUndoStateMessage(bool canUndo)
{
	if (fWindow == nullptr)
		return;
	BMessage message(kMsgUndoState);
	message.AddBool("can_undo", canUndo);
	// The cast picks the reply-handler overload; a bare nullptr would also fit the reply-message
	// one.
	BMessenger(fWindow).SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void PictraUndo::Clear()
{
	InternalClear();
	SendUndoStateMessage(false);
}

void PictraUndo::InternalClear()
{
	// fRect keeps its old value, so only the state tells that the record is empty.
	fState = kUndoEmpty;
	delete fRestoreBitmap;
	fRestoreBitmap = nullptr;
	delete fSelectionBitmap;
	fSelectionBitmap = nullptr;
}

// PictraUndo: the image view's single-step undo record. It keeps where the last edit happened,
// the image pixels it overwrote (to be put back) and the selection at that time (to float again),
// and reports to its window whether there is something to undo.
//
// Invariants: the record owns both bitmaps it holds; kUndoEmpty holds neither. SetTo reports
// "can_undo" true and Clear reports false through 'mUNS' to the window given by SetWindow (no
// report while there is none); Undo and InternalClear report nothing.
#pragma once

#include "Rect.h"
#include "SupportDefs.h"

class BBitmap;
class BWindow;

enum {
	kUndoEmpty = 0,
	kUndoEdit = 1,
	kUndoUndone = 2,
};

class PictraUndo
{
public:
	PictraUndo();
	~PictraUndo();

	void SetWindow(BWindow* window) { fWindow = window; }
	int32 GetState() const { return fState; }
	BRect GetRect() const { return fRect; }
	BBitmap* GetRestoreBitmap() const { return fRestoreBitmap; }
	BBitmap* GetSelectionBitmap() const { return fSelectionBitmap; }

	// Records an edit of `rect`; takes both bitmaps (either may be NULL).
	void SetTo(BRect rect, BBitmap* restore, BBitmap* selection);
	// Records what an undo replaced. The selection bitmap held so far has been taken over by the
	// view and is not deleted; the restore bitmap is.
	void Undo(BRect rect, BBitmap* restore, BBitmap* selection);
	void SendUndoStateMessage(bool canUndo);
	void Clear();
	void InternalClear();

private:
	PictraUndo(const PictraUndo&) = delete;
	PictraUndo& operator=(const PictraUndo&) = delete;

	BWindow* fWindow;
	int32 fState;
	BRect fRect;
	BBitmap* fRestoreBitmap;
	BBitmap* fSelectionBitmap;
};

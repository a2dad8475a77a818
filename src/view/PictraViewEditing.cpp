// Editing: copies of image areas and of the selection, merging a floating selection (or any
// bitmap) into the image, whitening, cut, copy and paste through the system clipboard, and the
// single-step undo. Every change of pixels draws a new full-size image and installs it; the
// clipboard holds an archived bitmap and its "be:location". Another program's content is fetched
// and decoded off the window's thread: the paste completes when its B_PASTE comes back.
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "Bitmap.h"
#include "Clipboard.h"
#include "ClipboardImages.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "Window.h"

namespace
{

// A bitmap that accepts views, or NULL when it cannot be had.
BBitmap* NewBitmap(BRect bounds, color_space space)
{
	auto* bitmap = new (std::nothrow) BBitmap(bounds, space, true);
	if (bitmap != nullptr && !bitmap->IsValid()) {
		delete bitmap;
		bitmap = nullptr;
	}
	return bitmap;
}

// Draws into `bitmap` through a temporary view of its size; the pixels are in the bitmap when
// this returns. False, with nothing drawn, when the bitmap cannot be locked or takes no view.
bool DrawInto(BBitmap* bitmap, const std::function<void(BView*)>& draw)
{
	if (!bitmap->Lock())
		return false;
	auto* view = new BView(bitmap->Bounds(), nullptr, 0, B_WILL_DRAW);
	bitmap->AddChild(view);
	const bool attached = view->Window() != nullptr;
	if (attached) {
		draw(view);
		view->Sync();
		bitmap->RemoveChild(view);
	}
	bitmap->Unlock();
	delete view;
	return attached;
}

} // namespace

BBitmap* PictraView::CopyFromRect(BRect rect)
{
	FinishLoading(); // edits read and replace the whole image
	if (fBitmap == nullptr)
		return nullptr;
	const BRect bounds(0, 0, rect.right - rect.left, rect.bottom - rect.top);
	BBitmap* copy = NewBitmap(bounds, fBitmap->ColorSpace());
	if (copy == nullptr)
		return nullptr;
	if (!DrawInto(copy, [&](BView* view) { view->DrawBitmap(fBitmap, rect, bounds); })) {
		delete copy;
		return nullptr;
	}
	return copy;
}

BBitmap* PictraView::CopySelection(uchar alpha, bool imageSize)
{
	FinishLoading(); // edits read and replace the whole image
	if (!fHasSelection || fBitmap == nullptr)
		return nullptr;
	float w = fSelectionRect.right - fSelectionRect.left;
	float h = fSelectionRect.bottom - fSelectionRect.top;
	if (!imageSize) {
		// The size shown on screen; at least one pixel, however far the image is zoomed out.
		w = std::max(0.0f, std::floor((w + 1) * fScaleX - 1));
		h = std::max(0.0f, std::floor((h + 1) * fScaleY - 1));
	}
	const BRect bounds(0, 0, w, h);
	BBitmap* copy = NewBitmap(bounds, alpha != 255 ? B_RGBA32 : fBitmap->ColorSpace());
	if (copy == nullptr)
		return nullptr;
	const bool drawn = DrawInto(copy, [&](BView* view) {
		if (fSelBitmap != nullptr)
			view->DrawBitmap(fSelBitmap, fSelBitmap->Bounds(), bounds);
		else
			view->DrawBitmap(fBitmap, fCopyFromRect, bounds);
		if (alpha != 255) {
			// Lowers every pixel's alpha by 255 - alpha and leaves its colour.
			view->SetDrawingMode(B_OP_SUBTRACT);
			view->SetHighColor(0, 0, 0, uchar(255 - alpha));
			view->FillRect(bounds, B_SOLID_HIGH);
		}
	});
	if (!drawn) {
		delete copy;
		return nullptr;
	}
	return copy;
}

void PictraView::GetSelMergeRects(BRect& src, BRect& dst)
{
	GetMergeRects(fSelBitmap, fSelectionRect, src, dst);
}

void PictraView::GetMergeRects(BBitmap* merge, BRect toRect, BRect& src, BRect& dst)
{
	if (fBitmap == nullptr || merge == nullptr)
		return;
	const BRect image = fBitmap->Bounds();
	if (!toRect.Intersects(image)) {
		// Nothing of it lands on the image; clamping would smear its edge onto the border.
		src = dst = BRect(0, 0, -1, -1);
		return;
	}
	dst = toRect;
	ConstrainToImage(dst);
	src.left = toRect.left < 0 ? -toRect.left : 0;
	src.top = toRect.top < 0 ? -toRect.top : 0;
	src.right =
	    image.right < toRect.right ? dst.right - dst.left + src.left : merge->Bounds().right;
	src.bottom =
	    image.bottom < toRect.bottom ? dst.bottom - dst.top + src.top : merge->Bounds().bottom;
}

void PictraView::MergeWithBitmap(BBitmap* merge, BRect toRect)
{
	FinishLoading(); // edits read and replace the whole image
	if (fBitmap == nullptr || merge == nullptr)
		return;
	BBitmap* merged = NewBitmap(fBitmap->Bounds(), fBitmap->ColorSpace());
	if (merged == nullptr)
		return;
	BRect src(0, 0, -1, -1), dst(0, 0, -1, -1);
	GetMergeRects(merge, toRect, src, dst);
	const bool drawn = DrawInto(merged, [&](BView* view) {
		view->DrawBitmap(fBitmap, fBitmap->Bounds());
		view->DrawBitmap(merge, src, dst);
	});
	if (!drawn) {
		delete merged;
		return;
	}
	// The scaler reads the old image: it is stopped before that image goes. When `merge` is the
	// floating selection, it goes now that it has been drawn.
	DeleteScaler();
	DeleteSelBitmap();
	delete fBitmap;
	fBitmap = merged;
	SendModified();
}

void PictraView::MergeSelection()
{
	if (!fHasSelection)
		return;
	if (fSelBitmap != nullptr) {
		BBitmap* selection = CopySelection(255, true);
		BBitmap* under = CopyFromRect(fSelectionRect); // the pixels about to be covered
		fUndo.SetTo(fSelectionRect, under, selection);
		MergeWithBitmap(fSelBitmap, fSelectionRect);
	} else {
		fUndo.SetTo(fSelectionRect, nullptr, CopySelection(255, true));
	}
}

void PictraView::AddWhiteRect(BRect& rect)
{
	FinishLoading(); // edits read and replace the whole image
	if (fBitmap == nullptr)
		return;
	BBitmap* whitened = NewBitmap(fBitmap->Bounds(), fBitmap->ColorSpace());
	if (whitened == nullptr)
		return;
	// A fresh view's low colour is white.
	const bool drawn = DrawInto(whitened, [&](BView* view) {
		view->DrawBitmap(fBitmap, fBitmap->Bounds());
		view->FillRect(rect, B_SOLID_LOW);
	});
	if (!drawn) {
		delete whitened;
		return;
	}
	DeleteScaler();
	DeleteSelBitmap();
	delete fBitmap;
	fBitmap = whitened;
	SendModified();
}

void PictraView::RemoveSelection(bool toClipboard)
{
	if (!fHasSelection)
		return;
	BRect rect = fSelectionRect;
	const bool floating = fSelBitmap != nullptr;
	BBitmap* selection = CopySelection(255, true);
	if (toClipboard)
		CopySelectionToClipboard();
	SetHasSelection(false);
	// A floating selection is simply dropped; a selected area becomes white.
	BBitmap* under = nullptr;
	if (!floating) {
		under = CopyFromRect(rect);
		AddWhiteRect(rect);
	}
	fUndo.SetTo(rect, under, selection);
	Invalidate();
}

void PictraView::Cut()
{
	RemoveSelection(true);
}

void PictraView::CopySelectionToClipboard()
{
	if (!fHasSelection || !be_clipboard->Lock())
		return;
	be_clipboard->Clear();
	BMessage* data = be_clipboard->Data();
	// Without a copy nothing is committed: the clipboard keeps what it held.
	if (BBitmap* copy = CopySelection(255, true); copy != nullptr && data != nullptr) {
		copy->Archive(data, true);
		data->AddPoint("be:location", fSelectionRect.LeftTop());
		delete copy;
		be_clipboard->Commit();
	} else {
		delete copy;
	}
	be_clipboard->Unlock();
}

void PictraView::Paste()
{
	// Another program's content, read off this thread, comes back here as B_PASTE with its
	// bitmap.
	if (BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	    kit::ClipboardImages::IsReadResult(current)) {
		BPoint where(0, 0);
		BBitmap* bitmap = kit::ClipboardImages::TakeBitmap(current, &where);
		PasteBitmap(bitmap, where);
		return;
	}
	if (!be_clipboard->Lock())
		return;
	if (be_clipboard->IsRemote()) {
		// Fetching it from the other program and decoding it may take seconds: done by the
		// clipboard's reader, which sends the result to the window.
		be_clipboard->Unlock();
		if (Window() != nullptr)
			kit::ClipboardImages::ReadBitmapAsync(BMessenger(Window()), B_PASTE);
		return;
	}
	if (BMessage* data = be_clipboard->Data(); data != nullptr) {
		BPoint where(0, 0);
		BBitmap* bitmap = kit::ClipboardImages::BitmapOf(data, &where);
		PasteBitmap(bitmap, where);
	}
	be_clipboard->Unlock();
}

void PictraView::PasteBitmap(BBitmap* bitmap, BPoint where)
{
	FinishLoading(); // edits read and replace the whole image
	if (bitmap == nullptr)
		return;
	if (!bitmap->IsValid() || fBitmap == nullptr) {
		delete bitmap;
		return;
	}
	MergeSelection();
	SetHasSelection(true);
	fSelBitmap = bitmap;
	fCopyFromRect = BRect(0, 0, -1, -1);
	// Where it was copied from, unless that lies entirely outside this image: then at (0, 0).
	fSelectionRect = bitmap->Bounds();
	const BRect placed = fSelectionRect.OffsetByCopy(where);
	if (placed.Intersects(fBitmap->Bounds()))
		fSelectionRect = placed;
	Invalidate();
}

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

void PictraView::SendModified()
{
	BMessenger(Window()).SendMessage(kMsgModified);
}

void PictraView::Undo()
{
	FinishLoading(); // edits read and replace the whole image
	const int32 state = fUndo.GetState();
	if ((state != kUndoEdit && state != kUndoUndone) || fBitmap == nullptr)
		return;
	const BRect now = fSelectionRect;
	BBitmap* nowSelection = CopySelection(255, true);
	// Only an edit puts pixels back; undoing again only swaps the selections.
	if (state == kUndoEdit && fUndo.GetRestoreBitmap() != nullptr)
		MergeWithBitmap(fUndo.GetRestoreBitmap(), fUndo.GetRect());
	if (fUndo.GetSelectionBitmap() == nullptr) {
		SetHasSelection(false);
	} else {
		// The recorded selection floats again where it was; the view takes its bitmap over.
		SetHasSelection(true);
		fCopyFromRect = BRect(0, 0, -1, -1);
		fSelectionRect = fUndo.GetRect();
		fSelBitmap = fUndo.GetSelectionBitmap();
	}
	fUndo.Undo(now, nullptr, nowSelection);
	Invalidate();
}

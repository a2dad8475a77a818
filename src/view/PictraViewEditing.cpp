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
	// Edits read and replace the whole image.
	BBitmap* image = fDocument.WholeBitmap();
	if (image == nullptr)
		return nullptr;
	const BRect bounds(0, 0, rect.right - rect.left, rect.bottom - rect.top);
	BBitmap* copy = NewBitmap(bounds, image->ColorSpace());
	if (copy == nullptr)
		return nullptr;
	if (!DrawInto(copy, [&](BView* view) { view->DrawBitmap(image, rect, bounds); })) {
		delete copy;
		return nullptr;
	}
	return copy;
}

BBitmap* PictraView::CopySelection(uchar alpha, CopySize size)
{
	BBitmap* image = fDocument.WholeBitmap();
	if (!fSelection.Has() || image == nullptr)
		return nullptr;
	const BRect selected = fSelection.Rect();
	float w = selected.right - selected.left;
	float h = selected.bottom - selected.top;
	if (size == CopySize::kShown) {
		// The size shown on screen; at least one pixel, however far the image is zoomed out.
		w = std::max(0.0f, std::floor((w + 1) * fViewport.ScaleX() - 1));
		h = std::max(0.0f, std::floor((h + 1) * fViewport.ScaleY() - 1));
	}
	const BRect bounds(0, 0, w, h);
	BBitmap* copy = NewBitmap(bounds, alpha != 255 ? B_RGBA32 : image->ColorSpace());
	if (copy == nullptr)
		return nullptr;
	const bool drawn = DrawInto(copy, [&](BView* view) {
		if (const BBitmap* floating = fSelection.Floating(); floating != nullptr)
			view->DrawBitmap(floating, floating->Bounds(), bounds);
		else
			view->DrawBitmap(image, fSelection.CopyFromRect(), bounds);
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

void PictraView::GetSelMergeRects(BRect& src, BRect& dst) const
{
	GetMergeRects(fSelection.Floating(), fSelection.Rect(), src, dst);
}

void PictraView::GetMergeRects(const BBitmap* merge, BRect toRect, BRect& src, BRect& dst) const
{
	if (!fDocument.HasImage() || merge == nullptr)
		return;
	ImageSelection::MergeRects(merge->Bounds(), toRect, fDocument.Bounds(), src, dst);
}

void PictraView::MergeWithBitmap(BBitmap* merge, BRect toRect)
{
	BBitmap* image = fDocument.WholeBitmap();
	if (image == nullptr || merge == nullptr)
		return;
	BBitmap* merged = NewBitmap(image->Bounds(), image->ColorSpace());
	if (merged == nullptr)
		return;
	BRect src(0, 0, -1, -1), dst(0, 0, -1, -1);
	GetMergeRects(merge, toRect, src, dst);
	const bool drawn = DrawInto(merged, [&](BView* view) {
		view->DrawBitmap(image, image->Bounds());
		view->DrawBitmap(merge, src, dst);
	});
	if (!drawn) {
		delete merged;
		return;
	}
	// The scaler reads the old image: the document stops it before that image goes. When `merge`
	// is the floating selection, it goes now that it has been drawn.
	DeleteSelBitmap();
	fDocument.ReplaceBitmap(merged);
	SendModified();
}

void PictraView::MergeSelection()
{
	if (!fSelection.Has())
		return;
	const BRect rect = fSelection.Rect();
	if (fSelection.Floating() != nullptr) {
		BBitmap* selection = CopySelection(255, CopySize::kImage);
		BBitmap* under = CopyFromRect(rect); // the pixels about to be covered
		fDocument.Undo().SetTo(rect, under, selection);
		MergeWithBitmap(fSelection.Floating(), rect);
	} else {
		fDocument.Undo().SetTo(rect, nullptr, CopySelection(255, CopySize::kImage));
	}
}

void PictraView::AddWhiteRect(BRect& rect)
{
	BBitmap* image = fDocument.WholeBitmap();
	if (image == nullptr)
		return;
	BBitmap* whitened = NewBitmap(image->Bounds(), image->ColorSpace());
	if (whitened == nullptr)
		return;
	// A fresh view's low colour is white.
	const bool drawn = DrawInto(whitened, [&](BView* view) {
		view->DrawBitmap(image, image->Bounds());
		view->FillRect(rect, B_SOLID_LOW);
	});
	if (!drawn) {
		delete whitened;
		return;
	}
	DeleteSelBitmap();
	fDocument.ReplaceBitmap(whitened);
	SendModified();
}

void PictraView::RemoveSelection(Removal removal)
{
	if (!fSelection.Has())
		return;
	BRect rect = fSelection.Rect();
	const bool floating = fSelection.Floating() != nullptr;
	BBitmap* selection = CopySelection(255, CopySize::kImage);
	if (removal == Removal::kToClipboard)
		CopySelectionToClipboard();
	SetHasSelection(false);
	// A floating selection is simply dropped; a selected area becomes white.
	BBitmap* under = nullptr;
	if (!floating) {
		under = CopyFromRect(rect);
		AddWhiteRect(rect);
	}
	fDocument.Undo().SetTo(rect, under, selection);
	Invalidate();
}

void PictraView::Cut()
{
	RemoveSelection(Removal::kToClipboard);
}

void PictraView::CopySelectionToClipboard()
{
	if (!fSelection.Has() || !be_clipboard->Lock())
		return;
	be_clipboard->Clear();
	BMessage* data = be_clipboard->Data();
	// Without a copy nothing is committed: the clipboard keeps what it held.
	if (BBitmap* copy = CopySelection(255, CopySize::kImage); copy != nullptr && data != nullptr) {
		copy->Archive(data, true);
		data->AddPoint("be:location", fSelection.Rect().LeftTop());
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
	// A paste changes the image: it waits for the whole image first.
	BBitmap* image = fDocument.WholeBitmap();
	if (bitmap == nullptr)
		return;
	if (!bitmap->IsValid() || image == nullptr) {
		delete bitmap;
		return;
	}
	MergeSelection();
	SetHasSelection(true);
	fSelection.SetFloating(bitmap);
	fSelection.SetCopyFromRect(BRect(0, 0, -1, -1));
	// Where it was copied from, unless that lies entirely outside this image: then at (0, 0).
	const BRect placed = bitmap->Bounds().OffsetByCopy(where);
	fSelection.SetRect(placed.Intersects(fDocument.Bounds()) ? placed : bitmap->Bounds());
	Invalidate();
}

void PictraView::SetHasSelection(bool hasSelection)
{
	fSelection.Set(hasSelection);
	BMessage message(kMsgSelectionChanged);
	message.AddBool("has_selection", hasSelection);
	BMessenger(Window()).SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void PictraView::SendModified()
{
	BMessenger(Window()).SendMessage(kMsgModified);
}

void PictraView::Undo()
{
	// Undo puts pixels back: it waits for the whole image first.
	PictraUndo& undo = fDocument.Undo();
	const int32 state = undo.GetState();
	if ((state != kUndoEdit && state != kUndoUndone) || fDocument.WholeBitmap() == nullptr)
		return;
	const BRect now = fSelection.Rect();
	BBitmap* nowSelection = CopySelection(255, CopySize::kImage);
	// Only an edit puts pixels back; undoing again only swaps the selections.
	if (state == kUndoEdit && undo.GetRestoreBitmap() != nullptr)
		MergeWithBitmap(undo.GetRestoreBitmap(), undo.GetRect());
	if (undo.GetSelectionBitmap() == nullptr) {
		SetHasSelection(false);
	} else {
		// The recorded selection floats again where it was; the view takes its bitmap over.
		SetHasSelection(true);
		fSelection.SetCopyFromRect(BRect(0, 0, -1, -1));
		fSelection.SetRect(undo.GetRect());
		fSelection.SetFloating(undo.GetSelectionBitmap());
	}
	undo.Undo(now, nullptr, nowSelection);
	Invalidate();
}

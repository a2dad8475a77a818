// PictraView: the view inside each document window that owns and shows the current image. It
// loads one page of a file through the translators (replaying the file's stored orientation),
// places the image in the view (fitted, or zoomed and aligned inside a 16-unit margin, always in
// a one-unit black frame), keeps the scroll bars' ranges in step with that layout, draws the
// image scaled by the platform until a background Scaler has a bilinear (or dithered) result for
// the current size, steps through the image files of a folder, the pages of a file and the slide
// show, turns, mirrors and inverts the image, and handles its own keys, wheel and pop-up menu.
// With the mouse it draws a rectangular selection (outlined by marching ants), pans the image and
// moves a selection; it cuts, copies, pastes and clears through the system clipboard, floats a
// selection over the image until it is merged, and undoes the last edit (PictraUndo).
// It drags a selection to other windows, other programs and the file manager in every format a
// translator writes, and takes the selections other document windows drop on it.
// The source files are split by concern: PictraView.cpp (construction and the core), and
// PictraView{Loading,Geometry,Drawing,Navigation,Operations,Commands,Selection,Editing}.cpp and
// PictraViewDragDrop.cpp.
//
// Invariants:
// - Everything runs on the window's thread with the window locked (the constructor and the first
//   SetImage run on the application thread before the window's thread exists).
// - The view owns fBitmap, fSelBitmap and fScaler. At most one scaler exists; it is always
//   stopped (its worker threads waited for) before it is deleted or fBitmap is replaced, so the
//   workers never read a freed image. Every deletion of the scaler sets fScalingCountDown to 3.
// - fImageOrientation (0..7) and fInverted describe fBitmap relative to the file; after a user's
//   rotation, mirror or inversion the file's "Pictra:orientation" attribute matches them (absent
//   when both are 0/false).
// - fDocumentIndex lies in 1..fDocumentCount of the page shown; a page change that fails to load
//   puts the index back to the page on screen.
// - fBitmap, once an image was loaded, is never NULL again: a failed load keeps the old image.
// - Selections are image-pixel rectangles with whole-number edges. A selection drawn with the
//   mouse or made by Select All lies inside the image; a floating one (fSelBitmap set, the size
//   of fSelectionRect) always overlaps it. fSelBitmap is NULL whenever fHasSelection is false.
// - The image's pixels are never edited in place: every edit installs a new bitmap, stops the
//   scaler first and tells the window ('mMOD'); the undo record then holds what it overwrote.
//
// Loading off the window's thread (ImageLoader.h has the loader's own rules):
// - fLoad is set while fBitmap is still being decoded (a window's first picture). fBitmap then
//   belongs to the job and is only lent to the view: the view reads rows [0, fLoad->RowsReady())
//   and nothing else of it, never deletes it, starts no scaler and runs no operation on it
//   (FinishLoading comes first). When the job finishes the view owns the bitmap (or, when it
//   failed, tells the window, which reports it and closes). fPreview, the first picture of a
//   separate decode (the screen's top-left region at 1:1, or a reduced decode of the whole
//   image, covering fPreviewArea), is drawn under the rows not yet decoded, and goes when fLoad
//   does. It is screen-sized at most, never a second copy of the whole image.
// - fOpening is set while the window's first image (a format shown whole) is still decoding past
//   the time the window waited for it: fBitmap is NULL, fCurrentRef names the file, nothing
//   reads or changes pixels, and closing the window cancels the decode without waiting for it.
//   When the job ends the image is shown (the window then sizes itself to it), or the window
//   hears of the failure and goes.
// - fPending is the job of the file the user moved to (StepFile), not yet shown: the view shows
//   the old image until it finishes, then applies it as SetImage does; moving again cancels it.
// - A job tells the view by queued messages (kMsgLoadProgress, kMsgLoadDone) carrying its
//   serial; messages of jobs the view no longer holds are ignored.
// - After each image shown whole, the next and the previous image files of the folder are
//   preloaded (ImageLoader::Preload); only those two are kept.
// - A file a step passes over (it identifies as an image but does not decode) is not passed
//   over silently: the status line of the image the step ends on (or of the one still shown
//   when it ends on none) names it and the reason its decode gave.
#pragma once

#include <memory>

#include "Entry.h"
#include "FolderOrder.h"
#include "GraphicsDefs.h"
#include "ImageLoader.h"
#include "ImageProcessor.h"
#include "InterfaceDefs.h"
#include "PictraUndo.h"
#include "Preferences.h"
#include "Rect.h"
#include "String.h"
#include "View.h"

class BBitmap;
class BDirectory;
class BFont;
class BList;
class BMessage;
class Scaler;
struct translation_format;

class PictraView : public BView
{
public:
	// `preferences` are read for the view's switches now and store them when they change.
	PictraView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	           const Preferences& preferences = Preferences());
	~PictraView() override;

	// Hooks (the order of the platform's slots).
	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void Pulse() override;
	void FrameResized(float newWidth, float newHeight) override;

	// Loading (PictraViewLoading.cpp).
	// Loads page fDocumentIndex of `ref` (of fCurrentRef when NULL; another file starts at page
	// 1) and shows it. B_ERROR leaves the view as it was.
	status_t SetImage(const entry_ref* ref);
	// The window's first load: starts decoding `ref` (page 1) off this thread and returns once
	// there is a first picture: B_OK, with fBitmap set (possibly still loading), or B_ERROR
	// with the view unchanged, as SetImage. `firstRows` rows from the top make a first picture
	// at 1:1; `fitted` asks for a reduced decode first, for an image fitted to `fitTo`.
	status_t BeginImage(const entry_ref* ref, int32 firstRows, bool fitted, BRect fitTo);
	// Whether fBitmap is still being decoded.
	bool IsLoading() const { return fLoad != nullptr; }
	// Whether the window's first image is still being decoded with nothing of it shown yet
	// (fBitmap NULL): a decode that outlasted the time the window waits for it.
	bool IsOpening() const { return fOpening != nullptr; }
	// Waits until fBitmap is decoded whole (or its decode failed, which the window hears of).
	void FinishLoading();
	// The loader's messages (kMsgLoadProgress, kMsgLoadDone).
	void LoadMessage(BMessage* message);
	// Whether a translator makes a bitmap of the file (asked for the current page number).
	bool IsImage(const entry_ref* ref);
	// Queues 'mUPS' to the window ("status" only when given), then relayouts and redraws.
	void Notify(const char* status);
	void GetPath(BString* path);
	void GetName(BString* name);
	BBitmap* GetBitmap() const { return fBitmap; }
	// The shown image whole, for saving and printing: a decode still running is finished first.
	BBitmap* GetWholeBitmap()
	{
		FinishLoading();
		return fBitmap;
	}
	void AddToRecentDocuments();

	// The state the window reads to mark its menus.
	bool GetDither() const { return fDither; }
	bool GetScaleBilinear() const { return fScaleBilinear; }
	bool GetShrinkToBounds() const { return fShrinkToBounds; }
	bool GetZoomToBounds() const { return fZoomToBounds; }
	bool SlideShowStarted() const { return fSlideShow; }
	int32 GetSlideShowDelay() const { return fSlideShowDelay; } // pulses (tenths of a second)
	bool GetShowCaption() const { return fShowCaption; }
	float GetZoom() const { return fZoom; }
	const char* GetCaption() const { return fCaption.String(); }
	int32 GetImageOrientation() const { return fImageOrientation; }
	bool IsInverted() const { return fInverted; }
	// The shown pixels became the file's own (they were saved over it, without its orientation
	// attribute): orientation 0, not inverted.
	void ResetOrientation()
	{
		fImageOrientation = 0;
		fInverted = false;
	}

	// Geometry (PictraViewGeometry.cpp).
	// The rectangle the image covers in the view; sets fScaledToBounds.
	BRect AlignBitmap();
	void Setup(BRect r);
	BPoint ImageToView(BPoint p) const;
	BRect ImageToView(BRect r) const;
	BPoint ViewToImage(BPoint p) const;
	void FixupScrollBars();
	void FixupScrollBar(orientation o, float bitmapLength, float viewLength);
	void ScrollRestrictedBy(float dx, float dy);
	void ScrollRestricted(float dx, float dy, bool absolute);
	float LimitToRange(float value, orientation o, bool absolute);
	void MouseWheelChanged(BMessage* message);
	void ZoomIn();
	void ZoomOut();
	void SetZoom(float zoom);
	void FlushToLeftTop();
	void SetAlignment(alignment horizontal, vertical_alignment vertical);
	void SetBorder(bool hasBorder);
	void SetZoomToBounds(bool enable);
	void SetShrinkToBounds(bool enable);

	// Drawing (PictraViewDrawing.cpp).
	void DrawBorder(BRect frame);
	void DrawImage(BRect r);
	Scaler* GetScaler(BRect r);
	void DeleteScaler();
	void LayoutCaption(BFont* font, BPoint* origin, BRect* box);
	void DrawCaption();
	void UpdateCaption();
	void SetShowCaption(bool show);
	void SetScaleBilinear(bool enable);
	void SetDither(bool enable);

	// Navigation and slide show (PictraViewNavigation.cpp).
	bool NextFile();
	bool PrevFile();
	bool FirstFile();
	bool ShowNextImage(bool next, bool rewind);
	bool FindNextImage(const entry_ref* current, entry_ref* out, bool next, bool rewind);
	// The keys', the menus' and the slide show's step to the next (previous; with `rewind` the
	// first) image file, decoded off the window's thread: a file that fails is passed over in
	// the same direction, and with `wrap` the search starts again from the first file when no
	// further one shows. A step while another is still decoding goes on from that one's file
	// and cancels its decode. Returns at once.
	void StepFile(bool next, bool rewind, bool wrap);
	// Whether a step is waiting for its file's decode.
	bool IsStepping() const { return fPending != nullptr; }
	// The decode a step waits for, NULL when none.
	std::shared_ptr<LoadJob> PendingLoad() const { return fPending; }
	static int CompareEntries(const void* a, const void* b);
	void FreeEntries(BList* entries);
	void GoToPage(int32 page);
	void FirstPage();
	void PrevPage();
	void NextPage();
	void LastPage();
	int32 PageCount() const { return fDocumentCount; }
	int32 CurrentPage() const { return fDocumentIndex; }
	void StartSlideShow();
	void StopSlideShow();
	void SetSlideShowDelay(float seconds);

	// Image operations (PictraViewOperations.cpp).
	void Rotate(int degrees);
	void Mirror(bool vertical);
	void Invert();
	void DoImageOperation(ImageProcessor::operation op, bool quiet = false);

	// Commands, keys and the pop-up menu (PictraViewCommands.cpp).
	void ShowPopUpMenu(BPoint screenWhere);
	// Whether the shown image may be replaced by another file or page: an edited one only when
	// the user agrees at the window's close prompt (a view outside a document window never
	// asks). Every path that replaces the shown image asks first; a slide show that is refused
	// stops on the edited image.
	bool MayReplaceImage();

	// Selection and mouse (PictraViewSelection.cpp).
	// Recomputes the selection being drawn from the anchor (fFirstPoint) to `where` (view
	// coordinates); `final` on the release, where a click that never left its pixel removes it.
	void UpdateSelectionRect(BPoint where, bool final);
	// Selects the whole image (a floating selection is merged first).
	void SelectAll();
	// Whitens the selected pixels, or drops a floating selection, with undo.
	void ClearSelection();
	void ConstrainToImage(BRect& rect);
	void ConstrainToImage(BPoint& point);
	// The marching ants: the box one view unit outside the selected pixels, clamped to the image.
	void DrawSelectionBox();
	void RotatePatterns();
	void AnimateSelection(bool enabled) { fAnimateSelection = enabled; }
	bool HasSelection() const { return fHasSelection; }
	BRect GetSelectionRect() const { return fSelectionRect; }
	BRect GetCopyFromRect() const { return fCopyFromRect; }
	// The floating selection's pixels, or NULL while the selection is only a rectangle.
	const BBitmap* GetSelBitmap() const { return fSelBitmap; }
	bool IsAnimatingSelection() const { return fAnimateSelection; }

	// Drag and drop of the selection (PictraViewDragDrop.cpp).
	// Starts the platform drag of the selection held at `sourcePoint` (image pixels): its image
	// half transparent at the size shown, every type a translator writes from it offered. No
	// drag without a selection or a translator for it.
	void BeginDrag(BPoint sourcePoint);
	// Adds "be:types", "be:filetypes" and "be:type_descriptions" for every output format of
	// every translator that reads `bitmap` (the raw bitmap stream left out), in roster order;
	// true when any translator has an output format. The caller keeps the bitmap.
	bool AddSupportedTypes(BMessage* message, BBitmap* bitmap);
	// The output format of exactly `mimeType` that the last translator reading `bitmap` offers.
	bool OutputFormatForType(BBitmap* bitmap, const char* mimeType, translation_format* format);
	// Answers a receiver's B_COPY_TARGET with the selection as it is now: written to the file it
	// named, or sent back in a B_MIME_DATA reply.
	void HandleDrop(BMessage* message);
	// `bitmap` (taken over) translated into `format` over the empty file `name` the receiver
	// made in `dir`, typed; nothing is written for a name that is not a plain name in that
	// folder, nor over anything but an empty regular file.
	void SaveToFile(BDirectory* dir, const char* name, BBitmap* bitmap, translation_format* format);
	// `bitmap` (taken over) translated into `format`, as the B_MIME_DATA reply to `request`.
	void SendInMessage(BMessage* request, BBitmap* bitmap, translation_format* format);
	// A selection dropped here from another view of this program: asked from the source view
	// ('mSBT') and pasted as the floating selection at the drop point minus the grab offset.
	void HandleSelectionDrop(BMessage* message);
	// Answers 'mSBT' from this program with a copy of the selection (NULL without one).
	void ReplySelectionBitmap(BMessage* request);

	// Editing (PictraViewEditing.cpp). Copies are new bitmaps the caller owns, NULL when they
	// cannot be made; rectangles are in image pixels.
	// The image pixels of `rect`, in the image's colour space.
	BBitmap* CopyFromRect(BRect rect);
	// The selection's pixels: at image size in the image's colour space when `alpha` is 255, or
	// as B_RGBA32 with every pixel's alpha lowered to `alpha` (the drag image, `imageSize` false:
	// at the size shown on screen). NULL without a selection.
	BBitmap* CopySelection(uchar alpha, bool imageSize);
	// Where the floating selection (or any bitmap the size of `toRect`) lands when only its part
	// inside the image is drawn: `src` in the bitmap, `dst` in the image.
	void GetSelMergeRects(BRect& src, BRect& dst);
	void GetMergeRects(BBitmap* merge, BRect toRect, BRect& src, BRect& dst);
	// Draws `merge` at `toRect` into a new image (the part inside it); drops the floating
	// selection. Nothing changes when the new image cannot be made.
	void MergeWithBitmap(BBitmap* merge, BRect toRect);
	// Commits the selection with undo: a floating one is merged into the image.
	void MergeSelection();
	// A new image with `rect` white.
	void AddWhiteRect(BRect& rect);
	// Clear (false) and Cut (true): the selected pixels become white, or a floating selection is
	// dropped; undo brings them back.
	void RemoveSelection(bool toClipboard);
	void Cut();
	// The selection on the clipboard: its archived pixels and "be:location".
	void CopySelectionToClipboard();
	void Paste();
	// Makes `bitmap` (taken over) the floating selection at `where`, or at (0, 0) when it would
	// lie entirely outside the image; the current selection is merged first.
	void PasteBitmap(BBitmap* bitmap, BPoint where);
	// Sets whether there is a selection and tells the window ('mSEL'); drops fSelBitmap.
	void SetHasSelection(bool hasSelection);
	void DeleteSelBitmap();
	void Undo();
	const PictraUndo& GetUndo() const { return fUndo; }

	// After operation op (kOpRotateCW..kOpMirrorTopBottom) on an image in orientation c, the
	// image is in orientation fTransformation[op][c].
	static const int32 fTransformation[4][8];

	// Deletes the scaler, the floating selection and the image.
	void DeleteBitmap();

private:
	// Stores a bool setting under the settings store's lock; skipped when it cannot be locked.
	void SettingsSetBool(const Preference<bool>& setting, bool value);
	// Steps 9 to 16 of a load: `image` becomes the shown image of page `page` of `target`.
	// `whole`: the image is decoded whole (its neighbours are preloaded then).
	void ApplyImage(const entry_ref& target, int32 page, LoadedImage& image, bool whole = true);
	// Drops fBitmap (lent by fLoad, or owned) and the first picture's state.
	void ReleaseBitmap();
	// The end of fLoad's decode: the bitmap becomes the view's, or the window hears the failure.
	void LoadFinished();
	// A first image of a format shown whole: decoded off the calling thread, which waits for it
	// a little; past that the view stays without an image (fOpening) until OpeningFinished.
	status_t OpenImage(const entry_ref& ref);
	// The end of fOpening's decode: the image is shown, or the window hears the failure.
	void OpeningFinished();
	// Shows `candidate` once its decode is ready (StepFile).
	void ShowWhenLoaded(const entry_ref& candidate, bool next, bool wrap);
	void PendingFinished();
	void CancelPending();
	// A file a step passed over (it identified as an image but did not decode), and why.
	void NoteSkipped(const entry_ref& file, status_t why);
	// "Skipped NAME: WHY" for the first file passed over since the step began ("(and N more)"
	// when there were more), or "" when none was; the note is cleared.
	BString TakeSkippedNote();
	// Preloads the neighbours of the file shown.
	void PreloadNeighbours();
	// Puts the page index back to the page shown after a page that could not be loaded.
	void ReloadPage(int32 previousPage);
	// The mouse buttons with Control-primary as secondary and Shift-primary as tertiary: those of
	// the press or move being handled, else those held now.
	uint32 GetMouseButtons();
	void MoveImage();
	// A press inside the selection at image pixel `ip`: lifts it, drags it until the buttons are
	// released, and moves it there when the release is inside the view.
	void DragSelection(BPoint ip);
	// Tells the window that pixels were edited ('mMOD').
	void SendModified();

	PictraUndo fUndo;
	entry_ref fCurrentRef;
	bool fDither;
	int32 fDocumentIndex;
	int32 fDocumentCount;
	BBitmap* fBitmap;
	BBitmap* fSelBitmap;
	float fZoom;
	bool fScaleBilinear;
	Scaler* fScaler;
	bool fShrinkToBounds;
	bool fZoomToBounds;
	bool fScaledToBounds;
	bool fHasBorder;
	alignment fHAlignment;
	vertical_alignment fVAlignment;
	float fLeft;
	float fTop;
	float fScaleX;
	float fScaleY;
	bool fMovesImage;
	bool fMakesSelection;
	BPoint fFirstPoint;
	bool fAnimateSelection;
	bool fHasSelection;
	BRect fSelectionRect;
	BRect fCopyFromRect;
	pattern fPatternRight;
	pattern fPatternLeft;
	pattern fPatternTop;
	pattern fPatternBottom;
	bool fSlideShow;
	int32 fSlideShowDelay;
	int32 fSlideShowCountDown;
	int32 fScalingCountDown;
	bool fShowCaption;
	BString fCaption;
	bool fInverted;
	int32 fImageOrientation;

	std::shared_ptr<LoadJob> fLoad;
	BBitmap* fPreview;
	BRect fPreviewArea; // the part of the image fPreview shows, in image pixels
	int32 fRowsFinal;   // -1: fBitmap is whole; else the rows a cancelled first picture left
	std::shared_ptr<LoadJob> fOpening;
	std::shared_ptr<LoadJob> fPending;
	bool fPendingNext;
	bool fPendingWrap;
	// The files the current step passed over: how many, the first one's name and why.
	int32 fSkippedCount;
	BString fSkippedName;
	status_t fSkippedWhy;
	FolderOrder fFolderOrder;
	Preferences fPreferences;
};

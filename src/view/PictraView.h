// PictraView: the view inside each document window that shows the current image and routes the
// user's input to it. It draws the image (scaled by the platform until a background Scaler has a
// bilinear or dithered result for the current size), its one-unit black frame, the caption and
// the selection's marching ants, and turns mouse, keys, the wheel, drops and the pop-up menu into
// operations on its collaborators, each of which keeps its own state and invariants:
// - ImageDocument: the image, its file and page, orientation, caption, undo, and its decode;
// - ImageViewport: fitting, zoom, alignment and the scroll arithmetic;
// - ImageSelection: the selection, the floating selection, the drags, the ants' patterns;
// - FolderStepper: the folder's order and the step or page change still decoding;
// and the ImageLoader the window handed it, through which every image comes. The operations
// below keep their names and meaning; each source file of the view holds one concern:
// PictraView.cpp (construction, ownership), PictraView{Loading,Geometry,Drawing,Navigation,
// Operations,Commands,Selection,Editing,DragDrop}.cpp.
//
// Invariants:
// - Everything runs on the window's thread with the window locked (the constructor and
//   BeginImage run on the thread that makes the window, before the window's thread exists).
// - The view owns the document, the selection and fScaler. At most one scaler exists; it is
//   always stopped (its worker threads waited for) before it is deleted or the image is
//   replaced (the document tells the view first: ImageWillChange), so the workers never read a
//   freed image. Every deletion of the scaler sets fScalingCountDown to 3.
// - Commands read and change pixels only through the document's WholeBitmap(): nothing reads or
//   changes a bitmap a decoder is still writing. No scaler starts on a partial image.
// - The document, once it showed an image, never shows none again: a failed load or page keeps
//   the old image.
// - Selections are image-pixel rectangles with whole-number edges. A selection drawn with the
//   mouse or made by Select All lies inside the image; a floating one always overlaps it.
// - Every edit installs a new bitmap and tells the window ('mMOD'); the undo record then holds
//   what it overwrote.
//
// Loading (ImageLoader.h has the loader's own rules):
// - BeginImage starts the window's first image and returns at once: the view shows nothing
//   (IsOpening) until the decode's first picture is ready — the rows of a screen, or a reduced
//   decode for a fitted image, over the region or reduced decode drawn under the rows not yet
//   decoded — or the whole image; then it is shown as it fills in, and the window hears of it
//   ('mUPS'), or of its failure (kMsgLoadFailed).
// - A step to another file (StepFile), or a page change, asks the loader for its image and
//   returns at once; the view shows the old image until it is ready, then shows it as SetImage
//   does. Moving again supersedes the move still decoding. A step whose files are all no
//   images leaves everything as it is.
// - A job tells the view by queued messages (kMsgLoadProgress, kMsgLoadDone) carrying its
//   serial; messages of jobs the view no longer holds are ignored.
// - After each image shown whole, the next and the previous image files of the folder are
//   preloaded; only those two are kept.
// - A file a step passes over (it identifies as an image but does not decode) is not passed over
//   silently: the status line of the image the step ends on (or of the one still shown when it
//   ends on none) names it and the reason its decode gave.
#pragma once

#include <memory>
#include <vector>

#include "Entry.h"
#include "FolderStepper.h"
#include "GraphicsDefs.h"
#include "ImageDocument.h"
#include "ImageLoader.h"
#include "ImageProcessor.h"
#include "ImageSelection.h"
#include "ImageViewport.h"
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

class PictraView : public BView, private ImageDocument::Listener
{
public:
	using Direction = FolderStepper::Direction;
	using From = FolderStepper::From;
	using AtEnd = FolderStepper::AtEnd;
	// A mirror's axis: left and right swap (kVertical, about the vertical axis), or top and
	// bottom.
	enum class MirrorAxis { kVertical, kHorizontal };
	// A copy of the selection at the image's own size, or at the size shown on screen.
	enum class CopySize { kImage, kShown };
	// A selection removed to the clipboard (Cut) or only removed (Clear).
	enum class Removal { kToClipboard, kDiscard };
	// A selection drag's update while the button is held, or at its release.
	enum class DragPhase { kMoving, kReleased };

	// `loader` brings every image (the window's, which outlives the view); `preferences` are read
	// for the view's switches now and store them when they change.
	PictraView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
	           ImageLoader& loader, const Preferences& preferences = Preferences());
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

	// The collaborators.
	ImageDocument& Document() { return fDocument; }
	const ImageDocument& Document() const { return fDocument; }
	const ImageViewport& Viewport() const { return fViewport; }
	const ImageSelection& Selection() const { return fSelection; }
	ImageLoader& Loader() const { return fLoader; }

	// Loading (PictraViewLoading.cpp).
	// Loads page CurrentPage() of `ref` (of the file shown when NULL; another file starts at
	// page 1) and shows it, on the calling thread. B_ERROR leaves the view as it was.
	status_t SetImage(const entry_ref* ref);
	// The window's first image: starts decoding page 1 of `ref` (or takes over the prefetch of
	// it), to be shown first as `first` says, and returns at once (B_ERROR for no file).
	status_t BeginImage(const entry_ref* ref, const FirstPicture& first);
	// Whether the image shown is still being decoded.
	bool IsLoading() const { return fDocument.IsDecoding(); }
	// Whether the window's first image is still being decoded with nothing of it shown yet.
	bool IsOpening() const { return fDocument.IsOpening(); }
	// Waits until the image is decoded whole (or its decode failed, which the window hears of).
	void FinishLoading() { fDocument.WholeBitmap(); }
	// The loader's messages (kMsgLoadProgress, kMsgLoadDone).
	void LoadMessage(BMessage* message);
	// Whether a translator makes a bitmap of the file (asked for the current page number).
	bool IsImage(const entry_ref* ref);
	// Queues 'mUPS' to the window ("status" only when given), then relayouts and redraws.
	void Notify(const char* status);
	void GetPath(BString* path) const { fDocument.GetPath(path); }
	void GetName(BString* name) const { fDocument.GetName(name); }
	// The image shown, for its size and drawing: it may still be decoding (IsLoading).
	const BBitmap* GetBitmap() const { return fDocument.Bitmap(); }
	// The shown image whole, for saving and printing: a decode still running is finished first;
	// NULL when there is none or its decode ended short.
	BBitmap* GetWholeBitmap() { return fDocument.WholeBitmap(); }
	// Records the file shown as a recent document (each image shown is recorded; one shown in a
	// window not on screen yet, when the window shows).
	void AddToRecentDocuments();

	// The state the window reads to mark its menus.
	bool GetDither() const { return fDither; }
	bool GetScaleBilinear() const { return fScaleBilinear; }
	bool GetShrinkToBounds() const { return fViewport.ShrinkToBounds(); }
	bool GetZoomToBounds() const { return fViewport.ZoomToBounds(); }
	bool SlideShowStarted() const { return fSlideShow; }
	int32 GetSlideShowDelay() const { return fSlideShowDelay; } // pulses (tenths of a second)
	bool GetShowCaption() const { return fShowCaption; }
	float GetZoom() const { return fViewport.Zoom(); }
	const char* GetCaption() const { return fDocument.Caption().String(); }
	int32 GetImageOrientation() const { return fDocument.Orientation(); }
	bool IsInverted() const { return fDocument.Inverted(); }
	// The shown pixels became the file's own (they were saved over it, without its orientation
	// attribute): orientation 0, not inverted.
	void ResetOrientation() { fDocument.ResetOrientation(); }

	// Geometry (PictraViewGeometry.cpp).
	// The rectangle the image covers in the view; sets the viewport's ScaledToBounds.
	BRect AlignBitmap();
	void Setup(BRect r);
	BPoint ImageToView(BPoint p) const { return fViewport.ImageToView(p); }
	BRect ImageToView(BRect r) const { return fViewport.ImageToView(r); }
	BPoint ViewToImage(BPoint p) const { return fViewport.ViewToImage(p); }
	void FixupScrollBars();
	void ScrollRestrictedBy(float dx, float dy);
	void ScrollRestricted(float dx, float dy, ImageViewport::Scroll kind);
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
	// The next, previous and first image file, shown before they return (on this thread).
	bool NextFile();
	bool PrevFile();
	bool FirstFile();
	bool ShowNextImage(Direction direction, From from);
	// The first image file after (or before) `current` in the folder's order: `out`, or false.
	bool FindNextImage(const entry_ref* current, entry_ref* out, Direction direction, From from);
	// The keys', the menus' and the slide show's step to the next (previous; kFirst: the first)
	// image file, decoded off the window's thread: a file that fails is passed over in the same
	// direction, and with kWrap the search starts again from the first file when no further one
	// shows. A step while another is still decoding goes on from the file that one is reading,
	// and supersedes it. Returns at once.
	void StepFile(Direction direction, From from, AtEnd atEnd);
	// Whether a step or a page change is waiting for its decode.
	bool IsStepping() const { return fStepper.Pending() != nullptr; }
	// The decode a step or page change waits for, NULL when none.
	std::shared_ptr<LoadJob> PendingLoad() const;
	// Page changes: the page's decode starts, and the page shows when it is ready.
	void GoToPage(int32 page);
	void FirstPage();
	void PrevPage();
	void NextPage();
	void LastPage();
	int32 PageCount() const { return fDocument.PageCount(); }
	int32 CurrentPage() const { return fDocument.Page(); }
	void StartSlideShow();
	void StopSlideShow();
	void SetSlideShowDelay(float seconds);

	// Image operations (PictraViewOperations.cpp).
	void Rotate(int degrees);
	void Mirror(MirrorAxis axis);
	void Invert();
	void DoImageOperation(ImageProcessor::operation op,
	                      ImageDocument::Memory memory = ImageDocument::Memory::kRemember);

	// Commands, keys and the pop-up menu (PictraViewCommands.cpp).
	// One key the view takes itself (without Command): what it does, for people, and the
	// operation it runs. Keys() lists them all, in the order people read them.
	struct ViewKey {
		char key;
		const char* description;
		void (PictraView::*action)();
	};
	static const std::vector<ViewKey>& Keys();
	void ShowPopUpMenu(BPoint screenWhere);
	// Whether the shown image may be replaced by another file or page: an edited one only when
	// the user agrees at the window's close prompt (a view outside a document window never
	// asks). Every path that replaces the shown image asks first; a slide show that is refused
	// stops on the edited image.
	bool MayReplaceImage();

	// Selection and mouse (PictraViewSelection.cpp).
	// Recomputes the selection being drawn from the anchor to `where` (view coordinates); at the
	// release, a click that never left its pixel removes it.
	void UpdateSelectionRect(BPoint where, DragPhase phase);
	// Selects the whole image (a floating selection is merged first).
	void SelectAll();
	// Whitens the selected pixels, or drops a floating selection, with undo.
	void ClearSelection();
	void ConstrainToImage(BRect& rect) const;
	void ConstrainToImage(BPoint& point) const;
	// The marching ants: the box one view unit outside the selected pixels, clamped to the image.
	void DrawSelectionBox();
	void RotatePatterns() { fSelection.RotatePatterns(); }
	void AnimateSelection(bool enabled) { fSelection.SetAnimates(enabled); }
	bool HasSelection() const { return fSelection.Has(); }
	BRect GetSelectionRect() const { return fSelection.Rect(); }
	BRect GetCopyFromRect() const { return fSelection.CopyFromRect(); }
	// The floating selection's pixels, or NULL while the selection is only a rectangle.
	const BBitmap* GetSelBitmap() const { return fSelection.Floating(); }
	bool IsAnimatingSelection() const { return fSelection.Animates(); }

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
	// cannot be made (or there is no whole image); rectangles are in image pixels.
	// The image pixels of `rect`, in the image's colour space.
	BBitmap* CopyFromRect(BRect rect);
	// The selection's pixels: at image size in the image's colour space when `alpha` is 255, or
	// as B_RGBA32 with every pixel's alpha lowered to `alpha` (the drag image at kShown: at the
	// size shown on screen). NULL without a selection.
	BBitmap* CopySelection(uchar alpha, CopySize size);
	// Where the floating selection (or any bitmap the size of `toRect`) lands when only its part
	// inside the image is drawn: `src` in the bitmap, `dst` in the image.
	void GetSelMergeRects(BRect& src, BRect& dst) const;
	void GetMergeRects(const BBitmap* merge, BRect toRect, BRect& src, BRect& dst) const;
	// Draws `merge` at `toRect` into a new image (the part inside it); drops the floating
	// selection. Nothing changes when the new image cannot be made.
	void MergeWithBitmap(BBitmap* merge, BRect toRect);
	// Commits the selection with undo: a floating one is merged into the image.
	void MergeSelection();
	// A new image with `rect` white.
	void AddWhiteRect(BRect& rect);
	// Clear and Cut: the selected pixels become white, or a floating selection is dropped; undo
	// brings them back.
	void RemoveSelection(Removal removal);
	void Cut();
	// The selection on the clipboard: its archived pixels and "be:location".
	void CopySelectionToClipboard();
	void Paste();
	// Makes `bitmap` (taken over) the floating selection at `where`, or at (0, 0) when it would
	// lie entirely outside the image; the current selection is merged first.
	void PasteBitmap(BBitmap* bitmap, BPoint where);
	// Sets whether there is a selection and tells the window ('mSEL'); drops the floating one.
	void SetHasSelection(bool hasSelection);
	void DeleteSelBitmap() { fSelection.DeleteFloating(); }
	void Undo();
	const PictraUndo& GetUndo() const { return fDocument.Undo(); }

	// After operation op (kOpRotateCW..kOpMirrorTopBottom) on an image in orientation c, the
	// image is in orientation fTransformation[op][c].
	static const int32 (&fTransformation)[4][8];

	// Deletes the scaler, the floating selection and the image.
	void DeleteBitmap();

private:
	// ImageDocument::Listener.
	void ImageWillChange() override;
	void DecodeEnded(status_t status) override;

	// Stores a bool setting under the settings store's lock; skipped when it cannot be locked.
	void SettingsSetBool(const Preference<bool>& setting, bool value);
	// `image` becomes the shown image of page `page` of `target` (decoded whole, or still by
	// `decoding`): the selection and the scaler go, the window is told and the file recorded.
	void ApplyImage(const entry_ref& target, int32 page, LoadedImage& image,
	                const std::shared_ptr<LoadJob>& decoding = nullptr);
	// The news of the window's first image, whose first picture may be ready.
	void OpeningMessage(bool ended);
	// The end of the step or page change the view waits for.
	void PendingFinished();
	// The page `page` of the file shown, once it is decoded.
	void RequestPage(int32 page);
	// The page the last page change asked for (the one shown when none is pending).
	int32 RequestedPage() const;
	// Preloads the neighbours of the file shown.
	void PreloadNeighbours();
	// The mouse buttons with Control-primary as secondary and Shift-primary as tertiary: those of
	// the press or move being handled, else those held now.
	uint32 GetMouseButtons();
	void MoveImage();
	// A press inside the selection at image pixel `ip`: lifts it, drags it until the buttons are
	// released, and moves it there when the release is inside the view.
	void DragSelection(BPoint ip);
	// Tells the window that pixels were edited ('mMOD').
	void SendModified();
	// The view's keys (Keys()).
	void PreviousFileKey();
	void NextFileKey();
	void EscapeKey();
	void ScrollLeftKey();
	void ScrollRightKey();
	void ScrollUpKey();
	void ScrollDownKey();
	// The scroll bar's own view of a scroll: `value` limited to its range.
	float LimitToRange(float value, orientation o, ImageViewport::Scroll kind);
	void FixupScrollBar(orientation o, float bitmapLength, float viewLength);

	ImageLoader& fLoader;
	Preferences fPreferences;
	ImageDocument fDocument;
	ImageViewport fViewport;
	ImageSelection fSelection;
	FolderStepper fStepper;
	bool fDither;
	bool fScaleBilinear;
	Scaler* fScaler;
	bool fSlideShow;
	int32 fSlideShowDelay;
	int32 fSlideShowCountDown;
	int32 fScalingCountDown;
	bool fShowCaption;
};

// ImageSelection: the rectangular selection on a view's image and the mouse drags around it — the
// rectangle (image pixels), the image area it was taken from, the floating selection's pixels
// (shown over the image until they are merged into it), the drag under way (drawing a selection,
// or panning the image) with its anchor, and the marching ants' four edge patterns.
//
// Invariants: rectangles are image-pixel rectangles with whole-number edges; Floating() is NULL
// whenever Has() is false (Set(false) drops it) and, when set, is the size of Rect(); the
// selection owns the floating bitmap. At most one of MakesSelection() and MovesImage() is true.
// The patterns start as the outline's dashes (two pixels on, two off, each edge in the phase
// opposite to the one facing it) and move one step per RotatePatterns.
//
// Threads: the view's window thread.
#pragma once

#include "GraphicsDefs.h"
#include "Point.h"
#include "Rect.h"

class BBitmap;

class ImageSelection
{
public:
	ImageSelection();
	~ImageSelection();
	ImageSelection(const ImageSelection&) = delete;
	ImageSelection& operator=(const ImageSelection&) = delete;

	bool Has() const { return fHasSelection; }
	// Whether there is a selection; the floating pixels go either way.
	void Set(bool has);
	BRect Rect() const { return fSelectionRect; }
	void SetRect(BRect rect) { fSelectionRect = rect; }
	BRect CopyFromRect() const { return fCopyFromRect; }
	void SetCopyFromRect(BRect rect) { fCopyFromRect = rect; }
	// Both rectangles at once: a selection drawn on the image is where it was taken from.
	void SetTakenFrom(BRect rect) { fCopyFromRect = fSelectionRect = rect; }

	// The floating selection's pixels, or NULL while it is only a rectangle on the image.
	BBitmap* Floating() const { return fSelBitmap; }
	// Makes `bitmap` (taken over; NULL: none) the floating pixels.
	void SetFloating(BBitmap* bitmap);
	void DeleteFloating() { SetFloating(nullptr); }

	// The drags.
	bool MakesSelection() const { return fMakesSelection; }
	void SetMakesSelection(bool on) { fMakesSelection = on; }
	bool MovesImage() const { return fMovesImage; }
	void SetMovesImage(bool on) { fMovesImage = on; }
	// The anchor corner in image pixels while a selection is drawn; the last mouse position on
	// the screen while the image is panned.
	BPoint FirstPoint() const { return fFirstPoint; }
	void SetFirstPoint(BPoint point) { fFirstPoint = point; }
	// Whether the ants move on pulses (not while the selection is dragged out of the view).
	bool Animates() const { return fAnimateSelection; }
	void SetAnimates(bool on) { fAnimateSelection = on; }

	// The rectangle from the anchor to `p`, normalised whichever way the mouse went.
	static BRect Spanned(BPoint anchor, BPoint p);
	// `rect`'s corners (or `point`) moved into `image`.
	static void ConstrainTo(BRect& rect, BRect image);
	// Where a bitmap of `mergeBounds` placed at `toRect` lands when only its part inside `image`
	// is drawn: `src` in the bitmap, `dst` in the image (both empty when nothing of it does).
	static void MergeRects(BRect mergeBounds, BRect toRect, BRect image, BRect& src, BRect& dst);

	const pattern& PatternTop() const { return fPatternTop; }
	const pattern& PatternRight() const { return fPatternRight; }
	const pattern& PatternBottom() const { return fPatternBottom; }
	const pattern& PatternLeft() const { return fPatternLeft; }
	// One step of the ants, which run counter-clockwise round the box.
	void RotatePatterns();

private:
	bool fHasSelection = false;
	BRect fSelectionRect{0, 0, -1, -1};
	BRect fCopyFromRect{0, 0, -1, -1};
	BBitmap* fSelBitmap = nullptr;
	bool fMakesSelection = false;
	bool fMovesImage = false;
	BPoint fFirstPoint{0, 0};
	bool fAnimateSelection = true;
	pattern fPatternRight;
	pattern fPatternLeft;
	pattern fPatternTop;
	pattern fPatternBottom;
};

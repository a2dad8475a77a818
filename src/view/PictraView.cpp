// PictraView's construction, destruction and the small operations every other part uses: the
// settings store, the window attachment and the ownership of the image and the scaler.
#include "PictraView.h"

#include "Bitmap.h"
#include "Scaler.h"
#include "Window.h"

const int32 PictraView::fTransformation[4][8] = {
    {1, 2, 3, 0, 7, 4, 5, 6}, // kOpRotateCW
    {3, 0, 1, 2, 5, 6, 7, 4}, // kOpRotateCCW
    {6, 7, 4, 5, 2, 3, 0, 1}, // kOpMirrorLeftRight
    {4, 5, 6, 7, 0, 1, 2, 3}, // kOpMirrorTopBottom
};

PictraView::PictraView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
                       const Preferences& preferences)
    : BView(frame, name, resizingMode, flags), fDither(false), fDocumentIndex(1), fDocumentCount(1),
      fBitmap(nullptr), fSelBitmap(nullptr), fZoom(1.0f), fScaleBilinear(false), fScaler(nullptr),
      fShrinkToBounds(false), fZoomToBounds(false), fScaledToBounds(false), fHasBorder(true),
      fHAlignment(B_ALIGN_LEFT), fVAlignment(B_ALIGN_TOP), fLeft(0), fTop(0), fScaleX(1.0f),
      fScaleY(1.0f), fMovesImage(false), fMakesSelection(false), fFirstPoint(0, 0),
      fAnimateSelection(true), fHasSelection(false), fSelectionRect(0, 0, -1, -1),
      fCopyFromRect(0, 0, -1, -1), fSlideShow(false), fSlideShowDelay(30), fSlideShowCountDown(0),
      fScalingCountDown(10), fShowCaption(false), fInverted(false), fImageOrientation(0),
      fPreview(nullptr), fPreviewArea(0, 0, -1, -1), fRowsFinal(-1), fPendingNext(true),
      fPendingWrap(false), fSkippedCount(0), fSkippedWhy(B_OK), fPreferences(preferences)
{
	// The selection outline's dashes: two pixels on, two off, each edge in the opposite phase of
	// the one facing it.
	for (int i = 0; i < 8; i++) {
		fPatternTop.data[i] = 0x33;
		fPatternBottom.data[i] = 0xcc;
		fPatternRight.data[i] = (i & 2) != 0 ? 0x00 : 0xff;
		fPatternLeft.data[i] = uint8(~fPatternRight.data[i]);
	}

	fDither = fPreferences.Get(preferences::kDither, fDither);
	fShrinkToBounds = fPreferences.Get(preferences::kShrinkToBounds, fShrinkToBounds);
	fZoomToBounds = fPreferences.Get(preferences::kZoomToBounds, fZoomToBounds);
	fSlideShowDelay = fPreferences.Get(preferences::kSlideShowDelay, fSlideShowDelay);
	fScaleBilinear = fPreferences.Get(preferences::kScaleBilinear, fScaleBilinear);

	// Draw paints every visible unit itself, so the platform never erases the view first.
	SetViewColor(B_TRANSPARENT_COLOR);
	SetHighColor(0, 0, 0, 255);
	SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetPenSize(1.0f);
}

PictraView::~PictraView()
{
	// Decodes still running stop at their next band; their jobs free what they hold.
	CancelPending();
	ImageLoader::Forget(this);
	DeleteBitmap();
}

void PictraView::AttachedToWindow()
{
	fUndo.SetWindow(Window());
	FixupScrollBars();
}

void PictraView::SettingsSetBool(const Preference<bool>& setting, bool value)
{
	fPreferences.Set(setting, value);
}

void PictraView::DeleteScaler()
{
	if (fScaler != nullptr) {
		fScaler->Stop();
		delete fScaler;
		fScaler = nullptr;
	}
	fScalingCountDown = 3;
}

void PictraView::DeleteBitmap()
{
	DeleteScaler();
	DeleteSelBitmap();
	ReleaseBitmap();
}

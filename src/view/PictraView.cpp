// PictraView's construction, destruction and the small operations every other part uses: the
// settings store, the window attachment and the ownership of the image and the scaler.
#include "PictraView.h"

#include "Application.h"
#include "Bitmap.h"
#include "PictraApp.h"
#include "PictraSettings.h"
#include "Scaler.h"
#include "Window.h"

const int32 PictraView::fTransformation[4][8] = {
    {1, 2, 3, 0, 7, 4, 5, 6}, // kOpRotateCW
    {3, 0, 1, 2, 5, 6, 7, 4}, // kOpRotateCCW
    {6, 7, 4, 5, 2, 3, 0, 1}, // kOpMirrorLeftRight
    {4, 5, 6, 7, 0, 1, 2, 3}, // kOpMirrorTopBottom
};

PictraView::PictraView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fDither(false), fDocumentIndex(1), fDocumentCount(1),
      fBitmap(nullptr), fSelBitmap(nullptr), fZoom(1.0f), fScaleBilinear(false), fScaler(nullptr),
      fShrinkToBounds(false), fZoomToBounds(false), fScaledToBounds(false), fHasBorder(true),
      fHAlignment(B_ALIGN_LEFT), fVAlignment(B_ALIGN_TOP), fLeft(0), fTop(0), fScaleX(1.0f),
      fScaleY(1.0f), fMovesImage(false), fMakesSelection(false), fFirstPoint(0, 0),
      fAnimateSelection(true), fHasSelection(false), fSelectionRect(0, 0, -1, -1),
      fCopyFromRect(0, 0, -1, -1), fSlideShow(false), fSlideShowDelay(30), fSlideShowCountDown(0),
      fScalingCountDown(10), fShowCaption(false), fInverted(false), fImageOrientation(0),
      fPreview(nullptr), fPreviewArea(0, 0, -1, -1), fRowsFinal(-1), fPendingNext(true),
      fPendingWrap(false), fSkippedCount(0), fSkippedWhy(B_OK)
{
	// The selection outline's dashes: two pixels on, two off, each edge in the opposite phase of
	// the one facing it.
	for (int i = 0; i < 8; i++) {
		fPatternTop.data[i] = 0x33;
		fPatternBottom.data[i] = 0xcc;
		fPatternRight.data[i] = (i & 2) != 0 ? 0x00 : 0xff;
		fPatternLeft.data[i] = uint8(~fPatternRight.data[i]);
	}

	if (PictraSettings* settings = Settings(); settings != nullptr && settings->Lock()) {
		fDither = settings->GetBool("Dither", fDither);
		fShrinkToBounds = settings->GetBool("ShrinkToBounds", fShrinkToBounds);
		fZoomToBounds = settings->GetBool("ZoomToBounds", fZoomToBounds);
		fSlideShowDelay = settings->GetInt32("SlideShowDelay", fSlideShowDelay);
		fScaleBilinear = settings->GetBool("ScaleBilinear", fScaleBilinear);
		settings->Unlock();
	}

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

PictraSettings* PictraView::Settings()
{
	auto* app = dynamic_cast<PictraApp*>(be_app);
	return app != nullptr ? app->Settings() : nullptr;
}

void PictraView::SettingsSetBool(const char* name, bool value)
{
	PictraSettings* settings = Settings();
	if (settings == nullptr || !settings->Lock())
		return;
	settings->SetBool(name, value);
	settings->Unlock();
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

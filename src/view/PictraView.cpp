// PictraView's construction, destruction and the small operations every other part uses: the
// settings, the window attachment, the scaler's ownership and what the document tells the view.
#include "PictraView.h"

#include "Bitmap.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "Scaler.h"
#include "Window.h"

const int32 (&PictraView::fTransformation)[4][8] = ImageDocument::fTransformation;

PictraView::PictraView(BRect frame, const char* name, uint32 resizingMode, uint32 flags,
                       ImageLoader& loader, const Preferences& preferences)
    : BView(frame, name, resizingMode, flags), fLoader(loader), fPreferences(preferences),
      fDocument(this), fDither(false), fScaleBilinear(false), fScaler(nullptr), fSlideShow(false),
      fSlideShowDelay(30), fSlideShowCountDown(0), fScalingCountDown(10), fShowCaption(false)
{
	using namespace preferences;
	fDither = fPreferences.Get(kDither, fDither);
	fViewport.SetShrinkToBounds(fPreferences.Get(kShrinkToBounds, fViewport.ShrinkToBounds()));
	fViewport.SetZoomToBounds(fPreferences.Get(kZoomToBounds, fViewport.ZoomToBounds()));
	fSlideShowDelay = fPreferences.Get(kSlideShowDelay, fSlideShowDelay);
	fScaleBilinear = fPreferences.Get(kScaleBilinear, fScaleBilinear);

	// Draw paints every visible unit itself, so the platform never erases the view first.
	SetViewColor(B_TRANSPARENT_COLOR);
	SetHighColor(0, 0, 0, 255);
	SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetPenSize(1.0f);
}

PictraView::~PictraView()
{
	// Decodes still running stop at their next band; their jobs free what they hold.
	fStepper.CancelPending();
	fLoader.Forget(this);
	DeleteBitmap();
}

void PictraView::AttachedToWindow()
{
	fDocument.Undo().SetWindow(Window());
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
	fDocument.Clear();
}

void PictraView::ImageWillChange()
{
	// The scaler reads the image: it is stopped before the image goes.
	DeleteScaler();
}

void PictraView::DecodeEnded(status_t status)
{
	Invalidate();
	if (status == B_OK) {
		PreloadNeighbours();
		return;
	}
	// Reported as any first load that fails; the window goes.
	if (status != B_CANCELED)
		BMessenger(Window()).SendMessage(kMsgLoadFailed);
}

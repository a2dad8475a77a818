// The document window's shell: construction and layout, the opening in order with the other
// windows (shown once its first picture is ready), the load-failure path, the settings it reads
// and its title.
#include "PictraWindow.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraStatusView.h"
#include "PictraView.h"
#include "Screen.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "String.h"

namespace
{

constexpr char kLoadFailedText[] =
    "Could not load image! Either the file or an image translator for it does not exist.";

// The status bar's width, and so where the horizontal scroll bar begins.
constexpr float kStatusWidth = 190;

// The pulses (of 0.1 s) a window waits for its first picture before it shows without it.
constexpr int32 kPatiencePulses = 10;

} // namespace

PictraWindow::PictraWindow(const entry_ref* ref, ImageLoader& loader,
                           const Preferences& preferences)
    : BWindow(BRect(5, 24, 250, 100), "", B_DOCUMENT_WINDOW, 0), fSavePanel(nullptr), fBar(nullptr),
      fOpenMenu(nullptr), fBrowseMenu(nullptr), fGoToPageMenu(nullptr),
      fSlideShowDelayMenu(nullptr), fImageView(nullptr), fStatusView(nullptr), fModified(false),
      fFullScreen(false), fWindowFrame(0, 0, -1, -1), fShowCaption(true), fPrintSettings(nullptr),
      fSized(false), fPageMenuCount(0), fPreferences(preferences), fAnnounced(false),
      fLoadFailed(false), fFailAfterShowing(false), fShown(false), fWaitedPulses(0)
{
	LoadSettings();

	fBar = new BMenuBar(BRect(0, 0, Bounds().right, 20), "menu_bar");
	LoadMenus(fBar);

	// The image view fills the window below the menu bar, leaving room for the scroll bars. The
	// bar keeps its frame when it is attached (it is not shrunk to its font), and the display
	// shows it over whatever lies beneath, so the view begins on the row after the bar's last.
	BRect bounds = Bounds();
	BRect image(bounds.left, fBar->Bounds().bottom + 1, bounds.right - B_V_SCROLL_BAR_WIDTH,
	            bounds.bottom - B_H_SCROLL_BAR_HEIGHT);
	fImageView =
	    new PictraView(image, "image_view", B_FOLLOW_ALL,
	                   B_WILL_DRAW | B_FRAME_EVENTS | B_FULL_UPDATE_ON_RESIZE | B_PULSE_NEEDED,
	                   loader, fPreferences);
	// The window places its own scroll bars; the scroll view only draws the one-unit border.
	AddChild(new BScrollView("image_scroller", fImageView, B_FOLLOW_ALL, 0, false, false,
	                         B_PLAIN_BORDER));
	AddChild(fBar);

	// The bars and the status bar reach one unit past the window's edges, so that their outer
	// borders fall outside it.
	bounds = Bounds();
	AddChild(new BScrollBar(
	    BRect(image.left + kStatusWidth, image.bottom + 1, image.right + 1, bounds.bottom + 1),
	    "hscroll", fImageView, 0, 150, B_HORIZONTAL));
	fStatusView =
	    new PictraStatusView(BRect(0, image.bottom + 1, kStatusWidth - 1, bounds.bottom + 1),
	                         "status_view", B_FOLLOW_BOTTOM, B_WILL_DRAW);
	fStatusView->SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
	AddChild(fStatusView);
	bounds = Bounds();
	AddChild(
	    new BScrollBar(BRect(image.right + 1, image.top - 1, bounds.right + 1, image.bottom + 1),
	                   "vscroll", fImageView, 0, 150, B_VERTICAL));

	SetSizeLimits(250, 100000, 100, 100000);

	auto* viewMenu = new BMenu("View");
	BuildViewMenu(viewMenu);
	fBar->AddItem(viewMenu);
	MarkMenuItem(fBar, kMsgDitherImage, fImageView->GetDither());
	SetPulseRate(100000);

	// The first picture: a screen's rows at 1:1, or a reduced decode for an image that will be
	// fitted to the window; the rest is decoded while the window is on screen.
	const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	FirstPicture first;
	first.rows = screen.IsValid() ? int32(screen.Height()) + 1 : 0;
	first.fitted = fImageView->GetShrinkToBounds();
	first.screen = screen;
	// Kept apart from fLoadFailed, which belongs to the window's thread once it runs.
	const bool noFile = fImageView->BeginImage(ref, first) != B_OK;
	fImageView->MakeFocus(true);

	// The window's thread starts now, with the window hidden: it hears of the image and tells
	// the application when it may be shown.
	Hide();
	Show();
	if (noFile)
		PostMessage(kMsgLoadFailed);
	// The application answers every window with the clipboard state, so "Paste" starts right.
	be_app_messenger.SendMessage(B_CLIPBOARD_CHANGED);
}

PictraWindow::~PictraWindow()
{
	delete fSavePanel;
	delete fPrintSettings;
}

void PictraWindow::AnnounceReady(bool failed)
{
	if (fAnnounced)
		return;
	fAnnounced = true;
	BMessage ready(kMsgWindowReady);
	ready.AddBool("failed", failed);
	ready.AddMessenger("window", BMessenger(this));
	be_app_messenger.SendMessage(&ready);
}

void PictraWindow::ShowWhenAsked()
{
	if (fShown)
		return;
	BMessage done(kMsgWindowShown);
	done.AddBool("failed", fLoadFailed);
	done.AddMessenger("window", BMessenger(this));
	if (fLoadFailed) {
		// Reported on the window's own thread; the window was never shown, and goes. The next
		// window shows once the alert is answered.
		ReportLoadFailure();
		be_app_messenger.SendMessage(&done);
		Quit();
		return;
	}
	fShown = true;
	// Titled as it shows (a window is found by its title once it is there).
	UpdateTitle();
	// A first image still decoding sizes the window when it comes (UpdateStatus).
	if (fImageView->GetBitmap() != nullptr) {
		if (!fSized)
			SizeToFirstImage();
		fImageView->AddToRecentDocuments();
	}
	// The display has the window's size before it shows the window.
	UpdateIfNeeded();
	Show();
	be_app_messenger.SendMessage(&done);
	if (fFailAfterShowing)
		PostMessage(kMsgLoadFailed);
}

void PictraWindow::ReportLoadFailure()
{
	auto* alert = new BAlert("Pictra", kLoadFailedText, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
	                         B_INFO_ALERT);
	alert->Go();
}

void PictraWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	switch (message->what) {
	case kMsgLoadFailed:
		if (!fShown && fImageView->GetBitmap() != nullptr) {
			// First rows came before the failure: the window shows them when its turn comes,
			// and reports then.
			fFailAfterShowing = true;
			AnnounceReady(false);
			return;
		}
		if (!fShown) {
			// Before the window showed: it never will; the application says when to report.
			fLoadFailed = true;
			AnnounceReady(true);
			return;
		}
		// The image failed after its first picture was shown: reported as any load that fails,
		// and the window goes.
		ReportLoadFailure();
		Quit();
		return;
	case kMsgShowWindow:
		ShowWhenAsked();
		return;
	case B_PULSE:
		// Without a first picture after a while, the window shows without its image.
		if (!fAnnounced && ++fWaitedPulses >= kPatiencePulses)
			AnnounceReady(false);
		break;
	default:
		break;
	}
	// The decode guard: a command on the pixels waits for the whole image, and does nothing
	// without one (none yet, or one that did not decode whole).
	if (const WindowCommand* command = FindCommand(message->what);
	    command != nullptr && command->pixels == PixelUse::kWholeImage && fImageView != nullptr &&
	    fImageView->GetWholeBitmap() == nullptr)
		return;
	BWindow::DispatchMessage(message, handler);
}

status_t PictraWindow::InitCheck()
{
	return fImageView != nullptr && !fLoadFailed &&
	               (fImageView->GetBitmap() != nullptr || fImageView->IsOpening())
	           ? B_OK
	           : B_ERROR;
}

void PictraWindow::SizeToFirstImage()
{
	fSized = true;
	fImageView->FlushToLeftTop();
	// Full screen keeps its frame; the image is sized to when the window was made.
	if (!fFullScreen)
		WindowRedimension(fImageView->GetBitmap());
}

void PictraWindow::UpdateTitle()
{
	BString path;
	fImageView->GetPath(&path);
	SetTitle(path.String());
}

void PictraWindow::LoadSettings()
{
	// Outside Pictra's application there is no store: the window keeps its own defaults.
	if (fPreferences.Store() == nullptr)
		return;
	using namespace preferences;
	fShowCaption = fPreferences.Get(kShowCaption, fShowCaption);
	fPrintOptions.SetBounds(BRect(0, 0, 1023, 767));
	fPrintOptions.fOption = fPreferences.Get(kPrintOption, fPrintOptions.fOption);
	fPrintOptions.SetZoomFactor(fPreferences.Get(kPrintZoomFactor, fPrintOptions.fZoomFactor));
	fPrintOptions.SetDPI(fPreferences.Get(kPrintDPI, fPrintOptions.fDPI));
	fPrintOptions.SetWidth(fPreferences.Get(kPrintOptionWidth, fPrintOptions.fWidth));
	fPrintOptions.SetHeight(fPreferences.Get(kPrintOptionHeight, fPrintOptions.fHeight));
}

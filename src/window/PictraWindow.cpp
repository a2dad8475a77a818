// The document window's shell: construction and layout, the load-failure path, the settings it
// reads and its title.
#include "PictraWindow.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "FilePanel.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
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

} // namespace

PictraWindow::PictraWindow(const entry_ref* ref, const Preferences& preferences)
    : BWindow(BRect(5, 24, 250, 100), "", B_DOCUMENT_WINDOW, 0), fSavePanel(nullptr), fBar(nullptr),
      fOpenMenu(nullptr), fBrowseMenu(nullptr), fGoToPageMenu(nullptr),
      fSlideShowDelayMenu(nullptr), fImageView(nullptr), fStatusView(nullptr), fModified(false),
      fFullScreen(false), fWindowFrame(0, 0, -1, -1), fShowCaption(true), fPrintSettings(nullptr),
      fSized(false), fPageMenuCount(0), fPreferences(preferences)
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
	fImageView = new PictraView(
	    image, "image_view", B_FOLLOW_ALL,
	    B_WILL_DRAW | B_FRAME_EVENTS | B_FULL_UPDATE_ON_RESIZE | B_PULSE_NEEDED, fPreferences);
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

	// The first picture: a screen's rows at 1:1, or a reduced decode for an image that will be
	// fitted to the window; the rest is decoded while the window is on screen.
	const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	fImageView->BeginImage(ref, screen.IsValid() ? int32(screen.Height()) + 1 : 0,
	                       fImageView->GetShrinkToBounds(), screen);
	if (InitCheck() != B_OK) {
		// Reported on the calling (application) thread; the window is never shown, and its
		// creator disposes of it.
		auto* alert = new BAlert("Pictra", kLoadFailedText, "OK", nullptr, nullptr,
		                         B_WIDTH_AS_USUAL, B_INFO_ALERT);
		alert->Go();
	} else {
		auto* viewMenu = new BMenu("View");
		BuildViewMenu(viewMenu);
		fBar->AddItem(viewMenu);
		MarkMenuItem(fBar, kMsgDitherImage, fImageView->GetDither());
		UpdateTitle();
		SetPulseRate(100000);
		// A first image still decoding sizes the window when it comes (UpdateStatus).
		if (fImageView->GetBitmap() != nullptr)
			SizeToFirstImage();
		fImageView->MakeFocus(true);
		Show();
	}
	// The application answers every window with the clipboard state, so "Paste" starts right.
	be_app_messenger.SendMessage(B_CLIPBOARD_CHANGED);
}

PictraWindow::~PictraWindow()
{
	delete fSavePanel;
	delete fPrintSettings;
}

namespace
{

// Whether a message reads or changes the image's pixels, and so must wait until it is decoded.
bool NeedsWholeImage(const BMessage* message)
{
	switch (message->what) {
	case B_KEY_DOWN: {
		// The browsing keys move on without the rest of this image; a Command key is a shortcut,
		// whose command is looked at when it arrives (Close must never wait).
		const char* bytes = nullptr;
		const bool browsing =
		    message->FindString("bytes", &bytes) == B_OK && bytes != nullptr &&
		    (bytes[0] == B_SPACE || bytes[0] == B_ENTER || bytes[0] == B_BACKSPACE) &&
		    bytes[1] == '\0';
		return !browsing && (message->GetInt32("modifiers", 0) & B_COMMAND_KEY) == 0;
	}
	case B_MOUSE_DOWN:
	case B_SIMPLE_DATA:
	case B_UNDO:
	case B_CUT:
	case B_COPY:
	case B_PASTE:
	case B_SELECT_ALL:
	case kMsgSelectAll:
	case kMsgClearSelection:
	case kMsgPrepareForPrint:
	case kMsgPrint:
	case kMsgRotate90:
	case kMsgRotate270:
	case kMsgMirrorVertical:
	case kMsgMirrorHorizontal:
	case kMsgInvert:
		return true;
	default:
		return false;
	}
}

} // namespace

void PictraWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == kMsgLoadFailed) {
		// The image failed after its first picture was shown: reported as any load that fails,
		// and the window goes.
		auto* alert = new BAlert("Pictra", kLoadFailedText, "OK", nullptr, nullptr,
		                         B_WIDTH_AS_USUAL, B_INFO_ALERT);
		alert->Go();
		Quit();
		return;
	}
	if (fImageView != nullptr && NeedsWholeImage(message)) {
		if (fImageView->IsLoading())
			fImageView->FinishLoading();
		// No image yet (the first one still decoding): nothing to read or change.
		if (fImageView->GetBitmap() == nullptr)
			return;
	}
	BWindow::DispatchMessage(message, handler);
}

status_t PictraWindow::InitCheck()
{
	return fImageView != nullptr && (fImageView->GetBitmap() != nullptr || fImageView->IsOpening())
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

#include "PictraApp.h"

#include <algorithm>

#include "Alert.h"
#include "AppDefs.h"
#include "Catalog.h"
#include "Clipboard.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraWindow.h"
#include "StartupLog.h"
#include "Window.h"

namespace
{

constexpr const char* kAboutTitle = kit::TranslateLater("About Pictra");
constexpr const char* kAboutText = kit::TranslateLater("Tolva Pictra\n"
                                                       "\n"
                                                       "Written by the Pictra developers.");

} // namespace

// The settings store is built (and so loaded) right after the BApplication part, before the
// open panel, which is a window of the application from here on.
PictraApp::PictraApp(std::unique_ptr<ImageLoader> loader)
    : BApplication(APP_SIG), fLoader(std::move(loader)), fOpenPanel(nullptr), fPulseStarted(false),
      fPreferences(&fSettings), fShowing(false), fReady(false), fPanelDecided(false),
      fOpenedDocument(false)
{
	if (fLoader == nullptr)
		fLoader = std::make_unique<ImageLoader>();
	fOpenPanel = new BFilePanel();
}

PictraApp::~PictraApp()
{
	delete fOpenPanel;
	// fSettings goes next: its destructor writes the settings file; then the loader, which
	// cancels what still decodes.
}

void PictraApp::ArgvReceived(int32 argc, char** argv)
{
	BMessage* message = nullptr;
	for (int32 i = 1; i < argc; i++) {
		entry_ref ref;
		// A path whose folder does not exist cannot be named: it is skipped without a word.
		if (argv[i] == nullptr || get_ref_for_path(argv[i], &ref) != B_OK)
			continue;
		if (message == nullptr)
			message = new BMessage(B_REFS_RECEIVED);
		message->AddRef("refs", &ref);
	}
	if (message != nullptr) {
		RefsReceived(message);
		delete message;
	}
}

void PictraApp::RefsReceived(BMessage* message)
{
	type_code type = 0;
	int32 count = 0;
	if (message->GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE)
		return;
	for (int32 i = 0; i < count; i++) {
		entry_ref ref;
		if (message->FindRef("refs", i, &ref) == B_OK)
			Open(&ref);
	}
}

void PictraApp::Open(const entry_ref* ref)
{
	// The window loads the file, and shows itself or reports the failure when its turn comes; one
	// that could not load its image is never shown and goes by itself.
	kit::NotePhase("window-create");
	auto* window = new PictraWindow(ref, *fLoader, fPreferences, fLaunchOptions);
	kit::NotePhase("window-created");
	Opening opening;
	opening.window = BMessenger(window);
	opening.launch = !fReady;
	fOpening.push_back(opening);
	if (opening.launch)
		fLaunchLoads.push_back(opening.window);
}

void PictraApp::SetLaunchOptions(const LaunchOptions& options)
{
	fLaunchOptions = options;
	if (options.fit)
		fPreferences.OverrideForRun(preferences::kShrinkToBounds, true);
	// A zoom factor is seen only without a fit mode.
	if (options.zoom > 0) {
		if (!options.fit)
			fPreferences.OverrideForRun(preferences::kShrinkToBounds, false);
		fPreferences.OverrideForRun(preferences::kZoomToBounds, false);
	}
	// In pulses of a tenth of a second, as the slide delay is kept (at least one).
	if (options.slideSeconds > 0)
		fPreferences.OverrideForRun(preferences::kSlideShowDelay,
		                            std::max<int32>(1, int32(options.slideSeconds * 10.0f)));
}

void PictraApp::WindowReady(BMessage* message)
{
	BMessenger window;
	if (message->FindMessenger("window", &window) != B_OK)
		return;
	for (Opening& opening : fOpening)
		if (opening.window == window)
			opening.ready = true;
	ShowNextWindow();
}

void PictraApp::ShowNextWindow()
{
	// One at a time, in order: the next is asked once the one before has shown.
	while (!fShowing && !fOpening.empty() && fOpening.front().ready) {
		if (fOpening.front().window.SendMessage(kMsgShowWindow) == B_OK) {
			fShowing = true;
			return;
		}
		// Gone meanwhile (the program is quitting): the next one's turn.
		fOpening.pop_front();
	}
	DecideOpenPanel();
}

void PictraApp::WindowShown(BMessage* message)
{
	BMessenger window;
	if (message->FindMessenger("window", &window) != B_OK)
		return;
	if (!message->GetBool("failed", false))
		fOpenedDocument = true;
	if (!fOpening.empty() && fOpening.front().window == window) {
		fOpening.pop_front();
		fShowing = false;
	}
	ShowNextWindow();
}

void PictraApp::WindowLoaded(BMessage* message)
{
	BMessenger window;
	if (message->FindMessenger("window", &window) != B_OK)
		return;
	LaunchLoadEnded(window);
	DecideOpenPanel();
}

void PictraApp::LaunchLoadEnded(const BMessenger& window)
{
	fLaunchLoads.erase(std::remove(fLaunchLoads.begin(), fLaunchLoads.end(), window),
	                   fLaunchLoads.end());
}

void PictraApp::WindowQuit(BMessage* message)
{
	BMessenger window;
	if (message->FindMessenger("window", &window) != B_OK)
		return;
	LaunchLoadEnded(window);
	// A window that quits before its turn (the program is quitting) gives the turn on.
	for (auto it = fOpening.begin(); it != fOpening.end(); ++it) {
		if (it->window != window)
			continue;
		if (it == fOpening.begin())
			fShowing = false;
		fOpening.erase(it);
		break;
	}
	ShowNextWindow();
}

void PictraApp::ReadyToRun()
{
	fReady = true;
	DecideOpenPanel();
	be_clipboard->StartWatching(be_app_messenger);
}

void PictraApp::DecideOpenPanel()
{
	if (!fReady || fPanelDecided || !fLaunchLoads.empty())
		return;
	for (const Opening& opening : fOpening)
		if (opening.launch)
			return;
	fPanelDecided = true;
	// No document window showed: none was asked for, or every one failed before it could.
	if (!fOpenedDocument)
		fOpenPanel->Show();
	else
		StartPulse();
}

void PictraApp::StartPulse()
{
	if (fPulseStarted)
		return;
	fPulseStarted = true;
	SetPulseRate(kQuitPulseRate);
}

void PictraApp::Pulse()
{
	if (IsLaunching())
		return;
	// Only the open panel's window is left: no document, dialog or alert remains.
	if (CountWindows() <= 1)
		PostMessage(B_QUIT_REQUESTED);
}

void PictraApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kMsgOpenFilePanel:
		fOpenPanel->Show();
		break;
	case B_CANCEL:
		// The open panel went away (cancelled, closed or done): from now on the program may
		// quit when its last window closes.
		StartPulse();
		break;
	case B_CLIPBOARD_CHANGED:
		CheckClipboard();
		break;
	case kMsgWindowQuit:
		WindowQuit(message);
		break;
	case kMsgWindowLoaded:
		WindowLoaded(message);
		break;
	case kMsgWindowReady:
		WindowReady(message);
		break;
	case kMsgWindowShown:
		WindowShown(message);
		break;
	default:
		BApplication::MessageReceived(message);
		break;
	}
}

void PictraApp::CheckClipboard()
{
	// Told by the types the clipboard offers alone: another program's image is fetched and
	// decoded only when a window pastes it.
	bool available = false;
	if (be_clipboard->Lock()) {
		available = be_clipboard->HoldsBitmap();
		be_clipboard->Unlock();
	}
	// Sent after the clipboard's lock is released; the windows only get it queued.
	BMessage state(kMsgClipboardState);
	state.AddBool("data_available", available);
	BroadcastToWindows(&state);
}

void PictraApp::BroadcastToWindows(BMessage* message)
{
	// Messengers, not window pointers: a window may quit on its own thread at any moment.
	for (const BMessenger& window : WindowMessengers())
		window.SendMessage(message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void PictraApp::AboutRequested()
{
	auto* alert =
	    new BAlert(kit::Translate(kAboutTitle), kit::Translate(kAboutText), kit::Translate("OK"),
	               nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->Go();
}

bool PictraApp::QuitRequested()
{
	if (BApplication::QuitRequested())
		return true;
	// The windows are asked in order and each that agrees is closed at once, so a quit that a
	// later window refused may have closed the open panel's window already. The panel is built
	// again: the quit pulse counts on its window, and "Open" must still work.
	if (fOpenPanel->Window() == nullptr) {
		delete fOpenPanel;
		fOpenPanel = new BFilePanel();
	}
	return false;
}

void PictraApp::Quit()
{
	be_clipboard->StopWatching(be_app_messenger);
	BApplication::Quit();
}

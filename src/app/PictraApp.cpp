#include "PictraApp.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Clipboard.h"
#include "Entry.h"
#include "FilePanel.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraWindow.h"
#include "StartupLog.h"
#include "Window.h"

const char* APP_SIG = "application/x-vnd.Kel-Pictra";

namespace
{

constexpr char kAboutTitle[] = "About Pictra";
constexpr char kAboutText[] = "Tolva Pictra\n"
                              "\n"
                              "Written by the Pictra developers.";

} // namespace

// The settings store is built (and so loaded) right after the BApplication part, before the
// open panel, which is a window of the application from here on.
PictraApp::PictraApp() : BApplication(APP_SIG), fOpenPanel(nullptr), fPulseStarted(false)
{
	fOpenPanel = new BFilePanel();
}

PictraApp::~PictraApp()
{
	delete fOpenPanel;
	// fSettings goes next: its destructor writes the settings file.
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
	// The window loads, shows or reports the file by itself. One that could not load its image
	// was never shown and is disposed of here, so that no window is left behind.
	kit::NotePhase("window-create");
	auto* window = new PictraWindow(ref);
	kit::NotePhase("window-created");
	if (window->InitCheck() != B_OK && window->Lock())
		window->Quit();
}

void PictraApp::ReadyToRun()
{
	// The open panel's own window is always counted: 1 means no document window opened.
	if (CountWindows() == 1)
		fOpenPanel->Show();
	else
		StartPulse();
	be_clipboard->StartWatching(be_app_messenger);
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
	    new BAlert(kAboutTitle, kAboutText, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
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

// PictraWindow: the document window, one per open file. It builds its menu bar (File, Edit,
// Browse, Image, View), a scroll view around the image view (PictraView, which owns, loads,
// draws and navigates the image), its own two scroll bars and the status bar; it carries out its
// commands through its one table of them (Commands(), WindowCommands.h), which also gives the
// menus their labels, shortcuts and enabled states and tells which commands wait for the whole
// image and which ask the close prompt; it keeps menu marks, the "Go To Page" submenu, the status
// text and the title in step with the view's reports ('mUPS', 'mSEL', 'mUNS', 'mMOD') and the
// application's clipboard state ('mCLP'), sizes itself once to its image and switches
// full-screen mode. Save As writes the shown bitmap through the chosen translator into the file
// the save panel names; the "Open" submenu lists the recent documents (RecentDocumentsMenu).
//
// Life: created by PictraApp::Open with the file's reference, the application's loader and its
// preferences. The constructor starts the image's decode (or takes over its prefetch) and starts
// the window's thread with the window hidden; it waits for nothing. Once the image's first
// picture is ready (the rows of a screen, a reduced decode for a fitted image, or the whole
// image), or a second has passed without one, or the load failed, the window tells the
// application (kMsgWindowReady), which answers in the order the windows were made
// (kMsgShowWindow): the window then sizes itself to its image and shows itself, or, when the
// load failed, shows the load-failure alert on its own thread without ever being shown, and
// quits; either way it tells the application it is done (kMsgWindowShown). A first image that
// comes later sizes the window when it comes; until then the window shows no image but answers,
// and closes at once. An image that fails to decode after the window was shown gets the same
// alert, and the window quits; one that fails after its first rows but before its window's turn
// to show is shown with them first. The application is asked to rebroadcast the clipboard state as
// the window is made.
//
// While the image is still being decoded, a command that reads or changes its pixels (the
// editing, image, print commands; the view's own edits, drags and drops) first waits for the
// decode to end; everything else — drawing, scrolling, zooming, fitting, full screen, page and
// file steps, the slide show, the menus, closing — acts at once on what is decoded so far. A
// confirmed save makes its file before it waits, so that a failure to write is told at once.
// While there is no image yet, the commands on pixels do nothing.
//
// Invariants: the window always sits at (5, 24) when created; only its size follows the image.
// fWindowFrame holds the frame to return to while fFullScreen is on. fSavePanel is non-NULL only
// while a save panel is open, and then the window refuses to close; at most one exists. fModified
// is true from an edit ('mMOD') until a confirmed close prompt or a successful save. A save never
// destroys the file it replaces: the image is written to a temporary file beside it, which takes
// the file's place only once the whole image was written (AtomicFile).
#pragma once

#include <vector>

#include "ImageLoader.h"
#include "Message.h"
#include "PictraViewOwner.h"
#include "Preferences.h"
#include "PrintOptions.h"
#include "Rect.h"
#include "Window.h"
#include "WindowCommands.h"

class BBitmap;
class BFilePanel;
class BMenu;
class BMenuBar;
class BMenuItem;
class PictraStatusView;
class PictraView;
class RecentDocumentsMenu;
struct entry_ref;

class PictraWindow : public BWindow, public PictraViewOwner
{
public:
	// `loader` (the application's, which outlives the window) brings its images; `preferences`:
	// the application's, read for the window's settings and its view's.
	PictraWindow(const entry_ref* ref, ImageLoader& loader, const Preferences& preferences);
	~PictraWindow() override;

	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void Quit() override;
	bool QuitRequested() override;
	void FrameResized(float width, float height) override;

	// Shell and layout.
	status_t InitCheck();
	void UpdateTitle();
	void LoadSettings();

	// The window's commands, in the order of the menus; every code once.
	static const std::vector<WindowCommand>& Commands();
	// The command of `code`, or NULL.
	static const WindowCommand* FindCommand(uint32 code);

	// Menus.
	void LoadMenus(BMenuBar* bar);
	// Fills `menu` with the View items, marked and enabled from the view's and the window's
	// state; the view's pop-up menu uses it too. Registers Command+Enter for full screen.
	void BuildViewMenu(BMenu* menu) override;
	BMenuItem* AddItemMenu(BMenu* menu, const char* label, uint32 code, char shortcut,
	                       uint32 modifiers, CommandTarget target, bool enabled);
	// The item of the command `code`, as the table describes it.
	BMenuItem* AddCommandItem(BMenu* menu, uint32 code);
	BMenuItem* AddDelayItem(BMenu* menu, const char* label, float seconds);

	// Dispatch and closing.
	void MarkMenuItem(BMenu* menu, uint32 code, bool marked);
	void EnableMenuItem(BMenu* menu, uint32 code, bool enabled);
	bool ToggleMenuItem(uint32 code);
	// Every command's item in `menu` enabled as the table says for the window's state now.
	void UpdateMenuStates(BMenu* menu);
	void MarkSlideShowDelay(float seconds);
	bool ClosePrompt() override;
	bool CanQuit();

	// Sizing and full screen.
	void WindowRedimension(const BBitmap* bitmap);
	// The fit modes: shrink a larger image to the window, or zoom a smaller one to it.
	enum class Fit { kShrink, kZoom };
	void ResizeToWindow(Fit fit, uint32 code);
	void ToggleFullScreen();

	// Save As. SaveAs opens the save panel for the format a "Save As…" item names ("be:translator",
	// "be:type"); SaveToFile writes the image into the folder and name the panel confirmed
	// ('mFSP'), and tells the user "Error writing image file." when that fails.
	void SaveAs(BMessage* message);
	void SaveToFile(BMessage* message);

	// Printing (PictraWindowPrinting.cpp).
	bool PageSetup();
	void PrepareForPrint();
	void Print(BMessage* message);
	void SavePrintOptions();

	// State, for the view's pop-up menu and for tests.
	PictraView* ImageView() const { return fImageView; }
	PictraStatusView* StatusView() const { return fStatusView; }
	BMenuBar* MenuBar() const { return fBar; }
	bool IsModified() const { return fModified; }
	bool HasSavePanel() const { return fSavePanel != nullptr; }
	RecentDocumentsMenu* OpenMenu() const { return fOpenMenu; }
	bool InFullScreen() const { return fFullScreen; }
	BRect SavedFrame() const { return fWindowFrame; }
	bool ShowsCaption() const { return fShowCaption; }
	const PrintOptions& Options() const { return fPrintOptions; }
	const WindowState& State() const { return fState; }

private:
	// Carries out `message` through the table: false when no command has its code.
	bool Dispatch(BMessage* message);
	// 'mGTP': the page of "page" (1-based), when it exists and the image may be left.
	void GoToPage(BMessage* message);
	// 'mSSW': stops the slide show, or starts it when the image may be left.
	void ToggleSlideShow();
	// The window tells the application it may be shown (or that its load failed), once.
	void AnnounceReady(bool failed);
	// The application's turn for this window: show it, or report its failure and go.
	void ShowWhenAsked();
	void ReportLoadFailure();
	// The status update on 'mUPS': page items, page menu, Invert, status text, title; and the
	// window's one resize to its first image, when that image came after the window showed.
	void UpdateStatus(BMessage* message);
	// Scrolls the view to the image's top left and sizes the window to it, once.
	void SizeToFirstImage();

	BFilePanel* fSavePanel;
	BMenuBar* fBar;
	RecentDocumentsMenu* fOpenMenu;
	BMenu* fBrowseMenu;
	BMenu* fGoToPageMenu;
	BMenu* fSlideShowDelayMenu;
	PictraView* fImageView;
	PictraStatusView* fStatusView;
	bool fModified;
	bool fFullScreen;
	BRect fWindowFrame;
	bool fShowCaption;
	BMessage* fPrintSettings;
	PrintOptions fPrintOptions;
	bool fSized;          // the window has sized itself to its first image
	int32 fPageMenuCount; // the page count the "Go To Page" submenu was built for
	Preferences fPreferences;
	WindowState fState;
	bool fAnnounced;        // the application was told the window may be shown
	bool fLoadFailed;       // the first image could not be loaded
	bool fFailAfterShowing; // it failed after its first rows, before the window showed them
	bool fShown;            // the window has shown itself
	int32 fWaitedPulses;    // pulses waited for the first picture
};

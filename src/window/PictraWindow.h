// PictraWindow: the document window, one per open file. It builds its menu bar (File, Edit,
// Browse, Image, View), a scroll view around the image view (PictraView, which owns, loads,
// draws and navigates the image), its own two scroll bars and the status bar; it turns menu
// commands into calls on the view or on itself, keeps menu marks, enabled states, the "Go To
// Page" submenu, the status text and the title in step with the view's reports ('mUPS', 'mSEL',
// 'mUNS', 'mMOD') and the application's clipboard state ('mCLP'), guards an edited image with
// the close prompt, sizes itself once to its image and switches full-screen mode. Save As writes
// the shown bitmap through the chosen translator into the file the save panel names; the "Open"
// submenu lists the recent documents (RecentDocumentsMenu).
//
// Life: created by PictraApp::Open on the application thread with the file's reference. The
// constructor starts loading the image and waits for its first picture (the rows of a screen, or
// a reduced decode when the image is fitted; the whole image for the other formats, but no
// longer than a second); when that fails it shows the load-failure alert and returns a window
// that was never shown, whose InitCheck() is not B_OK: the creator then quits it (PictraApp::Open
// does), so no such window stays. Otherwise the window shows itself at the end of its
// constructor and from then on runs on its own thread, while the rest of the image is decoded
// off it; a first image that takes longer than the wait comes (and the window sizes itself to
// it) when its decode ends, and until then the window shows no image but answers, and closes at
// once. An image that fails to decode after the window was shown gets the same alert, on the
// window's thread, and the window quits. Either way the application is asked to rebroadcast the
// clipboard state.
//
// While the image is still being decoded, every message that reads or changes its pixels (a
// mouse press, a key other than the browsing keys and shortcuts, the editing, image, save and
// print commands) first waits for the decode to end (PictraView::FinishLoading); drawing,
// scrolling, zooming, browsing and closing do not wait. While there is no image yet, those
// messages are dropped.
//
// Invariants: the window always sits at (5, 24) when created; only its size follows the image.
// fWindowFrame holds the frame to return to while fFullScreen is on. fSavePanel is non-NULL only
// while a save panel is open, and then the window refuses to close; at most one exists. fModified
// is true from an edit ('mMOD') until a confirmed close prompt or a successful save. A save never
// destroys the file it replaces: the image is written to a temporary file beside it, which takes
// the file's place only once the whole image was written (AtomicFile).
#pragma once

#include "Message.h"
#include "PictraViewOwner.h"
#include "Preferences.h"
#include "PrintOptions.h"
#include "Rect.h"
#include "Window.h"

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
	// `preferences`: the application's, read for the window's settings and its view's.
	PictraWindow(const entry_ref* ref, const Preferences& preferences);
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

	// Menus. `target` is 'A' for the application, 'W' for this window.
	void LoadMenus(BMenuBar* bar);
	// Fills `menu` with the View items, marked and enabled from the view's and the window's
	// state; the view's pop-up menu uses it too. Registers Command+Enter for full screen.
	void BuildViewMenu(BMenu* menu) override;
	BMenuItem* AddItemMenu(BMenu* menu, const char* label, uint32 code, char shortcut,
	                       uint32 modifiers, char target, bool enabled);
	BMenuItem* AddDelayItem(BMenu* menu, const char* label, float seconds);

	// Dispatch and closing.
	void MarkMenuItem(BMenu* menu, uint32 code, bool marked);
	void EnableMenuItem(BMenu* menu, uint32 code, bool enabled);
	bool ToggleMenuItem(uint32 code);
	void MarkSlideShowDelay(float seconds);
	bool ClosePrompt() override;
	bool CanQuit();

	// Sizing and full screen.
	void WindowRedimension(BBitmap* bitmap);
	void ResizeToWindow(bool shrink, uint32 code);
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

private:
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
};

// The document window's command dispatch: the one table of its commands (what each does, whether
// it waits for the whole image or asks the close prompt first, its menu item and when that is
// enabled), the view's and the application's state reports kept in the menus, the status bar
// and the title, and the close prompt that guards an edited image.
#include <algorithm>
#include <unordered_map>

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "FilePanel.h"
#include "GraphicsDefs.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "PageRangeMenu.h"
#include "PictraMessages.h"
#include "PictraStatusView.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "String.h"

namespace
{

// The table in Commands() holds this and the five functions below as the enabled column.
// UpdateMenuStates() and AddCommandItem() call them with fState, so an item's state is as recent
// as the last report written into fState; none of them asks the view itself.
bool WithSelection(const WindowState& state)
{
	return state.selection;
}

bool WithUndo(const WindowState& state)
{
	return state.canUndo;
}

bool WithClipboardBitmap(const WindowState& state)
{
	return state.clipboardBitmap;
}

// UpdateStatus() sets this flag when the page count is above 1, so a one-page image has its First,
// Last, Next and Previous Page items disabled.
bool WithPages(const WindowState& state)
{
	return state.pages;
}

bool WhenInvertible(const WindowState& state)
{
	return state.invertible;
}

// Unlike the other flags, this one comes from no message: UpdateMenuStates() works it out from the
// view each time it runs.
bool WhenZoomable(const WindowState& state)
{
	return state.zoomable;
}

} // namespace

// Each row gives the code, handler, pixel use, prompt use, label, shortcut, modifiers, target,
// enabled function and extra key. A null handler makes Dispatch() pass the message on, as for the
// rows aimed at the application. A null label means the command has no menu item. A null enabled
// function leaves the item enabled. The table is built on the first call and must not change
// afterwards, because FindCommand() keeps pointers to its rows. The order of the rows does not set
// the order in the menus.
const std::vector<WindowCommand>& PictraWindow::Commands()
{
	using P = PixelUse;
	using Q = PromptUse;
	constexpr CommandTarget W = CommandTarget::kWindow;
	constexpr CommandTarget A = CommandTarget::kApplication;
	using M = BMessage*;
	using PW = PictraWindow&;
	static const std::vector<WindowCommand> table = {
	    // File.
	    {kMsgOpenFilePanel, nullptr, P::kNone, Q::kNone, "Open", 'O', 0, A, nullptr, 0},
	    {B_TRANSLATION_MENU,
	     [](PW w, M m) {
		     // One save panel at a time.
		     if (w.fSavePanel == nullptr)
			     w.SaveAs(m);
	     },
	     P::kNone, Q::kNone, "Save As\xE2\x80\xA6", 0, 0, W, nullptr, 0},
	    {kMsgCloseWindow,
	     [](PW w, M) {
		     // CanQuit() asks the close prompt itself, after checking for an open save panel,
		     // hence kHandlerAsks. With kAsk the user would be asked first, and the edited mark
		     // cleared, even when the panel then refuses the close.
		     if (w.CanQuit())
			     w.Quit();
	     },
	     P::kNone, Q::kHandlerAsks, "Close", 'W', 0, W, nullptr, 0},
	    {kMsgPageSetup, [](PW w, M) { w.PageSetup(); }, P::kNone, Q::kNone,
	     "Page Setup\xE2\x80\xA6", 0, 0, W, nullptr, 0},
	    {kMsgPrepareForPrint, [](PW w, M) { w.PrepareForPrint(); }, P::kWholeImage, Q::kNone,
	     "Print\xE2\x80\xA6", 0, 0, W, nullptr, 0},
	    {B_ABOUT_REQUESTED, nullptr, P::kNone, Q::kNone, "About Pictra\xE2\x80\xA6", 0, 0, A,
	     nullptr, 0},
	    {B_QUIT_REQUESTED, nullptr, P::kNone, Q::kNone, "Quit", 'Q', 0, A, nullptr, 0},
	    // Edit.
	    {B_UNDO, [](PW w, M) { w.fImageView->Undo(); }, P::kWholeImage, Q::kNone, "Undo", 'Z', 0,
	     W, WithUndo, 0},
	    {B_CUT, [](PW w, M) { w.fImageView->Cut(); }, P::kWholeImage, Q::kNone, "Cut", 'X', 0, W,
	     WithSelection, 0},
	    {B_COPY, [](PW w, M) { w.fImageView->CopySelectionToClipboard(); }, P::kWholeImage,
	     Q::kNone, "Copy", 'C', 0, W, WithSelection, 0},
	    {B_PASTE, [](PW w, M) { w.fImageView->Paste(); }, P::kWholeImage, Q::kNone, "Paste", 'V',
	     0, W, WithClipboardBitmap, 0},
	    {kMsgClearSelection, [](PW w, M) { w.fImageView->ClearSelection(); }, P::kWholeImage,
	     Q::kNone, "Clear", 0, 0, W, WithSelection, 0},
	    {kMsgSelectAll, [](PW w, M) { w.fImageView->SelectAll(); }, P::kWholeImage, Q::kNone,
	     "Select All", 'A', 0, W, nullptr, 0},
	    // Browse.
	    {kMsgFirstPage, [](PW w, M) { w.fImageView->FirstPage(); }, P::kNone, Q::kAsk,
	     "First Page", B_LEFT_ARROW, B_SHIFT_KEY, W, WithPages, 0},
	    {kMsgLastPage, [](PW w, M) { w.fImageView->LastPage(); }, P::kNone, Q::kAsk, "Last Page",
	     B_RIGHT_ARROW, B_SHIFT_KEY, W, WithPages, 0},
	    {kMsgNextPage, [](PW w, M) { w.fImageView->NextPage(); }, P::kNone, Q::kAsk, "Next Page",
	     B_RIGHT_ARROW, 0, W, WithPages, 0},
	    {kMsgPrevPage, [](PW w, M) { w.fImageView->PrevPage(); }, P::kNone, Q::kAsk,
	     "Previous Page", B_LEFT_ARROW, 0, W, WithPages, 0},
	    {kMsgGoToPage, [](PW w, M m) { w.GoToPage(m); }, P::kNone, Q::kHandlerAsks, "Go To Page",
	     0, 0, W, nullptr, 0},
	    {kMsgNextFile,
	     [](PW w, M) {
		     w.fImageView->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                            PictraView::AtEnd::kStop);
	     },
	     P::kNone, Q::kAsk, "Next File", B_DOWN_ARROW, 0, W, nullptr, 0},
	    {kMsgPrevFile,
	     [](PW w, M) {
		     w.fImageView->StepFile(PictraView::Direction::kPrevious, PictraView::From::kCurrent,
		                            PictraView::AtEnd::kStop);
	     },
	     P::kNone, Q::kAsk, "Previous File", B_UP_ARROW, 0, W, nullptr, 0},
	    // Image.
	    {kMsgDitherImage, [](PW w, M) { w.fImageView->SetDither(w.ToggleMenuItem(kMsgDitherImage)); },
	     P::kNone, Q::kNone, "Dither Image", 0, 0, W, nullptr, 0},
	    {kMsgRotate90, [](PW w, M) { w.fImageView->Rotate(90); }, P::kWholeImage, Q::kNone,
	     "Rotate +90", ']', 0, W, nullptr, 0},
	    {kMsgRotate270, [](PW w, M) { w.fImageView->Rotate(270); }, P::kWholeImage, Q::kNone,
	     "Rotate -90", '[', 0, W, nullptr, 0},
	    {kMsgMirrorVertical,
	     [](PW w, M) { w.fImageView->Mirror(PictraView::MirrorAxis::kVertical); },
	     P::kWholeImage, Q::kNone, "Mirror Vertical", 0, 0, W, nullptr, 0},
	    {kMsgMirrorHorizontal,
	     [](PW w, M) { w.fImageView->Mirror(PictraView::MirrorAxis::kHorizontal); },
	     P::kWholeImage, Q::kNone, "Mirror Horizontal", 0, 0, W, nullptr, 0},
	    {kMsgInvert, [](PW w, M) { w.fImageView->Invert(); }, P::kWholeImage, Q::kNone, "Invert",
	     0, 0, W, WhenInvertible, 0},
	    // View.
	    {kMsgSlideShow, [](PW w, M) { w.ToggleSlideShow(); }, P::kNone, Q::kHandlerAsks,
	     "Slide Show", 0, 0, W, nullptr, 0},
	    {kMsgSlideShowDelay,
	     [](PW w, M m) {
		     // Has no value until FindFloat() succeeds, so a message without the field changes
		     // neither the delay nor the mark.
		     float seconds;
		     if (m->FindFloat("value", &seconds) == B_OK) {
			     w.fImageView->SetSlideShowDelay(seconds);
			     w.MarkSlideShowDelay(seconds);
		     }
	     },
	     P::kNone, Q::kNone, "Slide Delay", 0, 0, W, nullptr, 0},
	    {kMsgOriginalSize, [](PW w, M) { w.fImageView->SetZoom(1.0f); }, P::kNone, Q::kNone,
	     "Original Size", 0, 0, W, WhenZoomable, 0},
	    {kMsgZoomIn, [](PW w, M) { w.fImageView->ZoomIn(); }, P::kNone, Q::kNone, "Zoom In", '+',
	     0, W, WhenZoomable, 0},
	    {kMsgZoomOut, [](PW w, M) { w.fImageView->ZoomOut(); }, P::kNone, Q::kNone, "Zoom Out",
	     '-', 0, W, WhenZoomable, 0},
	    {kMsgScaleBilinear,
	     [](PW w, M) { w.fImageView->SetScaleBilinear(w.ToggleMenuItem(kMsgScaleBilinear)); },
	     P::kNone, Q::kNone, "Scale Bilinear", 0, 0, W, nullptr, 0},
	    {kMsgShrinkToWindow, [](PW w, M) { w.ResizeToWindow(Fit::kShrink, kMsgShrinkToWindow); },
	     P::kNone, Q::kNone, "Shrink to Window", 0, 0, W, nullptr, 0},
	    {kMsgZoomToWindow, [](PW w, M) { w.ResizeToWindow(Fit::kZoom, kMsgZoomToWindow); },
	     P::kNone, Q::kNone, "Zoom to Window", 0, 0, W, nullptr, 0},
	    {kMsgFullScreen, [](PW w, M) { w.ToggleFullScreen(); }, P::kNone, Q::kNone, "Full Screen",
	     'F', 0, W, nullptr, B_ENTER},
	    {kMsgShowCaption,
	     [](PW w, M) {
		     w.fShowCaption = w.ToggleMenuItem(kMsgShowCaption);
		     w.fPreferences.Set(preferences::kShowCaption, w.fShowCaption);
		     // Outside full screen the view is not told: just the field and the stored preference
		     // change.
		     if (w.fFullScreen)
			     w.fImageView->SetShowCaption(w.fShowCaption);
	     },
	     P::kNone, Q::kNone, "Show Caption in Full Screen Mode", 0, 0, W, nullptr, 0},
	    // Reports, the save panel's answers and the print dialog's.
	    {kMsgModified, [](PW w, M) { w.fModified = true; }, P::kNone, Q::kNone, nullptr, 0, 0, W,
	     nullptr, 0},
	    {kMsgSaveToFile, [](PW w, M m) { w.SaveToFile(m); }, P::kNone, Q::kNone, nullptr, 0, 0, W,
	     nullptr, 0},
	    {B_CANCEL,
	     [](PW w, M) {
		     // The save panel went away.
		     delete w.fSavePanel;
		     // The null pointer is what lets the next Save As open a panel and what
		     // QuitRequested() takes as no panel open. Left set, it would block both saving and
		     // closing.
		     w.fSavePanel = nullptr;
	     },
	     P::kNone, Q::kNone, nullptr, 0, 0, W, nullptr, 0},
	    {kMsgPrint, [](PW w, M m) { w.Print(m); }, P::kWholeImage, Q::kNone, nullptr, 0, 0, W,
	     nullptr, 0},
	    {kMsgUpdateStatus, [](PW w, M m) { w.UpdateStatus(m); }, P::kNone, Q::kNone, nullptr, 0, 0,
	     W, nullptr, 0},
	    {kMsgSelectionChanged,
	     [](PW w, M m) {
		     bool has;
		     if (m->FindBool("has_selection", &has) == B_OK) {
			     // The flag has to be stored before UpdateMenuStates() runs, since the enabled
			     // functions read it from fState. A report without the field leaves the last known
			     // state standing; the undo and clipboard reports below work the same way.
			     w.fState.selection = has;
			     w.UpdateMenuStates(w.fBar);
		     }
	     },
	     P::kNone, Q::kNone, nullptr, 0, 0, W, nullptr, 0},
	    {kMsgUndoState,
	     [](PW w, M m) {
		     bool canUndo;
		     if (m->FindBool("can_undo", &canUndo) == B_OK) {
			     w.fState.canUndo = canUndo;
			     w.UpdateMenuStates(w.fBar);
		     }
	     },
	     P::kNone, Q::kNone, nullptr, 0, 0, W, nullptr, 0},
	    {kMsgClipboardState,
	     [](PW w, M m) {
		     bool available;
		     if (m->FindBool("data_available", &available) == B_OK) {
			     w.fState.clipboardBitmap = available;
			     w.UpdateMenuStates(w.fBar);
		     }
	     },
	     P::kNone, Q::kNone, nullptr, 0, 0, W, nullptr, 0},
	};
	return table;
}

// The index is filled once, on the first call, and afterwards just read. Its pointers stay valid
// because the table is a static constant vector. Should two rows have the same code, emplace()
// keeps the earlier one. An unknown code gives null, which callers have to check for.
const WindowCommand* PictraWindow::FindCommand(uint32 code)
{
	static const std::unordered_map<uint32, const WindowCommand*> index = [] {
		std::unordered_map<uint32, const WindowCommand*> map;
		for (const WindowCommand& command : Commands())
			map.emplace(command.code, &command);
		return map;
	}();
	const auto found = index.find(code);
	return found != index.end() ? found->second : nullptr;
}

// A command refused at the close prompt counts as handled, so BWindow sees just the messages that
// have no row or no handler.
void PictraWindow::MessageReceived(BMessage* message)
{
	if (!Dispatch(message))
		BWindow::MessageReceived(message);
}

// Returns true when the message is finished with, which includes the case where the user chose to
// stay with the edited image. False sends it on to BWindow.
bool PictraWindow::Dispatch(BMessage* message)
{
	const WindowCommand* command = FindCommand(message->what);
	if (command == nullptr || command->handler == nullptr)
		return false;
	// A command that leaves the image runs only when an edited image may be left. (One that
	// reads pixels found them whole already: DispatchMessage waited.)
	if (command->prompt == PromptUse::kAsk && !ClosePrompt())
		return true;
	// Rows marked kHandlerAsks arrive here without a prompt. Their handlers call ClosePrompt() at
	// a point of their own, once they know that the image would really be left.
	command->handler(*this, message);
	return true;
}

void PictraWindow::GoToPage(BMessage* message)
{
	// A request for a page that does not exist is dropped before anyone is asked.
	int32 page;
	// ClosePrompt() has to be the last test: it shows an alert and, on "Close", clears fModified.
	// With 5 pages, requests for page 0 or 6 end before it.
	if (message->FindInt32("page", &page) != B_OK || page < 1 || page > fImageView->PageCount() ||
	    !ClosePrompt())
		return;
	if (fImageView->PageCount() > PageRangeMenu::kMaxEntries) {
		// Pages in ranges, most not listed yet: the marks follow the page shown ('mUPS').
		fImageView->GoToPage(page);
		return;
	}
	// Pages count from 1 and menu items from 0, so page 3 is item 2. This holds because the menu
	// has one item for each page up to kMaxEntries.
	BMenuItem* current = fGoToPageMenu->ItemAt(fImageView->CurrentPage() - 1);
	BMenuItem* wanted = fGoToPageMenu->ItemAt(page - 1);
	// ItemAt() gives null for an index outside the menu. The page is then left alone as well, so
	// that the mark and the view do not drift apart.
	if (current != nullptr && wanted != nullptr) {
		// Clearing comes before marking: when the wanted page is the current one, both pointers
		// are the same item, and the other order would leave it unmarked.
		current->SetMarked(false);
		wanted->SetMarked(true);
		fImageView->GoToPage(page);
	}
}

// The item's mark serves as the record of whether the show is running. Stopping needs no prompt,
// because the image on the screen stays.
void PictraWindow::ToggleSlideShow()
{
	BMenuItem* item = fBar->FindItem(kMsgSlideShow);
	if (item == nullptr)
		return;
	if (item->IsMarked()) {
		item->SetMarked(false);
		fImageView->StopSlideShow();
	} else if (ClosePrompt()) {
		// Starting the show leaves the image shown.
		item->SetMarked(true);
		fImageView->StartSlideShow();
	}
}

// Page count and current page are read from the view, while the colour space and the status text
// come from the message. The page menu and fState are brought up to date first, then the items,
// the status bar and the title.
void PictraWindow::UpdateStatus(BMessage* message)
{
	const int32 pageCount = fImageView->PageCount();
	const int32 currentPage = fImageView->CurrentPage();
	fState.pages = pageCount > 1;

	// Rebuilt for another page count, else the shown page marked (in every range filled so far).
	if (fPageMenuCount != pageCount) {
		// fPageMenuCount remembers the count the menu was built for, so moving about within one
		// document changes marks and does not rebuild the menu.
		PageRangeMenu::Build(fGoToPageMenu, pageCount, fImageView);
		fPageMenuCount = pageCount;
	} else {
		PageRangeMenu::MarkPage(fGoToPageMenu, currentPage);
	}

	// Palette images cannot be inverted.
	int32 colors = 0;
	// Without this field colors stays 0, which is not B_CMAP8, and Invert is enabled.
	message->FindInt32("colors", &colors);
	fState.invertible = colors != B_CMAP8;
	// Must follow the changes to pages and invertible above, which it reads through the table.
	UpdateMenuStates(fBar);

	const char* status;
	if (message->FindString("status", &status) == B_OK) {
		BString text(status);
		fStatusView->SetText(text);
	}
	if (fShown)
		UpdateTitle();
	if (fImageView->GetBitmap() != nullptr) {
		// The first picture is there: the window may be shown (sized to it), or, shown already
		// without it, sizes itself now.
		AnnounceReady(false);
		if (fShown && !fSized)
			SizeToFirstImage();
	}
}

// Works on the whole bar or on a single menu, such as the one BuildViewMenu() fills: codes the
// menu does not hold are skipped by EnableMenuItem(). While the view shrinks or zooms to its
// bounds, zoomable is false, and Original Size, Zoom In and Zoom Out are disabled.
void PictraWindow::UpdateMenuStates(BMenu* menu)
{
	fState.zoomable = !fImageView->GetShrinkToBounds() && !fImageView->GetZoomToBounds();
	for (const WindowCommand& command : Commands())
		if (command.enabled != nullptr && command.label != nullptr)
			EnableMenuItem(menu, command.code, command.enabled(fState));
}

// FindItem() also searches submenus, so the menu bar itself can be passed. A code that is not
// there is ignored.
void PictraWindow::MarkMenuItem(BMenu* menu, uint32 code, bool marked)
{
	BMenuItem* item = menu->FindItem(code);
	if (item != nullptr && item->IsMarked() != marked)
		item->SetMarked(marked);
}

void PictraWindow::EnableMenuItem(BMenu* menu, uint32 code, bool enabled)
{
	BMenuItem* item = menu->FindItem(code);
	if (item != nullptr && item->IsEnabled() != enabled)
		item->SetEnabled(enabled);
}

// The mark is the state: it is flipped and its new value returned for the caller to apply. Without
// such an item the result is false, which the callers take as "off".
bool PictraWindow::ToggleMenuItem(uint32 code)
{
	BMenuItem* item = fBar->FindItem(code);
	if (item == nullptr)
		return false;
	bool marked = !item->IsMarked();
	item->SetMarked(marked);
	return marked;
}

// The exact comparison of floats works because the messages carry the same constants the items
// were made from. A delay that matches no item leaves the marks as they are.
void PictraWindow::MarkSlideShowDelay(float seconds)
{
	if (fSlideShowDelayMenu == nullptr)
		return;
	for (int32 i = 0; i < fSlideShowDelayMenu->CountItems(); i++) {
		BMenuItem* item = fSlideShowDelayMenu->ItemAt(i);
		float value;
		// The tests run left to right, so value is compared after FindFloat() has filled it.
		if (item->Message() == nullptr || item->Message()->FindFloat("value", &value) != B_OK ||
		    value != seconds)
			continue;
		if (!item->IsMarked())
			item->SetMarked(true);
		break;
	}
}

// Returns true when the image may be left: it is unedited, or the user pressed "Close".
bool PictraWindow::ClosePrompt()
{
	if (!fModified)
		return true;
	BString name;
	fImageView->GetName(&name);
	BString text("The document '");
	text << name << "'";
	// For page 3 of a longer document named scan, the text reads: The document 'scan' (page 3) has
	// been changed. Do you want to close the document?
	if (fImageView->PageCount() > 1)
		text << " (page " << fImageView->CurrentPage() << ")";
	text << " has been changed. "
	     << "Do you want to close the document?";
	auto* alert = new BAlert("Close document", text.String(), "Cancel", "Close", nullptr,
	                         B_WIDTH_AS_USUAL, B_INFO_ALERT);
	// Go() waits for the answer and returns the button's index: 0 is "Cancel", 1 is "Close".
	// Anything else counts as staying. The alert deletes itself, so it must not be used after
	// this.
	if (alert->Go() != 1)
		return false;
	// The edits are given up here, so a second prompt on the same way out does not ask again.
	fModified = false;
	return true;
}

// An open save panel refuses the close without a word, before the prompt, because the panel's
// answer is addressed to this window.
bool PictraWindow::QuitRequested()
{
	if (fSavePanel != nullptr)
		return false;
	return ClosePrompt();
}

bool PictraWindow::CanQuit()
{
	return QuitRequested();
}

// The messenger is made and the application told while the window still exists. BWindow::Quit()
// destroys it, so that call has to stay last.
void PictraWindow::Quit()
{
	BMessage quit(kMsgWindowQuit);
	quit.AddMessenger("window", BMessenger(this));
	be_app->PostMessage(&quit);
	BWindow::Quit();
}

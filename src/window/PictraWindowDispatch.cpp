// The document window's command dispatch: menu commands carried out on the view or the window,
// the view's and the application's state reports kept in the menus, the status bar and the
// title, and the close prompt that guards an edited image.
#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "FilePanel.h"
#include "GraphicsDefs.h"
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

void PictraWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kMsgModified:
		fModified = true;
		break;
	case B_TRANSLATION_MENU:
		// One save panel at a time.
		if (fSavePanel == nullptr)
			SaveAs(message);
		break;
	case kMsgSaveToFile:
		SaveToFile(message);
		break;
	case B_CANCEL:
		// The save panel went away.
		delete fSavePanel;
		fSavePanel = nullptr;
		break;
	case kMsgCloseWindow:
		if (CanQuit())
			Quit();
		break;
	case kMsgUpdateStatus:
		UpdateStatus(message);
		break;
	case kMsgSelectionChanged: {
		bool has;
		if (message->FindBool("has_selection", &has) == B_OK) {
			EnableMenuItem(fBar, B_CUT, has);
			EnableMenuItem(fBar, B_COPY, has);
			EnableMenuItem(fBar, kMsgClearSelection, has);
		}
		break;
	}
	case kMsgUndoState: {
		bool canUndo;
		if (message->FindBool("can_undo", &canUndo) == B_OK)
			EnableMenuItem(fBar, B_UNDO, canUndo);
		break;
	}
	case kMsgClipboardState: {
		bool available;
		if (message->FindBool("data_available", &available) == B_OK)
			EnableMenuItem(fBar, B_PASTE, available);
		break;
	}
	case kMsgPageSetup:
		PageSetup();
		break;
	case kMsgPrepareForPrint:
		PrepareForPrint();
		break;
	case kMsgPrint:
		Print(message);
		break;
	case B_UNDO:
		fImageView->Undo();
		break;
	case B_CUT:
		fImageView->Cut();
		break;
	case B_COPY:
		fImageView->CopySelectionToClipboard();
		break;
	case B_PASTE:
		fImageView->Paste();
		break;
	case kMsgClearSelection:
		fImageView->ClearSelection();
		break;
	case kMsgSelectAll:
		fImageView->SelectAll();
		break;
	case kMsgFirstPage:
		if (ClosePrompt())
			fImageView->FirstPage();
		break;
	case kMsgLastPage:
		if (ClosePrompt())
			fImageView->LastPage();
		break;
	case kMsgNextPage:
		if (ClosePrompt())
			fImageView->NextPage();
		break;
	case kMsgPrevPage:
		if (ClosePrompt())
			fImageView->PrevPage();
		break;
	case kMsgGoToPage: {
		// A request for a page that does not exist is dropped before anyone is asked.
		int32 page;
		if (message->FindInt32("page", &page) != B_OK || page < 1 ||
		    page > fImageView->PageCount() || !ClosePrompt())
			break;
		if (fImageView->PageCount() > PageRangeMenu::kMaxEntries) {
			// Pages in ranges, most not listed yet: the marks follow the page shown ('mUPS').
			fImageView->GoToPage(page);
			break;
		}
		BMenuItem* current = fGoToPageMenu->ItemAt(fImageView->CurrentPage() - 1);
		BMenuItem* wanted = fGoToPageMenu->ItemAt(page - 1);
		if (current != nullptr && wanted != nullptr) {
			current->SetMarked(false);
			wanted->SetMarked(true);
			fImageView->GoToPage(page);
		}
		break;
	}
	case kMsgNextFile:
		if (ClosePrompt())
			fImageView->StepFile(true, false, false);
		break;
	case kMsgPrevFile:
		if (ClosePrompt())
			fImageView->StepFile(false, false, false);
		break;
	case kMsgDitherImage:
		fImageView->SetDither(ToggleMenuItem(kMsgDitherImage));
		break;
	case kMsgRotate90:
		fImageView->Rotate(90);
		break;
	case kMsgRotate270:
		fImageView->Rotate(270);
		break;
	case kMsgMirrorVertical:
		fImageView->Mirror(true);
		break;
	case kMsgMirrorHorizontal:
		fImageView->Mirror(false);
		break;
	case kMsgInvert:
		fImageView->Invert();
		break;
	case kMsgSlideShow: {
		BMenuItem* item = fBar->FindItem(kMsgSlideShow);
		if (item == nullptr)
			break;
		if (item->IsMarked()) {
			item->SetMarked(false);
			fImageView->StopSlideShow();
		} else if (ClosePrompt()) {
			item->SetMarked(true);
			fImageView->StartSlideShow();
		}
		break;
	}
	case kMsgSlideShowDelay: {
		float seconds;
		if (message->FindFloat("value", &seconds) == B_OK) {
			fImageView->SetSlideShowDelay(seconds);
			MarkSlideShowDelay(seconds);
		}
		break;
	}
	case kMsgOriginalSize:
		fImageView->SetZoom(1.0f);
		break;
	case kMsgZoomIn:
		fImageView->ZoomIn();
		break;
	case kMsgZoomOut:
		fImageView->ZoomOut();
		break;
	case kMsgScaleBilinear:
		fImageView->SetScaleBilinear(ToggleMenuItem(kMsgScaleBilinear));
		break;
	case kMsgShrinkToWindow:
		ResizeToWindow(true, kMsgShrinkToWindow);
		break;
	case kMsgZoomToWindow:
		ResizeToWindow(false, kMsgZoomToWindow);
		break;
	case kMsgFullScreen:
		ToggleFullScreen();
		break;
	case kMsgShowCaption: {
		fShowCaption = ToggleMenuItem(kMsgShowCaption);
		fPreferences.Set(preferences::kShowCaption, fShowCaption);
		if (fFullScreen)
			fImageView->SetShowCaption(fShowCaption);
		break;
	}
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

void PictraWindow::UpdateStatus(BMessage* message)
{
	int32 pageCount = fImageView->PageCount();
	int32 currentPage = fImageView->CurrentPage();

	bool pages = pageCount > 1;
	EnableMenuItem(fBar, kMsgFirstPage, pages);
	EnableMenuItem(fBar, kMsgLastPage, pages);
	EnableMenuItem(fBar, kMsgNextPage, pages);
	EnableMenuItem(fBar, kMsgPrevPage, pages);

	// Rebuilt for another page count, else the shown page marked (in every range filled so far).
	if (fPageMenuCount != pageCount) {
		PageRangeMenu::Build(fGoToPageMenu, pageCount, fImageView);
		fPageMenuCount = pageCount;
	} else {
		PageRangeMenu::MarkPage(fGoToPageMenu, currentPage);
	}

	// Palette images cannot be inverted.
	int32 colors = 0;
	message->FindInt32("colors", &colors);
	EnableMenuItem(fBar, kMsgInvert, colors != B_CMAP8);

	const char* status;
	if (message->FindString("status", &status) == B_OK) {
		BString text(status);
		fStatusView->SetText(text);
	}
	UpdateTitle();
	if (!fSized && fImageView->GetBitmap() != nullptr)
		SizeToFirstImage();
}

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

bool PictraWindow::ToggleMenuItem(uint32 code)
{
	BMenuItem* item = fBar->FindItem(code);
	if (item == nullptr)
		return false;
	bool marked = !item->IsMarked();
	item->SetMarked(marked);
	return marked;
}

void PictraWindow::MarkSlideShowDelay(float seconds)
{
	if (fSlideShowDelayMenu == nullptr)
		return;
	for (int32 i = 0; i < fSlideShowDelayMenu->CountItems(); i++) {
		BMenuItem* item = fSlideShowDelayMenu->ItemAt(i);
		float value;
		if (item->Message() == nullptr || item->Message()->FindFloat("value", &value) != B_OK ||
		    value != seconds)
			continue;
		if (!item->IsMarked())
			item->SetMarked(true);
		break;
	}
}

bool PictraWindow::ClosePrompt()
{
	if (!fModified)
		return true;
	BString name;
	fImageView->GetName(&name);
	BString text("The document '");
	text << name << "'";
	if (fImageView->PageCount() > 1)
		text << " (page " << fImageView->CurrentPage() << ")";
	text << " has been changed. "
	     << "Do you want to close the document?";
	auto* alert = new BAlert("Close document", text.String(), "Cancel", "Close", nullptr,
	                         B_WIDTH_AS_USUAL, B_INFO_ALERT);
	if (alert->Go() != 1)
		return false;
	fModified = false;
	return true;
}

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

void PictraWindow::Quit()
{
	be_app->PostMessage(kMsgWindowQuit);
	BWindow::Quit();
}

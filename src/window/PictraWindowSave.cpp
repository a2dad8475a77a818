// The document window's Save As: the save panel for the format chosen in the "Save As…" submenu,
// and the writing of the shown image into the file the panel confirms.
//
// The image goes through the chosen translator into a temporary file beside the target, which
// replaces the target only once the translator has written all of it and it is on the disk; a
// file of that name keeps its contents whenever anything fails, and stays the same file to its
// owner and its other links (AtomicFile). The saved pixels are the ones shown, already turned as
// they are shown, so the file's orientation attribute is not carried over, and when the file is
// the one shown, the view's orientation starts again from there. Every failure to write — a
// folder that is gone or closed to us, a translator that fails, a full disk — is reported with the
// one alert, as soon as it happens: the file is made before the save waits for anything.
#include <cstring>
#include <sys/stat.h>

#include "Alert.h"
#include "AtomicFile.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "Catalog.h"
#include "Directory.h"
#include "EntryRef.h"
#include "FilePanel.h"
#include "Message.h"
#include "Messenger.h"
#include "Path.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "StorageDefs.h"
#include "String.h"
#include "TranslatorRoster.h"

namespace
{

constexpr const char* kWriteErrorText = kit::TranslateLater("Error writing image file.");

// A name the panel may hand over: one entry of the folder, nothing that leads out of it.
bool IsLeafName(const char* name)
{
	size_t length = strnlen(name, B_FILE_NAME_LENGTH);
	return length > 0 && length < B_FILE_NAME_LENGTH && std::strchr(name, '/') == nullptr &&
	       std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Writes the view's whole image with the translator into the file `name` of the folder
// `folderRef`, replacing it only when everything was written; *path gets the file's path. The
// view keeps its bitmap.
status_t WriteImage(PictraView* view, const entry_ref& folderRef, const char* name,
                    translator_id translator, uint32 type, BPath* path)
{
	if (!IsLeafName(name))
		return B_BAD_VALUE;
	BDirectory folder(&folderRef);
	if (folder.InitCheck() != B_OK)
		return folder.InitCheck();
	if (path->SetTo(&folder, name) != B_OK)
		return path->InitCheck();
	AtomicFile file(path->Path());
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	file.DropAttribute(kOrientationAttribute);
	// Only the writing itself needs the pixels.
	BBitmap* bitmap = view->GetWholeBitmap();
	if (bitmap == nullptr)
		return B_BAD_VALUE;
	BBitmapStream stream(bitmap);
	status_t result =
	    BTranslatorRoster::Default()->Translate(translator, &stream, nullptr, &file, type);
	// The view keeps its bitmap.
	BBitmap* detached = nullptr;
	stream.DetachBitmap(&detached);
	if (result != B_OK)
		return result; // the temporary file goes with `file`
	return file.Commit();
}

// The MIME type of the translator's output format `type`; "" when it has no such format.
const char* OutputType(translator_id translator, uint32 type)
{
	const translation_format* formats = nullptr;
	int32 count = 0;
	if (BTranslatorRoster::Default()->GetOutputFormats(translator, &formats, &count) != B_OK)
		return "";
	for (int32 i = 0; i < count; i++)
		if (formats[i].type == type)
			return formats[i].MIME;
	return "";
}

// Whether the two paths name one file (one inode: also through a link).
bool SameFile(const char* a, const char* b)
{
	struct stat first;
	struct stat second;
	return a != nullptr && b != nullptr && stat(a, &first) == 0 && stat(b, &second) == 0 &&
	       first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

void PictraWindow::SaveAs(BMessage* message)
{
	int32 translator;
	int32 type;
	if (message->FindInt32("be:translator", &translator) != B_OK ||
	    message->FindInt32("be:type", &type) != B_OK)
		return;
	auto* panelMessage = new BMessage(kMsgSaveToFile);
	panelMessage->AddInt32("be:translator", translator);
	panelMessage->AddInt32("be:type", type);
	// The panel takes the messenger and the message.
	fSavePanel = new BFilePanel(B_SAVE_PANEL, new BMessenger(this), nullptr, 0, false, panelMessage,
	                            nullptr, false, true);
	// The dialog starts beside the shown file, with its name and the chosen format's extension,
	// and lists that format's files.
	BString shown;
	fImageView->GetPath(&shown);
	if (BPath path(shown.String()); shown.Length() > 0 && path.InitCheck() == B_OK) {
		BPath folder;
		if (path.GetParent(&folder) == B_OK)
			fSavePanel->SetPanelDirectory(folder.Path());
		fSavePanel->SetSaveText(path.Leaf());
	}
	fSavePanel->SetSaveType(OutputType(translator, uint32(type)));
	if (BWindow* panelWindow = fSavePanel->Window();
	    panelWindow != nullptr && panelWindow->Lock()) {
		panelWindow->SetWorkspaces(B_CURRENT_WORKSPACE);
		panelWindow->Unlock();
	}
	fSavePanel->Show();
}

void PictraWindow::SaveToFile(BMessage* message)
{
	entry_ref folder;
	const char* name;
	int32 translator;
	int32 type;
	if (message->FindRef("directory", &folder) != B_OK ||
	    message->FindString("name", &name) != B_OK ||
	    message->FindInt32("be:translator", &translator) != B_OK ||
	    message->FindInt32("be:type", &type) != B_OK)
		return;
	BPath saved;
	if (WriteImage(fImageView, folder, name, translator, uint32(type), &saved) == B_OK) {
		fModified = false;
		BString shown;
		fImageView->GetPath(&shown);
		if (SameFile(saved.Path(), shown.String()))
			fImageView->ResetOrientation();
		return;
	}
	auto* alert = new BAlert(nullptr, kit::Translate(kWriteErrorText), kit::Translate("Ok"),
	                         nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->Go();
}

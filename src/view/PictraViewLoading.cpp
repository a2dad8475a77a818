// Loading: one page of a file becomes the shown image, with the file's stored orientation
// replayed, the caption built, the file recorded as a recent document and the window told.
#include "Bitmap.h"
#include "Entry.h"
#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "Path.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "Roster.h"
#include "Window.h"

namespace
{

// The operations that turn a stored image into orientation `code`, from orientation 0.
struct Replay {
	int32 count;
	ImageProcessor::operation ops[2];
};
constexpr Replay kReplay[8] = {
    {0, {}},
    {1, {ImageProcessor::kOpRotateCW}},
    {2, {ImageProcessor::kOpRotateCW, ImageProcessor::kOpRotateCW}},
    {1, {ImageProcessor::kOpRotateCCW}},
    {1, {ImageProcessor::kOpMirrorTopBottom}},
    {2, {ImageProcessor::kOpRotateCW, ImageProcessor::kOpMirrorTopBottom}},
    {1, {ImageProcessor::kOpMirrorLeftRight}},
    {2, {ImageProcessor::kOpRotateCCW, ImageProcessor::kOpMirrorTopBottom}},
};

} // namespace

status_t PictraView::SetImage(const entry_ref* ref)
{
	const entry_ref target = ref != nullptr ? *ref : fCurrentRef;
	// Another file starts at its first page. The index changes only once the page is shown, so a
	// load that fails leaves the index naming the page still on screen.
	const int32 page = target != fCurrentRef ? 1 : fDocumentIndex;

	LoadedImage image;
	if (ImageLoader::Load(target, page, &image) != B_OK)
		return B_ERROR;

	fUndo.Clear();
	SetHasSelection(false);
	fMakesSelection = false;

	DeleteScaler();
	DeleteSelBitmap();
	delete fBitmap;
	fBitmap = image.bitmap;

	fCurrentRef = target;
	fDocumentIndex = page;
	fImageOrientation = 0;
	fInverted = false;

	if (image.hasOrientation) {
		if ((image.orientation & 0x100) != 0)
			DoImageOperation(ImageProcessor::kOpInvert, true);
		const int32 code = image.orientation & 0xff;
		if (code < 8) {
			for (int32 i = 0; i < kReplay[code].count; i++)
				DoImageOperation(kReplay[code].ops[i], true);
		}
	}

	fDocumentCount = image.documentCount;

	GetPath(&fCaption);
	if (fDocumentCount > 1) {
		fCaption << ", " << fDocumentIndex << "/" << fDocumentCount;
	}
	fCaption << ", " << image.info.name;

	AddToRecentDocuments();
	Notify(image.info.name);
	return B_OK;
}

bool PictraView::IsImage(const entry_ref* ref)
{
	return ImageLoader::Identify(ref, fDocumentIndex);
}

void PictraView::Notify(const char* status)
{
	BMessage message(kMsgUpdateStatus);
	if (status != nullptr)
		message.AddString("status", status);
	message.AddInt32("colors", fBitmap != nullptr ? int32(fBitmap->ColorSpace()) : 0);
	// Queued: the window handles it after the command that caused it.
	BMessenger(Window()).SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
	FixupScrollBars();
	Invalidate();
}

void PictraView::GetPath(BString* path)
{
	path->SetTo("");
	BEntry entry(&fCurrentRef, false);
	if (entry.InitCheck() != B_OK)
		return;
	BPath full;
	if (entry.GetPath(&full) == B_OK && full.InitCheck() == B_OK)
		path->SetTo(full.Path());
}

void PictraView::GetName(BString* name)
{
	name->SetTo("");
	BEntry entry(&fCurrentRef, false);
	char buffer[B_FILE_NAME_LENGTH];
	if (entry.InitCheck() == B_OK && entry.GetName(buffer) == B_OK)
		name->SetTo(buffer);
}

void PictraView::AddToRecentDocuments()
{
	be_roster->AddToRecentDocumentsAsync(&fCurrentRef, "application/x-vnd.Kel-Pictra");
}

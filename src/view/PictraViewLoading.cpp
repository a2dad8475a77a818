// Loading: one page of a file becomes the shown image, with the file's stored orientation
// replayed, the caption built, the file recorded as a recent document and the window told. A
// window's first image is decoded off its thread and shown as soon as its first picture is ready
// (BeginImage), its top rows or a reduced decode first, and whole once the loader has finished it.
#include "Bitmap.h"
#include "Entry.h"
#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "Roster.h"
#include "Window.h"

status_t PictraView::SetImage(const entry_ref* ref)
{
	const entry_ref target = ref != nullptr ? *ref : fDocument.Ref();
	// Another file starts at its first page. The page shown changes only once the page is shown,
	// so a load that fails leaves the page index naming the page still on screen.
	const int32 page = target != fDocument.Ref() ? 1 : fDocument.Page();
	if (target.name == nullptr)
		return B_ERROR;
	// A preload of the file as it is now is used once it has finished (or the prefetch, running
	// at the priority of what is shown); anything else is decoded now.
	const LoadRequest request = LoadRequest::File(target, page);
	std::shared_ptr<LoadJob> job = fLoader.Find(request);
	if (job == nullptr)
		job = fLoader.Start(request);
	const status_t status = job->Wait();
	LoadedImage image;
	job->TakeResult(&image);
	if (status != B_OK) {
		delete image.bitmap;
		return B_ERROR;
	}
	fStepper.CancelPending();
	ApplyImage(target, page, image);
	return B_OK;
}

void PictraView::ApplyImage(const entry_ref& target, int32 page, LoadedImage& image,
                            const std::shared_ptr<LoadJob>& decoding)
{
	fDocument.Undo().Clear();
	SetHasSelection(false);
	fSelection.SetMakesSelection(false);
	DeleteScaler();
	DeleteSelBitmap();
	fDocument.Show(target, page, image, decoding);

	// A file becomes a recent document once it is on screen: the image of a window not shown
	// yet is recorded when the window shows (so that the files of a command line are recorded
	// in their order, however their decodes end).
	if (Window() == nullptr || !Window()->IsHidden())
		AddToRecentDocuments();
	// The status line names the format (and the page, past the page cap), or, after a step that
	// passed over files, the first of them and why it could not be shown.
	BString status = fStepper.TakeSkippedNote();
	if (status.Length() == 0) {
		status = fDocument.FormatName();
		if (fDocument.PageCountCapped())
			status << ", " << fDocument.PageText();
	}
	Notify(status.String());
	if (!fDocument.IsDecoding())
		PreloadNeighbours();
}

status_t PictraView::BeginImage(const entry_ref* ref, const FirstPicture& first)
{
	if (ref == nullptr || ref->name == nullptr)
		return B_ERROR;
	// The decode may have begun already, as the program started.
	const LoadRequest request = LoadRequest::File(*ref);
	std::shared_ptr<LoadJob> job = fLoader.Find(request);
	if (job == nullptr)
		job = fLoader.Start(request);
	job->ShowFirstPicture(first);
	fStepper.CancelPending();
	fDocument.Open(*ref, job);
	// The target first: news after this comes as messages; what came before is looked at now.
	job->SetTarget(BMessenger(this, Window()));
	if (job->Finished())
		OpeningMessage(true);
	else if (job->FirstPictureReady())
		OpeningMessage(false);
	return B_OK;
}

void PictraView::OpeningMessage(bool ended)
{
	const std::shared_ptr<LoadJob> job = fDocument.Opening();
	if (job == nullptr)
		return;
	ImageIdentity identity;
	if (!ended) {
		// The first picture: the rows decoded so far, over the region or the reduced decode when
		// there is one; the rest fills in as it comes.
		if (!job->FirstPictureReady() || job->Finished() || job->Bitmap() == nullptr ||
		    !job->GetIdentity(&identity))
			return;
		LoadedImage image;
		image.bitmap = job->Bitmap();
		image.info = identity.info;
		image.documentCount = identity.pageCount;
		image.documentCountCapped = identity.pageCountCapped;
		ApplyImage(job->Ref(), 1, image, job);
		return;
	}
	fDocument.TakeOpening();
	const status_t status = job->Status();
	// A file that fails after its first rows is shown with them and then reported, however fast
	// it failed; one that fails sooner is reported without a window, as any failed load.
	if (status != B_OK && status != B_CANCELED && job->FirstRowsReported() &&
	    job->Bitmap() != nullptr && job->GetIdentity(&identity)) {
		LoadedImage image;
		image.bitmap = job->Bitmap();
		image.info = identity.info;
		ApplyImage(job->Ref(), 1, image, job);
		fDocument.WholeBitmap(); // the decode's end: the window hears of the failure
		return;
	}
	LoadedImage image;
	job->TakeResult(&image);
	if (status == B_OK) {
		ApplyImage(job->Ref(), 1, image);
		return;
	}
	delete image.bitmap;
	// Reported as any first load that fails; the window goes.
	if (status != B_CANCELED && !fDocument.HasImage())
		BMessenger(Window()).SendMessage(kMsgLoadFailed);
}

void PictraView::LoadMessage(BMessage* message)
{
	const int64 serial = message->GetInt64("load", 0);
	const bool ended = message->what == kMsgLoadDone;
	if (fDocument.Opening() != nullptr && fDocument.Opening()->Serial() == serial) {
		OpeningMessage(ended);
		return;
	}
	if (fDocument.DecodeMessage(serial, ended)) {
		// More rows (the decode's end redraws through DecodeEnded).
		if (!ended)
			Invalidate();
		return;
	}
	const FolderStepper::Move* pending = fStepper.Pending();
	if (pending == nullptr || pending->job->Serial() != serial)
		return;
	if (ended)
		PendingFinished();
	else if (pending->job->HasChosen())
		// The step found its file: what is left of the shown image's decode is of no more use.
		fDocument.CancelDecode();
}

bool PictraView::IsImage(const entry_ref* ref)
{
	return fLoader.Identify(ref, fDocument.Page());
}

void PictraView::Notify(const char* status)
{
	BMessage message(kMsgUpdateStatus);
	if (status != nullptr)
		message.AddString("status", status);
	const BBitmap* bitmap = fDocument.Bitmap();
	message.AddInt32("colors", bitmap != nullptr ? int32(bitmap->ColorSpace()) : 0);
	// Queued: the window handles it after the command that caused it.
	BMessenger(Window()).SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
	FixupScrollBars();
	Invalidate();
}

void PictraView::AddToRecentDocuments()
{
	be_roster->AddToRecentDocumentsAsync(&fDocument.Ref(), APP_SIG);
}

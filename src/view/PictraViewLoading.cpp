// Loading: one page of a file becomes the shown image, with the file's stored orientation
// replayed, the caption built, the file recorded as a recent document and the window told. A
// window's first image may be shown before it is decoded whole: its top rows, or a reduced
// decode, first (BeginImage), and the whole image once the loader has finished it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Bitmap.h"
#include "Entry.h"
#include "File.h"
#include "ImageLoader.h"
#include "Message.h"
#include "Messenger.h"
#include "Path.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "Roster.h"
#include "TranslatorRoster.h"
#include "TypeConstants.h"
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

// How long a window's first load may hold the application thread: past it the window shows
// without its image, which it gets (or the failure) when the decode ends off the thread.
constexpr bigtime_t kOpeningPatience = 1000000;

// Whether the file begins as a PNG or a JPEG does. Only those may show rows first, and only they
// are identified on the calling thread (a header read); any other file goes to the loader whole.
bool BeginsAsPngOrJpeg(BFile& file)
{
	static const uint8 kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	static const uint8 kJpeg[3] = {0xff, 0xd8, 0xff};
	uint8 head[8] = {};
	const ssize_t read = file.ReadAt(0, head, sizeof(head));
	return (read >= ssize_t(sizeof(kPng)) && memcmp(head, kPng, sizeof(kPng)) == 0) ||
	       (read >= ssize_t(sizeof(kJpeg)) && memcmp(head, kJpeg, sizeof(kJpeg)) == 0);
}

// Whether the first page of a file can be shown before its last row is decoded: a single-page
// format whose rows are decoded in order, with no stored orientation to replay. `info` gets the
// translator's description of the file.
bool ShowsRowsFirst(const entry_ref& ref, translator_info* info)
{
	BFile file(&ref, B_READ_ONLY);
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (file.InitCheck() != B_OK || roster == nullptr || !BeginsAsPngOrJpeg(file))
		return false;
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, 1);
	if (roster->Identify(&file, &extension, info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK)
		return false;
	if (info->type != B_JPEG_FORMAT && info->type != B_PNG_FORMAT)
		return false;
	int32 orientation = 0;
	return file.ReadAttr(kOrientationAttribute, B_INT32_TYPE, 0, &orientation,
	                     sizeof(orientation)) != ssize_t(sizeof(orientation));
}

} // namespace

status_t PictraView::SetImage(const entry_ref* ref)
{
	const entry_ref target = ref != nullptr ? *ref : fCurrentRef;
	// Another file starts at its first page. The index changes only once the page is shown, so a
	// load that fails leaves the index naming the page still on screen.
	const int32 page = target != fCurrentRef ? 1 : fDocumentIndex;

	// A preload of the file as it is now is used once it has finished (or while it runs at the
	// priority of what is shown, the program's first file); one still running at the lowest
	// priority is dropped, and the file decoded here.
	LoadedImage image;
	status_t status = B_ERROR;
	std::shared_ptr<LoadJob> job = ImageLoader::Find(target, page);
	if (job != nullptr && job->GetOptions().preload && !job->Finished()) {
		job->Cancel();
		job = nullptr;
	}
	if (job != nullptr) {
		job->Wait();
		status = job->TakeResult(&image);
		if (status != B_OK) {
			delete image.bitmap;
			image = LoadedImage();
		}
	}
	if (status != B_OK && ImageLoader::Load(target, page, &image) != B_OK)
		return B_ERROR;
	CancelPending();
	ApplyImage(target, page, image);
	return B_OK;
}

void PictraView::ApplyImage(const entry_ref& target, int32 page, LoadedImage& image, bool whole)
{
	fUndo.Clear();
	SetHasSelection(false);
	fMakesSelection = false;

	DeleteScaler();
	DeleteSelBitmap();
	ReleaseBitmap();
	fBitmap = image.bitmap;
	image.bitmap = nullptr;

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
	// Screen readers present the view as a picture named by its file and its size.
	BString accessibleName;
	accessibleName << fCurrentRef.name << ", " << fBitmap->Bounds().IntegerWidth() + 1
	               << " \xC3\x97 " << fBitmap->Bounds().IntegerHeight() + 1;
	SetAccessibleRole(B_ACCESSIBLE_IMAGE);
	SetAccessibleName(accessibleName.String());
	SetAccessibleDescription(fCaption.String());

	AddToRecentDocuments();
	// The status line names the format, or, after a step that passed over files, the first of
	// them and why it could not be shown.
	const BString skipped = TakeSkippedNote();
	Notify(skipped.Length() > 0 ? skipped.String() : image.info.name);
	if (whole)
		PreloadNeighbours();
}

void PictraView::ReleaseBitmap()
{
	// A first image still decoding is of no use once another is shown (or the view goes).
	if (fOpening != nullptr) {
		fOpening->Cancel();
		fOpening = nullptr;
	}
	if (fLoad != nullptr) {
		// Lent by the job, which frees it when its decode has stopped.
		fLoad->Cancel();
		fLoad = nullptr;
	} else {
		delete fBitmap;
	}
	fBitmap = nullptr;
	delete fPreview;
	fPreview = nullptr;
	fPreviewArea = BRect(0, 0, -1, -1);
	fRowsFinal = -1;
}

status_t PictraView::BeginImage(const entry_ref* ref, int32 firstRows, bool fitted, BRect fitTo)
{
	if (ref == nullptr)
		return SetImage(ref);
	translator_info info{};
	if (!ShowsRowsFirst(*ref, &info))
		return OpenImage(*ref);

	// The decode may have begun already, as the program started.
	std::shared_ptr<LoadJob> job = ImageLoader::Find(*ref, 1);
	std::shared_ptr<LoadJob> reduced;
	if (job == nullptr) {
		LoadJob::Options options;
		options.page = 1;
		options.firstRows = fitted ? 0 : firstRows;
		job = ImageLoader::Start(*ref, options);
	} else {
		job->SetFirstRows(fitted ? 0 : firstRows);
	}
	if (!fitted && info.type == B_JPEG_FORMAT && fitTo.IsValid()) {
		// The screen's top-left region, beside the whole image.
		LoadJob::Options options;
		options.page = 1;
		options.regionWidth = int32(fitTo.Width()) + 1;
		options.regionHeight = int32(fitTo.Height()) + 1;
		reduced = ImageLoader::Start(*ref, options);
	}
	if (fitted && info.type == B_JPEG_FORMAT && fitTo.IsValid() && job->WaitForBegin()) {
		// A reduced decode beside the whole one, drawn at the fitted size: enlarged by at most a
		// quarter, as it shows only until the whole image is there. The smaller it is, the
		// sooner it shows and the less memory it takes beside the whole bitmap.
		const BBitmap* whole = job->Bitmap();
		const double scale = std::min(double(fitTo.Width() + 1) / whole->Width(),
		                              double(fitTo.Height() + 1) / whole->Height());
		int32 reduce = 0;
		while (reduce < 3 && scale * double(1 << (reduce + 1)) <= 1.25)
			reduce++;
		if (reduce > 0) {
			LoadJob::Options options;
			options.page = 1;
			options.reduceBy = reduce;
			reduced = ImageLoader::Start(*ref, options);
		}
	}

	status_t status = B_BUSY;
	if (reduced != nullptr && reduced->Wait() == B_OK && job->WaitForBegin())
		status = job->Finished() ? job->Status() : B_BUSY;
	else
		status = job->WaitForFirstPicture();
	// A file that fails after its first rows is shown with them and then reported, however fast
	// it failed; one that fails sooner is reported without a window, as any failed load.
	const bool shownThenFailed =
	    status != B_BUSY && status != B_OK && job->FirstRowsReported() && job->Bitmap() != nullptr;
	if (status != B_BUSY && !shownThenFailed) {
		// Decoded whole already (or failed): the whole-image path.
		if (reduced != nullptr)
			reduced->Cancel();
		LoadedImage image;
		if (job->TakeResult(&image) != B_OK) {
			delete image.bitmap;
			return B_ERROR;
		}
		CancelPending();
		ApplyImage(*ref, 1, image);
		return B_OK;
	}

	// The first picture: the rows decoded so far, over the region or the reduced decode when
	// there is one.
	LoadedImage image;
	image.bitmap = job->Bitmap();
	image.info = info;
	CancelPending();
	ApplyImage(*ref, 1, image, false);
	fLoad = job;
	if (reduced != nullptr) {
		LoadedImage preview;
		if (reduced->TakeResult(&preview) == B_OK) {
			fPreview = preview.bitmap;
			fPreviewArea = reduced->GetOptions().reduceBy > 0
			                   ? fBitmap->Bounds()
			                   : fPreview->Bounds() & fBitmap->Bounds();
		} else {
			delete preview.bitmap;
		}
	}
	job->SetTarget(BMessenger(this, Window()));
	if (job->Finished())
		LoadFinished();
	return B_OK;
}

status_t PictraView::OpenImage(const entry_ref& ref)
{
	// A decode of the file as it is now may have begun as the program started; a preload still
	// running at the lowest priority is dropped, as SetImage drops it.
	std::shared_ptr<LoadJob> job = ImageLoader::Find(ref, 1);
	if (job != nullptr && job->GetOptions().preload && !job->Finished()) {
		job->Cancel();
		job = nullptr;
	}
	if (job == nullptr) {
		LoadJob::Options options;
		options.page = 1;
		job = ImageLoader::Start(ref, options);
	}
	if (job->WaitFor(kOpeningPatience) == B_BUSY) {
		// The target first: a job that finishes after this tells the view; one that finished
		// before is taken below, as if it had been quick.
		job->SetTarget(BMessenger(this, Window()));
		if (!job->Finished()) {
			fOpening = job;
			fCurrentRef = ref;
			fDocumentIndex = 1;
			return B_OK;
		}
	}
	LoadedImage image;
	if (job->TakeResult(&image) != B_OK) {
		delete image.bitmap;
		return B_ERROR;
	}
	CancelPending();
	ApplyImage(ref, 1, image);
	return B_OK;
}

void PictraView::OpeningFinished()
{
	std::shared_ptr<LoadJob> job = std::move(fOpening);
	fOpening = nullptr;
	if (job == nullptr)
		return;
	LoadedImage image;
	const status_t status = job->TakeResult(&image);
	if (status == B_OK) {
		ApplyImage(job->Ref(), 1, image);
		return;
	}
	delete image.bitmap;
	// Reported as any first load that fails; the window goes.
	if (status != B_CANCELED && fBitmap == nullptr)
		BMessenger(Window()).SendMessage(kMsgLoadFailed);
}

void PictraView::FinishLoading()
{
	if (fLoad == nullptr)
		return;
	fLoad->Wait();
	LoadFinished();
}

void PictraView::LoadFinished()
{
	std::shared_ptr<LoadJob> job = std::move(fLoad);
	fLoad = nullptr;
	if (job == nullptr)
		return;
	const int32 rows = job->RowsReady();
	LoadedImage image;
	const status_t status = job->TakeResult(&image);
	// The bitmap is the view's from now on, whatever the outcome; it is the one on screen.
	if (image.bitmap != fBitmap) {
		delete image.bitmap;
	}
	delete fPreview;
	fPreview = nullptr;
	if (status == B_OK) {
		fRowsFinal = -1;
		Invalidate();
		PreloadNeighbours();
		return;
	}
	fRowsFinal = rows;
	Invalidate();
	if (status != B_CANCELED)
		BMessenger(Window()).SendMessage(kMsgLoadFailed);
}

void PictraView::LoadMessage(BMessage* message)
{
	const int64 serial = message->GetInt64("load", 0);
	if (fLoad != nullptr && fLoad->Serial() == serial) {
		if (message->what == kMsgLoadDone)
			LoadFinished();
		else
			Invalidate();
		return;
	}
	if (fPending != nullptr && fPending->Serial() == serial && message->what == kMsgLoadDone)
		PendingFinished();
	if (fOpening != nullptr && fOpening->Serial() == serial && message->what == kMsgLoadDone)
		OpeningFinished();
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

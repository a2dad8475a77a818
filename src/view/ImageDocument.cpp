/*
 * Holds the image on show and swaps it as pages are opened, decoded and edited. Show() installs a
 * bitmap, either finished or lent by a running LoadJob, and replays the stored orientation through
 * Transform(). Whatever needs whole pixels goes through WholeBitmap(), which first ends a running
 * decode in FinishDecode(). fLoad decides who owns fBitmap: while it is set the job does,
 * afterwards the document. The listener is told before a bitmap is released in Show(),
 * ReplaceBitmap() and Clear(), so that call has to stay ahead of ReleaseBitmap().
 */
#include "ImageDocument.h"

#include "Bitmap.h"
#include "Entry.h"
#include "Messenger.h"
#include "Node.h"
#include "Path.h"
#include "TypeConstants.h"

namespace
{

// The operations that turn a stored image into orientation `code`, from orientation 0.
struct Replay {
	// Needed because unused slots in ops are zero, which is also the row of kOpRotateCW in
	// fTransformation and so cannot mark an end.
	int32 count;
	ImageProcessor::operation ops[2];
};
// Each row must agree with fTransformation: code 5 rotates 0 to 1, then the top-bottom mirror
// takes 1 to 5.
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

// The operation's value picks the row, so the rows must follow the enum's order. Clockwise from 4
// gives 7, and counterclockwise from 7 gives 4 again.
const int32 ImageDocument::fTransformation[4][8] = {
    {1, 2, 3, 0, 7, 4, 5, 6}, // kOpRotateCW
    {3, 0, 1, 2, 5, 6, 7, 4}, // kOpRotateCCW
    {6, 7, 4, 5, 2, 3, 0, 1}, // kOpMirrorLeftRight
    {4, 5, 6, 7, 0, 1, 2, 3}, // kOpMirrorTopBottom
};

ImageDocument::ImageDocument(Listener* listener)
    : fListener(listener), fPage(1), fPageCount(1), fPageCountCapped(false), fBitmap(nullptr),
      fInverted(false), fOrientation(0), fPreview(nullptr), fPreviewArea(0, 0, -1, -1),
      fRowsFinal(-1)
{
}

ImageDocument::~ImageDocument()
{
	// A decode still running stops at its next band; its job frees what it holds. The listener
	// is going too: it has stopped reading the image already.
	ReleaseBitmap();
	if (fOpening != nullptr)
		fOpening->Cancel();
}

BRect ImageDocument::Bounds() const
{
	return fBitmap != nullptr ? fBitmap->Bounds() : BRect(0, 0, -1, -1);
}

BBitmap* ImageDocument::WholeBitmap()
{
	// This blocks until the job finishes, and the listener's DecodeEnded() runs before this method
	// returns.
	if (IsDecoding())
		FinishDecode();
	return fRowsFinal < 0 ? fBitmap : nullptr;
}

int32 ImageDocument::DecodedRows() const
{
	if (fBitmap == nullptr)
		return 0;
	if (fLoad != nullptr)
		return fLoad->RowsReady();
	return fRowsFinal >= 0 ? fRowsFinal : fBitmap->Height();
}

bool ImageDocument::IsUnfinished() const
{
	// A cancelled decode counts at once, even before its job has stopped and fRowsFinal is set.
	return fRowsFinal >= 0 || (fLoad != nullptr && fLoad->IsCancelled());
}

BString ImageDocument::PageText() const
{
	BString text;
	text << fPage << "/" << fPageCount;
	if (fPageCountCapped)
		text << "+";
	return text;
}

void ImageDocument::GetPath(BString* path) const
{
	path->SetTo("");
	// With false a symbolic link is not followed, so the path is that of the link itself.
	BEntry entry(&fRef, false);
	if (entry.InitCheck() != B_OK)
		return;
	BPath full;
	if (entry.GetPath(&full) == B_OK && full.InitCheck() == B_OK)
		path->SetTo(full.Path());
}

void ImageDocument::GetName(BString* name) const
{
	name->SetTo("");
	BEntry entry(&fRef, false);
	char buffer[B_FILE_NAME_LENGTH];
	if (entry.InitCheck() == B_OK && entry.GetName(buffer) == B_OK)
		name->SetTo(buffer);
}

void ImageDocument::ResetOrientation()
{
	fOrientation = 0;
	fInverted = false;
}

void ImageDocument::Show(const entry_ref& ref, int32 page, LoadedImage& image,
                         const std::shared_ptr<LoadJob>& decoding)
{
	fListener->ImageWillChange();
	ReleaseBitmap();
	// The image that was still to come is of no use once another shows.
	if (fOpening != nullptr && fOpening != decoding)
		fOpening->Cancel();
	fOpening = nullptr;
	fBitmap = image.bitmap;
	image.bitmap = nullptr;
	if (decoding != nullptr) {
		fLoad = decoding;
		if (!decoding->TakePreview(&fPreview, &fPreviewArea))
			fPreview = nullptr;
	}
	fRef = ref;
	fPage = page;
	fPageCount = image.documentCount;
	fPageCountCapped = image.documentCountCapped;
	fFormatName = image.info.name;
	// Reset before the replay, since Transform() steps on from the current orientation.
	fOrientation = 0;
	fInverted = false;

	// Bit 0x100 means inverted and the low byte is the orientation code: 0x105 inverts, rotates
	// clockwise, then mirrors top to bottom, ending at orientation 5. Codes of 8 and above turn
	// nothing.
	if (image.hasOrientation) {
		if ((image.orientation & 0x100) != 0)
			Transform(ImageProcessor::kOpInvert, Memory::kQuiet);
		const int32 code = image.orientation & 0xff;
		if (code < 8) {
			for (int32 i = 0; i < kReplay[code].count; i++)
				Transform(kReplay[code].ops[i], Memory::kQuiet);
		}
	}
	// Built last because a replay may finish the decode, which can change the page count.
	BuildCaption();
}

void ImageDocument::Open(const entry_ref& ref, const std::shared_ptr<LoadJob>& job)
{
	if (fOpening != nullptr)
		fOpening->Cancel();
	fOpening = job;
	if (fBitmap == nullptr) {
		fRef = ref;
		fPage = 1;
	}
}

std::shared_ptr<LoadJob> ImageDocument::TakeOpening()
{
	std::shared_ptr<LoadJob> job = std::move(fOpening);
	fOpening = nullptr;
	return job;
}

void ImageDocument::BuildCaption()
{
	GetPath(&fCaption);
	if (fPageCount > 1)
		fCaption << ", " << PageText();
	fCaption << ", " << fFormatName;
}

bool ImageDocument::DecodeMessage(int64 serial, bool ended)
{
	// News from an earlier decode can still arrive; the serial keeps it from ending the current
	// one.
	if (fLoad == nullptr || fLoad->Serial() != serial)
		return false;
	if (ended)
		FinishDecode();
	return true;
}

void ImageDocument::FinishDecode()
{
	// Cleared before the listener is called, so that IsDecoding() is already false there and a
	// nested call returns early.
	std::shared_ptr<LoadJob> job = std::move(fLoad);
	fLoad = nullptr;
	if (job == nullptr)
		return;
	job->Wait();
	const int32 rows = job->RowsReady();
	LoadedImage image;
	const status_t status = job->TakeResult(&image);
	// The bitmap is the document's from now on, whatever the outcome; it is the one on screen.
	if (image.bitmap != fBitmap)
		delete image.bitmap;
	delete fPreview;
	fPreview = nullptr;
	fPreviewArea = BRect(0, 0, -1, -1);
	fRowsFinal = status == B_OK ? -1 : rows;
	if (status == B_OK) {
		// The page count the whole decode found.
		fPageCount = image.documentCount;
		fPageCountCapped = image.documentCountCapped;
	}
	fListener->DecodeEnded(status);
}

void ImageDocument::CancelDecode()
{
	// fLoad stays set, so the job's end is still collected by FinishDecode().
	if (fLoad != nullptr)
		fLoad->Cancel();
}

void ImageDocument::ReplaceBitmap(BBitmap* bitmap)
{
	fListener->ImageWillChange();
	ReleaseBitmap();
	fBitmap = bitmap;
}

bool ImageDocument::Transform(ImageProcessor::operation op, Memory memory)
{
	BBitmap* whole = WholeBitmap();
	if (whole == nullptr)
		return false;
	// The calling thread works one band itself and waits for the others.
	ImageProcessor processor(op, whole, BMessenger(), 0);
	processor.Start(false);
	BBitmap* result = processor.DetachBitmap();
	if (result == nullptr)
		return false;

	if (op == ImageProcessor::kOpInvert)
		fInverted = !fInverted;
	else
		fOrientation = fTransformation[op][fOrientation];

	// Orientation 3 with inversion is stored as 0x103; a value of 0 removes the attribute instead.
	if (memory == Memory::kRemember) {
		BNode node(&fRef);
		const int32 value = fOrientation + (fInverted ? 0x100 : 0);
		if (value != 0)
			node.WriteAttr(kOrientationAttribute, B_INT32_TYPE, 0, &value, sizeof(value));
		else
			node.RemoveAttr(kOrientationAttribute);
	}
	// Comes after the processor is done, as this deletes the source bitmap it read from.
	ReplaceBitmap(result);
	return true;
}

void ImageDocument::ReleaseBitmap()
{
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
	// Back to -1, or the next bitmap would be taken for one cut short.
	fRowsFinal = -1;
}

// The file reference, page, caption and orientation keep their last values.
void ImageDocument::Clear()
{
	fListener->ImageWillChange();
	ReleaseBitmap();
	if (fOpening != nullptr)
		fOpening->Cancel();
	fOpening = nullptr;
}

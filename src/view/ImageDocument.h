// ImageDocument: the image a view shows and what belongs to it — the file and page it came from,
// the page count, the bitmap, the orientation the image was turned to relative to the file (and
// the file's attribute that remembers it), the caption, the undo record of its edits — and the
// state "still decoding": a bitmap lent by the decode that is still writing it.
//
// Invariants:
// - The pixels are reachable only through WholeBitmap(), which waits for a running decode to end
//   and refuses (NULL) an image whose decode ended short; Bitmap() gives the image for its size,
//   its colour space and drawing, and drawing reads only the rows DecodedRows() names final. So
//   no command can read or change a bitmap a decoder is still writing.
// - While decoding, the bitmap belongs to the decode's job and is only lent: it is never deleted
//   here, and once the job has ended it is the document's (whole, or with the rows the decode
//   left). A first picture's region or reduced decode (the preview) goes with the decode.
// - Before the image is replaced or deleted, the listener hears of it (ImageWillChange), so that
//   whoever reads it (the background scaler) stops first. The image's pixels are never edited in
//   place: every edit installs a new whole bitmap.
// - Orientation() (0..7) and Inverted() describe the bitmap relative to the file; after a user's
//   rotation, mirror or inversion (Transform with kRemember) the file's orientation attribute
//   matches them (absent when both are 0/false).
// - Page() lies in 1..PageCount() of the page shown.
//
// Threads: the view's window thread, with the window locked.
#pragma once

#include <memory>

#include "Entry.h"
#include "GraphicsDefs.h"
#include "ImageLoader.h"
#include "ImageProcessor.h"
#include "PictraUndo.h"
#include "Rect.h"
#include "String.h"

class BBitmap;

class ImageDocument
{
public:
	class Listener
	{
	public:
		virtual ~Listener() = default;
		// The image is about to be replaced or deleted.
		virtual void ImageWillChange() = 0;
		// The decode of the shown image ended: B_OK when the image is whole, B_CANCELED when it
		// was stopped, else the failure.
		virtual void DecodeEnded(status_t status) = 0;
	};

	// Whether a transformation is remembered in the file's attribute.
	enum class Memory { kRemember, kQuiet };

	explicit ImageDocument(Listener* listener);
	~ImageDocument();
	ImageDocument(const ImageDocument&) = delete;
	ImageDocument& operator=(const ImageDocument&) = delete;

	// The image shown: for its size, its colour space and drawing (NULL: none yet).
	const BBitmap* Bitmap() const { return fBitmap; }
	bool HasImage() const { return fBitmap != nullptr; }
	BRect Bounds() const;
	// The whole image's pixels, to read or replace: a decode still running is waited for first;
	// NULL when there is no image, or its decode ended short.
	BBitmap* WholeBitmap();
	// Whether the bitmap is still being decoded (lent by its decode).
	bool IsDecoding() const { return fLoad != nullptr; }
	// Whether an image is decoding with nothing of it shown yet (the window's first image): the
	// document shows what it showed before, if anything, meanwhile.
	bool IsOpening() const { return fOpening != nullptr; }
	// The rows of Bitmap() from the top that may be drawn: all of them (the height) for a whole
	// image; the rows decoded so far, or those a decode that ended short left.
	int32 DecodedRows() const;
	// Whether the image shown is short of rows: its decode ended short, or was cancelled.
	bool IsUnfinished() const;
	// The first picture's region or reduced decode, drawn under the rows not yet decoded
	// (NULL when there is none), and the part of the image it covers.
	const BBitmap* Preview() const { return fPreview; }
	BRect PreviewArea() const { return fPreviewArea; }
	// The decode of the shown image while it runs.
	const std::shared_ptr<LoadJob>& Decode() const { return fLoad; }
	// The decode of the image to be shown once its first picture is ready.
	const std::shared_ptr<LoadJob>& Opening() const { return fOpening; }

	// The file and page.
	const entry_ref& Ref() const { return fRef; }
	int32 Page() const { return fPage; }
	int32 PageCount() const { return fPageCount; }
	bool PageCountCapped() const { return fPageCountCapped; }
	// "PAGE/COUNT", with "+" after a count that stopped at the cap.
	BString PageText() const;
	const BString& FormatName() const { return fFormatName; }
	const BString& Caption() const { return fCaption; }
	void GetPath(BString* path) const;
	void GetName(BString* name) const;

	int32 Orientation() const { return fOrientation; }
	bool Inverted() const { return fInverted; }
	// The shown pixels became the file's own (saved over it without its orientation attribute).
	void ResetOrientation();
	PictraUndo& Undo() { return fUndo; }
	const PictraUndo& Undo() const { return fUndo; }

	// Shows page `page` of `ref`: `image` (its bitmap taken over) whole, or, with `decoding`, the
	// bitmap that job is still decoding, with the job's preview. The stored orientation is
	// replayed (a decode still running is waited for then). The caller clears the undo record.
	void Show(const entry_ref& ref, int32 page, LoadedImage& image,
	          const std::shared_ptr<LoadJob>& decoding = nullptr);
	// Holds `job`, the decode of the image to show once its first picture is ready (IsOpening);
	// a document without an image names its file meanwhile.
	void Open(const entry_ref& ref, const std::shared_ptr<LoadJob>& job);
	// The opening job, no longer held (cancelled unless it is taken to be shown).
	std::shared_ptr<LoadJob> TakeOpening();
	// The shown decode's job sent news: the rows it decoded, or its end (then DecodeEnded).
	// False when the document has no such decode.
	bool DecodeMessage(int64 serial, bool ended);
	// Cancels the shown decode (another image is coming); the bitmap keeps the rows decoded.
	void CancelDecode();
	// Installs `bitmap` (an edit's result: whole, taken over) in place of the image.
	void ReplaceBitmap(BBitmap* bitmap);
	// Turns, mirrors or inverts the whole image with the image processor, and remembers it in
	// the file's attribute unless kQuiet. False (nothing changed) when there is no whole image
	// or the processor made no result.
	bool Transform(ImageProcessor::operation op, Memory memory);
	// Drops the image and everything about its decode.
	void Clear();

	// After operation op (kOpRotateCW..kOpMirrorTopBottom) on an image in orientation c, the
	// image is in orientation fTransformation[op][c].
	static const int32 fTransformation[4][8];

private:
	// Waits for the shown decode to end and takes its result.
	void FinishDecode();
	void ReleaseBitmap();
	void BuildCaption();

	Listener* fListener;
	PictraUndo fUndo;
	entry_ref fRef;
	int32 fPage;
	int32 fPageCount;
	bool fPageCountCapped;
	BBitmap* fBitmap;
	BString fFormatName;
	BString fCaption;
	bool fInverted;
	int32 fOrientation;

	std::shared_ptr<LoadJob> fLoad;
	std::shared_ptr<LoadJob> fOpening;
	BBitmap* fPreview;
	BRect fPreviewArea; // the part of the image fPreview shows, in image pixels
	int32 fRowsFinal;   // -1: fBitmap is whole; else the rows a decode that ended short left
};

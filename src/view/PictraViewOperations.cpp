// Image operations: quarter turns, mirrors and inversion of the shown image; the document keeps
// them as an orientation code and an inverted flag and in the file's orientation attribute.
#include "Bitmap.h"
#include "PictraView.h"

void PictraView::Rotate(int degrees)
{
	if (!fDocument.HasImage())
		return;
	ImageProcessor::operation op;
	if (degrees == 90)
		op = ImageProcessor::kOpRotateCW;
	else if (degrees == 270)
		op = ImageProcessor::kOpRotateCCW;
	else
		return;
	fDocument.Undo().Clear();
	DoImageOperation(op);
}

void PictraView::Mirror(MirrorAxis axis)
{
	if (!fDocument.HasImage())
		return;
	fDocument.Undo().Clear();
	DoImageOperation(axis == MirrorAxis::kVertical ? ImageProcessor::kOpMirrorLeftRight
	                                               : ImageProcessor::kOpMirrorTopBottom);
}

void PictraView::Invert()
{
	const BBitmap* bitmap = fDocument.Bitmap();
	if (bitmap == nullptr || bitmap->ColorSpace() == B_CMAP8)
		return;
	fDocument.Undo().Clear();
	DoImageOperation(ImageProcessor::kOpInvert);
}

void PictraView::DoImageOperation(ImageProcessor::operation op, ImageDocument::Memory memory)
{
	// The document waits for an image still being decoded, stops the scaler before the old
	// image goes and remembers the operation in the file's attribute.
	if (!fDocument.Transform(op, memory))
		return;
	// A floating selection that was not yet merged into the image goes with it.
	DeleteSelBitmap();
	if (memory == ImageDocument::Memory::kRemember) {
		SetHasSelection(false);
		Notify(nullptr);
	}
}

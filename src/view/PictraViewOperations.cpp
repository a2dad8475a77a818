// Image operations: quarter turns, mirrors and inversion of the shown image, kept in memory as
// an orientation code and an inverted flag and stored in the file's orientation attribute.
#include "Bitmap.h"
#include "ImageLoader.h"
#include "Messenger.h"
#include "Node.h"
#include "PictraView.h"
#include "TypeConstants.h"

void PictraView::Rotate(int degrees)
{
	if (fBitmap == nullptr)
		return;
	ImageProcessor::operation op;
	if (degrees == 90)
		op = ImageProcessor::kOpRotateCW;
	else if (degrees == 270)
		op = ImageProcessor::kOpRotateCCW;
	else
		return;
	fUndo.Clear();
	DoImageOperation(op, false);
}

void PictraView::Mirror(bool vertical)
{
	if (fBitmap == nullptr)
		return;
	fUndo.Clear();
	DoImageOperation(
	    vertical ? ImageProcessor::kOpMirrorLeftRight : ImageProcessor::kOpMirrorTopBottom, false);
}

void PictraView::Invert()
{
	if (fBitmap == nullptr || fBitmap->ColorSpace() == B_CMAP8)
		return;
	fUndo.Clear();
	DoImageOperation(ImageProcessor::kOpInvert, false);
}

void PictraView::DoImageOperation(ImageProcessor::operation op, bool quiet)
{
	// An image still being decoded is finished first.
	if (fLoad != nullptr)
		FinishLoading();
	if (fBitmap == nullptr)
		return;
	// The window's thread works one band itself and waits for the others.
	ImageProcessor processor(op, fBitmap, BMessenger(), 0);
	processor.Start(false);
	BBitmap* result = processor.DetachBitmap();
	if (result == nullptr)
		return;

	if (op == ImageProcessor::kOpInvert)
		fInverted = !fInverted;
	else
		fImageOrientation = fTransformation[op][fImageOrientation];

	if (!quiet) {
		BNode node(&fCurrentRef);
		const int32 value = fImageOrientation + (fInverted ? 0x100 : 0);
		if (value != 0)
			node.WriteAttr(kOrientationAttribute, B_INT32_TYPE, 0, &value, sizeof(value));
		else
			node.RemoveAttr(kOrientationAttribute);
	}

	// The scaler reads the old image: it is stopped before that image goes.
	DeleteScaler();
	DeleteSelBitmap();
	delete fBitmap;
	fBitmap = result;

	if (!quiet) {
		SetHasSelection(false);
		Notify(nullptr);
	}
}

#include "Scaler.h"

#include "Bitmap.h"
#include "ScalerKernels.h"

using namespace scaler_kernels;

Scaler::Scaler(BBitmap* image, BRect rect, const BMessenger& listener, uint32 what, bool dither)
    : Filter(image, listener, what), fIntermediate(nullptr), fTargetRect(rect), fUseDither(dither)
{
}

Scaler::~Scaler()
{
	// Only a dithering scaler owns a second bitmap; otherwise fIntermediate is the destination,
	// which may have been detached and now belongs to someone else.
	if (fUseDither && fIntermediate != nullptr && fIntermediate != GetDestImage())
		delete fIntermediate;
}

BBitmap* Scaler::CreateDestImage(BBitmap* srcImage)
{
	if (srcImage == nullptr ||
	    (srcImage->ColorSpace() != B_RGB32 && srcImage->ColorSpace() != B_RGBA32))
		return nullptr;
	BRect bounds(0, 0, float(LastColumn(fTargetRect)), float(LastRow(fTargetRect)));
	BBitmap* dest =
	    new BBitmap(bounds, fUseDither ? B_CMAP8 : srcImage->ColorSpace(), false, false);
	if (!IsBitmapValid(dest)) {
		delete dest;
		return nullptr;
	}
	if (fUseDither) {
		fIntermediate = new BBitmap(bounds, srcImage->ColorSpace(), false, false);
		if (!IsBitmapValid(fIntermediate)) {
			delete fIntermediate;
			delete dest;
			fIntermediate = nullptr;
			return nullptr;
		}
	} else
		fIntermediate = dest;
	return dest;
}

int32 Scaler::GetNumberOfUnits()
{
	return LastRow(fTargetRect) + 1;
}

void Scaler::Run(int32 i, int32 n)
{
	BBitmap* dest = GetDestImage();
	BBitmap* source = GetSrcImage();
	if (dest == nullptr || source == nullptr || fIntermediate == nullptr || n < 1)
		return;
	int32 lastRow = LastRow(dest->Bounds());
	int32 per = (lastRow + 1) / n;
	int32 from = i * per;
	int32 to = i + 1 == n ? lastRow : from + per - 1;
	if (from > to)
		return;
	// The widths alone choose the variant: LastColumn(source) <= LastColumn(dest) is the
	// comparison of the bounds' widths.
	const int32 dw = LastColumn(dest->Bounds());
	const KeepGoing keepGoing = [this] { return KeepRunning(); };
	const size_t rowBytes = size_t(fIntermediate->BytesPerRow());
	uint8* band = static_cast<uint8*>(fIntermediate->Bits()) + size_t(from) * rowBytes;
	if (!ResampleRegion(DescribeSource(source), dw, lastRow, {0, from, dw, to}, band, rowBytes,
	                    keepGoing))
		return;
	if (fUseDither) {
		// Each band is dithered on its own, from a fresh error row at its first row.
		const size_t destRowBytes = size_t(dest->BytesPerRow());
		DitherBlock(band, rowBytes, dw + 1, to - from + 1,
		            static_cast<uint8*>(dest->Bits()) + size_t(from) * destRowBytes, destRowBytes,
		            keepGoing);
	}
}

void Scaler::Completed()
{
	if (fIntermediate != nullptr && fIntermediate != GetDestImage()) {
		delete fIntermediate;
		fIntermediate = nullptr;
	}
}

bool Scaler::Matches(BRect rect, bool dither) const
{
	return LastColumn(rect) == LastColumn(fTargetRect) && LastRow(rect) == LastRow(fTargetRect) &&
	       dither == fUseDither;
}

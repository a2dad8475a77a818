/*
 * Keeps the state of a rectangular image selection and does its geometry: spanning a drag,
 * clamping to the image, and clipping a floating bitmap for merging. Set and SetFloating control
 * the bitmap's lifetime, which ends at the latest with the destructor. RotatePatterns advances the
 * four edge patterns the constructor fills.
 */
#include "ImageSelection.h"

#include <algorithm>

#include "Bitmap.h"

ImageSelection::ImageSelection()
{
	for (int i = 0; i < 8; i++) {
		fPatternTop.data[i] = 0x33;
		fPatternBottom.data[i] = 0xcc;
		fPatternRight.data[i] = (i & 2) != 0 ? 0x00 : 0xff;
		fPatternLeft.data[i] = uint8(~fPatternRight.data[i]);
	}
}

ImageSelection::~ImageSelection()
{
	delete fSelBitmap;
}

void ImageSelection::Set(bool has)
{
	// Runs for true as well, so new floating pixels must be handed over after Set, not before.
	SetFloating(nullptr);
	fHasSelection = has;
}

void ImageSelection::SetFloating(BBitmap* bitmap)
{
	// Handing in the bitmap already held must not free it.
	if (bitmap != fSelBitmap)
		delete fSelBitmap;
	fSelBitmap = bitmap;
}

BRect ImageSelection::Spanned(BPoint anchor, BPoint p)
{
	return BRect(std::min(anchor.x, p.x), std::min(anchor.y, p.y), std::max(anchor.x, p.x),
	             std::max(anchor.y, p.y));
}

void ImageSelection::ConstrainTo(BRect& rect, BRect image)
{
	BPoint leftTop = rect.LeftTop();
	BPoint rightBottom = rect.RightBottom();
	leftTop.ConstrainTo(image);
	rightBottom.ConstrainTo(image);
	rect.SetLeftTop(leftTop);
	rect.SetRightBottom(rightBottom);
}

void ImageSelection::MergeRects(BRect mergeBounds, BRect toRect, BRect image, BRect& src,
                                BRect& dst)
{
	if (!toRect.Intersects(image)) {
		// Nothing of it lands on the image; clamping would smear its edge onto the border.
		src = dst = BRect(0, 0, -1, -1);
		return;
	}
	dst = toRect;
	ConstrainTo(dst, image);
	// With x from -10 to 89 on an image ending at 49, dst spans 0 to 49 and src 10 to 59, keeping
	// both equally wide.
	src.left = toRect.left < 0 ? -toRect.left : 0;
	src.top = toRect.top < 0 ? -toRect.top : 0;
	src.right = image.right < toRect.right ? dst.right - dst.left + src.left : mergeBounds.right;
	src.bottom = image.bottom < toRect.bottom ? dst.bottom - dst.top + src.top : mergeBounds.bottom;
}

void ImageSelection::RotatePatterns()
{
	// The top dashes move left, the bottom ones right, the right edge's up and the left edge's
	// down.
	for (int i = 0; i < 8; i++) {
		const uint8 top = fPatternTop.data[i];
		fPatternTop.data[i] = uint8((top << 1) | (top >> 7));
		const uint8 bottom = fPatternBottom.data[i];
		fPatternBottom.data[i] = uint8((bottom >> 1) | (bottom << 7));
	}
	const uint8 rightFirst = fPatternRight.data[0];
	const uint8 leftLast = fPatternLeft.data[7];
	// Left is copied from its high end down, so each row is read before being overwritten.
	for (int i = 0; i < 7; i++) {
		fPatternRight.data[i] = fPatternRight.data[i + 1];
		fPatternLeft.data[7 - i] = fPatternLeft.data[6 - i];
	}
	fPatternRight.data[7] = rightFirst;
	fPatternLeft.data[0] = leftLast;
}

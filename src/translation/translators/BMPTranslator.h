// BMPTranslator: Windows and OS/2 bitmaps, parsed by hand with every offset and size checked.
// Reads 1, 4 and 8 bits per pixel with a palette, 16 and 32 bits with default or BITFIELDS masks
// (an alpha mask makes the image B_RGBA32), 24 bits, RLE4 and RLE8 (decoded straight into the
// bitmap), bottom-up and top-down rows.
// Writes 24-bit bottom-up files for B_RGB32 and 32-bit BITFIELDS files with an alpha mask
// (BITMAPV4HEADER) for B_RGBA32.
#pragma once

#include "ImageTranslator.h"

class BMPTranslator : public ImageTranslator
{
public:
	BMPTranslator();

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;
};

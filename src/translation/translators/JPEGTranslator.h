// JPEGTranslator: JPEG files through libjpeg-turbo. Reads baseline and progressive files in
// greyscale, YCbCr/RGB and CMYK/YCCK (Adobe inverted or plain), and turns the image upright by
// its EXIF orientation. A file of several scans keeps its coefficients (2 bytes a sample) in the
// rows of its upright bitmap not yet written and on the heap what does not fit there, or all on
// the heap for a turned image (JPEGCoefficients.h); the heap part is the format's memory in the
// decode budget. Its scans are bounded by the coefficient passes they cost, not by their number
// alone. Writes baseline YCbCr at quality 90 (alpha is dropped).
#pragma once

#include "ImageTranslator.h"

class JPEGTranslator : public ImageTranslator
{
public:
	JPEGTranslator();

	uint32 DecodeCapabilities() const override
	{
		return B_DECODE_ROWS_IN_ORDER | B_DECODE_REGION | B_DECODE_REDUCED;
	}

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;
};

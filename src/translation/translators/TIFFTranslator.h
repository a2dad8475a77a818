// TIFFTranslator: TIFF files through libtiff, every page ("/documentIndex" selects one,
// "/documentCount" reports how many). Reads what libtiff's RGBA interface reads (bilevel, grey,
// palette, RGB, CMYK, YCbCr, LogLuv; strips or tiles; 1 to 16 bits per sample; every compression
// libtiff was built with) and applies the TIFF orientation tag. Writes one page of 8-bit RGB or
// RGBA, LZW-compressed. libtiff's messages go to per-file handlers that only record failure.
#pragma once

#include "ImageTranslator.h"

class TIFFTranslator : public ImageTranslator
{
public:
	TIFFTranslator();

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;
};

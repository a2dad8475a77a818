// TIFFTranslator: TIFF files through libtiff, every page ("/documentIndex" selects one,
// "/documentCount" reports how many). Reads what libtiff's RGBA interface reads (bilevel, grey,
// palette, RGB, CMYK, YCbCr, LogLuv; strips or tiles; 1 to 16 bits per sample; every compression
// libtiff was built with) and applies the TIFF orientation tag. Pages are read a band of rows at
// a time (scanlines, or a strip or tile where planes stored apart, subsampling or tiles leave
// nothing smaller), converted by libtiff's own conversion routines and turned as they are placed,
// so a decode takes little beyond its bitmap. A palette page whose colour map is missing or cut
// short is damaged (libtiff alone would read it as greyscale). Writes one page of 8-bit RGB or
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

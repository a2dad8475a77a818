// PNGTranslator: PNG files through libpng. Reads every colour type and bit depth, interlaced or
// not, with palette and tRNS transparency; 16-bit samples are scaled to 8 bits, greys and
// palettes expanded, gamma left as stored. Writes 8-bit RGB or RGBA.
#pragma once

#include "ImageTranslator.h"

class PNGTranslator : public ImageTranslator
{
public:
	PNGTranslator();

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;
};

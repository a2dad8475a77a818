// PNGTranslator: PNG files through libpng. Reads every colour type and bit depth, interlaced or
// not, with palette and tRNS transparency; 16-bit samples are scaled to 8 bits, greys and
// palettes expanded, gamma left as stored. Writes 8-bit RGB or RGBA, compressed as libpng does
// by default, or at the zlib level an extension message asks for (B_TRANSLATOR_EXT_PNG_COMPRESSION,
// 0 to 9; the lowest levels also filter every row the cheapest way), where speed counts more than
// size.
#pragma once

#include "ImageTranslator.h"

class PNGTranslator : public ImageTranslator
{
public:
	PNGTranslator();

	uint32 DecodeCapabilities() const override { return B_DECODE_ROWS_IN_ORDER; }

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;
	status_t EncodeWith(const BBitmap& bitmap, BPositionIO* destination,
	                    const BMessage* ioExtension) const override;
};

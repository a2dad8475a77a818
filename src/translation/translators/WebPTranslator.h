// WebPTranslator: WebP files through libwebp and its demux library: lossy and lossless stills,
// with or without alpha, and every frame of an animation as a page (composited by libwebp's
// animation decoder). Writes lossless WebP that keeps exact colours under transparent pixels.
#pragma once

#include "ImageTranslator.h"

class WebPTranslator : public ImageTranslator
{
public:
	WebPTranslator();

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;
};

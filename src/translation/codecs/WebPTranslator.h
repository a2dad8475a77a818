// WebPTranslator: WebP files through libwebp and its demux library: lossy and lossless stills,
// with or without alpha, and every frame of an animation as a page. Frames are composited straight
// into the bitmap exactly as libwebp's animation decoder composites them (which would keep two
// canvases of its own), from the last key frame or the canvas the animation cache kept; a blended
// frame goes through a buffer of its own, in bands of rows when the budget leaves no room for the
// whole frame; the pixels one decode composites are bounded (B_DECODE_WORK_LIMIT past that).
// Writes lossless WebP that keeps exact colours under transparent pixels.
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

// GIFTranslator: GIF files through giflib. Every frame is a page, composited as a browser shows
// it: frames drawn in order over a transparent canvas of the logical screen size, with their
// transparent colour, local or global palette, interlacing and disposal (keep, restore to
// background, restore to previous). The page count comes from a pass that skips the compressed
// data without decoding it and keeps no frame. A page is composited from the last frame that
// repaints the whole canvas (or from the canvas the animation cache kept for the page before);
// frames restored to the previous canvas leave no trace and are skipped unless shown; the pixels
// one decode composites are bounded (B_DECODE_WORK_LIMIT past that). Writes one frame: the exact
// palette when the image has at most 256 colours, otherwise giflib's quantiser; pixels with alpha
// below 128 become transparent.
#pragma once

#include "ImageTranslator.h"

class GIFTranslator : public ImageTranslator
{
public:
	GIFTranslator();

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
	status_t Encode(const BBitmap& bitmap, BPositionIO* destination) const override;
};

// JXLTranslator: JPEG XL files (bare codestreams and the box container) through libjxl. The
// frames of an animation are pages, composited by libjxl; the codestream's orientation is
// applied as the rows are placed; an alpha channel makes B_RGBA32 (straight alpha); libjxl
// rounds its samples to 8 bits.
//
// Invariants: identification reads the headers (and, for animations, the frame headers), never
// pixels. The file is read in chunks, and only the bytes libjxl has not consumed are kept. Every
// allocation libjxl makes through its memory manager is counted in the decode's budget; what it
// takes besides (its frame buffers) is reserved there before the first frame. The work of a
// decode, counted in libjxl's parallel tasks, is bounded by the size of the canvas and the
// number of frames up to the page; past it the decode fails with B_DECODE_WORK_LIMIT.
#pragma once

#include "ImageTranslator.h"

class JXLTranslator : public ImageTranslator
{
public:
	JXLTranslator();

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
};

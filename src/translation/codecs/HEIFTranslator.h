// HEIFTranslator: HEIF and AVIF files through libheif (HEVC through libde265, AV1 through dav1d
// or libaom), and the primary image of an AVIF file, when it is one AV1 picture, through libavif
// with dav1d on every core (AVIFDecoder.h). Every top-level image of a collection is a page, the
// primary image first and the others in the file's order; the file's own transformations
// (rotation, mirroring, cropping) are applied as libheif reads them; alpha planes make B_RGBA32
// (straight alpha, divided back when the file's alpha is premultiplied); samples deeper than 8
// bits are rounded to 8, after the colour conversion where there is one.
//
// Invariants: identification reads the file's boxes, never the coded image data. Before either
// library decodes, our own reading of the boxes (HEIFBoxes) checks what will be decoded against
// what the file declares. The libraries keep a whole decoded image of their own before the rows
// reach the bitmap, so a decode reserves what they are known to take (the coded data, the
// decoder's picture and state, libheif's planes) in the decode's budget first, and refuses with
// B_NO_MEMORY when that does not fit; a decoded image whose size is not the one the file
// declared is damaged.
#pragma once

#include "ImageTranslator.h"

class HEIFTranslator : public ImageTranslator
{
public:
	HEIFTranslator();

	status_t Probe(BPositionIO* source, int32 page, ImageProbe* probe) const override;
	status_t Decode(BPositionIO* source, int32 page, BitmapSink& sink,
	                int32* pageCount) const override;
};

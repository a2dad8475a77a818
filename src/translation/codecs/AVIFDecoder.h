// AVIFDecoder: the primary image of an AVIF file, a single AV1 item and its alpha item, decoded
// through libavif with dav1d on every core (libheif 1.15 gives its AV1 decoders one thread),
// then converted by libavif into the bitmap a band of rows at a time: the file's clean aperture,
// rotation and mirroring applied, its ICC profile or colour code points converted to sRGB, deep
// samples through 16-bit colour conversion.
//
// The HEIF translator identifies the file and lists its pages through libheif and checks the
// boxes (HEIFBoxes) before it asks for this decode; only the image it would show first comes
// here, and only when libavif reads it as libheif does (the same size once transformed, alpha
// where libheif finds it): otherwise Decode declines before decoding anything and libheif
// decodes it.
//
// Memory: libavif has no allocator hooks, so what it and dav1d take (the coded data and its copy,
// dav1d's picture with its padding, dav1d's own state and each worker thread's, the alpha
// decoder's picture) is reserved in the decode's budget from measured figures before decoding;
// the bitmap follows the decode. While the rows are converted, the pages of dav1d's picture
// already read for the last time are given back to the system, so that an upright image peaks at
// about its bitmap plus what dav1d keeps beside its picture.
//
// Image sequences (the frames of a track, AVIF's animations; libheif 1.15 reads items only) are
// read by libavif alone: ReadSequence describes one from its sample table, DecodeFrame decodes a
// frame, from the key frame before it. In an animation session (AnimationCache::Session) the
// decoder stays after each frame, so that the next frame costs one picture; its memory (dav1d's
// reference pictures and state) then stays with the session, as a canvas would.
#pragma once

#include <string>
#include <vector>

#include "BitmapSink.h"
#include "DataIO.h"
#include "SupportDefs.h"

namespace avif_decoder
{

// Whether libavif finds an alpha item for the primary image of the AVIF file of `size` bytes at
// `base` in `source`. libheif takes an alpha item only when its size is that of the transformed
// image; libavif transforms it with the colour, as the alpha items encoders write expect.
bool HasAlpha(BPositionIO* source, off_t base, off_t size);

// Decodes the primary image of that file, which libheif has found to be `width` x `height` once
// transformed (and to have alpha, when `declaredAlpha`), into `sink`. B_UNSUPPORTED before
// anything is decoded when libavif reads the file otherwise.
status_t Decode(BPositionIO* source, off_t base, off_t size, int32 width, int32 height,
                bool declaredAlpha, BitmapSink& sink);

// An image sequence as its sample table describes it.
struct Sequence {
	int32 width = 0; // of a frame once transformed
	int32 height = 0;
	bool alpha = false;
	int32 frames = 0;          // counted up to ImageTranslator::kCountedPages
	std::vector<int32> delays; // milliseconds (rounded down), one per frame within the page cap
	std::string profile;       // the colour profile's description, for people
};

// Whether the AVIF file of `size` bytes at `base` in `source` holds an image sequence of at least
// two frames that libavif decodes; *out then describes it.
bool ReadSequence(BPositionIO* source, off_t base, off_t size, Sequence* out);

// Decodes frame `frame` (0-based) of that sequence into `sink`, and sets *frames to its frames
// as ReadSequence counts them. B_UNSUPPORTED before anything is decoded when the file holds no
// such sequence; B_BAD_VALUE past its frames; B_DECODE_WORK_LIMIT when the pictures to decode on
// the way from the key frame before it (or from the frame the session's decoder stands at) pass
// the decode's work bound.
status_t DecodeFrame(BPositionIO* source, off_t base, off_t size, int32 frame, BitmapSink& sink,
                     int32* frames);

} // namespace avif_decoder

// The tool's own output format: a bitmap as a PAM file (the Netpbm arbitrary map) of 8-bit
// RGB_ALPHA tuples, the plain decoded pixels for comparing with other decoders. No translator
// writes it, so it is chosen by the ".pam" extension or its MIME type.
//
// Invariant: the header always says DEPTH 4, MAXVAL 255, TUPLTYPE RGB_ALPHA; an image without
// alpha (B_RGB32 and the layouts converted through B_RGBA32 without it) gets alpha 255.
#pragma once

#include "Bitmap.h"
#include "DataIO.h"

#define PAM_MIME_TYPE "image/x-portable-arbitrarymap"

// Writes `bitmap` to `out`; the first write failure is returned and ends the writing.
status_t WritePam(const BBitmap* bitmap, BDataIO* out);

// Writing 32-bit pixels back into a bitmap of any colour space: the other half of what the
// painter's blits read. Bitmaps that are not B_RGB32 or B_RGBA32 are drawn into through a 32-bit
// copy (the offscreen window's buffer); this puts the drawn pixels back into the bitmap's own
// layout. Private to the interface kit.
//
// Every pixel that the painter reads from a colour space comes back unchanged: widened 5- and
// 6-bit channels are narrowed by dropping the repeated bits, greys (red = green = blue) give their
// own value, palette colours give their own index (B_TRANSPARENT_COLOR gives
// B_TRANSPARENT_MAGIC_CMAP8). Other colours take the nearest value the space can hold: the nearest
// palette entry, the luminance (0.299 red, 0.587 green, 0.114 blue) for B_GRAY8, a set (black)
// bit below half the luminance for B_GRAY1, the top bit of the alpha for B_RGBA15.
#pragma once

#include "GraphicsDefs.h"
#include "Region.h"

class BBitmap;

namespace kit
{

// Copies `area` (pixel coordinates, clipped to both) from a surface of blue, green, red and alpha
// bytes, rows `surfaceBytesPerRow` apart and as wide as the bitmap, into `bitmap` at the same
// place. Does nothing for a colour space the kit does not know.
void StorePixels(const uint8* surface, int32 surfaceBytesPerRow, const clipping_rect& area,
                 BBitmap* bitmap);

} // namespace kit

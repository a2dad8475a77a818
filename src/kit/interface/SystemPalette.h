// The system palette: a fixed table of 256 colours that B_CMAP8 pixels index, with an exact
// nearest-colour lookup. Usable without any display; BScreen exposes it.
#pragma once

#include "GraphicsDefs.h"

struct color_map {
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	uint8 index_map[32768]; // nearest index for each 15-bit colour (5 bits per channel)
};

namespace kit {
// The table, built once on first use (thread-safe).
const color_map& SystemColorMap();
// Index of the palette colour nearest to (r, g, b) (exact nearest by squared distance).
uint8 IndexForColor(uint8 r, uint8 g, uint8 b);
rgb_color ColorForIndex(uint8 index);
} // namespace kit

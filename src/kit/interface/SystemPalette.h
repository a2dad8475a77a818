// The system palette: a fixed table of 256 colours that B_CMAP8 pixels index, with an exact
// nearest-colour lookup. Usable without any display; BScreen exposes it.
//
// The table:
// - indices 0..215: a 6x6x6 colour cube, index = 36 * r + 6 * g + b for the levels 0, 51, 102,
//   153, 204, 255 of red, green and blue;
// - indices 216..254: 39 greys lying between the cube's six greys, eight in each gap between two
//   neighbouring cube greys except seven in the middle gap (so the ramp is symmetric), ascending;
// - index 255 (B_TRANSPARENT_MAGIC_CMAP8): B_TRANSPARENT_COLOR, the transparent entry. It is never
//   the answer of IndexForColor, so reducing an image to the palette never makes holes in it.
// All entries but 255 have alpha 255.
//
// Nearest colour: the entry with the smallest squared RGB distance; among equally near entries the
// lowest index. It is exact at 8 bits per channel and costs a few table reads, no search:
// - the nearest cube entry is found channel by channel (the squared distance is a sum of one
//   term per channel, and the cube is a full grid), from a 256-entry table of nearest levels;
// - the distance from (r, g, b) to a grey v is r² + g² + b² - 2v(r + g + b) + 3v², so the nearest
//   of the 39 extra greys depends on the sum r + g + b alone: a 766-entry table holds, for each
//   sum, that grey's index and its term 3v² - 2v(r + g + b);
// - the nearer of the two wins, the cube entry on a tie (its index is lower). Two cube levels are
//   never equally near (their spacing, 51, is odd); two greys equally near resolve to the lower.
// index_map (the classic 15-bit layout) holds the nearest entry for each 15-bit colour expanded to
// 8 bits per channel (c5 << 3 | c5 >> 2), and inversion_map the nearest entry to each colour's
// complement (255 maps to itself). Everything is built once, on first use.
#pragma once

#include "GraphicsDefs.h"

struct color_map {
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	uint8 index_map[32768]; // nearest index for each 15-bit colour (5 bits per channel)
};

namespace kit
{

// The inverse tables, for loops that look up a colour per pixel without a call.
struct InverseColorTable {
	uint8 cubeLevel[256];    // nearest of the six cube levels (0..5) for a channel value
	uint8 greyIndex[766];    // nearest extra grey for a sum r + g + b
	int32 greyTerm[766];     // its 3v² - 2v(r + g + b)
	const rgb_color* colors; // the palette
};

// Built once on first use (thread-safe), like the colour map.
const InverseColorTable& SystemInverseTable();

inline uint8 NearestIndex(const InverseColorTable& table, uint8 r, uint8 g, uint8 b)
{
	int32 lr = table.cubeLevel[r], lg = table.cubeLevel[g], lb = table.cubeLevel[b];
	int32 dr = int32(r) - 51 * lr, dg = int32(g) - 51 * lg, db = int32(b) - 51 * lb;
	int32 cubeDistance = dr * dr + dg * dg + db * db;
	int32 sum = int32(r) + g + b;
	int32 greyDistance = int32(r) * r + int32(g) * g + int32(b) * b + table.greyTerm[sum];
	return greyDistance < cubeDistance ? table.greyIndex[sum] : uint8(36 * lr + 6 * lg + lb);
}

// The table, built once on first use (thread-safe).
const color_map& SystemColorMap();
// Index of the palette colour nearest to (r, g, b) (exact nearest by squared distance).
uint8 IndexForColor(uint8 r, uint8 g, uint8 b);
rgb_color ColorForIndex(uint8 index);

} // namespace kit

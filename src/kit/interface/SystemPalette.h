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
// lowest index. It is exact at 8 bits per channel. A 15-bit bucket (5 bits per channel, the
// classic index_map layout) cannot tell apart colours that have different nearest entries, so each
// bucket keeps the short list of entries that can be nearest to some colour inside its 8x8x8 box
// (an entry whose smallest distance to the box exceeds the best largest distance of any entry is
// never nearest); a lookup scans that list, usually one to three entries long. The lists and
// index_map are built once, on first use, in a few milliseconds (instead of a 16 MiB 24-bit
// table). index_map holds the nearest entry for each bucket's centre-of-range colour (channel
// c5 expanded as c5 << 3 | c5 >> 2), and inversion_map the nearest entry to each colour's
// complement (255 maps to itself).
#pragma once

#include "GraphicsDefs.h"

struct color_map {
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	uint8 index_map[32768]; // nearest index for each 15-bit colour (5 bits per channel)
};

namespace kit {

// The bucketed inverse table, for loops that look up a colour per pixel without a call.
struct InverseColorTable {
	const uint32* bucketStart;	// 32769 entries: candidates of bucket k are [start[k], start[k+1])
	const uint8* candidates;	// palette indices, ascending within a bucket
	const rgb_color* colors;	// the palette
};

// Built once on first use (thread-safe), like the colour map.
const InverseColorTable& SystemInverseTable();

inline uint8 NearestIndex(const InverseColorTable& table, uint8 r, uint8 g, uint8 b)
{
	uint32 bucket = (uint32(r >> 3) << 10) | (uint32(g >> 3) << 5) | uint32(b >> 3);
	uint32 start = table.bucketStart[bucket];
	uint32 end = table.bucketStart[bucket + 1];
	uint8 best = table.candidates[start];
	if (end - start == 1)
		return best;
	int32 bestDistance = 0x7fffffff;
	for (uint32 k = start; k < end; k++) {
		uint8 index = table.candidates[k];
		const rgb_color& c = table.colors[index];
		int32 dr = int32(r) - c.red, dg = int32(g) - c.green, db = int32(b) - c.blue;
		int32 distance = dr * dr + dg * dg + db * db;
		if (distance < bestDistance) {
			bestDistance = distance;
			best = index;
		}
	}
	return best;
}

// The table, built once on first use (thread-safe).
const color_map& SystemColorMap();
// Index of the palette colour nearest to (r, g, b) (exact nearest by squared distance).
uint8 IndexForColor(uint8 r, uint8 g, uint8 b);
rgb_color ColorForIndex(uint8 index);

} // namespace kit

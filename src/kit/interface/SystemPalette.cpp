/*
 * Builds one static Palette on the first call and answers the public lookups from it. The colours
 * come first, because the inverse tables are derived from them; index_map and inversion_map are
 * then filled through those tables. After construction the object is only read, so the references
 * handed out stay valid until static objects are destroyed.
 */
#include "SystemPalette.h"

namespace
{

constexpr int32 kTransparentIndex = B_TRANSPARENT_MAGIC_CMAP8;
constexpr int32 kFirstGrey = 216;

struct Palette {
	color_map map;
	kit::InverseColorTable table;

	Palette();
	void BuildColors();
	void BuildInverse();
};

Palette::Palette()
{
	BuildColors();
	BuildInverse();
	auto expand = [](int32 c5) { return uint8((c5 << 3) | (c5 >> 2)); };
	for (int32 i = 0; i < 32768; i++) {
		map.index_map[i] =
		    kit::NearestIndex(table, expand(i >> 10), expand((i >> 5) & 31), expand(i & 31));
	}
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map.color_list[i];
		map.inversion_map[i] =
		    i == kTransparentIndex
		        ? uint8(kTransparentIndex)
		        : kit::NearestIndex(table, 255 - c.red, 255 - c.green, 255 - c.blue);
	}
}

void Palette::BuildColors()
{
	map.id = 0;
	int32 index = 0;
	for (int32 r = 0; r < 6; r++)
		for (int32 g = 0; g < 6; g++)
			for (int32 b = 0; b < 6; b++)
				map.color_list[index++] = make_color(uint8(r * 51), uint8(g * 51), uint8(b * 51));
	for (int32 gap = 0; gap < 5; gap++) {
		int32 count = gap == 2 ? 7 : 8;
		// In the first gap j = 1 gives (102 + 9) / 18 = 6; in the middle gap j = 4 gives 102 + 416
		// / 16 = 128.
		for (int32 j = 1; j <= count; j++) {
			// Rounded to nearest: 51 * j / (count + 1).
			uint8 level = uint8(gap * 51 + (102 * j + count + 1) / (2 * (count + 1)));
			map.color_list[index++] = make_color(level, level, level);
		}
	}
	map.color_list[index] = B_TRANSPARENT_COLOR; // index 255
}

void Palette::BuildInverse()
{
	// This points into the same object, so a copied Palette would still refer to the original's
	// colours.
	table.colors = map.color_list;
	// 25 gives 50 / 51 = 0 and 26 gives 51 / 51 = 1.
	for (int32 v = 0; v < 256; v++) {
		// 51 is odd, so no value lies half-way between two levels.
		table.cubeLevel[v] = uint8((v + 25) / 51);
	}
	// The largest sum is 3 * 255 = 765.
	for (int32 sum = 0; sum < 766; sum++) {
		int32 best = kFirstGrey, bestTerm = 0x7fffffff;
		for (int32 i = kFirstGrey; i < kTransparentIndex; i++) {
			int32 v = map.color_list[i].red;
			int32 term = 3 * v * v - 2 * v * sum;
			if (term < bestTerm) // strict: the lower index wins a tie
				bestTerm = term, best = i;
		}
		table.greyIndex[sum] = uint8(best);
		table.greyTerm[sum] = bestTerm;
	}
}

const Palette& ThePalette()
{
	static const Palette palette;
	return palette;
}

} // namespace

namespace kit
{

const InverseColorTable& SystemInverseTable()
{
	return ThePalette().table;
}

const color_map& SystemColorMap()
{
	return ThePalette().map;
}

uint8 IndexForColor(uint8 r, uint8 g, uint8 b)
{
	return NearestIndex(ThePalette().table, r, g, b);
}

rgb_color ColorForIndex(uint8 index)
{
	return ThePalette().map.color_list[index];
}

} // namespace kit

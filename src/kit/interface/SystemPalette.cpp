#include "SystemPalette.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32 kTransparentIndex = B_TRANSPARENT_MAGIC_CMAP8;
constexpr int32 kBucketCount = 32768;

struct Palette {
	color_map map;
	std::vector<uint32> bucketStart;
	std::vector<uint8> candidates;
	kit::InverseColorTable table;

	Palette();
	void BuildColors();
	void BuildBuckets();
};

Palette::Palette()
{
	BuildColors();
	BuildBuckets();
	table = {bucketStart.data(), candidates.data(), map.color_list};
	for (int32 i = 0; i < kBucketCount; i++) {
		auto expand = [](int32 c5) { return uint8((c5 << 3) | (c5 >> 2)); };
		map.index_map[i] =
			kit::NearestIndex(table, expand(i >> 10), expand((i >> 5) & 31), expand(i & 31));
	}
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map.color_list[i];
		map.inversion_map[i] = i == kTransparentIndex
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
		for (int32 j = 1; j <= count; j++) {
			// Rounded to nearest: 51 * j / (count + 1).
			uint8 level = uint8(gap * 51 + (102 * j + count + 1) / (2 * (count + 1)));
			map.color_list[index++] = make_color(level, level, level);
		}
	}
	map.color_list[index] = B_TRANSPARENT_COLOR; // index 255
}

void Palette::BuildBuckets()
{
	bucketStart.resize(kBucketCount + 1);
	candidates.reserve(kBucketCount * 3);
	int32 minDistance[256];
	// Squared distance along one axis from level v to the box [lo, lo + 7], nearest and farthest.
	auto nearAxis = [](int32 v, int32 lo) {
		int32 d = v < lo ? lo - v : (v > lo + 7 ? v - (lo + 7) : 0);
		return d * d;
	};
	auto farAxis = [](int32 v, int32 lo) {
		int32 d = std::max(std::abs(v - lo), std::abs(v - (lo + 7)));
		return d * d;
	};
	for (int32 bucket = 0; bucket < kBucketCount; bucket++) {
		int32 r0 = (bucket >> 10) << 3, g0 = ((bucket >> 5) & 31) << 3, b0 = (bucket & 31) << 3;
		int32 bound = 0x7fffffff;
		for (int32 i = 0; i < 256; i++) {
			if (i == kTransparentIndex)
				continue;
			const rgb_color& c = map.color_list[i];
			minDistance[i] = nearAxis(c.red, r0) + nearAxis(c.green, g0) + nearAxis(c.blue, b0);
			bound = std::min(bound, farAxis(c.red, r0) + farAxis(c.green, g0) + farAxis(c.blue, b0));
		}
		bucketStart[bucket] = uint32(candidates.size());
		for (int32 i = 0; i < 256; i++) {
			if (i != kTransparentIndex && minDistance[i] <= bound)
				candidates.push_back(uint8(i));
		}
	}
	bucketStart[kBucketCount] = uint32(candidates.size());
}

const Palette& ThePalette()
{
	static const Palette palette;
	return palette;
}

} // namespace

namespace kit {

const InverseColorTable& SystemInverseTable() { return ThePalette().table; }

const color_map& SystemColorMap() { return ThePalette().map; }

uint8 IndexForColor(uint8 r, uint8 g, uint8 b)
{
	return NearestIndex(ThePalette().table, r, g, b);
}

rgb_color ColorForIndex(uint8 index) { return ThePalette().map.color_list[index]; }

} // namespace kit

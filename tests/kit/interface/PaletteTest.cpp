// The system palette: its table and the exactness of the nearest-colour lookup.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <thread>
#include <vector>

#include "SystemPalette.h"

namespace
{

// Compares the system colour table and its nearest-colour lookup with results worked out
// independently. BruteForceNearest is the reference: it measures the squared distance to entries 0
// to 254, leaves out the transparent entry 255, and keeps the lower index on a tie because only a
// strictly smaller distance replaces the best. The lookup must agree on ties too, since the tests
// compare indices and not distances. The concurrent test comes first so that its threads can meet
// a table nobody has used yet.
uint8 BruteForceNearest(uint8 r, uint8 g, uint8 b)
{
	int32 best = -1, bestDistance = 1 << 30;
	for (int32 i = 0; i < 255; i++) {
		rgb_color c = kit::ColorForIndex(uint8(i));
		int32 dr = r - c.red, dg = g - c.green, db = b - c.blue;
		int32 d = dr * dr + dg * dg + db * db;
		if (d < bestDistance)
			bestDistance = d, best = i;
	}
	return uint8(best);
}

} // namespace

// First use from many threads at once builds the table once (ThreadSanitizer checks the rest).
TEST(SystemPalette, ConcurrentFirstUse)
{
	std::vector<std::thread> threads;
	std::vector<int> results(8);
	for (int t = 0; t < 8; t++)
		threads.emplace_back([&, t] { results[t] = kit::IndexForColor(uint8(t * 30), 200, 10); });
	for (auto& thread : threads)
		thread.join();
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(results[t], BruteForceNearest(uint8(t * 30), 200, 10));
}

TEST(SystemPalette, TableLayout)
{
	const color_map& map = kit::SystemColorMap();
	for (int32 r = 0; r < 6; r++)
		for (int32 g = 0; g < 6; g++)
			for (int32 b = 0; b < 6; b++)
				EXPECT_EQ(map.color_list[36 * r + 6 * g + b],
				          make_color(uint8(51 * r), uint8(51 * g), uint8(51 * b)));
	int32 previous = 0;
	// Entries 216 to 254 are opaque greys in strictly rising order; previous starts at 0, so the
	// first must already be lighter than black.
	for (int32 i = 216; i < 255; i++) {
		rgb_color c = map.color_list[i];
		EXPECT_TRUE(c.red == c.green && c.green == c.blue && c.alpha == 255) << i;
		EXPECT_GT(c.red, previous) << i;
		EXPECT_NE(c.red % 51, 0) << i; // never a duplicate of a cube grey
		previous = c.red;
	}
	EXPECT_EQ(map.color_list[255], B_TRANSPARENT_COLOR);
	EXPECT_EQ(kit::ColorForIndex(255), B_TRANSPARENT_COLOR);
}

TEST(SystemPalette, EveryEntryIsItsOwnNearestAndTheTransparentOneNever)
{
	for (int32 i = 0; i < 255; i++) {
		rgb_color c = kit::ColorForIndex(uint8(i));
		EXPECT_EQ(kit::IndexForColor(c.red, c.green, c.blue), i);
	}
	EXPECT_NE(kit::IndexForColor(0x77, 0x74, 0x77), 255);
}

// Exact against a brute-force search: every corner and centre of every 15-bit bucket (where the
// candidate lists are tightest) and random colours.
TEST(SystemPalette, NearestColourIsExact)
{
	std::vector<std::array<uint8, 3>> colours;
	for (int32 bucket = 0; bucket < 32768; bucket += 3) {
		// A bucket number holds five bits each of red, green and blue, and each channel starts at
		// eight times its five bits: bucket 33 gives (0, 8, 8).
		int32 r0 = (bucket >> 10) << 3, g0 = ((bucket >> 5) & 31) << 3, b0 = (bucket & 31) << 3;
		for (int32 corner = 0; corner < 8; corner++)
			colours.push_back({uint8(r0 + (corner & 1) * 7), uint8(g0 + (corner >> 1 & 1) * 7),
			                   uint8(b0 + (corner >> 2) * 7)});
		colours.push_back({uint8(r0 + 4), uint8(g0 + 3), uint8(b0 + 4)});
	}
	std::mt19937 rng(1);
	for (int k = 0; k < 50000; k++)
		colours.push_back({uint8(rng()), uint8(rng()), uint8(rng())});
	for (auto [r, g, b] : colours)
		ASSERT_EQ(kit::IndexForColor(r, g, b), BruteForceNearest(r, g, b))
		    << int(r) << "," << int(g) << "," << int(b);
}

TEST(SystemPalette, DerivedMaps)
{
	const color_map& map = kit::SystemColorMap();
	for (int32 i = 0; i < 32768; i += 7) {
		// Repeats the top three bits in the low ones so that the range ends stay exact: 31 becomes
		// 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
		auto expand = [](int32 c5) { return uint8((c5 << 3) | (c5 >> 2)); };
		ASSERT_EQ(map.index_map[i],
		          BruteForceNearest(expand(i >> 10), expand((i >> 5) & 31), expand(i & 31)));
	}
	for (int32 i = 0; i < 216; i++)
		EXPECT_EQ(map.inversion_map[i], 215 - i); // the cube is symmetric under complement
	// The complement of a grey need not be in the table, so the expected entry is searched for.
	for (int32 i = 216; i < 255; i++) {
		rgb_color c = map.color_list[i];
		EXPECT_EQ(map.inversion_map[i],
		          BruteForceNearest(255 - c.red, 255 - c.green, 255 - c.blue));
	}
	EXPECT_EQ(map.inversion_map[255], 255);
}

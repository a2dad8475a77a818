// What the filter benchmarks share: timing, medians and a test pattern.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "Bitmap.h"

namespace filter_bench
{

// Times a callable on the steady clock, takes the median of repeated runs, and fills
// four-byte-pixel bitmaps with a noisy pattern that repeats exactly between runs.
inline double Seconds(const std::function<void()>& f)
{
	auto start = std::chrono::steady_clock::now();
	f();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(int reps, const std::function<void()>& f)
{
	std::vector<double> times;
	times.reserve(size_t(reps));
	for (int i = 0; i < reps; i++)
		times.push_back(Seconds(f));
	std::sort(times.begin(), times.end());
	// An even count gives the upper middle time: of 4 runs, the third smallest. At least one run
	// is needed.
	return times[times.size() / 2];
}

inline void FillPattern(BBitmap* bitmap)
{
	std::mt19937 rng(1);
	int32 w = bitmap->Width(), h = bitmap->Height();
	for (int32 y = 0; y < h; y++) {
		uint8* row = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow();
		for (int32 x = 0; x < w; x++) {
			uint32 noise = rng();
			// The sum wraps rather than clamps: with w 1920, x 1919 and noise 15, 254 + 15 = 269
			// becomes 13.
			row[4 * x + 0] = uint8((x * 255 / w + (noise & 15)) & 255);
			row[4 * x + 1] = uint8((y * 255 / h + (noise >> 4 & 15)) & 255);
			row[4 * x + 2] = uint8(((x + y) & 255) ^ (noise >> 8 & 7));
			row[4 * x + 3] = 255;
		}
	}
}

} // namespace filter_bench

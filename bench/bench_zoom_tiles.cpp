// Zooming a large image with bilinear scaling (and dithering): the whole-image scaler (what the
// view runs today) against the tiled scaler (the visible region and a ring of tiles around it),
// on a SIZE x SIZE B_RGB32 image made in memory (16000 x 16000 by default: 1 GiB) and a 1920 x
// 1080 view at the image's centre.
//
//   bench_zoom_tiles [--size N] [--threads T] [--reps R] [--whole-limit-gib G] [--zoom Z]
//
// The zooms are 0.0675 (16000 fitted to 1080 rows), 0.25, 0.5, 1.25, 2, 4 and 16, or Z alone.
// Each zoom and dither setting runs in a child process of its own (forked after the image is
// made), so that its peak (VmHWM, reset at the child's start) is its own: printed as what it adds
// to the image, in MiB and in screens (1920 x 1080 x 4 bytes). Times are medians of R runs, each
// with a new scaler:
//   whole image   the whole-image scaler's run: the first (and only) moment a scaled pixel exists
//   request       the tiled scaler's Request for the view, on the caller's (the window's) thread
//   first tile    from the request until a tile of the view is ready
//   view          until every tile of the view is ready: the smooth frame's pixels
//   +ring         until the run ends, with the ring of tiles around the view
//   scroll        then 100 steps of 10 pixels right and down, each run to its end before the next
//                 (as between key repeats): the request, the time until the step's view is ready,
//                 and how many steps found their view not ready at once
// The whole-image scaler is not run where its result would pass G GiB (default 3): zoom 2 of the
// 16000 x 16000 image is 3.8 GiB, zoom 16 244 GiB (the view falls back to the platform's scaling).
// Prints figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Bitmap.h"
#include "FilterBench.h"
#include "OS.h"
#include "Scaler.h"
#include "TiledScaler.h"

using namespace filter_bench;

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
const BRect kScreen(0, 0, 1919, 1079);
constexpr double kScreenBytes = 1920.0 * 1080.0 * 4.0;

double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

// Between two looks at the tiles: short, and leaving the core to the workers.
void Pause()
{
	snooze(20);
}

double MedianOf(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
double StatusBytes(const char* field)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	const std::string prefix = std::string(field) + ":";
	while (std::getline(status, line)) {
		if (line.rfind(prefix, 0) == 0)
			return std::atof(line.c_str() + prefix.size()) * 1024.0;
	}
	return 0;
}

// Starts the peak over from what the process holds now.
void ResetPeak()
{
	std::ofstream clear("/proc/self/clear_refs");
	clear << "5";
}

std::string Extra(double bytes)
{
	char text[64];
	if (bytes >= 1024 * kMiB)
		std::snprintf(text, sizeof text, "%7.2f GiB %7.1f scr", bytes / (1024 * kMiB),
		              bytes / kScreenBytes);
	else
		std::snprintf(text, sizeof text, "%7.1f MiB %7.1f scr", bytes / kMiB, bytes / kScreenBytes);
	return text;
}

struct Config {
	float zoom;
	bool dither;
	int32 dw, dh; // last column and row of the scaled image
	BRect view;   // the visible area, in the scaled image's coordinates
};

// The whole-image scaler: time to its result and its peak.
void RunWhole(BBitmap* source, const Config& c, int reps)
{
	std::vector<double> times;
	ResetPeak();
	const double base = StatusBytes("VmRSS");
	bool made = true;
	for (int r = 0; r < reps && made; r++) {
		const auto start = Clock::now();
		Scaler scaler(source, BRect(0, 0, float(c.dw), float(c.dh)), BMessenger(), 0, c.dither);
		scaler.Start(false);
		made = scaler.GetBitmap() != nullptr;
		times.push_back(Ms(Clock::now() - start));
	}
	if (!made) {
		std::printf("  whole image  no result (no bitmap that large)\n");
		return;
	}
	std::printf("  whole image  %8.1f ms                                        peak +%s\n",
	            MedianOf(times), Extra(StatusBytes("VmHWM") - base).c_str());
}

// The tiled scaler: the request, the first tile, the view, the ring, then scrolling.
void RunTiles(BBitmap* source, const Config& c, int reps)
{
	std::vector<double> request, first, view, ring, stepRequest, stepReady;
	int32 late = 0, steps = 0;
	ResetPeak();
	const double base = StatusBytes("VmRSS");
	int32 capacity = 0, tileSize = 0;
	std::vector<TiledScaler::Tile> tiles;
	for (int r = 0; r < reps; r++) {
		TiledScaler scaler(source, BRect(0, 0, float(c.dw), float(c.dh)), kScreen, BMessenger(), 0,
		                   c.dither);
		capacity = scaler.Capacity();
		tileSize = scaler.TileSize();
		const auto start = Clock::now();
		scaler.Request(c.view);
		request.push_back(Ms(Clock::now() - start));
		for (;;) {
			tiles.clear();
			scaler.GetTiles(c.view, &tiles);
			if (!tiles.empty())
				break;
			Pause();
		}
		first.push_back(Ms(Clock::now() - start));
		while (!scaler.IsReady(c.view))
			Pause();
		view.push_back(Ms(Clock::now() - start));
		scaler.Wait();
		ring.push_back(Ms(Clock::now() - start));
		if (r > 0)
			continue;
		// Scrolling, once: each step's request, until its view is ready; the run for the new
		// part of the ring ends before the next step, as it does between key repeats.
		BRect v = c.view;
		for (int32 s = 0; s < 100; s++) {
			v.OffsetBy(10, s % 2 == 0 ? 0 : 10);
			const auto at = Clock::now();
			const bool ready = scaler.Request(v);
			stepRequest.push_back(Ms(Clock::now() - at));
			while (!scaler.IsReady(v))
				Pause();
			stepReady.push_back(Ms(Clock::now() - at));
			late += !ready;
			steps++;
			scaler.Wait();
		}
	}
	const double peak = StatusBytes("VmHWM") - base;
	std::printf("  tiles        %8.3f ms %8.2f ms %8.2f ms %8.2f ms    peak +%s\n",
	            MedianOf(request), MedianOf(first), MedianOf(view), MedianOf(ring),
	            Extra(peak).c_str());
	std::printf(
	    "  scroll       request %.3f ms median, %.3f ms largest; view ready %.3f ms median, "
	    "%.3f ms largest; %d of %d steps not ready at once\n",
	    MedianOf(stepRequest), *std::max_element(stepRequest.begin(), stepRequest.end()),
	    MedianOf(stepReady), *std::max_element(stepReady.begin(), stepReady.end()), late, steps);
	std::printf("  store        %d tiles of %d x %d: %s\n", capacity, tileSize, tileSize,
	            Extra(double(capacity) * tileSize * tileSize * (c.dither ? 1 : 4)).c_str());
}

void InChild(const std::function<void()>& work)
{
	std::fflush(stdout);
	const pid_t pid = fork();
	if (pid == 0) {
		work();
		std::fflush(stdout);
		_exit(0);
	}
	int status = 0;
	if (pid > 0)
		waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv)
{
	int32 size = 16000;
	int threads = 6, reps = 5;
	double limitGiB = 3;
	float onlyZoom = 0;
	for (int i = 1; i + 1 < argc; i += 2) {
		const std::string arg = argv[i];
		if (arg == "--size")
			size = std::max(16, std::atoi(argv[i + 1]));
		else if (arg == "--threads")
			threads = std::max(1, std::atoi(argv[i + 1]));
		else if (arg == "--reps")
			reps = std::max(1, std::atoi(argv[i + 1]));
		else if (arg == "--whole-limit-gib")
			limitGiB = std::atof(argv[i + 1]);
		else if (arg == "--zoom")
			onlyZoom = float(std::atof(argv[i + 1]));
	}
	kit_testing::SetCpuCount(threads);

	BBitmap source(BRect(0, 0, float(size - 1), float(size - 1)), B_RGB32);
	if (!source.IsValid()) {
		std::fprintf(stderr, "no memory for a %d x %d image\n", size, size);
		return 1;
	}
	FillPattern(&source);
	std::printf("source %d x %d B_RGB32 (%.0f MiB), view 1920 x 1080 at its centre, %d threads, "
	            "median of %d\n",
	            size, size, double(source.BitsLength64()) / kMiB, threads, reps);
	std::printf("  %-12s %11s %11s %11s %11s    %s\n", "", "request", "first tile", "view", "+ring",
	            "peak over the image");

	std::vector<float> zooms = {0.0675f, 0.25f, 0.5f, 1.25f, 2.0f, 4.0f, 16.0f};
	if (onlyZoom > 0)
		zooms = {onlyZoom};
	for (float zoom : zooms) {
		for (bool dither : {false, true}) {
			Config c;
			c.zoom = zoom;
			c.dither = dither;
			const int64 side = std::max<int64>(int64(double(size) * zoom), 1);
			c.dw = c.dh = int32(side - 1);
			const float cx = float(side) / 2, cy = float(side) / 2;
			c.view = BRect(std::max(0.0f, cx - 960), std::max(0.0f, cy - 540), 0, 0);
			c.view.right = c.view.left + 1919;
			c.view.bottom = c.view.top + 1079;
			std::printf("zoom %g%s: %lld x %lld\n", double(zoom), dither ? ", dithered" : "",
			            static_cast<long long>(side), static_cast<long long>(side));
			const double wholeBytes = double(side) * double(side) * (dither ? 5 : 4);
			if (wholeBytes > limitGiB * 1024 * kMiB) {
				std::printf("  whole image  not run: its result would be %.1f GiB\n",
				            wholeBytes / (1024 * kMiB));
			} else {
				InChild([&] { RunWhole(&source, c, std::min(reps, 3)); });
			}
			InChild([&] { RunTiles(&source, c, reps); });
		}
	}
	return 0;
}

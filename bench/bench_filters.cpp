// Benchmarks of the bitmap filter engine. Prints medians; never passes or fails.
//
//   bench_filters kernels [--threads N] [--reps R]
//       in-process medians: Scaler 2x enlarge and 1/2 shrink of a 6000x4000 B_RGB32 image, with
//       and without dither; ImageProcessor cw, mirror-lr and invert on an 8000x6000 B_RGBA32
//       image against one memcpy of the same buffer.
//   bench_filters make-raw FILE W H
//       writes a W x H image of 4-byte pixels (a smooth pattern plus noise) as raw bytes.
//   bench_filters scale-file IN W H OUT DW DH [--dither] [--threads N]
//       one whole-process run for the comparison with vips (bench/filters_vs_vips.sh): reads the
//       raw image, scales it to DW x DH and writes the raw result.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Bitmap.h"
#include "FilterBench.h"
#include "ImageProcessor.h"
#include "OS.h"
#include "Scaler.h"

using namespace filter_bench;

namespace
{

// The target rectangle includes both its edges, hence the - 1: a width of 12000 is 0 to 11999. The
// caller owns the detached result; Kernels drops it inside the timed function, so freeing it is
// part of the figure.
std::unique_ptr<BBitmap> RunScaler(BBitmap* source, int32 dw, int32 dh, bool dither)
{
	Scaler scaler(source, BRect(0, 0, float(dw - 1), float(dh - 1)), BMessenger(), 0, dither);
	scaler.Start(false);
	return std::unique_ptr<BBitmap>(scaler.DetachBitmap());
}

// Makes a new processor on each call, so each timed run also pays for a new destination bitmap.
// Kernels sets this against a processor that is started again.
std::unique_ptr<BBitmap> RunProcessor(ImageProcessor::operation op, BBitmap* source)
{
	ImageProcessor processor(op, source, BMessenger(), 0);
	processor.Start(false);
	return std::unique_ptr<BBitmap>(processor.DetachBitmap());
}

int Kernels(int threads, int reps)
{
	// Set before the first filter is created, so that all the figures below are taken with this
	// thread count.
	kit_testing::SetCpuCount(threads);
	std::printf("threads %d, median of %d runs (seconds)\n", threads, reps);
	BBitmap source(BRect(0, 0, 5999, 3999), B_RGB32);
	FillPattern(&source);
	struct ScaleCase {
		const char* name;
		int32 dw, dh;
		bool dither;
	} scales[] = {
	    {"scale 2x enlarge 6000x4000 -> 12000x8000", 12000, 8000, false},
	    {"scale 2x enlarge + dither", 12000, 8000, true},
	    {"scale 1/2 shrink 6000x4000 -> 3000x2000", 3000, 2000, false},
	    {"scale 1/2 shrink + dither", 3000, 2000, true},
	};
	for (const ScaleCase& c : scales) {
		double t = Median(reps, [&] { RunScaler(&source, c.dw, c.dh, c.dither); });
		std::printf("  %-44s %8.4f\n", c.name, t);
	}

	BBitmap image(BRect(0, 0, 7999, 5999), B_RGBA32);
	FillPattern(&image);
	size_t bytes = image.BitsLength64();
	// Filling the buffer touches its pages before the timing, so copyWarm measures copying alone.
	std::vector<uint8> warm(bytes, 1);
	double copyWarm = Median(reps, [&] { std::memcpy(warm.data(), image.Bits(), bytes); });
	volatile uint8 sink = 0;
	// A block this large normally comes from calloc as untouched pages, so the copy also pays for
	// the page faults of first use, as a filter with a new destination does. Allocating and
	// freeing are timed too.
	double copyFresh = Median(reps, [&] {
		std::unique_ptr<uint8, decltype(&std::free)> fresh(
		    static_cast<uint8*>(std::calloc(bytes, 1)), &std::free);
		std::memcpy(fresh.get(), image.Bits(), bytes);
		// Reading one copied byte into a volatile keeps the compiler from dropping a copy that
		// nobody else looks at.
		sink = sink + fresh.get()[bytes / 2];
	});
	std::printf("  %-44s %8.4f\n", "memcpy 192 MB into a touched buffer", copyWarm);
	std::printf("  %-44s %8.4f\n", "memcpy 192 MB into a fresh (calloc) buffer", copyFresh);
	struct OpCase {
		const char* name;
		ImageProcessor::operation op;
	} ops[] = {
	    {"rotate cw 8000x6000 RGBA", ImageProcessor::kOpRotateCW},
	    {"mirror-lr 8000x6000 RGBA", ImageProcessor::kOpMirrorLeftRight},
	    {"invert 8000x6000 RGBA", ImageProcessor::kOpInvert},
	};
	std::printf("  %-44s %8s  %-22s %8s  %s\n", "", "new dest", "", "reused", "");
	for (const OpCase& c : ops) {
		double t = Median(reps, [&] { RunProcessor(c.op, &image); });
		// A filter started again reuses its destination: the same work without first-touch page
		// faults on 192 MB of new memory.
		ImageProcessor again(c.op, &image, BMessenger(), 0);
		// This untimed start creates the destination, so the timed ones after it find it already
		// there.
		again.Start(false);
		double reused = Median(reps, [&] { again.Start(false); });
		// Each time is divided by the copy with the same memory cost: the new destination by the
		// fresh copy, the reused one by the touched copy. A filter taking 0.12 s against a fresh
		// copy of 0.06 s shows as 2.00.
		std::printf("  %-44s %8.4f  = %5.2f x fresh memcpy  %8.4f  = %5.2f x touched memcpy\n",
		            c.name, t, t / copyFresh, reused, reused / copyWarm);
	}
	return 0;
}

// A single read may deliver less than was asked for, so it is repeated until the buffer is full. A
// file that ends early makes the result false; bytes beyond the requested size are ignored.
bool ReadAll(const char* path, void* data, size_t bytes)
{
	int fd = open(path, O_RDONLY);
	if (fd < 0)
		return false;
	size_t done = 0;
	while (done < bytes) {
		ssize_t n = read(fd, static_cast<uint8*>(data) + done, bytes - done);
		if (n <= 0)
			break;
		done += size_t(n);
	}
	close(fd);
	return done == bytes;
}

// Writes the pixels without any row padding, so the file size is width * height * pixelSize.
// pixelSize must match the bitmap's colour space.
bool WriteAll(const char* path, const BBitmap* bitmap, int32 pixelSize)
{
	int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0)
		return false;
	size_t rowBytes = size_t(bitmap->Width()) * pixelSize;
	bool ok = true;
	// Rows without padding go out in one write. If 3001 one-byte pixels sat in rows of 3004 bytes,
	// the other branch would write 3001 bytes of each row and skip the last 3.
	if (size_t(bitmap->BytesPerRow()) == rowBytes) {
		ok = write(fd, bitmap->Bits(), bitmap->BitsLength64()) == ssize_t(bitmap->BitsLength64());
	} else {
		for (int32 y = 0; y < bitmap->Height() && ok; y++)
			ok = write(fd, static_cast<uint8*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow(),
			           rowBytes) == ssize_t(rowBytes);
	}
	close(fd);
	return ok;
}

int MakeRaw(const char* path, int32 w, int32 h)
{
	BBitmap bitmap(BRect(0, 0, float(w - 1), float(h - 1)), B_RGB32);
	FillPattern(&bitmap);
	return WriteAll(path, &bitmap, 4) ? 0 : 1;
}

// The input has no header, so w and h must be the ones it was made with: 6000 x 4000 needs
// 96,000,000 bytes, and a shorter file is refused.
int ScaleFile(const char* in, int32 w, int32 h, const char* out, int32 dw, int32 dh, bool dither)
{
	BBitmap source(BRect(0, 0, float(w - 1), float(h - 1)), B_RGB32);
	if (!source.IsValid() || !ReadAll(in, source.Bits(), source.BitsLength64())) {
		std::fprintf(stderr, "cannot read %s\n", in);
		return 1;
	}
	std::unique_ptr<BBitmap> dest = RunScaler(&source, dw, dh, dither);
	// A dithered result has one byte a pixel, any other has four.
	if (!dest || !WriteAll(out, dest.get(), dither ? 1 : 4)) {
		std::fprintf(stderr, "cannot scale or write %s\n", out);
		return 1;
	}
	return 0;
}

int Usage()
{
	std::fprintf(stderr,
	             "usage: bench_filters kernels [--threads N] [--reps R]\n"
	             "       bench_filters make-raw FILE W H\n"
	             "       bench_filters scale-file IN W H OUT DW DH [--dither] [--threads N]\n");
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return Usage();
	std::vector<std::string> args(argv + 1, argv + argc);
	int threads = int(sysconf(_SC_NPROCESSORS_ONLN));
	int reps = 5;
	bool dither = false;
	std::vector<std::string> positional;
	// args[0] is the mode, so options start at 1 and may stand anywhere after it. An option whose
	// value is missing ends up among the positional arguments, whose count then no longer fits
	// make-raw or scale-file, and the usage text appears.
	for (size_t i = 1; i < args.size(); i++) {
		if (args[i] == "--threads" && i + 1 < args.size())
			threads = std::atoi(args[++i].c_str());
		else if (args[i] == "--reps" && i + 1 < args.size())
			reps = std::max(1, std::atoi(args[++i].c_str()));
		else if (args[i] == "--dither")
			dither = true;
		else
			positional.push_back(args[i]);
	}
	// Covers --threads 0, text that isn't a number and a failed sysconf, which returns -1.
	threads = std::max(1, threads);
	if (args[0] == "kernels")
		return Kernels(threads, reps);
	if (args[0] == "make-raw" && positional.size() == 3)
		return MakeRaw(positional[0].c_str(), std::atoi(positional[1].c_str()),
		               std::atoi(positional[2].c_str()));
	if (args[0] == "scale-file" && positional.size() == 6) {
		kit_testing::SetCpuCount(threads);
		return ScaleFile(positional[0].c_str(), std::atoi(positional[1].c_str()),
		                 std::atoi(positional[2].c_str()), positional[3].c_str(),
		                 std::atoi(positional[4].c_str()), std::atoi(positional[5].c_str()),
		                 dither);
	}
	return Usage();
}

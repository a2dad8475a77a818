// Decode benchmarks of the HEIF/AVIF and JPEG XL translators against their libraries used
// plainly, in the same process. Modes:
//   bench_codecs roster FILE RUNS   median time of decoding FILE through the roster into an empty
//                                   BBitmapStream
//   bench_codecs libheif FILE RUNS  median time of libheif decoding the primary image to
//                                   interleaved 8-bit RGB(A)
//   bench_codecs libjxl FILE RUNS   median time of libjxl (its own thread pool) decoding the
//                                   first frame to 8-bit RGBA in one buffer
//   bench_codecs profile FILE       writes a Display P3 ICC profile (made by lcms2) to FILE
// Figures are printed; nothing passes or fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "File.h"
#include "TranslatorRoster.h"

namespace
{

using Clock = std::chrono::steady_clock;

// Each run is timed on its own, and the middle of the sorted times is returned; with an even count
// it is the upper of the two middle ones, so six runs give times[3], the fourth smallest. A failed
// run ends the series at once with -1, a value no duration can have, which main turns into exit
// status 1.
template <typename F> double MedianMs(int runs, F&& run)
{
	std::vector<double> times;
	for (int i = 0; i < runs; i++) {
		const auto start = Clock::now();
		if (!run())
			return -1;
		times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
	}
	std::sort(times.begin(), times.end());
	return times.empty() ? 0 : times[times.size() / 2];
}

// The file is opened afresh on each call, so every timed run pays for opening, translating and
// freeing the bitmap.
bool RosterDecode(const char* path)
{
	BFile file(path, B_READ_ONLY);
	BBitmapStream stream;
	if (file.InitCheck() != B_OK ||
	    BTranslatorRoster::Default()->Translate(&file, nullptr, nullptr, &stream,
	                                            B_TRANSLATOR_BITMAP) != B_OK)
		return false;
	// Detaching takes the bitmap out of the stream, so it has to be deleted here. If nothing was
	// detached the pointer stays null and the run counts as failed.
	BBitmap* bitmap = nullptr;
	stream.DetachBitmap(&bitmap);
	delete bitmap;
	return bitmap != nullptr;
}

// Context, handle and image are obtained in that order, each needing the one before. The && stops
// at the first failure, and a pointer that is still null tells the cleanup below what was never
// obtained.
bool PlainLibheif(const char* path)
{
	heif_context* context = heif_context_alloc();
	heif_image_handle* handle = nullptr;
	heif_image* image = nullptr;
	bool ok = heif_context_read_from_file(context, path, nullptr).code == heif_error_Ok &&
	          heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
	if (ok) {
		// An opaque image is decoded to 3 bytes a pixel and one with alpha to 4, so no alpha
		// channel is produced that the file doesn't have.
		const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
		ok = heif_decode_image(handle, &image, heif_colorspace_RGB,
		                       alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
		                       nullptr)
		         .code == heif_error_Ok;
	}
	if (image != nullptr)
		heif_image_release(image);
	if (handle != nullptr)
		heif_image_handle_release(handle);
	heif_context_free(context);
	return ok;
}

bool PlainLibjxl(const char* path)
{
	FILE* f = std::fopen(path, "rb");
	if (f == nullptr)
		return false;
	// The whole file is read in 64 KiB pieces before decoding starts, and this counts towards the
	// timed run. The decoder works on this memory without copying it, so the vector must stay
	// unchanged until decoding is over.
	std::vector<uint8_t> data;
	uint8_t chunk[1 << 16];
	for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
		data.insert(data.end(), chunk, chunk + got);
	std::fclose(f);
	JxlDecoder* decoder = JxlDecoderCreate(nullptr);
	void* runner =
	    JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
	JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner);
	// JxlDecoderProcessInput reports only subscribed events. Without JXL_DEC_FULL_IMAGE the loop
	// below would never see a finished picture, and every run would count as failed.
	JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
	JxlDecoderSetInput(decoder, data.data(), data.size());
	JxlDecoderCloseInput(decoder);
	// Four 8-bit channels with alignment 0, meaning no padding after a row: a 6000 x 4000 image
	// needs 96,000,000 bytes.
	const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
	std::vector<uint8_t> pixels;
	bool ok = false;
	// Each pass lets the decoder run to its next event. The output buffer can only be sized once
	// the decoder asks for it, and it must be set before decoding can go on. Any status not named
	// here, such as an error or a truncated file's wish for more input, ends the loop with ok
	// still false.
	for (bool done = false; !done;) {
		switch (JxlDecoderProcessInput(decoder)) {
		case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
			size_t size = 0;
			JxlDecoderImageOutBufferSize(decoder, &format, &size);
			pixels.resize(size);
			JxlDecoderSetImageOutBuffer(decoder, &format, pixels.data(), size);
			break;
		}
		case JXL_DEC_BASIC_INFO:
			break;
		case JXL_DEC_FULL_IMAGE:
			ok = true;
			done = true;
			break;
		default:
			done = true;
			break;
		}
	}
	JxlThreadParallelRunnerDestroy(runner);
	JxlDecoderDestroy(decoder);
	return ok;
}

bool WriteDisplayP3(const char* path)
{
	const cmsCIExyY white = {0.3127, 0.3290, 1};
	const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
	// Parameters g, a, b, c, d of lcms2's curve type 4: (a * x + b) ^ g from d upwards and c * x
	// below it. An input of 0.5 gives about 0.526 ^ 2.4 = 0.214.
	const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
	cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	// All three channels share one curve, and the profile keeps its own copies, so the curve is
	// freed once, right after this call.
	cmsFreeToneCurve(curve);
	const bool ok = profile != nullptr && cmsSaveProfileToFile(profile, path);
	if (profile != nullptr)
		cmsCloseProfile(profile);
	return ok;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		std::fprintf(stderr,
		             "usage: bench_codecs roster|libheif|libjxl FILE RUNS | profile FILE\n");
		return 2;
	}
	const std::string mode = argv[1];
	const char* path = argv[2];
	// RUNS defaults to 5; zero, a negative number or text that isn't a number becomes one run.
	const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
	if (mode == "profile")
		return WriteDisplayP3(path) ? 0 : 1;
	double ms = -1;
	if (mode == "roster")
		ms = MedianMs(runs, [&] { return RosterDecode(path); });
	else if (mode == "libheif")
		ms = MedianMs(runs, [&] { return PlainLibheif(path); });
	else if (mode == "libjxl")
		ms = MedianMs(runs, [&] { return PlainLibjxl(path); });
	else {
		std::fprintf(stderr, "bench_codecs: unknown mode %s\n", mode.c_str());
		return 2;
	}
	std::printf("%.1f\n", ms);
	return ms < 0;
}

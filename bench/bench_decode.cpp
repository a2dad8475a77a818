// Decode benchmarks for the translator roster. Modes:
//   bench_decode prepare DIR        writes 24 MP JPEG and PNG files and a 48 MP JPEG into DIR
//                                   (made by our own encoders from a synthetic photo-like picture)
//   bench_decode roster FILE RUNS   median time of decoding FILE through the roster into an
//                                   empty BBitmapStream
//   bench_decode libpng FILE RUNS   median time of a plain libpng read loop (same output layout)
//   bench_decode once FILE          one roster decode, for timing the whole process
//   bench_decode memory FILE        peak memory growth of one decode against the bitmap's size
//   bench_decode fitted-settings DIR  writes DIR/Pictra_settings with "Shrink to Window" on
//   bench_decode reduced FILE WxH   one decode that builds the picture fitted into WxH from the
//                                   rows as they arrive (RowReducer): when its first eighth and
//                                   all of it were ready, the decode's end, the reducer's own time
//                                   and the peak memory growth against the bitmap's size
// Figures are printed; nothing passes or fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <png.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "DecodeObserver.h"
#include "File.h"
#include "Message.h"
#include "RowReducer.h"
#include "TranslatorRoster.h"

namespace
{

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

// A picture with smooth gradients, edges and a little noise, so that both codecs see data
// like a photograph's rather than flat colour.
BBitmap* Picture(int32 width, int32 height)
{
	auto* bitmap = new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), 0, B_RGB32);
	uint32 seed = 12345;
	for (int32 y = 0; y < height; y++) {
		uint8* row =
		    static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		for (int32 x = 0; x < width; x++) {
			seed = seed * 1664525u + 1013904223u;
			const int noise = int((seed >> 24) & 15) - 8;
			const int edge = ((x / 97 + y / 61) & 1) ? 40 : 0;
			row[x * 4 + 0] = uint8(std::clamp(x * 255 / width + noise + edge, 0, 255));
			row[x * 4 + 1] = uint8(std::clamp(y * 255 / height + noise, 0, 255));
			row[x * 4 + 2] = uint8(std::clamp(((x + y) / 16 % 256) + noise - edge, 0, 255));
			row[x * 4 + 3] = 255;
		}
	}
	return bitmap;
}

bool Write(BBitmap* bitmap, uint32 type, const std::string& path)
{
	BBitmapStream source(bitmap);
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	if (file.InitCheck() != B_OK)
		return false;
	const status_t status =
	    BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &file, type);
	BBitmap* back = nullptr;
	source.DetachBitmap(&back);
	return status == B_OK;
}

int Prepare(const std::string& dir)
{
	std::unique_ptr<BBitmap> p24(Picture(6000, 4000));
	std::unique_ptr<BBitmap> p48(Picture(8000, 6000));
	if (!Write(p24.get(), B_JPEG_FORMAT, dir + "/24mp.jpg") ||
	    !Write(p24.get(), B_PNG_FORMAT, dir + "/24mp.png") ||
	    !Write(p48.get(), B_JPEG_FORMAT, dir + "/48mp.jpg")) {
		std::fprintf(stderr, "bench_decode: cannot write the files in %s\n", dir.c_str());
		return 1;
	}
	return 0;
}

// One decode through the roster into an empty bitmap stream; returns the bitmap.
BBitmap* RosterDecode(const char* path)
{
	BFile file(path, B_READ_ONLY);
	BBitmapStream stream;
	if (file.InitCheck() != B_OK ||
	    BTranslatorRoster::Default()->Translate(&file, nullptr, nullptr, &stream,
	                                            B_TRANSLATOR_BITMAP) != B_OK)
		return nullptr;
	BBitmap* bitmap = nullptr;
	stream.DetachBitmap(&bitmap);
	return bitmap;
}

// The peer: libpng reading a file with the same transformations into a newly allocated
// buffer, as any decoder producing an image must.
bool PlainLibpng(const char* path)
{
	FILE* f = std::fopen(path, "rb");
	if (f == nullptr)
		return false;
	png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	if (setjmp(png_jmpbuf(png))) {
		png_destroy_read_struct(&png, &info, nullptr);
		std::fclose(f);
		return false;
	}
	png_init_io(png, f);
	png_read_info(png, info);
	const png_uint_32 width = png_get_image_width(png, info);
	const png_uint_32 height = png_get_image_height(png, info);
	png_set_expand(png);
	png_set_scale_16(png);
	png_set_gray_to_rgb(png);
	png_set_bgr(png);
	png_set_filler(png, 0xff, PNG_FILLER_AFTER);
	png_read_update_info(png, info);
	uint8* pixels = static_cast<uint8*>(std::malloc(size_t(width) * height * 4));
	std::vector<png_bytep> rows(height);
	for (png_uint_32 y = 0; y < height; y++)
		rows[y] = pixels + size_t(y) * width * 4;
	png_read_image(png, rows.data());
	png_read_end(png, nullptr);
	png_destroy_read_struct(&png, &info, nullptr);
	std::fclose(f);
	std::free(pixels);
	return true;
}

template <typename F> double MedianMs(int runs, F&& run)
{
	std::vector<double> times;
	for (int i = 0; i < runs; i++) {
		const auto start = Clock::now();
		if (!run())
			return -1;
		times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
	}
	return Median(times);
}

// Feeds a RowReducer from the rows the decoder reports, and notes when the picture grew.
class Reducing : public DecodeObserver
{
public:
	Reducing(int32 width, int32 height) : fWidth(width), fHeight(height) {}
	void Began(BBitmap* bitmap) override
	{
		// Fitted: the largest size of the image's shape within the box.
		const double scale = std::min({1.0, double(fWidth) / bitmap->Bounds().IntegerWidth(),
		                               double(fHeight) / bitmap->Bounds().IntegerHeight()});
		const auto w = int32(std::max(1.0, (bitmap->Bounds().IntegerWidth() + 1) * scale));
		const auto h = int32(std::max(1.0, (bitmap->Bounds().IntegerHeight() + 1) * scale));
		reducer = std::make_unique<RowReducer>(bitmap, w, h);
	}
	void RowsDone(int32 rows) override
	{
		const auto start = Clock::now();
		reducer->SourceRowsDone(rows);
		const auto now = Clock::now();
		own += std::chrono::duration<double, std::milli>(now - start).count();
		const int32 done = reducer->RowsDone();
		const int32 height = reducer->Bitmap()->Bounds().IntegerHeight() + 1;
		if (eighth < 0 && done >= height / 8)
			eighth = std::chrono::duration<double, std::milli>(now - begin).count();
		if (whole < 0 && done == height)
			whole = std::chrono::duration<double, std::milli>(now - begin).count();
	}
	void Abandoned(BBitmap* bitmap) override { delete bitmap; }
	bool Cancelled() const override { return false; }

	Clock::time_point begin = Clock::now();
	std::unique_ptr<RowReducer> reducer;
	double eighth = -1, whole = -1, own = 0;

private:
	int32 fWidth, fHeight;
};

long MaxRssKiB()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: bench_decode prepare DIR | roster FILE RUNS | libpng FILE "
		                     "RUNS | once FILE | memory FILE | fitted-settings DIR\n");
		return 2;
	}
	const std::string mode = argv[1];
	const char* path = argv[2];
	const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
	if (mode == "prepare")
		return Prepare(path);
	if (mode == "fitted-settings") {
		// A settings file that fits large images to the window ("Shrink to Window").
		BMessage settings;
		settings.AddBool("ShrinkToBounds", true);
		BFile file((std::string(path) + "/Pictra_settings").c_str(),
		           B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
		return file.InitCheck() == B_OK && settings.Flatten(&file) == B_OK ? 0 : 1;
	}
	if (mode == "once") {
		std::unique_ptr<BBitmap> b(RosterDecode(path));
		return b ? 0 : 1;
	}
	if (mode == "roster") {
		const double ms =
		    MedianMs(runs, [&] { return std::unique_ptr<BBitmap>(RosterDecode(path)) != nullptr; });
		std::printf("%.1f\n", ms);
		return ms < 0;
	}
	if (mode == "libpng") {
		const double ms = MedianMs(runs, [&] { return PlainLibpng(path); });
		std::printf("%.1f\n", ms);
		return ms < 0;
	}
	if (mode == "reduced") {
		int32 width = 0, height = 0;
		if (argc < 4 || std::sscanf(argv[3], "%dx%d", &width, &height) != 2 || width <= 0 ||
		    height <= 0)
			return 2;
		const long before = MaxRssKiB();
		Reducing reducing(width, height);
		BFile file(path, B_READ_ONLY);
		BBitmapStream stream;
		stream.SetObserver(&reducing);
		if (file.InitCheck() != B_OK ||
		    BTranslatorRoster::Default()->Translate(&file, nullptr, nullptr, &stream,
		                                            B_TRANSLATOR_BITMAP) != B_OK ||
		    reducing.reducer == nullptr || !reducing.reducer->IsValid())
			return 1;
		const double end =
		    std::chrono::duration<double, std::milli>(Clock::now() - reducing.begin).count();
		BBitmap* bitmap = nullptr;
		stream.DetachBitmap(&bitmap);
		std::unique_ptr<BBitmap> owned(bitmap);
		std::printf("eighth %.1f whole %.1f decoded %.1f reducer %.1f peak_mib %.1f bitmap_mib "
		            "%.1f\n",
		            reducing.eighth, reducing.whole, end, reducing.own,
		            double(MaxRssKiB() - before) / 1024.0,
		            double(owned->BitsLength64()) / (1024.0 * 1024.0));
		return 0;
	}
	if (mode == "memory") {
		const long before = MaxRssKiB();
		std::unique_ptr<BBitmap> bitmap(RosterDecode(path));
		const long after = MaxRssKiB();
		if (!bitmap)
			return 1;
		const double bitmapMiB = double(bitmap->BitsLength64()) / (1024.0 * 1024.0);
		const double peakMiB = double(after - before) / 1024.0;
		std::printf("%dx%d decode into an empty BBitmapStream: bitmap %.1f MiB, peak memory growth "
		            "%.1f MiB (%.1f MiB over the bitmap)\n",
		            int(bitmap->Width()), int(bitmap->Height()), bitmapMiB, peakMiB,
		            peakMiB - bitmapMiB);
		return 0;
	}
	std::fprintf(stderr, "bench_decode: unknown mode %s\n", mode.c_str());
	return 2;
}

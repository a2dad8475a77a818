// Next image in a folder of many JPEGs: the time from the key press (Space) in a document
// window to the next presented frame, which shows the next file. The folder holds COUNT files of
// WIDTH x HEIGHT (by default 2000 of 1600 x 1200), named in order; 32 distinct pictures are
// encoded and the other names are hard links to them (copies where links fail), so the folder
// costs the disk 32 files while every step still lists, sorts, identifies and decodes a file.
// Each press comes once the image shown has had its neighbours preloaded (the loader is idle), as
// when a person looks at a picture before moving on; presses that follow each other at once,
// before the preload of the next file has finished, are timed too. The parts of one step are
// timed on the window's thread: the folder scan with the identification of the next file, the
// decode (which the preload takes off the step), and recording the recent document (and, off the
// window's thread, the write that follows). The peak memory (VmHWM) of the whole run is printed
// against three images' RGBA + 35 MiB.
//   bench_view_next [COUNT] [STEPS] [WIDTH] [HEIGHT]
// Not run by ctest: it writes a large folder and takes a while. Figures are printed only.
#include <cstring>
#include <system_error>

#include "ImageLoader.h"
#include "Roster.h"
#include "TranslatorFormats.h"
#include "ViewBench.h"

using namespace view_bench;

int main(int argc, char** argv)
{
	const int32 count = argc > 1 ? std::atoi(argv[1]) : 2000;
	const int32 steps = argc > 2 ? std::atoi(argv[2]) : 60;
	const int32 width = argc > 3 ? std::atoi(argv[3]) : 1600;
	const int32 height = argc > 4 ? std::atoi(argv[4]) : 1200;
	if (count < 2 || steps < 1 || width < 1 || height < 1) {
		std::fprintf(stderr, "usage: %s [COUNT >= 2] [STEPS] [WIDTH] [HEIGHT]\n", argv[0]);
		return 2;
	}

	Scratch scratch;
	const fs::path folder = scratch.Root() / "photos";
	fs::create_directories(folder);
	const int32 distinct = std::min(count, 32);
	std::printf("writing %d JPEGs of %d x %d (%d distinct) into %s\n", count, width, height,
	            distinct, folder.c_str());
	std::vector<fs::path> files;
	for (int32 i = 0; i < count; i++) {
		char name[32];
		std::snprintf(name, sizeof(name), "IMG_%05d.jpg", i);
		files.push_back(folder / name);
		if (i < distinct) {
			if (!Write(Picture(width, height, uint32(i)), B_JPEG_FORMAT, files.back())) {
				std::fprintf(stderr, "cannot write %s\n", files.back().c_str());
				return 1;
			}
			continue;
		}
		std::error_code error;
		fs::create_hard_link(files[size_t(i % distinct)], files.back(), error);
		if (error)
			fs::copy_file(files[size_t(i % distinct)], files.back());
	}
	std::printf("file size %.0f KiB\n", double(fs::file_size(files[0])) / 1024);

	Session session(1920, 1080);
	PictraWindow* window = session.Open(files[0]);
	if (window == nullptr) {
		std::fprintf(stderr, "no window\n");
		return 1;
	}
	const int32 id = session.Driver().WindowFor(BMessenger(window));
	PictraView* view = window->ImageView();
	auto shown = [&] {
		BString name;
		window->Lock();
		view->GetName(&name);
		window->Unlock();
		return name.Std();
	};

	// The file a step decodes off the window's thread shows when its decode is done: after the
	// press, round trips until the next file is the one shown (and presented).
	auto press_and_wait = [&](const fs::path& next) {
		session.Driver().KeyDown(id, " ");
		for (int32 tries = 0; tries < 100000; tries++) {
			Session::Settle(window);
			if (shown() == next.filename().string())
				return;
		}
	};
	// Warm up (the page cache, the decoder's tables), then time each press.
	const int32 warmUp = std::min(5, count - 2);
	for (int32 i = 0; i < warmUp; i++)
		press_and_wait(files[size_t(i + 1)]);
	std::vector<double> press, rushed;
	int32 at = warmUp;
	for (int32 i = 0; i < 2 * steps && at + 1 < count; i++, at++) {
		const bool waits = i < steps;
		if (waits)
			session.Loader().WaitUntilIdle();
		const auto start = Clock::now();
		press_and_wait(files[size_t(at + 1)]);
		(waits ? press : rushed).push_back(Ms(Clock::now() - start));
		if (shown() != files[size_t(at + 1)].filename().string()) {
			std::fprintf(stderr, "step %d shows %s, not %s\n", i, shown().c_str(),
			             files[size_t(at + 1)].filename().c_str());
			return 1;
		}
	}

	// The parts of one step, on the window's thread.
	std::vector<double> scan, decode, recent, written;
	for (int32 i = 0; i < 15; i++) {
		window->Lock();
		entry_ref current, next;
		get_ref_for_path(files[size_t(at)].c_str(), &current);
		auto t0 = Clock::now();
		view->FindNextImage(&current, &next, PictraView::Direction::kNext,
		                    PictraView::From::kCurrent);
		auto t1 = Clock::now();
		LoadedImage image;
		session.Loader().Load(next, 1, &image);
		auto t2 = Clock::now();
		be_roster->AddToRecentDocumentsAsync(&next, "application/x-vnd.Kel-Pictra");
		auto t3 = Clock::now();
		window->Unlock();
		be_roster->FlushRecentDocuments();
		auto t4 = Clock::now();
		delete image.bitmap;
		scan.push_back(Ms(t1 - t0));
		decode.push_back(Ms(t2 - t1));
		recent.push_back(Ms(t3 - t2));
		written.push_back(Ms(t4 - t3));
	}

	std::printf("\nnext image, %d files of %d x %d, window %s\n", count, width, height,
	            "sized to the image on a 1920 x 1080 screen");
	Print("key press to the next presented frame (next file preloaded)", press);
	Print("key press to the next presented frame, presses at once", rushed);
	Print("  folder scan, sort and identification of the next file", scan);
	Print("  decode of the file", decode);
	Print("  recording the recent document", recent);
	Print("  (its write, by the background writer)", written);
	long hwm = 0;
	if (FILE* status = std::fopen("/proc/self/status", "r")) {
		char line[256];
		while (std::fgets(line, sizeof(line), status) != nullptr)
			if (std::sscanf(line, "VmHWM: %ld", &hwm) == 1)
				break;
		std::fclose(status);
	}
	const long limit = 3L * width * height * 4 / 1024 + 35 * 1024;
	std::printf("peak memory (VmHWM) %ld MiB; target: three images' RGBA + 35 MiB = %ld MiB\n",
	            hwm / 1024, limit / 1024);
	return 0;
}

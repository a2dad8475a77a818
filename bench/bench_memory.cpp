// Memory given back: Pictra's application on the headless display opens WINDOWS document windows
// on images of mixed sizes and formats, BATCH at a time, and closes each batch; then one window
// browses the whole mixed folder with Space and comes to rest on a 640 x 400 image. At each stage
// it prints the process's resident memory (RSS, and its anonymous part), the peak (VmHWM), and
// what the allocator holds (mallinfo2: the main heap, the other arenas, mmapped blocks, bytes in
// use and free). The figures to compare: the RSS after the windows closed against the RSS of the
// same process showing one small image before them; the RSS after browsing against the image shown
// plus the loader's bounded cache (its two neighbours).
//   bench_memory [WINDOWS] [BATCH]             (defaults 200 and 10)
//   bench_memory prepare FOLDER                FOLDER/mixed and FOLDER/one/tiny.png only (for
//                                              bench/memory_windows.sh)
// Not run by ctest. Figures are printed only.
#include <cstring>
#include <malloc.h>

#include "ImageLoader.h"
#include "MemoryTrimmer.h"
#include "ProcessMemory.h"
#include "Roster.h"
#include "ViewBench.h"

using namespace view_bench;

namespace
{

struct MixedImage {
	const char* name;
	int32 width, height;
	uint32 type;
};

// In name order, as the folder is browsed; small.png is the 640 x 400 image the browse ends on.
constexpr MixedImage kMixed[] = {
    {"a-photo.jpg", 1600, 1200, B_JPEG_FORMAT}, {"b-large.jpg", 4000, 3000, B_JPEG_FORMAT},
    {"c-scan.tif", 2000, 1500, B_TIFF_FORMAT},  {"d-web.webp", 1024, 768, B_WEBP_FORMAT},
    {"e-wide.bmp", 1200, 900, B_BMP_FORMAT},    {"f-tiny.png", 64, 64, B_PNG_FORMAT},
    {"g-anim.gif", 800, 600, B_GIF_FORMAT},     {"h-mid.png", 2400, 1600, B_PNG_FORMAT},
    {"i-huge.jpg", 6000, 4000, B_JPEG_FORMAT},  {"small.png", 640, 400, B_PNG_FORMAT},
};

// FOLDER/mixed, the mixed folder, and FOLDER/one/tiny.png, a 64 x 64 image alone in its folder.
bool Prepare(const fs::path& root, std::vector<fs::path>* files, fs::path* tiny)
{
	const fs::path folder = root / "mixed";
	fs::create_directories(folder);
	fs::create_directories(root / "one");
	*tiny = root / "one" / "tiny.png";
	if (!Write(Picture(64, 64, 99), B_PNG_FORMAT, *tiny)) {
		std::fprintf(stderr, "cannot write %s\n", tiny->c_str());
		return false;
	}
	uint32 seed = 1;
	for (const MixedImage& image : kMixed) {
		files->push_back(folder / image.name);
		if (!Write(Picture(image.width, image.height, seed++), image.type, files->back())) {
			std::fprintf(stderr, "cannot write %s\n", files->back().c_str());
			return false;
		}
	}
	return true;
}

// The allocator's arenas (malloc_info's heaps).
int CountArenas()
{
	char* buffer = nullptr;
	size_t size = 0;
	FILE* out = open_memstream(&buffer, &size);
	if (out == nullptr)
		return -1;
	malloc_info(0, out);
	std::fclose(out);
	int count = 0;
	for (const char* p = buffer; (p = std::strstr(p, "<heap nr=")) != nullptr; p++)
		count++;
	std::free(buffer);
	return count;
}

void Report(const char* stage)
{
	const kit::ProcessMemory m = kit::ProcessMemory::Now();
	const struct mallinfo2 heap = mallinfo2();
	constexpr double kMiB = 1 << 20;
	std::printf("%-48s RSS %7.1f MiB (anonymous %7.1f)  peak %7.1f  | allocator: arenas %2d of "
	            "%6.1f MiB, mapped %6.1f, in use %6.1f, free %6.1f; trims %ld\n",
	            stage, double(m.residentKiB) / 1024, double(m.anonymousKiB) / 1024,
	            double(m.peakKiB) / 1024, CountArenas(), double(heap.arena) / kMiB,
	            double(heap.hblkhd) / kMiB, double(heap.uordblks + heap.hblkhd) / kMiB,
	            double(heap.fordblks) / kMiB, long(kit::MemoryTrimmer::Default().Trims()));
	std::fflush(stdout);
}

// Waits until what was freed has gone back: windows torn down (their threads ended), decodes
// and recent-document writes done, no trim due.
void WaitForRest(ImageLoader& loader, long threads)
{
	HeadlessDriver::WaitFor([&] { return kit::ProcessMemory::Now().threads <= threads; }, 60000000);
	loader.WaitUntilIdle();
	be_roster->FlushRecentDocuments();
	kit::MemoryTrimmer::Default().WaitUntilIdle(60000000);
}

std::vector<PictraWindow*> DocumentWindows()
{
	std::vector<PictraWindow*> windows;
	for (int32 i = 0; i < be_app->CountWindows(); i++)
		if (auto* window = dynamic_cast<PictraWindow*>(be_app->WindowAt(i)))
			windows.push_back(window);
	return windows;
}

// Opens a document window on `path` as the file manager would, beside those open, and waits until
// it is shown and its image decoded.
PictraWindow* Open(Session& session, const fs::path& path)
{
	const std::vector<PictraWindow*> before = DocumentWindows();
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	BMessage refs(B_REFS_RECEIVED);
	refs.AddRef("refs", &ref);
	BMessenger(be_app).SendMessage(&refs);
	PictraWindow* window = nullptr;
	HeadlessDriver::WaitFor(
	    [&] {
		    for (PictraWindow* w : DocumentWindows())
			    if (std::find(before.begin(), before.end(), w) == before.end())
				    window = w;
		    return window != nullptr && session.Driver().WindowFor(BMessenger(window)) >= 0;
	    },
	    60000000);
	if (window != nullptr) {
		session.Loader().WaitUntilIdle();
		Session::Settle(window);
	}
	return window;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 3 && std::strcmp(argv[1], "prepare") == 0) {
		std::vector<fs::path> files;
		fs::path tiny;
		return Prepare(argv[2], &files, &tiny) ? 0 : 1;
	}
	const int32 windows = argc > 1 ? std::atoi(argv[1]) : 200;
	const int32 batch = argc > 2 ? std::atoi(argv[2]) : 10;
	if (windows < 1 || batch < 1) {
		std::fprintf(stderr, "usage: %s [WINDOWS >= 1] [BATCH >= 1] | prepare FOLDER\n", argv[0]);
		return 2;
	}
	Scratch scratch;
	std::vector<fs::path> files;
	fs::path tiny;
	if (!Prepare(scratch.Root(), &files, &tiny))
		return 1;

	std::printf("%d windows, %d at a time, on %zu images of mixed sizes (64 x 64 to 6000 x 4000)\n",
	            windows, batch, files.size());
	Session session(1920, 1080);
	// The trimmer's thread, started now, counts among the threads of a process at rest.
	kit::MemoryTrimmer::Default();
	Report("fresh, no window");
	if (session.Open(tiny) == nullptr) {
		std::fprintf(stderr, "no window\n");
		return 1;
	}
	session.Loader().WaitUntilIdle();
	be_roster->FlushRecentDocuments();
	const kit::ProcessMemory shown = kit::ProcessMemory::Now();
	Report("one small image shown");

	int32 opened = 0;
	for (int32 round = 0; opened < windows; round++) {
		std::vector<PictraWindow*> open;
		for (int32 i = 0; i < batch && opened < windows; i++, opened++) {
			const fs::path& file = files[size_t(opened) % files.size()];
			PictraWindow* window = Open(session, file);
			if (window == nullptr) {
				std::fprintf(stderr, "no window for %s\n", file.c_str());
				return 1;
			}
			open.push_back(window);
		}
		if (round == 0)
			Report("the first windows open");
		for (PictraWindow* window : open)
			session.Driver().CloseBox(session.Driver().WindowFor(BMessenger(window)));
		if (!HeadlessDriver::WaitFor([] { return DocumentWindows().size() == 1; }, 60000000)) {
			std::fprintf(stderr, "%zu windows are still open\n", DocumentWindows().size());
			return 1;
		}
		WaitForRest(session.Loader(), shown.threads);
		if (round == 0 || opened >= windows) {
			char stage[64];
			std::snprintf(stage, sizeof(stage), "%d windows opened and closed", int(opened));
			Report(stage);
		}
	}
	const long afterWindows = kit::ProcessMemory::Now().residentKiB;

	// Browse the mixed folder from its first file to the 640 x 400 image, its last.
	PictraWindow* browser = Open(session, files.front());
	if (browser == nullptr) {
		std::fprintf(stderr, "no window for %s\n", files.front().c_str());
		return 1;
	}
	const int32 id = session.Driver().WindowFor(BMessenger(browser));
	auto name = [&] {
		BString leaf;
		browser->Lock();
		browser->ImageView()->GetName(&leaf);
		browser->Unlock();
		return leaf.Std();
	};
	for (size_t i = 1; i < files.size(); i++) {
		session.Driver().KeyDown(id, " ");
		HeadlessDriver::WaitFor(
		    [&] {
			    Session::Settle(browser);
			    return name() == files[i].filename().string();
		    },
		    60000000);
	}
	Session::Settle(browser);
	WaitForRest(session.Loader(), shown.threads + 1);
	Report("mixed folder browsed, resting on 640 x 400");
	const long afterBrowse = kit::ProcessMemory::Now().residentKiB;
	const double cached = double(session.Loader().CachedBytes()) / (1 << 20);

	malloc_trim(0);
	Report("(after one more malloc_trim, for comparison)");

	std::printf("\nRSS after %d windows closed: %+.1f MiB against one small image shown (target: "
	            "within 20 MiB)\n",
	            int(windows), double(afterWindows - shown.residentKiB) / 1024);
	std::printf("RSS after browsing: %+.1f MiB against one small image shown; the loader's cache "
	            "holds %.1f MiB (the neighbour of the 640 x 400 image)\n",
	            double(afterBrowse - shown.residentKiB) / 1024, cached);
	return 0;
}

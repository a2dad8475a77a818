// Keys while the image is still decoding: a SIZE x SIZE JPEG (by default 16000 x 16000) opens in a
// document window at 1:1, and while its decode runs, the down-arrow key is pressed again and again;
// each press is timed from the key to the presented frame that shows the image scrolled (the window
// has handled the key, drawn and presented). A key that waited for the decode would take the rest
// of the decode. The decode's own time is printed beside it.
//   bench_view_keys [SIZE] [PRESSES]
// Not run by ctest: the file takes a while to write and the decode a gigabyte. Figures only.
#include "TranslatorFormats.h"
#include "ViewBench.h"

using namespace view_bench;

int main(int argc, char** argv)
{
	const int32 size = argc > 1 ? std::atoi(argv[1]) : 16000;
	const int32 presses = argc > 2 ? std::atoi(argv[2]) : 40;
	if (size < 2000 || presses < 1) {
		std::fprintf(stderr, "usage: %s [SIZE >= 2000] [PRESSES]\n", argv[0]);
		return 2;
	}
	Scratch scratch;
	const fs::path file = scratch.Root() / "large.jpg";
	std::printf("writing a JPEG of %d x %d\n", size, size);
	if (!Write(Picture(size, size, 1), B_JPEG_FORMAT, file)) {
		std::fprintf(stderr, "cannot write %s\n", file.c_str());
		return 1;
	}
	std::printf("file size %.1f MiB\n", double(fs::file_size(file)) / (1024 * 1024));

	Session session(1920, 1080);
	const auto opened = Clock::now();
	PictraWindow* window = session.Open(file);
	if (window == nullptr) {
		std::fprintf(stderr, "no window\n");
		return 1;
	}
	const int32 id = session.Driver().WindowFor(BMessenger(window));
	PictraView* view = window->ImageView();
	auto read = [&](auto what) {
		window->Lock();
		const auto value = what();
		window->Unlock();
		return value;
	};
	auto loading = [&] { return read([&] { return view->IsLoading(); }); };
	auto top = [&] { return read([&] { return view->Bounds().top; }); };
	// The window shows the image's first rows while the rest decodes.
	HeadlessDriver::WaitFor([&] { return !read([&] { return view->IsOpening(); }); });
	const double first = Ms(Clock::now() - opened);

	std::vector<double> press;
	int32 unchanged = 0;
	for (int32 i = 0; i < presses && loading(); i++) {
		const float before = top();
		const auto start = Clock::now();
		session.Driver().KeyDown(id, "\x1f"); // down arrow
		Session::Settle(window);
		const double ms = Ms(Clock::now() - start);
		if (!loading())
			break; // the decode ended meanwhile: this press proves nothing
		if (top() == before)
			unchanged++;
		press.push_back(ms);
	}
	session.Loader().WaitUntilIdle();
	const double decode = Ms(Clock::now() - opened);

	std::printf("\nkeys while a %d x %d JPEG decodes, at 1:1 on a 1920 x 1080 screen\n", size,
	            size);
	if (press.empty())
		std::printf("the decode ended before the first press: no figure\n");
	else
		Print("down arrow to the presented frame, during the decode", press);
	if (unchanged > 0)
		std::printf("%d presses did not scroll the image\n", unchanged);
	std::printf("opening to the first picture: %.0f ms, to the end of the decode: %.0f ms\n", first,
	            decode);
	std::printf("target: each press within 16 ms\n");
	return 0;
}

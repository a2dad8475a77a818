// Drawing a large image: a 24 MP picture (6000 x 4000) in a document window on a 1920 x 1080
// screen, redrawn at 1:1, fitted to the window (shrink to window), zoomed in (2x) and zoomed out
// (0.25x), and scrolled by one step (the arrow key: 10 units, down and up again) at 1:1, each from
// the request to the presented frame. The same runs on a 1600 x 1200 picture in the same window
// show whether the cost follows the visible area (as it should: the platform's scaling reads only
// the source pixels it shows) or the image's size. One frame at 60 Hz is 16.7 ms.
//   bench_view_drawing [RUNS]
// Figures are printed only.
#include "InterfaceDefs.h"
#include "TranslatorFormats.h"
#include "ViewBench.h"

using namespace view_bench;

namespace
{

void Measure(Session& session, const fs::path& file, int32 runs)
{
	PictraWindow* window = session.Open(file);
	if (window == nullptr) {
		std::fprintf(stderr, "no window for %s\n", file.c_str());
		std::exit(1);
	}
	const int32 id = session.Driver().WindowFor(BMessenger(window));
	PictraView* view = window->ImageView();
	window->Lock();
	const BRect image = view->GetBitmap()->Bounds();
	const BRect bounds = view->Bounds();
	window->Unlock();
	std::printf("\n%s: %.0f x %.0f image, view %.0f x %.0f\n", file.filename().c_str(),
	            image.Width() + 1, image.Height() + 1, bounds.Width() + 1, bounds.Height() + 1);

	auto redraw = [&](const char* what, const std::function<void()>& setup) {
		window->Lock();
		setup();
		window->Unlock();
		Session::Settle(window);
		std::vector<double> samples;
		for (int32 i = 0; i < runs; i++) {
			const auto start = Clock::now();
			window->Lock();
			view->Invalidate();
			window->Unlock();
			Session::Settle(window);
			samples.push_back(Ms(Clock::now() - start));
		}
		Print(what, samples);
	};
	redraw("redraw at 1:1", [&] { view->SetZoom(1.0f); });
	redraw("redraw at 1:1, scrolled", [&] { view->ScrollTo(333, 211); });
	redraw("redraw at 1:1, back at the origin", [&] { view->ScrollTo(0, 0); });
	redraw("redraw zoomed in (2x)", [&] { view->SetZoom(2.0f); });
	redraw("redraw zoomed out (0.25x)", [&] { view->SetZoom(0.25f); });
	redraw("redraw fitted (shrink to window)", [&] {
		view->SetZoom(1.0f);
		view->SetShrinkToBounds(true);
	});

	window->Lock();
	view->SetShrinkToBounds(false);
	view->SetZoom(1.0f);
	view->ScrollTo(0, 0);
	view->MakeFocus(true);
	window->Unlock();
	Session::Settle(window);
	std::vector<double> scroll;
	for (int32 i = 0; i < runs; i++) {
		const auto start = Clock::now();
		session.Driver().KeyDown(id, i % 2 == 0 ? "\x1f" : "\x1e"); // down, up: never at a limit
		Session::Settle(window);
		scroll.push_back(Ms(Clock::now() - start));
	}
	Print("scroll one step at 1:1 (arrow key to presented frame)", scroll);
	window->Lock();
	window->Quit();
}

} // namespace

int main(int argc, char** argv)
{
	const int32 runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
	Scratch scratch;
	const fs::path large = scratch.Root() / "large-6000x4000.jpg";
	const fs::path small = scratch.Root() / "small-1600x1200.jpg";
	if (!Write(Picture(6000, 4000, 1), B_JPEG_FORMAT, large) ||
	    !Write(Picture(1600, 1200, 2), B_JPEG_FORMAT, small)) {
		std::fprintf(stderr, "cannot write the pictures\n");
		return 1;
	}
	Session session(1920, 1080);
	Measure(session, large, runs);
	Measure(session, small, runs);
	return 0;
}

// Editing a large image: a 24 MP picture (6000 x 4000) in a document window on a 1920 x 1080
// screen, at 1:1. Each figure runs from the input (a pulse, a mouse move, a release, a key) to
// the presented frame:
// - the marching ants stepping on a pulse, for a selection inside the view and for Select All;
// - drawing a selection: every mouse move of the drag;
// - a floating selection of 4000 x 3000 pixels: redrawn, and moved (press inside it, move,
//   release; the window looks at the mouse every 25 ms while it waits for the release);
// - Ctrl+C of a 4000 x 3000 selection until the clipboard holds it (the headless display keeps
//   the clipboard in memory; bench_clipboard_qt measures the system clipboard on Qt);
// - Ctrl+X and Ctrl+Z of it (each builds a new 24 MP image).
// One frame at 60 Hz is 16.7 ms.
//   bench_view_editing [RUNS]
// Figures are printed only.
#include "OS.h"
#include "TranslatorFormats.h"
#include "ViewBench.h"

using namespace view_bench;

namespace
{

// Window coordinates of image pixel (x, y) at 1:1 with the view scrolled to its origin.
BPoint At(PictraWindow* window, float x, float y)
{
	window->Lock();
	PictraView* view = window->ImageView();
	const BPoint p = view->ConvertToWindow(view->ImageToView(BPoint(x, y)));
	window->Unlock();
	return p;
}

} // namespace

int main(int argc, char** argv)
{
	const int32 runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
	Scratch scratch;
	const fs::path large = scratch.Root() / "large-6000x4000.png";
	if (!Write(Picture(6000, 4000, 1), B_PNG_FORMAT, large)) {
		std::fprintf(stderr, "cannot write the picture\n");
		return 1;
	}
	Session session(1920, 1080);
	PictraWindow* window = session.Open(large);
	if (window == nullptr) {
		std::fprintf(stderr, "no window\n");
		return 1;
	}
	HeadlessDriver& driver = session.Driver();
	const int32 id = driver.WindowFor(BMessenger(window));
	PictraView* view = window->ImageView();
	window->Lock();
	const BRect bounds = view->Bounds();
	window->Unlock();
	std::printf("6000 x 4000 image at 1:1, view %.0f x %.0f\n\n", bounds.Width() + 1,
	            bounds.Height() + 1);
	auto timed = [&](const std::function<void()>& input) {
		const auto start = Clock::now();
		input();
		Session::Settle(window);
		return Ms(Clock::now() - start);
	};

	// Drawing a selection: the pointer moves on with the button held.
	std::vector<double> drawing;
	driver.MouseDown(id, At(window, 100, 100));
	Session::Settle(window);
	for (int32 i = 0; i < runs; i++) {
		const BPoint p = At(window, 300 + float(i * 37 % 1200), 200 + float(i * 23 % 700));
		drawing.push_back(timed([&] { driver.MouseMoved(id, p); }));
	}
	driver.MouseUp(id, At(window, 900, 600));
	Session::Settle(window);
	Print("drawing a selection: mouse move to presented frame", drawing);

	// The ants of that selection, then of Select All (its box mostly outside the view).
	std::vector<double> ants;
	ants.reserve(size_t(runs));
	for (int32 i = 0; i < runs; i++)
		ants.push_back(timed([&] { BMessenger(window).SendMessage(B_PULSE); }));
	Print("marching ants, a selection in the view: pulse to frame", ants);
	window->Lock();
	view->SelectAll();
	window->Unlock();
	Session::Settle(window);
	ants.clear();
	for (int32 i = 0; i < runs; i++)
		ants.push_back(timed([&] { BMessenger(window).SendMessage(B_PULSE); }));
	Print("marching ants, the whole image selected: pulse to frame", ants);

	// A 4000 x 3000 selection, drawn with the pointer far outside the view.
	auto select = [&] {
		window->Lock();
		view->SetHasSelection(false);
		window->Unlock();
		driver.MouseDown(id, At(window, 0, 0));
		Session::Settle(window);
		driver.MouseMoved(id, At(window, 3999, 2999));
		driver.MouseUp(id, At(window, 3999, 2999));
		Session::Settle(window);
	};
	select();
	window->Lock();
	const BRect selected = view->GetSelectionRect();
	window->Unlock();
	std::printf("\nselection %.0f x %.0f:\n", selected.Width() + 1, selected.Height() + 1);
	// A shortcut's command reaches the view one message after the key: two round trips.
	auto command = [&](const char* key) {
		return timed([&] {
			driver.KeyDown(id, key, B_COMMAND_KEY);
			Session::Settle(window);
		});
	};
	std::vector<double> copies;
	for (int32 i = 0; i < std::min(runs, int32(9)); i++) {
		// The application reads every new clipboard content (for the Paste items) under the
		// clipboard's lock: let it finish with the last copy first.
		session.SettleApplication();
		copies.push_back(command("c"));
	}
	Print("Ctrl+C until the clipboard holds it", copies);

	// Cut and undo: each draws a new 24 MP image.
	std::vector<double> cuts, undos;
	for (int32 i = 0; i < std::min(runs, int32(5)); i++) {
		select();
		session.SettleApplication();
		cuts.push_back(command("x"));
		undos.push_back(command("z"));
	}
	Print("Ctrl+X to presented frame", cuts);
	Print("Ctrl+Z to presented frame", undos);

	// Pasted back: floating at its old place.
	window->Lock();
	view->SetHasSelection(false);
	window->Unlock();
	std::vector<double> pastes;
	pastes.push_back(command("v"));
	Print("Ctrl+V to presented frame", pastes);

	// The floating 4000 x 3000 selection: redrawn, and moved by a drag inside it.
	window->Lock();
	const bool floating = view->GetSelBitmap() != nullptr;
	window->Unlock();
	std::printf("floating selection %s:\n", floating ? "4000 x 3000" : "missing");
	std::vector<double> redraws;
	redraws.reserve(size_t(runs));
	for (int32 i = 0; i < runs; i++)
		redraws.push_back(timed([&] {
			window->Lock();
			view->Invalidate();
			window->Unlock();
		}));
	Print("redraw with the floating selection", redraws);
	std::vector<double> releases;
	kit_testing::CountSnoozes(window->Thread());
	for (int32 i = 0; i < std::min(runs, int32(15)); i++) {
		window->Lock();
		const BRect now = view->GetSelectionRect();
		window->Unlock();
		const BPoint from = At(window, now.left + 50, now.top + 50);
		const BPoint to = At(window, now.left + 50 + (i % 2 == 0 ? 30 : -30), now.top + 60);
		const int32 snoozes = kit_testing::SnoozeCount();
		driver.MouseDown(id, from);
		HeadlessDriver::WaitFor([&] { return kit_testing::SnoozeCount() > snoozes; });
		const auto start = Clock::now();
		driver.MouseMoved(id, to);
		driver.MouseUp(id, to);
		Session::Settle(window);
		releases.push_back(Ms(Clock::now() - start));
	}
	kit_testing::CountSnoozes(-1);
	Print("moving it: release to presented frame (25 ms polling)", releases);
	window->Lock();
	window->Quit();
	return 0;
}

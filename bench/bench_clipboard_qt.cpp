// The system clipboard on the Qt display (Qt's "offscreen" platform, in this process) with a
// 4000 x 3000 selection of a 6000 x 4000 picture:
// - Copy (what Ctrl+C does in the window) until the system clipboard holds it: the selection
//   archived, flattened and handed to Qt;
// - another program asking for it as image/png: the first request encodes it, later ones are
//   answered from that encoding;
// - another program's 4000 x 3000 PNG on the clipboard pasted (Ctrl+V): fetched from Qt and
//   decoded through the translators on the clipboard's reader thread, until the window has the
//   floating selection.
//   bench_clipboard_qt [RUNS]
// Figures are printed only.
#include <atomic>
#include <thread>

#include "AppDefs.h"
#include "ClipboardImages.h"
#include "DataIO.h"
#include "DisplayServer.h"
#include "QtDisplay.h"
#include "QtProbe.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TranslatorFormats.h"
#include "ViewBench.h"

using namespace view_bench;
namespace probe = kit::qt_probe;

namespace
{

// The view in a window of its own, as the document window holds it.
class Host : public BWindow
{
public:
	explicit Host(ImageLoader& loader)
	    : BWindow(BRect(40, 40, 1039, 739), "clipboard bench", B_DOCUMENT_WINDOW, 0)
	{
		view =
		    new PictraView(BRect(1, 1, 980, 680), "image_view", B_FOLLOW_ALL, B_WILL_DRAW, loader);
		AddChild(
		    new BScrollView("image_scroller", view, B_FOLLOW_ALL, 0, false, false, B_PLAIN_BORDER));
	}
	// As the document window does: another program's image comes back as B_PASTE once read.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_PASTE)
			view->Paste();
		else
			BWindow::MessageReceived(message);
	}
	PictraView* view;
};

std::string PngOf(BBitmap* bitmap)
{
	BBitmapStream stream(bitmap);
	BMallocIO out;
	if (BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &out, B_PNG_FORMAT) !=
	    B_OK)
		return std::string();
	return std::string(static_cast<const char*>(out.Buffer()), out.BufferLength());
}

bool Holds(const char* mimeType)
{
	for (const std::string& format : probe::ClipboardFormats())
		if (format == mimeType)
			return true;
	return false;
}

} // namespace

int main(int argc, char** argv)
{
	const int32 runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	Scratch scratch;
	const fs::path picture = scratch.Root() / "picture-6000x4000.png";
	if (!Write(Picture(6000, 4000, 3), B_PNG_FORMAT, picture)) {
		std::fprintf(stderr, "cannot write the picture\n");
		return 1;
	}
	const std::string foreign = PngOf(Picture(4000, 3000, 4));

	DisplayServer::Install(kit::QtDisplay());
	auto* app = new BApplication("application/x-vnd.pictra-clipboard-bench");
	char name[] = "bench";
	char* args[] = {name, nullptr};
	app->SetArgs(1, args);
	ImageLoader loader; // outlives the window of its view
	std::thread driver([&] {
		BMessage reply;
		BMessenger(app).SendMessage('ping', &reply);
		auto* host = new Host(loader);
		host->Show();
		PictraView* view = host->view;
		host->Lock();
		entry_ref ref;
		get_ref_for_path(picture.c_str(), &ref);
		const bool loaded = view->SetImage(&ref) == B_OK;
		host->Unlock();
		if (!loaded) {
			std::fprintf(stderr, "cannot load the picture\n");
			app->Quit();
			return;
		}
		Session::Settle(host); // drawn once: the layout is known
		// The 4000 x 3000 selection, drawn as the mouse would (the pointer far outside the view).
		host->Lock();
		const BPoint from = view->ConvertToWindow(view->ImageToView(BPoint(0, 0)));
		const BPoint to = view->ConvertToWindow(view->ImageToView(BPoint(3999, 2999)));
		host->Unlock();
		auto select = [&] {
			for (uint32 what : {uint32(B_MOUSE_DOWN), uint32(B_MOUSE_MOVED), uint32(B_MOUSE_UP)}) {
				BMessage m(what);
				m.AddPoint("where", what == B_MOUSE_DOWN ? from : to);
				m.AddInt32("buttons", what == B_MOUSE_UP ? 0 : int32(B_PRIMARY_MOUSE_BUTTON));
				BMessenger(host).SendMessage(&m);
				Session::Settle(host);
			}
		};
		select();
		host->Lock();
		const BRect selected = view->GetSelectionRect();
		host->Unlock();
		std::printf("selection %.0f x %.0f of a 6000 x 4000 picture, on the Qt display\n",
		            selected.Width() + 1, selected.Height() + 1);

		std::vector<double> copies, first, again, pastes;
		for (int32 i = 0; i < runs; i++) {
			// Someone else's text first, so that the copy is seen arriving.
			probe::SetClipboard({{"text/plain", "before"}});
			const auto start = Clock::now();
			host->Lock();
			view->CopySelectionToClipboard();
			host->Unlock();
			while (!Holds("application/x-vnd.pictra-message"))
				;
			copies.push_back(Ms(Clock::now() - start));

			auto timedPng = [&] {
				const auto begin = Clock::now();
				const std::string png = probe::ClipboardData("image/png");
				const double ms = Ms(Clock::now() - begin);
				return png.empty() ? -1.0 : ms;
			};
			first.push_back(timedPng());
			again.push_back(timedPng());

			probe::SetClipboard({{"image/png", foreign}});
			const auto pasteStart = Clock::now();
			host->Lock();
			view->SetHasSelection(false);
			view->Paste();
			host->Unlock();
			kit::ClipboardImages::WaitUntilIdleForTesting(); // read, decoded and pasted
			host->Lock();
			const bool floating = view->GetSelBitmap() != nullptr;
			view->SetHasSelection(false);
			host->Unlock();
			pastes.push_back(floating ? Ms(Clock::now() - pasteStart) : -1.0);
			select(); // again, for the next copy
		}
		Print("Copy until the system clipboard holds it", copies);
		Print("another program asks for image/png: first request", first);
		Print("another program asks for image/png again", again);
		Print("another program's 4000 x 3000 PNG pasted (Ctrl+V)", pastes);
		host->Lock();
		host->Quit();
		app->Quit();
	});
	app->Run();
	driver.join();
	delete app;
	DisplayServer::Install(nullptr);
	return 0;
}

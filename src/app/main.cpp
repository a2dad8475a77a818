// Pictra's entry point: the Qt display, one PictraApp on the stack, its loop, and the settings
// written as the application object goes. `pictra --version` prints the version and exits.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ClipboardImages.h"
#include "DisplayServer.h"
#include "Entry.h"
#include "ImageLoader.h"
#include "PictraApp.h"
#include "ProgramDecoders.h"
#include "QtDisplay.h"
#include "StartupLog.h"

namespace
{

// Qt aborts the process when it finds no display; say so plainly instead.
bool HasDisplay()
{
	for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
		const char* value = std::getenv(name);
		if (value != nullptr && value[0] != '\0')
			return true;
	}
	return false;
}

} // namespace

int main(int argc, char** argv)
{
	kit::NotePhase("main");
	// A write past the file-size limit fails with EFBIG and is reported, instead of killing us.
	std::signal(SIGXFSZ, SIG_IGN);
	if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
		std::printf("Pictra %s\n", PICTRA_VERSION);
		return 0;
	}
	if (!HasDisplay()) {
		std::fprintf(stderr, "pictra: no display to show windows on (DISPLAY is not set)\n");
		return 1;
	}
	// Its windows belong to the desktop entry data/org.pictra.Pictra.desktop (the Wayland app id).
	kit::SetDesktopEntry("org.pictra.Pictra");
	// Decoders start now, beside the display's start-up: pictra-decoder processes, unless this
	// run decodes in process. They go last, once nothing decodes any more.
	decoder::ProgramDecoders decoders;
	// The files' decodes start now, all at once and beside the display's start-up; each window
	// takes its file's over (or, when the argument is no image, the decode fails unseen).
	auto loader = std::make_unique<ImageLoader>(decoders.MakeImageDecoder());
	for (int i = 1; i < argc; i++)
		if (entry_ref ref; get_ref_for_path(argv[i], &ref) == B_OK)
			loader->Prefetch(ref);
	DisplayServer::Install(kit::QtDisplay());
	{
		// The application takes the loader; both go at the end of this block, the decodes still
		// running cancelled.
		PictraApp app(std::move(loader));
		app.SetArgs(argc, argv);
		app.Run();
	}
	kit::ClipboardImages::StopReading();
	return 0;
}

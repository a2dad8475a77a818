// Pictra's entry point: the Qt display, the command line (CommandLine), one PictraApp on the
// stack, its loop, and the settings written as the application object goes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Catalog.h"
#include "ClipboardImages.h"
#include "CommandLine.h"
#include "DisplayServer.h"
#include "Entry.h"
#include "ImageLoader.h"
#include "PictraApp.h"
#include "ProgramDecoders.h"
#include "QtDisplay.h"
#include "StartupLog.h"

namespace
{

// Qt aborts the process when it finds no display; say so plainly instead. A display named on the
// command line counts (Qt takes "-platform" and "-display" from there).
bool HasDisplay(int argc, char** argv)
{
	for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
		const char* value = std::getenv(name);
		if (value != nullptr && value[0] != '\0')
			return true;
	}
	for (int i = 1; i < argc; i++)
		for (const char* option : {"-platform", "--platform", "-display", "--display"})
			if (std::strcmp(argv[i], option) == 0)
				return true;
	return false;
}

} // namespace

int main(int argc, char** argv)
{
	kit::NotePhase("main");
	// A write past the file-size limit fails with EFBIG and is reported, instead of killing us.
	std::signal(SIGXFSZ, SIG_IGN);
	// Its windows belong to the desktop entry data/org.pictra.Pictra.desktop (the Wayland app id).
	kit::SetDesktopEntry("org.pictra.Pictra");
	// Decoders start now, beside the display's start-up: pictra-decoder processes, unless this
	// run decodes in process. They go last, once nothing decodes any more.
	decoder::ProgramDecoders decoders;
	// The files' decodes start now too; each window takes its file's over (or, when the argument
	// is no image, the decode fails unseen). Before the line is read, only the arguments ahead of
	// the first that begins with '-' are surely files.
	auto loader = std::make_unique<ImageLoader>(decoders.MakeImageDecoder());
	int early = 1;
	for (; early < argc && argv[early][0] != '-'; early++)
		if (entry_ref ref; get_ref_for_path(argv[early], &ref) == B_OK)
			loader->Prefetch(ref);
	const size_t prefetched = size_t(early - 1);
	// Qt takes its own options first; without a display the line is read as it is, for --help and
	// --version.
	const bool display = HasDisplay(argc, argv);
	if (display)
		kit::StartQt(&argc, argv);
	CommandLine line = CommandLine::Parse(std::vector<std::string>(argv, argv + argc));
	if (const int status = line.Respond(stdout, stderr); status >= 0) {
		kit::StopQt();
		return status;
	}
	if (!display) {
		std::fprintf(stderr, "pictra: %s\n",
		             kit::Translate("no display to show windows on (DISPLAY is not set)"));
		return 1;
	}
	if (line.ReadsStandardInput() && !line.ReadNames(stdin))
		std::fprintf(stderr, "pictra: %s\n", line.Error().c_str());
	// The application sees the files alone, as paths to open.
	std::vector<char*> paths{argv[0]};
	for (const std::string& file : line.Files())
		paths.push_back(const_cast<char*>(file.c_str()));
	paths.push_back(nullptr);
	for (size_t i = prefetched; i < line.Files().size(); i++)
		if (entry_ref ref; get_ref_for_path(line.Files()[i].c_str(), &ref) == B_OK)
			loader->Prefetch(ref);
	DisplayServer::Install(kit::QtDisplay());
	{
		// The application takes the loader; both go at the end of this block, the decodes still
		// running cancelled.
		PictraApp app(std::move(loader));
		app.SetLaunchOptions(line.Options());
		app.SetArgs(int(paths.size()) - 1, paths.data());
		app.Run();
	}
	kit::ClipboardImages::StopReading();
	return 0;
}

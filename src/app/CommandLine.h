// CommandLine: what `pictra`'s command line asks of this run. Qt has already taken its own
// options (-platform, -display, -style…; kit::StartQt) when Parse sees the rest: Pictra's options,
// and the files to open, named on the line, after "--", or read from standard input.
//
//   -h, --help              the help on standard output, exit 0
//   -v, --version           "Pictra VERSION" on standard output, exit 0
//   -f, --fullscreen        the windows open in full screen
//   -s, --slideshow[=SECONDS]  the windows run a slide show (at the stored delay without SECONDS)
//   --fit                   images larger than the window shrink to it
//   --zoom FACTOR           images at FACTOR times their size (kMinZoom to kMaxZoom)
//   -, --stdin              file names from standard input, one a line
//   -0                      file names from standard input, separated by NUL characters
//   --                      what follows is file names only
//
// Invariants: file names keep their bytes exactly (they are never decoded as text); an unknown
// option, a missing or bad value gives kUsageError with a one-line Error() and no file or option
// taken from the line; options are this run's only (nothing here touches the settings).
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "LaunchOptions.h"

class CommandLine
{
public:
	enum Outcome { kRun, kHelp, kVersion, kUsageError };

	static constexpr float kMinZoom = 0.25f;
	static constexpr float kMaxZoom = 16.0f;
	static constexpr float kMinSlideSeconds = 0.1f; // one pulse of the window
	static constexpr float kMaxSlideSeconds = 86400.0f;
	// Standard input gives at most this many bytes of names: a stream that never ends (`yes |
	// pictra -`) stops there instead of filling memory; the rest is left unread and said so.
	static constexpr size_t kMaxNameBytes = 16 << 20;

	// `args` as main got them (argv[0] first), after Qt has taken its own.
	static CommandLine Parse(const std::vector<std::string>& args);

	Outcome What() const { return fOutcome; }
	// For kUsageError: one line, without the program's name or a newline.
	const std::string& Error() const { return fError; }
	const LaunchOptions& Options() const { return fOptions; }
	// The files named, in order, with those read by ReadNames in place of "-".
	const std::vector<std::string>& Files() const { return fFiles; }
	bool ReadsStandardInput() const { return fStdin; }

	// Reads the names from `stream` (one a line, or NUL-separated with -0) into Files(), where
	// "-" stood (else after the files named); empty names are skipped. False when the stream
	// failed or held more than kMaxNameBytes (the names read until then are kept), with the
	// reason in Error().
	bool ReadNames(std::FILE* stream);

	// For kHelp, kVersion and kUsageError: prints what the outcome calls for (the help or the
	// version on `out`; the error line and the help on `err`) and gives the exit status (0 or 2);
	// -1 for kRun, printing nothing.
	int Respond(std::FILE* out, std::FILE* err) const;

	// The help text, in the user's language.
	static std::string Help();
	// The options as the help lists them: their names ("-f, --fullscreen") and what they do, in
	// English (kit::Translate gives the user's language), for the help and the manual page.
	struct HelpEntry {
		const char* options;
		const char* text;
	};
	static std::span<const HelpEntry> HelpEntries();

private:
	Outcome fOutcome = kRun;
	std::string fError;
	LaunchOptions fOptions;
	std::vector<std::string> fFiles;
	bool fStdin = false;
	bool fNulSeparated = false;
	size_t fStdinAt = 0; // where the names read go into fFiles
};

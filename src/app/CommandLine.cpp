/*
 * Turns the argument strings into a CommandLine holding options, file names and an outcome, and
 * answers help, version and usage errors as text with an exit code. Parse first sorts the raw
 * arguments into those Qt's parser must see and those that are file names only, then reads the
 * options and positions back from the parser. Respond returns -1 when the program should go on.
 * ReadNames belongs after Parse, since it uses the separator and the insertion place that Parse
 * stored.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "Catalog.h"
#include "PictraVersion.h"

namespace
{

// An argument that is no option goes to the parser as this mark and its index, so that what the
// parser hands back (a file name, an option's value) is taken from the original bytes.
constexpr char kArgumentMark = '\x01';

// Cuts its result at 511 bytes, so a very long argument quoted in an error is shortened. Help
// applies it to single lines only, because the whole text would not fit.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
	char buffer[512];
	va_list args;
	va_start(args, format);
	std::vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	return buffer;
}

// `text` as a number within [low, high]; false for anything else (a sign, "nan", "2x", "").
bool ParseNumber(const std::string& text, float low, float high, float* value)
{
	const char* end = text.data() + text.size();
	float number = 0;
	const auto [stop, error] = std::from_chars(text.data(), end, number);
	// from_chars accepts "nan" and "inf", hence the finite check, and it stops at the first
	// character it can't use, hence the test against the end: "2x" stops at the x.
	if (error != std::errc() || stop != end || !std::isfinite(number))
		return false;
	// Both limits are allowed values. On failure *value is untouched, so the caller's default
	// survives.
	if (number < low || number > high)
		return false;
	*value = number;
	return true;
}

// TRANSLATORS: the descriptions of `pictra --help`; the option names and the words in capitals
// (SECONDS, FACTOR) stay as they are.
constexpr CommandLine::HelpEntry kHelpLines[] = {
    {"-h, --help", kit::TranslateLater("show this help and exit")},
    {"-v, --version", kit::TranslateLater("show the version and exit")},
    {"-f, --fullscreen", kit::TranslateLater("open the windows in full screen")},
    {"-s, --slideshow", kit::TranslateLater("run a slide show at the chosen slide delay")},
    {"    --slideshow=SECONDS", kit::TranslateLater("run a slide show, SECONDS per image")},
    {"    --fit", kit::TranslateLater("shrink images larger than the window to fit it")},
    {"    --zoom FACTOR",
     kit::TranslateLater("show images at FACTOR times their size (0.25 to 16)")},
    {"-, --stdin", kit::TranslateLater("read file names from standard input, one a line")},
    {"-0", kit::TranslateLater("read file names from standard input, separated by NUL characters")},
    {"--", kit::TranslateLater("take what follows as file names, also those beginning with '-'")},
};

} // namespace

CommandLine CommandLine::Parse(const std::vector<std::string>& args)
{
	CommandLine line;
	// Builds the failure from a fresh object, so options already read into `line` are not carried
	// along with the error.
	auto usageError = [](std::string error) {
		CommandLine failed;
		failed.fOutcome = kUsageError;
		failed.fError = std::move(error);
		return failed;
	};
	// The parser sees the arguments up to "--" (unless that is the zoom's value); what follows
	// is file names only, taken as they are.
	QStringList forParser{QStringLiteral("pictra")};
	size_t literalFrom = args.size();
	for (size_t i = 1; i < args.size(); i++) {
		const std::string& arg = args[i];
		// After "--zoom" the "--" is passed on as its value and then refused as a number, instead
		// of silently ending the options.
		if (arg == "--" && args[i - 1] != "--zoom") {
			literalFrom = i + 1;
			break;
		}
		if (arg.size() > 1 && arg[0] == '-') {
			// "--slideshow=SECONDS": the parser has no option whose value may be left out.
			static constexpr const char kSlideShowIs[] = "--slideshow=";
			// The value is checked and stored here and only the bare option goes on.
			// "--slideshow=5" stores 5 and passes "--slideshow"; "--slideshow=" is an error, as
			// empty text is no number.
			if (arg.starts_with(kSlideShowIs)) {
				const std::string seconds = arg.substr(std::strlen(kSlideShowIs));
				if (!ParseNumber(seconds, kMinSlideSeconds, kMaxSlideSeconds,
				                 &line.fOptions.slideSeconds))
					return usageError(Format(
					    kit::Translate("the slide delay must be a number of seconds from 0.1 to "
					                   "86400, not '%s'"),
					    seconds.c_str()));
				forParser << QStringLiteral("--slideshow");
				continue;
			}
			forParser << QString::fromUtf8(arg.data(), qsizetype(arg.size()));
		} else {
			// For {"pictra", "--fit", "a.png"} the parser gets the mark followed by "2", and
			// original() returns args[2]. A name that is not valid UTF-8 would not survive the
			// trip through QString. A lone "-" comes this way too.
			forParser << QString(QLatin1Char(kArgumentMark)) + QString::number(i);
		}
	}
	auto original = [&](const QString& seen) {
		if (seen.startsWith(QLatin1Char(kArgumentMark)))
			return args[seen.mid(1).toULong()];
		return seen.toStdString();
	};

	QCommandLineParser parser;
	// Lets short options be joined: "-fs" means "-f -s".
	parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
	const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
	const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
	const QCommandLineOption fullScreen(
	    QStringList{QStringLiteral("f"), QStringLiteral("fullscreen")});
	const QCommandLineOption slideShow(
	    QStringList{QStringLiteral("s"), QStringLiteral("slideshow")});
	const QCommandLineOption fit(QStringLiteral("fit"));
	const QCommandLineOption zoom(QStringLiteral("zoom"), QString(), QStringLiteral("FACTOR"));
	const QCommandLineOption standardInput(QStringLiteral("stdin"));
	const QCommandLineOption nulSeparated(QStringLiteral("0"));
	parser.addOptions(
	    {help, version, fullScreen, slideShow, fit, zoom, standardInput, nulSeparated});
	// parse() only reports failure, whereas process() would print a message and exit by itself.
	// The causes are tested from the most specific to the parser's own text.
	if (!parser.parse(forParser)) {
		const QStringList unknown = parser.unknownOptionNames();
		if (!unknown.isEmpty()) {
			const std::string name = unknown.first().toStdString(); // without its dashes
			const std::string shown = (name.size() == 1 ? "-" : "--") + name;
			return usageError(Format(kit::Translate("unknown option '%s'"), shown.c_str()));
		}
		if (forParser.constLast() == QStringLiteral("--zoom"))
			return usageError(kit::Translate("the option '--zoom' needs a factor"));
		// "--fit=1": a value given to an option that takes none.
		for (const QString& arg : forParser)
			if (arg.startsWith(QStringLiteral("--")) && arg.contains(QLatin1Char('=')) &&
			    !arg.startsWith(QStringLiteral("--zoom=")))
				return usageError(
				    Format(kit::Translate("the option '%s' takes no value"),
				           arg.section(QLatin1Char('='), 0, 0).toStdString().c_str()));
		return usageError(parser.errorText().toStdString());
	}
	// Help wins over version, and both win over a bad zoom factor, which is checked later. A bad
	// "--slideshow=" value has already returned an error above.
	if (parser.isSet(help)) {
		line.fOutcome = kHelp;
		return line;
	}
	if (parser.isSet(version)) {
		line.fOutcome = kVersion;
		return line;
	}
	if (parser.isSet(zoom)) {
		// When the option is repeated the last value counts, and only that one is checked.
		const std::string value = original(parser.values(zoom).constLast());
		if (!ParseNumber(value, kMinZoom, kMaxZoom, &line.fOptions.zoom))
			return usageError(
			    Format(kit::Translate("the zoom factor must be a number from 0.25 to 16, not '%s'"),
			           value.c_str()));
	}
	line.fOptions.fullScreen = parser.isSet(fullScreen);
	line.fOptions.slideShow = parser.isSet(slideShow);
	line.fOptions.fit = parser.isSet(fit);
	line.fNulSeparated = parser.isSet(nulSeparated);
	line.fStdin = parser.isSet(standardInput) || line.fNulSeparated;
	bool dashSeen = false;
	for (const QString& positional : parser.positionalArguments()) {
		std::string name = original(positional);
		if (name == "-") {
			// Only the first "-" fixes where the names from standard input go; later ones are
			// dropped. "a - b" gives the files a and b with fStdinAt 1.
			if (!dashSeen)
				line.fStdinAt = line.fFiles.size();
			dashSeen = line.fStdin = true;
			continue;
		}
		line.fFiles.push_back(std::move(name));
	}
	// These bypass the "-" test, so a "-" after "--" is a file name.
	for (size_t i = literalFrom; i < args.size(); i++)
		line.fFiles.push_back(args[i]);
	// Must follow the loop above, so that without a "-" the names read later come after every file
	// given.
	if (!dashSeen)
		line.fStdinAt = line.fFiles.size();
	return line;
}

// Returns false with fError set when the input was too long or failed, yet the names completed
// before that are still added.
bool CommandLine::ReadNames(std::FILE* stream)
{
	const char separator = fNulSeparated ? '\0' : '\n';
	std::vector<std::string> names;
	std::string name;
	size_t total = 0;
	bool complete = true;
	for (int c; (c = std::getc(stream)) != EOF;) {
		// Separators count towards the limit as well.
		if (++total > kMaxNameBytes) {
			complete = false;
			fError = Format(kit::Translate("standard input holds more than %zu MiB of file names; "
			                               "the rest is not read"),
			                kMaxNameBytes >> 20);
			break;
		}
		if (char(c) == separator) {
			// Empty names are skipped: "a\n\nb\n" gives just a and b.
			if (!name.empty())
				names.push_back(std::move(name));
			// A moved-from string has unspecified contents, so it is emptied before the next name.
			name.clear();
		} else {
			name.push_back(char(c));
		}
	}
	// getc returns EOF for a read error as well as at the end; ferror tells them apart.
	if (complete && std::ferror(stream) != 0) {
		complete = false;
		fError = kit::Translate("file names could not be read from standard input");
	}
	// A last name without its separator counts (not the cut one of a stream read only in part).
	if (complete && !name.empty())
		names.push_back(std::move(name));
	// With files a and b, fStdinAt 1 and names x and y, the result is a, x, y, b. fStdinAt stays
	// as it is, so a second call would put its names before x.
	fFiles.insert(fFiles.begin() + std::ptrdiff_t(fStdinAt), names.begin(), names.end());
	return complete;
}

std::string CommandLine::Help()
{
	std::string text = Format(kit::Translate("Usage: %s [OPTION]... [FILE]...\n"), "pictra");
	text += kit::Translate("Shows each image FILE in a window of its own; with no FILE, the open "
	                       "panel.\n");
	text += "\n";
	text += kit::Translate("Options:\n");
	for (const HelpEntry& line : kHelpLines)
		text += Format("  %-26s %s\n", line.options, kit::Translate(line.text));
	text += "\n";
	text += kit::Translate("Qt's own options, such as -platform NAME, -display DISPLAY or -style "
	                       "STYLE, go to Qt.\n");
	text += kit::Translate("The options apply to the windows of this run only and never change the "
	                       "settings file.\n");
	return text;
}

std::span<const CommandLine::HelpEntry> CommandLine::HelpEntries()
{
	return kHelpLines;
}

int CommandLine::Respond(std::FILE* out, std::FILE* err) const
{
	switch (fOutcome) {
	case kRun:
		return -1;
	case kHelp:
		std::fputs(Help().c_str(), out);
		return 0;
	case kVersion:
		std::fprintf(out, "Pictra %s\n", PICTRA_VERSION);
		return 0;
	case kUsageError:
		std::fprintf(err, "pictra: %s\n", fError.c_str());
		// The help goes to the error stream here, which keeps the normal output empty after a
		// usage error.
		std::fputs(Help().c_str(), err);
		return 2;
	}
	return 2;
}

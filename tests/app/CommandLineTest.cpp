// `pictra`'s command line: the table of what each line asks for (options, files, where standard
// input's names go), every way a line is refused, names read from standard input, and what is
// printed for help, the version and a refused line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PictraVersion.h"

namespace
{

// One row of the table. For an outcome other than kRun just the outcome is compared, so the files,
// options and stdinToo of such a row are fillers.
struct Case {
	const char* name;
	std::vector<std::string> args; // after the program's name
	CommandLine::Outcome outcome;
	std::vector<std::string> files;
	LaunchOptions options;
	bool stdinToo;
};

// Fills LaunchOptions by position, so the order here must follow the order of its fields. A 0 for
// seconds or zoom stands for a value the line did not give: "--slideshow" alone expects 0 seconds,
// "--slideshow=1.5" expects 1.5.
LaunchOptions Options(bool fullScreen, bool slideShow, float seconds, bool fit, float zoom)
{
	return {fullScreen, slideShow, seconds, fit, zoom};
}

// Parse gets the program's name as its first element, as in argv: {"-f", "a"} becomes {"pictra",
// "-f", "a"}. Without it the first argument of a row would stand in the name's place.
std::vector<std::string> Line(const std::vector<std::string>& args)
{
	std::vector<std::string> line{"pictra"};
	line.insert(line.end(), args.begin(), args.end());
	return line;
}

const LaunchOptions kNone;

} // namespace

TEST(CommandLine, EachLineGivesItsOptionsAndFiles)
{
	const Case cases[] = {
	    {"no arguments", {}, CommandLine::kRun, {}, kNone, false},
	    {"files in order", {"b.png", "a.png"}, CommandLine::kRun, {"b.png", "a.png"}, kNone, false},
	    {"help", {"a.png", "--help"}, CommandLine::kHelp, {}, kNone, false},
	    {"short help", {"-h"}, CommandLine::kHelp, {}, kNone, false},
	    {"version", {"--version"}, CommandLine::kVersion, {}, kNone, false},
	    {"short version", {"-v", "x"}, CommandLine::kVersion, {}, kNone, false},
	    {"full screen",
	     {"-f", "a"},
	     CommandLine::kRun,
	     {"a"},
	     Options(true, false, 0, false, 0),
	     false},
	    {"long options anywhere",
	     {"a", "--fullscreen", "b", "--fit"},
	     CommandLine::kRun,
	     {"a", "b"},
	     Options(true, false, 0, true, 0),
	     false},
	    {"short options together",
	     {"-fs", "a"},
	     CommandLine::kRun,
	     {"a"},
	     Options(true, true, 0, false, 0),
	     false},
	    // The slide show's option takes no file as its delay.
	    {"slide show, stored delay",
	     {"--slideshow", "5"},
	     CommandLine::kRun,
	     {"5"},
	     Options(false, true, 0, false, 0),
	     false},
	    {"slide show with seconds",
	     {"--slideshow=1.5", "a"},
	     CommandLine::kRun,
	     {"a"},
	     Options(false, true, 1.5f, false, 0),
	     false},
	    {"zoom",
	     {"--zoom", "2", "a"},
	     CommandLine::kRun,
	     {"a"},
	     Options(false, false, 0, false, 2),
	     false},
	    {"zoom with =",
	     {"--zoom=0.25"},
	     CommandLine::kRun,
	     {},
	     Options(false, false, 0, false, 0.25f),
	     false},
	    {"the last zoom counts",
	     {"--zoom", "3", "--zoom", "16"},
	     CommandLine::kRun,
	     {},
	     Options(false, false, 0, false, 16),
	     false},
	    // After "--" everything is a file, options and "-" too.
	    {"files after --",
	     {"-f", "--", "-x.png", "--zoom", "-", "--"},
	     CommandLine::kRun,
	     {"-x.png", "--zoom", "-", "--"},
	     Options(true, false, 0, false, 0),
	     false},
	    {"-- as the zoom's value is refused, not taken as the end",
	     {"--zoom", "--", "a"},
	     CommandLine::kUsageError,
	     {},
	     kNone,
	     false},
	    {"standard input", {"-"}, CommandLine::kRun, {}, kNone, true},
	    {"standard input by name", {"a", "--stdin"}, CommandLine::kRun, {"a"}, kNone, true},
	    {"NUL-separated standard input", {"-0"}, CommandLine::kRun, {}, kNone, true},
	    // Names are bytes: not UTF-8, or like the parser's own marks, they come back as given.
	    {"bytes kept",
	     {"\xff\xfe.png",
	      "\x01"
	      "1",
	      "caf\xc3\xa9.jpg"},
	     CommandLine::kRun,
	     {"\xff\xfe.png",
	      "\x01"
	      "1",
	      "caf\xc3\xa9.jpg"},
	     kNone,
	     false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const CommandLine line = CommandLine::Parse(Line(c.args));
		// A wrong outcome ends the whole test here, as the files and options of such a line would
		// say nothing useful. The parser's own error text is printed with the failure.
		ASSERT_EQ(line.What(), c.outcome) << line.Error();
		if (c.outcome != CommandLine::kRun)
			continue;
		EXPECT_EQ(line.Files(), c.files);
		EXPECT_EQ(line.ReadsStandardInput(), c.stdinToo);
		const LaunchOptions& o = line.Options();
		EXPECT_EQ(o.fullScreen, c.options.fullScreen);
		EXPECT_EQ(o.slideShow, c.options.slideShow);
		EXPECT_FLOAT_EQ(o.slideSeconds, c.options.slideSeconds);
		EXPECT_EQ(o.fit, c.options.fit);
		EXPECT_FLOAT_EQ(o.zoom, c.options.zoom);
	}
}

// The accepted rows of the table above and the refused ones here close in on the zoom's range from
// both sides: 0.25 and 16 pass, 0.2 and 16.5 do not. "-2" after "--zoom" is reported as a bad
// factor, not as an unknown option, so the parser takes the next argument as the value whatever it
// looks like.
TEST(CommandLine, ABadLineIsRefusedWithOneLineNamingWhatIsWrong)
{
	const struct {
		std::vector<std::string> args;
		// A part of the expected message, searched for anywhere in it, so the wording around it
		// may change without breaking the row.
		const char* error;
	} cases[] = {
	    {{"--bogus", "a"}, "unknown option '--bogus'"},
	    {{"-fx"}, "unknown option '-x'"},
	    {{"a", "--zoom"}, "the option '--zoom' needs a factor"},
	    {{"--zoom", "abc"}, "not 'abc'"},
	    {{"--zoom", "0"}, "not '0'"},
	    {{"--zoom", "0.2"}, "not '0.2'"},
	    {{"--zoom", "16.5"}, "not '16.5'"},
	    {{"--zoom", "-2"}, "not '-2'"},
	    {{"--zoom", "nan"}, "not 'nan'"},
	    {{"--zoom", "inf"}, "not 'inf'"},
	    {{"--zoom", "2x"}, "not '2x'"},
	    {{"--zoom="}, "not ''"},
	    {{"--slideshow="}, "not ''"},
	    {{"--slideshow=0"}, "not '0'"},
	    {{"--slideshow=0.05"}, "not '0.05'"},
	    {{"--slideshow=90000"}, "not '90000'"},
	    {{"--slideshow=3s"}, "not '3s'"},
	    {{"--fit=1"}, "the option '--fit' takes no value"},
	    {{"--stdin=x"}, "the option '--stdin' takes no value"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.args.front());
		const CommandLine line = CommandLine::Parse(Line(c.args));
		ASSERT_EQ(line.What(), CommandLine::kUsageError);
		EXPECT_NE(line.Error().find(c.error), std::string::npos) << line.Error();
		EXPECT_EQ(line.Error().find('\n'), std::string::npos) << line.Error();
		// A refused line hands over no files, even when one was read before the mistake, as in
		// {"a", "--zoom"}.
		EXPECT_TRUE(line.Files().empty());
	}
}

namespace
{

// A stream of `prefix` followed by 'a' for ever (fopencookie).
struct Endless {
	std::string prefix;
	// Bytes delivered so far. It lives in the cookie and not in the reader because stdio calls the
	// reader once per buffer, and each call must go on where the last one stopped.
	size_t at = 0;
};

// Read callback for fopencookie. It fills the whole buffer each time; a return of 0 would mean end
// of file, which this stream must never report. With the prefix "first\nsecond\n", 13 bytes long,
// offsets 0 to 12 come from the prefix and offset 13 onwards gives 'a'.
ssize_t ReadEndless(void* cookie, char* buffer, size_t size)
{
	auto* e = static_cast<Endless*>(cookie);
	for (size_t i = 0; i < size; i++, e->at++)
		buffer[i] = e->at < e->prefix.size() ? e->prefix[e->at] : 'a';
	return ssize_t(size);
}

// Parses args, feeds input to ReadNames as if it were standard input, and returns the files after
// the names have been merged in. If complete is given, it receives what ReadNames returned.
std::vector<std::string> ReadFrom(const std::vector<std::string>& args, const std::string& input,
                                  bool* complete = nullptr)
{
	CommandLine line = CommandLine::Parse(Line(args));
	EXPECT_TRUE(line.ReadsStandardInput());
	// The explicit size lets NUL bytes inside input through, which the "-0" case needs. The cast
	// is harmless because mode "r" does not write to the buffer.
	std::FILE* stream = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
	const bool read = line.ReadNames(stream);
	std::fclose(stream);
	if (complete != nullptr)
		*complete = read;
	return line.Files();
}

} // namespace

// The NUL-separated case builds its input with an explicit length of 7, since a string made from
// the bare literal would end at the first NUL. Its last two bytes are both NUL, and the empty name
// between them is dropped like an empty line.
TEST(CommandLine, StandardInputGivesNamesWhereTheDashStands)
{
	using Names = std::vector<std::string>;
	// One a line; empty lines are no names; the last name needs no newline; a name keeps its
	// spaces and every byte but the separator.
	EXPECT_EQ(ReadFrom({"-"}, "a.png\n\nb c.png\n\xff.png"),
	          (Names{"a.png", "b c.png", "\xff.png"}));
	// "-" marks a place: the names read go between the files on either side of it.
	EXPECT_EQ(ReadFrom({"x", "-", "y"}, "a\nb\n"), (Names{"x", "a", "b", "y"}));
	// "--stdin" marks no place: its names follow all the files of the line, so "a" comes after "y"
	// although the option stands before it.
	EXPECT_EQ(ReadFrom({"x", "--stdin", "y"}, "a\n"), (Names{"x", "y", "a"}));
	// NUL-separated: newlines belong to the names.
	EXPECT_EQ(ReadFrom({"-0"}, std::string("a\nb\0c\0\0", 7)), (Names{"a\nb", "c"}));
	// Empty input counts as a full read that found no names, not as a failure.
	bool complete = true;
	EXPECT_EQ(ReadFrom({"-"}, "", &complete), Names{});
	EXPECT_TRUE(complete);
}

TEST(CommandLine, StandardInputThatNeverEndsStopsAtTheBound)
{
	CommandLine line = CommandLine::Parse(Line({"-"}));
	// Two finished names, then a third made of 'a' that never meets a separator, so the bound is
	// certain to fall inside it.
	Endless endless{"first\nsecond\n"};
	// The null write, seek and close callbacks leave a read-only stream whose fclose does not
	// touch the cookie. The stream keeps a pointer to endless, which therefore has to outlive it.
	std::FILE* stream = fopencookie(&endless, "r", {ReadEndless, nullptr, nullptr, nullptr});
	ASSERT_NE(stream, nullptr);
	// False tells that the input was cut off; ReadNames must return at all for the test to get
	// past this line.
	EXPECT_FALSE(line.ReadNames(stream));
	std::fclose(stream);
	// The names before the bound are kept; the one cut at the bound is not a name.
	EXPECT_EQ(line.Files(), (std::vector<std::string>{"first", "second"}));
	// Looks for the unit alone, so the size of the bound can change without touching the test.
	EXPECT_NE(line.Error().find("MiB"), std::string::npos) << line.Error();
}

namespace
{

// What one call of CommandLine::Respond gave: its return value and the text it wrote to each of
// the two streams.
struct Printed {
	int status;
	std::string out, err;
};

// Runs Respond against two in-memory streams in place of stdout and stderr, so the text can be
// compared without starting a process.
Printed Respond(const std::vector<std::string>& args)
{
	char* outText = nullptr;
	char* errText = nullptr;
	size_t outSize = 0, errSize = 0;
	std::FILE* out = open_memstream(&outText, &outSize);
	std::FILE* err = open_memstream(&errText, &errSize);
	Printed printed;
	printed.status = CommandLine::Parse(Line(args)).Respond(out, err);
	// open_memstream sets the text pointer and size reliably only after a flush or close, so both
	// streams are closed before the buffers are read.
	std::fclose(out);
	std::fclose(err);
	printed.out.assign(outText, outSize);
	printed.err.assign(errText, errSize);
	// The buffers were allocated by open_memstream and belong to the caller; closing the stream
	// does not release them. The strings above hold copies by now.
	std::free(outText);
	std::free(errText);
	return printed;
}

} // namespace

TEST(CommandLine, HelpVersionAndRefusalsArePrintedWithTheirExitStatus)
{
	const Printed help = Respond({"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_TRUE(help.err.empty());
	// rfind with position 0 can match nowhere but at the start, so a result of 0 means "begins
	// with this text".
	EXPECT_EQ(help.out.rfind("Usage: pictra [OPTION]... [FILE]...\n", 0), 0u) << help.out;
	for (const char* option : {"--help", "--version", "--fullscreen", "--slideshow",
	                           "--slideshow=SECONDS", "--fit", "--zoom FACTOR", "--stdin", "-0"})
		EXPECT_NE(help.out.find(option), std::string::npos) << option;

	const Printed version = Respond({"-v"});
	EXPECT_EQ(version.status, 0);
	EXPECT_EQ(version.out, std::string("Pictra ") + PICTRA_VERSION + "\n");

	// A refusal exits with 2 and writes to the error stream alone, the message first and the usage
	// after it, so a program reading the output gets nothing.
	const Printed refused = Respond({"--bogus"});
	EXPECT_EQ(refused.status, 2);
	EXPECT_TRUE(refused.out.empty());
	EXPECT_EQ(refused.err.rfind("pictra: unknown option '--bogus'\nUsage: pictra", 0), 0u)
	    << refused.err;

	// -1 is no exit status: it tells the caller that there was nothing to answer and the program
	// should go on and run.
	const Printed run = Respond({"a.png"});
	EXPECT_EQ(run.status, -1);
	EXPECT_TRUE(run.out.empty() && run.err.empty());
}

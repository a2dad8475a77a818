// ToolOptions: the one parser of pictra-tool's command lines, and what it found.
//
// The rules are the same for every command. An argument that starts with "-" (other than "-"
// alone) is an option, wherever it stands; "--" ends the options, so later arguments are taken
// as they are (a file called "--dither"). A value option takes its value from the next argument
// or after "=" ("--type image/png", "--type=image/png"); a flag takes none. Each option may be
// given once. "--help" is taken by every command.
//
// Anything else is a usage error: an unknown option, one the command does not take, a missing
// or bad value (a MIME type that is not one, a thread count outside 1 to 4096), a repeated
// option, too few or too many arguments. Parse() then prints the reason and the command's
// usage, both prefixed with the command's name, to stderr, and returns false.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

struct ToolCommand;

class ToolOptions
{
public:
	enum Option : uint32 {
		kType = 1u << 0,    // --type MIME: the output's type, instead of its file name's
		kDither = 1u << 1,  // --dither: reduce to the system palette by error diffusion
		kThreads = 1u << 2, // --threads N: at most N worker threads
	};

	bool Parse(const ToolCommand& command, const std::vector<std::string>& args);

	// --help was given; nothing after it was looked at.
	bool HelpWanted() const { return fHelp; }
	// The arguments that are not options, in their order.
	const std::vector<std::string>& Arguments() const { return fArguments; }
	// Empty when not given.
	const std::string& Type() const { return fType; }
	bool Dither() const { return fDither; }
	// 0 when not given.
	int32 Threads() const { return fThreads; }

	// The usage text of `options`, e.g. "[--type MIME] [--dither]".
	static std::string Synopsis(uint32 options);

private:
	std::vector<std::string> fArguments;
	std::string fType;
	bool fDither = false;
	int32 fThreads = 0;
	bool fHelp = false;
};

// One sub-command of pictra-tool: its name, the arguments and options it takes, and the function
// that runs it. Each command lives in its own source file and registers itself with a static
// ToolCommand object; main() finds the command named by the first argument, parses the rest with
// ToolOptions against what the command takes, and runs it with the result.
//
// Invariant: a command's run function only ever sees options it takes and a number of
// arguments within its bounds.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "SupportDefs.h"

class ToolOptions;

struct ToolCommand {
	// Gets the parsed command line and returns the exit status (a ToolExit).
	using Run = int (*)(const ToolOptions& options);

	static constexpr size_t kAnyNumber = std::numeric_limits<size_t>::max();

	ToolCommand(const char* name, const char* arguments, uint32 options, size_t minArguments,
	            size_t maxArguments, Run run);

	const char* name;
	const char* arguments; // the arguments for the usage line, e.g. "IN[:PAGE] OUT"
	uint32 options;        // the ToolOptions::Option bits it takes
	size_t minArguments;
	size_t maxArguments;
	Run run;

	// "pictra-tool NAME ARGUMENTS [OPTIONS]".
	std::string Usage() const;

	// Every command, sorted by name.
	static std::vector<const ToolCommand*> All();
	// The command called `name`, or NULL.
	static const ToolCommand* Find(const std::string& name);
};

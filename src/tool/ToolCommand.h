// Sub-commands of pictra-tool. Each command lives in its own source file and registers itself
// with a static ToolCommand object; main() dispatches on the first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ToolCommand {
	// `run` gets the arguments after the command name and returns the exit status.
	using Run = int (*)(const std::vector<std::string>& args);

	ToolCommand(const char* name, const char* usage, Run run);

	const char* name;
	const char* usage;
	Run run;

	static const std::vector<const ToolCommand*>& All();
};

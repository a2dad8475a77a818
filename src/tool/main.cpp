// pictra-tool: the command-line companion of the viewer, over the same translator roster.
// Finds the command its first argument names, parses the rest with the one option parser and
// runs the command; "--version" prints the project's version.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "PictraVersion.h"
#include "ToolCommand.h"
#include "ToolOptions.h"
#include "ToolSupport.h"

namespace
{

void PrintUsage(FILE* out)
{
	std::fprintf(out, "usage: pictra-tool COMMAND [ARGUMENTS]\n"
	                  "       pictra-tool --version\n"
	                  "       pictra-tool COMMAND --help\n\ncommands:\n");
	for (const ToolCommand* command : ToolCommand::All())
		std::fprintf(out, "  %s\n", command->Usage().c_str());
}

} // namespace

int main(int argc, char** argv)
{
	// A write past the file-size limit fails with EFBIG and is reported, instead of killing us.
	std::signal(SIGXFSZ, SIG_IGN);
	if (argc < 2) {
		PrintUsage(stderr);
		return kExitUsage;
	}
	const std::string name = argv[1];
	if (name == "help" || name == "--help" || name == "-h") {
		PrintUsage(stdout);
		return kExitSuccess;
	}
	if (name == "--version") {
		std::printf("pictra-tool %s\n", PICTRA_VERSION);
		return kExitSuccess;
	}
	const ToolCommand* command = ToolCommand::Find(name);
	if (command == nullptr) {
		std::fprintf(stderr, "pictra-tool: unknown command \"%s\"\n\n",
		             PrintableName(name).c_str());
		PrintUsage(stderr);
		return kExitUsage;
	}
	ToolOptions options;
	if (!options.Parse(*command, std::vector<std::string>(argv + 2, argv + argc)))
		return kExitUsage;
	if (options.HelpWanted()) {
		std::printf("usage: %s\n", command->Usage().c_str());
		return kExitSuccess;
	}
	return command->run(options);
}

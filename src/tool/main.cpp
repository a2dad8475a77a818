// pictra-tool: the command-line companion of the viewer, over the same translator roster.
// Dispatches on its first argument to one of the registered commands.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ToolCommand.h"

namespace
{

void PrintUsage(FILE* out)
{
	std::vector<const ToolCommand*> commands = ToolCommand::All();
	std::sort(commands.begin(), commands.end(), [](const ToolCommand* a, const ToolCommand* b) {
		return std::strcmp(a->name, b->name) < 0;
	});
	std::fprintf(out, "usage: pictra-tool COMMAND [ARGUMENTS]\n\ncommands:\n");
	for (const ToolCommand* c : commands)
		std::fprintf(out, "  pictra-tool %s%s%s\n", c->name, *c->usage ? " " : "", c->usage);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		PrintUsage(stderr);
		return 2;
	}
	const std::string name = argv[1];
	if (name == "help" || name == "--help" || name == "-h") {
		PrintUsage(stdout);
		return 0;
	}
	for (const ToolCommand* c : ToolCommand::All()) {
		if (name == c->name)
			return c->run(std::vector<std::string>(argv + 2, argv + argc));
	}
	std::fprintf(stderr, "pictra-tool: unknown command \"%s\"\n\n", name.c_str());
	PrintUsage(stderr);
	return 2;
}

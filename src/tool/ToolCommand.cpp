/*
 * Keeps one list of pointers to the registered commands, filled by the ToolCommand constructor and
 * read by Find() and All(), so a registered object must outlive every later lookup.
 */
#include "ToolCommand.h"

#include <algorithm>
#include <cstring>

#include "ToolOptions.h"

namespace
{
// Commands are static objects in several source files, whose construction order is unspecified; a
// function-local static is built on first use, so the list exists before the first push_back.
std::vector<const ToolCommand*>& Registry()
{
	static std::vector<const ToolCommand*> commands;
	return commands;
}
} // namespace

ToolCommand::ToolCommand(const char* name_, const char* arguments_, uint32 options_,
                         size_t minArguments_, size_t maxArguments_, Run run_)
    : name(name_), arguments(arguments_), options(options_), minArguments(minArguments_),
      maxArguments(maxArguments_), run(run_)
{
	Registry().push_back(this);
}

std::string ToolCommand::Usage() const
{
	std::string usage = std::string("pictra-tool ") + name;
	if (*arguments != '\0')
		usage += std::string(" ") + arguments;
	const std::string synopsis = ToolOptions::Synopsis(options);
	if (!synopsis.empty())
		usage += " " + synopsis;
	return usage;
}

std::vector<const ToolCommand*> ToolCommand::All()
{
	std::vector<const ToolCommand*> commands = Registry();
	std::sort(commands.begin(), commands.end(), [](const ToolCommand* a, const ToolCommand* b) {
		return std::strcmp(a->name, b->name) < 0;
	});
	return commands;
}

const ToolCommand* ToolCommand::Find(const std::string& name)
{
	for (const ToolCommand* command : Registry())
		if (name == command->name)
			return command;
	return nullptr;
}

#include "ToolCommand.h"

namespace
{
std::vector<const ToolCommand*>& Registry()
{
	static std::vector<const ToolCommand*> commands;
	return commands;
}
} // namespace

ToolCommand::ToolCommand(const char* name_, const char* usage_, Run run_)
    : name(name_), usage(usage_), run(run_)
{
	Registry().push_back(this);
}

const std::vector<const ToolCommand*>& ToolCommand::All()
{
	return Registry();
}

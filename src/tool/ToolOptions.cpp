/*
 * Turns a command's arguments into option values and plain arguments in one pass from left to
 * right, then checks how many plain arguments there are. kOptionTable drives both Parse() and
 * Synopsis(), so accepted options and usage text stay in step; a new option needs a table row, an
 * enum bit and a case in Parse()'s switch. Failures go through Fail(), which prints the reason and
 * returns false for Parse() to pass on.
 */
#include "ToolOptions.h"

#include <cstdio>

#include "MimeType.h"
#include "ToolCommand.h"
#include "ToolSupport.h"

namespace
{

constexpr int32 kMaxThreads = 4096;

// Every option, in usage order. `value` names a value option's value; NULL for a flag.
const struct OptionInfo {
	ToolOptions::Option option;
	const char* name;
	const char* value;
	const char* needs;
} kOptionTable[] = {
    {ToolOptions::kType, "--type", "MIME", "a MIME type such as image/png"},
    {ToolOptions::kDither, "--dither", nullptr, nullptr},
    {ToolOptions::kThreads, "--threads", "N", "a number from 1 to 4096"},
};

const OptionInfo* FindOption(const std::string& name)
{
	for (const OptionInfo& info : kOptionTable)
		if (name == info.name)
			return &info;
	return nullptr;
}

bool Fail(const ToolCommand& command, const std::string& reason)
{
	std::fprintf(stderr, "pictra-tool %s: %s\nusage: %s\n", command.name, reason.c_str(),
	             command.Usage().c_str());
	return false;
}

std::string Quoted(const std::string& text)
{
	return "\"" + PrintableName(text) + "\"";
}

} // namespace

bool ToolOptions::Parse(const ToolCommand& command, const std::vector<std::string>& args)
{
	*this = ToolOptions();
	uint32 seen = 0;
	bool optionsEnded = false;
	for (size_t i = 0; i < args.size(); i++) {
		const std::string& arg = args[i];
		// The size test lets "-" and an empty argument through as plain arguments and keeps arg[0]
		// in range.
		if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
			fArguments.push_back(arg);
			continue;
		}
		if (arg == "--") {
			optionsEnded = true;
			continue;
		}
		// Returns before the argument counts are checked, so callers must test HelpWanted() before
		// they index Arguments().
		if (arg == "--help") {
			fHelp = true;
			return true;
		}
		// Without "=", find() gives npos and substr() takes the whole argument; "--type=a=b"
		// splits at the first "=".
		const size_t equals = arg.find('=');
		const std::string name = arg.substr(0, equals);
		const OptionInfo* info = FindOption(name);
		if (info == nullptr)
			return Fail(command, "unknown option " + Quoted(name));
		if ((command.options & info->option) == 0)
			return Fail(command, "does not take " + name);
		if ((seen & info->option) != 0)
			return Fail(command, name + " is given twice");
		seen |= info->option;

		std::string value;
		if (info->value == nullptr) {
			if (equals != std::string::npos)
				return Fail(command, name + " takes no value");
		} else if (equals != std::string::npos) {
			value = arg.substr(equals + 1);
		} else if (i + 1 < args.size()) {
			// The next argument is taken whatever it looks like: "--threads --dither" hands
			// "--dither" to ParseCount(), which refuses it.
			value = args[++i];
		} else {
			return Fail(command, name + " needs " + info->needs);
		}
		switch (info->option) {
		case kType:
			if (!BMimeType::IsValid(value.c_str()))
				return Fail(command, name + " needs " + info->needs + ", not " + Quoted(value));
			fType = value;
			break;
		case kDither:
			fDither = true;
			break;
		case kThreads:
			if (!ParseCount(value, kMaxThreads, &fThreads))
				return Fail(command, name + " needs " + info->needs + ", not " + Quoted(value));
			break;
		}
	}
	if (fArguments.size() < command.minArguments)
		return Fail(command, "missing arguments");
	// The index names the first surplus argument: with a maximum of 2 and 3 given, index 2 is the
	// third.
	if (fArguments.size() > command.maxArguments)
		return Fail(command,
		            "too many arguments (" + Quoted(fArguments[command.maxArguments]) + " and on)");
	return true;
}

std::string ToolOptions::Synopsis(uint32 options)
{
	std::string synopsis;
	for (const OptionInfo& info : kOptionTable) {
		if ((options & info.option) == 0)
			continue;
		if (!synopsis.empty())
			synopsis += ' ';
		synopsis += std::string("[") + info.name;
		if (info.value != nullptr)
			synopsis += std::string(" ") + info.value;
		synopsis += ']';
	}
	return synopsis;
}

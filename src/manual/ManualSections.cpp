// pictra-manual-sections: prints sections of pictra's manual page in roff, from the tables the
// program itself uses, so that the page cannot say other than the program does. Run by the build
// (data/CMakeLists.txt), which puts its output into man/pictra.1.in.
//   pictra-manual-sections options   the OPTIONS section's entries (CommandLine's help table)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandLine.h"

namespace
{

// `text` safe in roff: backslashes and dashes escaped, a leading dot or quote made harmless.
std::string Roff(const std::string& text)
{
	std::string out;
	for (char c : text) {
		if (c == '\\')
			out += "\\e";
		else if (c == '-')
			out += "\\-";
		else
			out += c;
	}
	if (!out.empty() && (out[0] == '.' || out[0] == '\''))
		out.insert(0, "\\&");
	return out;
}

std::string Trimmed(const char* text)
{
	std::string s(text);
	s.erase(0, s.find_first_not_of(' '));
	return s;
}

void PrintOptions()
{
	for (const CommandLine::HelpEntry& entry : CommandLine::HelpEntries()) {
		std::string description = entry.text;
		description[0] = char(std::toupper(static_cast<unsigned char>(description[0])));
		std::printf(".TP\n.B %s\n%s.\n", Roff(Trimmed(entry.options)).c_str(),
		            Roff(description).c_str());
	}
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && std::strcmp(argv[1], "options") == 0) {
		PrintOptions();
		return 0;
	}
	std::fprintf(stderr, "usage: %s options\n", argv[0]);
	return 2;
}

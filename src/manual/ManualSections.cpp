// pictra-manual-sections: prints sections of pictra's manual page in roff, from the tables the
// program itself uses, so that the page cannot say other than the program does. Run by the build
// (data/CMakeLists.txt), which puts its output into man/pictra.1.in.
//   pictra-manual-sections options   the OPTIONS section's entries (CommandLine's help table)
//   pictra-manual-sections keys      the KEYS section's entries (KeyList: the window's commands,
//                                    the view's keys and the mouse)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandLine.h"
#include "KeyList.h"

namespace
{

// `text` safe in roff: backslashes and dashes escaped, a character beyond ASCII as groff's
// \[uXXXX], a leading dot or quote made harmless.
std::string Roff(const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		const auto c = static_cast<unsigned char>(text[i]);
		if (c == '\\') {
			out += "\\e";
		} else if (c == '-') {
			out += "\\-";
		} else if (c < 0x80) {
			out += char(c);
		} else {
			// A UTF-8 sequence: its code point.
			const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
			unsigned point = c & (0x3F >> more);
			for (int k = 0; k < more && i + 1 < text.size(); k++)
				point = (point << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
			char escape[16];
			std::snprintf(escape, sizeof(escape), "\\[u%04X]", point);
			out += escape;
		}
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

void PrintKeys()
{
	for (const KeyListEntry& entry : KeyListKeys(false))
		std::printf(".TP\n.B %s\n%s\n", Roff(entry.keys).c_str(), Roff(entry.action).c_str());
	std::printf(".PP\nThe mouse:\n");
	for (const KeyListEntry& entry : KeyListMouse(false))
		std::printf(".TP\n%s\n%s\n", Roff(entry.keys).c_str(), Roff(entry.action).c_str());
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && std::strcmp(argv[1], "options") == 0) {
		PrintOptions();
		return 0;
	}
	if (argc == 2 && std::strcmp(argv[1], "keys") == 0) {
		PrintKeys();
		return 0;
	}
	std::fprintf(stderr, "usage: %s options|keys\n", argv[0]);
	return 2;
}

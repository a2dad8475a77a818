// Helpers shared by pictra-tool's commands: the exit statuses, the words for status codes, file
// names made safe to print, and readable names for colour spaces and type codes.
//
// Every status the tool reports goes through StatusMessage(), so a message never shows a raw
// number; every name that came from the command line or the file system goes through
// PrintableName(), so a control character in it cannot break a line of output.
#pragma once

#include <string>

#include "GraphicsDefs.h"
#include "SupportDefs.h"

// The exit statuses of every command.
enum ToolExit : int {
	kExitSuccess = 0,
	kExitFailure = 1, // a file could not be read, decoded or written
	kExitUsage = 2,   // bad arguments, or an output type no translator writes
};

// Words for a status code, the tool's own for file errors, else the kit's; never a number.
const char* StatusMessage(status_t status);

// `name` with control characters, invalid UTF-8 and the backslash written as escapes (\n, \t,
// \r, \\, \xHH); other text, UTF-8 included, is kept.
std::string PrintableName(const std::string& name);

// A decimal number from 1 to `max` (digits only); false for anything else.
bool ParseCount(const std::string& text, int32 max, int32* value);

// The colour space in words for people ("RGB, 8 bits", "RGB with alpha, 8 bits", "grey, 8 bits"):
// the channels and the bits of each, never the kit's constant.
const char* ColorSpaceName(color_space space);
// A four-character code as 'ABCD'.
std::string TypeCodeText(uint32 code);

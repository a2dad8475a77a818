// Helpers shared by pictra-tool's commands: readable names for status codes, colour spaces and
// type codes.
#pragma once

#include <string>

#include "GraphicsDefs.h"
#include "SupportDefs.h"

std::string StatusText(status_t status);
const char* ColorSpaceName(color_space space);
// A four-character code as 'ABCD'.
std::string TypeCodeText(uint32 code);

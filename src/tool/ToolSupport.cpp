#include "ToolSupport.h"

#include <cstdio>

std::string StatusText(status_t status)
{
	switch (status) {
	case B_OK:
		return "no error";
	case B_NO_TRANSLATOR:
		return "no translator reads this file";
	case B_ILLEGAL_DATA:
		return "the file is damaged or truncated";
	case B_NO_MEMORY:
		return "the image is too large for this machine";
	case B_BAD_VALUE:
		return "invalid argument (page out of range?)";
	case B_ENTRY_NOT_FOUND:
		return "no such file";
	case B_PERMISSION_DENIED:
		return "permission denied";
	case B_IS_A_DIRECTORY:
		return "is a folder";
	case B_IO_ERROR:
		return "input/output error";
	default: {
		char text[48];
		std::snprintf(text, sizeof(text), "error %d", int(status));
		return text;
	}
	}
}

const char* ColorSpaceName(color_space space)
{
	switch (space) {
	case B_RGB32:
		return "B_RGB32";
	case B_RGBA32:
		return "B_RGBA32";
	case B_RGB24:
		return "B_RGB24";
	case B_RGB16:
		return "B_RGB16";
	case B_RGB15:
		return "B_RGB15";
	case B_RGBA15:
		return "B_RGBA15";
	case B_CMAP8:
		return "B_CMAP8";
	case B_GRAY8:
		return "B_GRAY8";
	case B_GRAY1:
		return "B_GRAY1";
	case B_RGB32_BIG:
		return "B_RGB32_BIG";
	case B_RGBA32_BIG:
		return "B_RGBA32_BIG";
	case B_RGB24_BIG:
		return "B_RGB24_BIG";
	case B_RGB16_BIG:
		return "B_RGB16_BIG";
	case B_RGB15_BIG:
		return "B_RGB15_BIG";
	case B_RGBA15_BIG:
		return "B_RGBA15_BIG";
	default:
		return "unknown";
	}
}

std::string TypeCodeText(uint32 code)
{
	std::string text = "'";
	for (int shift = 24; shift >= 0; shift -= 8) {
		const char c = char((code >> shift) & 0xff);
		text += (c >= 32 && c < 127) ? c : '?';
	}
	return text + "'";
}

#include "ToolSupport.h"

#include <cstdio>
#include <cstdlib>

#include "Errors.h"

namespace
{

// The tool's own words for the codes its file, translator and filter calls return, said of a
// file; every other code takes the kit's words (status_text).
const struct {
	status_t code;
	const char* words;
} kStatusMessages[] = {
    {B_OK, "no error"},
    {B_ERROR, "the operation failed"},
    {B_NO_MEMORY, "not enough memory (the image is too large for this machine)"},
    {B_IO_ERROR, "input/output error"},
    {B_PERMISSION_DENIED, "permission denied"},
    {B_BAD_VALUE, "invalid value"},
    {B_BAD_TYPE, "wrong type of data"},
    {B_BAD_DATA, "the data is damaged"},
    {B_NOT_ALLOWED, "not a regular file"},
    {B_NO_INIT, "not initialised"},
    {B_BUSY, "busy"},
    {B_TIMED_OUT, "timed out"},
    {B_INTERRUPTED, "interrupted"},
    {B_WOULD_BLOCK, "the operation would block"},
    {B_UNSUPPORTED, "not supported"},
    {B_NO_TRANSLATOR, "no translator reads this file"},
    {B_ILLEGAL_DATA, "the file is damaged or truncated"},
    {B_NOT_INITIALIZED, "the translator is not initialised"},
    {B_FILE_ERROR, "file error"},
    {B_FILE_NOT_FOUND, "no such file"},
    {B_FILE_EXISTS, "the file exists already"},
    {B_ENTRY_NOT_FOUND, "no such file or folder"},
    {B_NAME_TOO_LONG, "the name is too long"},
    {B_NOT_A_DIRECTORY, "a part of the path is not a folder"},
    {B_DIRECTORY_NOT_EMPTY, "the folder is not empty"},
    {B_DEVICE_FULL, "no space left on the device"},
    {B_READ_ONLY_DEVICE, "the file system is read-only"},
    {B_IS_A_DIRECTORY, "is a folder"},
    {B_NO_MORE_FDS, "too many open files"},
    {B_CROSS_DEVICE_LINK, "the files are on different file systems"},
    {B_LINK_LIMIT, "too many levels of symbolic links (a link loop?)"},
    {B_BUSTED_PIPE, "broken pipe"},
    {B_UNSUPPORTED_OPERATION, "the operation is not supported"},
};

// The length of the well-formed UTF-8 sequence at `s` (of `left` bytes) and its code point; 0
// when the bytes there are not one.
size_t Utf8SequenceLength(const unsigned char* s, size_t left, uint32* codePoint)
{
	size_t length = 0;
	uint32 value = 0;
	// The lead byte sets the length. 0x80 to 0xbf are continuation bytes, 0xc0 and 0xc1 could only
	// start overlong forms and 0xf5 upwards would pass U+10FFFF, so these leave length at 0.
	if (s[0] < 0x80) {
		length = 1;
		value = s[0];
	} else if (s[0] >= 0xc2 && s[0] <= 0xdf) {
		length = 2;
		value = s[0] & 0x1f;
	} else if (s[0] >= 0xe0 && s[0] <= 0xef) {
		length = 3;
		value = s[0] & 0x0f;
	} else if (s[0] >= 0xf0 && s[0] <= 0xf4) {
		length = 4;
		value = s[0] & 0x07;
	}
	// Tested before the loop so that a sequence cut off at the end of the name is not read past
	// its last byte.
	if (length == 0 || left < length)
		return 0;
	// Each continuation byte adds six bits: e2 80 ae gives 0x2, then 0x80, then 0x202e.
	for (size_t i = 1; i < length; i++) {
		if ((s[i] & 0xc0) != 0x80)
			return 0;
		value = (value << 6) | (s[i] & 0x3f);
	}
	// Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
	static const uint32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
	// For example, e0 80 80 decodes to 0, below the 0x800 a three-byte form must reach.
	if (value < kSmallest[length] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
		return 0;
	*codePoint = value;
	return length;
}

// Code points that end or reorder a line: C0 and C1 controls, DEL, the Unicode line and
// paragraph separators and the bidirectional embedding, override and isolate controls.
bool IsLineBreaking(uint32 c)
{
	return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
	       (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

const char* StatusMessage(status_t status)
{
	for (const auto& entry : kStatusMessages)
		if (entry.code == status)
			return entry.words;
	return status_text(status);
}

std::string PrintableName(const std::string& name)
{
	std::string out;
	out.reserve(name.size());
	const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
	size_t i = 0;
	while (i < name.size()) {
		uint32 c = 0;
		size_t length = Utf8SequenceLength(bytes + i, name.size() - i, &c);
		if (length == 0 || IsLineBreaking(c)) {
			// An invalid byte alone, a control character with all its bytes.
			const size_t count = length == 0 ? 1 : length;
			// Skipping one byte after a failure lets decoding resume at the next, so valid text
			// after a stray byte is kept. U+202E is valid but reorders text, so it comes out as
			// \xe2\x80\xae.
			for (size_t k = 0; k < count; k++) {
				switch (bytes[i + k]) {
				case '\n':
					out += "\\n";
					break;
				case '\t':
					out += "\\t";
					break;
				case '\r':
					out += "\\r";
					break;
				default: {
					// Room for a backslash, x, two hex digits and the terminating NUL.
					char escape[5];
					std::snprintf(escape, sizeof(escape), "\\x%02x", unsigned(bytes[i + k]));
					out += escape;
				}
				}
			}
			i += count;
		} else if (c == '\\') {
			// Doubled so that a backslash in the name cannot be mistaken for the start of an
			// escape.
			out += "\\\\";
			i++;
		} else {
			out.append(name, i, length);
			i += length;
		}
	}
	return out;
}

bool ParseCount(const std::string& text, int32 max, int32* value)
{
	// Nine digits reach at most 999999999, which fits a 32-bit long, so strtol() cannot overflow;
	// a longer text is refused even if leading zeros make its value small. The digit test also
	// keeps out the spaces and signs that strtol() would accept.
	if (text.empty() || text.size() > 9 ||
	    text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	const long v = std::strtol(text.c_str(), nullptr, 10);
	if (v < 1 || v > max)
		return false;
	*value = int32(v);
	return true;
}

const char* ColorSpaceName(color_space space)
{
	switch (space) {
	case B_RGB32:
	case B_RGB32_BIG:
	case B_RGB24:
	case B_RGB24_BIG:
		return "RGB, 8 bits";
	case B_RGBA32:
	case B_RGBA32_BIG:
		return "RGB with alpha, 8 bits";
	case B_RGB16:
	case B_RGB16_BIG:
		return "RGB, 5-6-5 bits";
	case B_RGB15:
	case B_RGB15_BIG:
		return "RGB, 5 bits";
	case B_RGBA15:
	case B_RGBA15_BIG:
		return "RGB with alpha, 5 bits";
	case B_CMAP8:
		return "indexed, 256 colours";
	case B_GRAY8:
		return "grey, 8 bits";
	case B_GRAY1:
		return "black and white";
	default:
		return "unknown colour space";
	}
}

std::string TypeCodeText(uint32 code)
{
	std::string text = "'";
	// Takes the most significant byte first, so 0x62697473 gives 'bits'. Bytes outside printable
	// ASCII become '?', whether char is signed or not.
	for (int shift = 24; shift >= 0; shift -= 8) {
		const char c = char((code >> shift) & 0xff);
		text += (c >= 32 && c < 127) ? c : '?';
	}
	return text + "'";
}

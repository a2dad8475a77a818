#include "ShortcutKey.h"

#include <cctype>

namespace kit
{

bool ShortcutKey::Matches(uint32 key, uint32 modifiers, uint32 typed, uint32 typedModifiers)
{
	if (key > 0xff || typed > 0xff)
		return false;
	int wantedChar = std::tolower(int(key));
	if (wantedChar == 0 || wantedChar != std::tolower(int(typed)))
		return false;
	// Letters and keys that type no character (arrows, Enter, Backspace…) are the same key with
	// or without Shift, so Shift tells two shortcuts apart there; a printable non-letter is typed
	// with whatever Shift it needs.
	bool shiftCounts = std::isalpha(wantedChar) || !std::isprint(wantedChar);
	uint32 compared = shiftCounts ? kModifiers : uint32(B_OPTION_KEY);
	return (modifiers & compared) == (typedModifiers & compared);
}

} // namespace kit

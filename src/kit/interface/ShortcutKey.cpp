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
	uint32 compared = std::isalpha(wantedChar) ? kModifiers : uint32(B_OPTION_KEY);
	return (modifiers & compared) == (typedModifiers & compared);
}

} // namespace kit

// kit::ShortcutKey: how a key press with Command matches a shortcut, the one rule that the
// window's own shortcuts (AddShortcut) and the menu items share. A shortcut is a character and
// the modifiers besides Command it wants (B_SHIFT_KEY, B_OPTION_KEY; others are ignored).
//
// A press matches when it typed the shortcut's character (letters in either case) with Option as
// wanted. Shift must be as wanted for letters and for keys that type no character (arrows,
// Enter, Backspace), where it is all that tells Command+Z from Command+Shift+Z or Command+Right
// from Command+Shift+Right; for other characters Shift is part of typing them ('+' is Shift+'='
// on many keyboards), so it is not compared.
#pragma once

#include "InterfaceDefs.h"

namespace kit
{

struct ShortcutKey {
	static constexpr uint32 kModifiers = B_SHIFT_KEY | B_OPTION_KEY;

	// `typed`: the one byte the press produced; `typedModifiers`: the modifiers held.
	static bool Matches(uint32 key, uint32 modifiers, uint32 typed, uint32 typedModifiers);
};

} // namespace kit

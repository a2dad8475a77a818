// BWindow's shortcuts: its own (AddShortcut) and its menu bars' items, matched on Command-key
// presses (by kit::ShortcutKey) before the focus view sees them.
#include <algorithm>
#include <cctype>

#include "Menu.h"
#include "MenuAccess.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "ShortcutKey.h"
#include "Window.h"

// Returns true when the key press is used up. The window's own shortcuts are tried first, so they
// win over a menu item with the same key.
bool BWindow::HandleShortcut(BMessage* message)
{
	int32 mods = 0;
	message->FindInt32("modifiers", &mods);
	if ((uint32(mods) & B_COMMAND_KEY) == 0)
		return false;
	const char* bytes = nullptr;
	message->FindString("bytes", &bytes);
	// Only a key that gives exactly one byte can match: a character of two or more UTF-8 bytes is
	// turned away here.
	if (bytes == nullptr || bytes[0] == '\0' || bytes[1] != '\0')
		return false;
	// Going through uint8 keeps a byte such as 0xE9 at 233 instead of sign-extending it.
	uint32 typed = uint8(bytes[0]);

	for (const Shortcut& shortcut : fShortcuts) {
		if (kit::ShortcutKey::Matches(shortcut.key, shortcut.modifiers, typed, uint32(mods))) {
			// The time is added to a copy, so the stored message does not gain another "when" with
			// each press.
			BMessage copy(*shortcut.message);
			copy.AddInt64("when", system_time());
			BHandler* target = shortcut.target != nullptr ? shortcut.target : this;
			PostMessage(&copy, target);
			return true;
		}
	}
	for (BMenuBar* bar : MenuBars()) {
		BMenuItem* item = kit::MenuAccess::FindShortcut(bar, typed, uint32(mods));
		if (item != nullptr) {
			// A disabled item, or one in a disabled menu, does nothing but still uses up the key,
			// so neither a later bar nor the caller acts on it.
			if (item->IsEnabled() && kit::MenuAccess::IsEnabledInTree(item->Menu()))
				item->Invoke();
			return true;
		}
	}
	return false;
}

// Takes over `message` and replaces a shortcut with the same key and modifiers. A null message
// changes nothing, so an existing shortcut stays.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	RemoveShortcut(key, modifiers);
	fShortcuts.push_back(Shortcut{key, modifiers, std::unique_ptr<BMessage>(message), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	uint32 k = uint32(std::tolower(int(key)));
	// Case is ignored ('S' and 's' both compare as 115), and modifier bits outside kModifiers do
	// not count. HasShortcut() uses the same test, and the two must stay in step.
	fShortcuts.erase(std::remove_if(fShortcuts.begin(), fShortcuts.end(),
	                                [&](const Shortcut& s) {
		                                return uint32(std::tolower(int(s.key))) == k &&
		                                       (s.modifiers & kit::ShortcutKey::kModifiers) ==
		                                           (modifiers & kit::ShortcutKey::kModifiers);
	                                }),
	                 fShortcuts.end());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	uint32 k = uint32(std::tolower(int(key)));
	for (const Shortcut& s : fShortcuts)
		if (uint32(std::tolower(int(s.key))) == k && (s.modifiers & kit::ShortcutKey::kModifiers) ==
		                                                 (modifiers & kit::ShortcutKey::kModifiers))
			return true;
	return false;
}

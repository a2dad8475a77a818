/*
 * Builds the lists of keys and mouse actions as pairs of display strings. The key list starts with
 * F1, then walks the view's key table and the window's command table, and KeyText turns their key
 * codes into readable names. The mouse list is copied from a table kept here. Both pass their
 * words through Text, which picks the translation or the source text on every call, so no state is
 * kept between calls.
 */
#include "KeyList.h"

#include "Catalog.h"
#include "InterfaceDefs.h"
#include "PictraView.h"
#include "PictraWindow.h"

namespace
{

struct MouseAction {
	const char* what;
	const char* action;
};

constexpr MouseAction kMouse[] = {
    {kit::TranslateLater("Drag with the left button"), kit::TranslateLater("selects a rectangle")},
    {kit::TranslateLater("Drag a selection"),
     kit::TranslateLater("moves it; onto another window or program it is copied there")},
    {kit::TranslateLater("Drag with the middle button, or Shift and the left button"),
     kit::TranslateLater("pans the image")},
    {kit::TranslateLater("Right button, or Ctrl and the left button"),
     kit::TranslateLater("the pop-up menu")},
    {kit::TranslateLater("Wheel"), kit::TranslateLater("scrolls")},
};

std::string Text(const char* text, bool translated)
{
	return translated ? kit::Translate(text) : text;
}

// A key as people read it: "Ctrl+Shift+→", "Space", "F1".
std::string KeyText(char key, uint32 modifiers, bool command, bool translated)
{
	std::string text;
	if (command)
		text += Text(kit::TranslateLater("Ctrl"), translated) + "+";
	if ((modifiers & B_SHIFT_KEY) != 0)
		text += Text(kit::TranslateLater("Shift"), translated) + "+";
	// A key without a name is shown as its character, with a to z raised to capitals: 'f' with
	// B_SHIFT_KEY and command set gives "Ctrl+Shift+F".
	if (const char* name = KeyName(key); name != nullptr)
		text += Text(name, translated);
	else
		text += char(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
	return text;
}

} // namespace

std::vector<KeyListEntry> KeyListKeys(bool translated)
{
	std::vector<KeyListEntry> entries;
	entries.push_back(
	    {"F1", Text(kit::TranslateLater("this list of keys and mouse actions"), translated)});
	for (const PictraView::ViewKey& key : PictraView::Keys()) {
		const std::string action = Text(key.description, translated);
		const std::string keys = KeyText(key.key, 0, false, translated);
		// Only the entry just before is compared, so keys with the same action merge when they are
		// neighbours in the view's table.
		if (!entries.empty() && entries.back().action == action)
			entries.back().keys += ", " + keys;
		else
			entries.push_back({keys, action});
	}
	for (const WindowCommand& command : PictraWindow::Commands()) {
		if (command.label == nullptr || command.shortcut == 0)
			continue;
		std::string keys = KeyText(command.shortcut, command.modifiers, true, translated);
		// The further key gets no modifiers, so a Shift on the main shortcut does not carry over
		// to it.
		if (command.alsoKey != 0)
			keys += ", " + KeyText(command.alsoKey, 0, true, translated);
		entries.push_back({keys, Text(command.label, translated)});
	}
	return entries;
}

std::vector<KeyListEntry> KeyListMouse(bool translated)
{
	std::vector<KeyListEntry> entries;
	for (const MouseAction& mouse : kMouse)
		entries.push_back({Text(mouse.what, translated), Text(mouse.action, translated)});
	return entries;
}

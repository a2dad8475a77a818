// The key list people read (F1, the manual page) says what the window and its view act on: every
// command of the window's table that has a shortcut, with its keys as the menus show them, every
// key of the view's own table, and F1 itself; in the C locale the texts are the tables' English.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "KeyList.h"
#include "PictraView.h"
#include "PictraWindow.h"

namespace
{

bool Lists(const std::vector<KeyListEntry>& entries, const std::string& keys,
           const std::string& action)
{
	return std::any_of(entries.begin(), entries.end(), [&](const KeyListEntry& entry) {
		return entry.action == action && entry.keys.find(keys) != std::string::npos;
	});
}

} // namespace

TEST(KeyList, EveryShortcutAndViewKeyIsListedWithWhatItDoes)
{
	const std::vector<KeyListEntry> keys = KeyListKeys(false);
	ASSERT_FALSE(keys.empty());
	EXPECT_EQ(keys.front().keys, "F1");
	for (const WindowCommand& command : PictraWindow::Commands()) {
		if (command.label == nullptr || command.shortcut == 0)
			continue;
		EXPECT_TRUE(Lists(keys, ShortcutText(command.shortcut, command.modifiers), command.label))
		    << command.label;
		if (command.alsoKey != 0) {
			EXPECT_TRUE(Lists(keys, ShortcutText(command.alsoKey, 0), command.label))
			    << command.label;
		}
	}
	EXPECT_TRUE(Lists(keys, "Ctrl+Q", "Quit"));
	EXPECT_TRUE(Lists(keys, "Ctrl+F, Ctrl+Return", "Full Screen"));
	for (const PictraView::ViewKey& key : PictraView::Keys()) {
		const std::string name =
		    KeyName(key.key) != nullptr ? KeyName(key.key) : std::string(1, key.key);
		EXPECT_TRUE(Lists(keys, name, key.description)) << key.description;
	}
	// The same deed is one entry: Return and Space both show the next file.
	EXPECT_TRUE(Lists(keys, "Return, Space", "the next image file"));
	EXPECT_FALSE(KeyListMouse(false).empty());
}

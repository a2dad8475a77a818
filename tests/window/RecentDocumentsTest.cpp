// The "Open" submenu of recent documents on the headless display: filled anew at every opening,
// newest first and without duplicates, a deleted file dropping out; each item 16 units high
// with the file's icon (its fresh thumbnail, else its type's, else the generic one of its kind);
// choosing an item opening the file in a new window, though it is open already.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AppDefs.h"
#include "DocumentWindowFixture.h"
#include "EntryMenuItem.h"
#include "Font.h"
#include "RecentDocumentsMenu.h"
#include "Thumbnails.h"
#include "TranslatorFormats.h"

namespace fs = std::filesystem;
using pictra_test::DocumentWindowFixture;

namespace
{

class RecentDocumentsTest : public DocumentWindowFixture
{
protected:
	void SetUp() override
	{
		DocumentWindowFixture::SetUp();
		const char* old = getenv("XDG_CACHE_HOME");
		hadCache = old != nullptr;
		if (hadCache)
			oldCache = old;
		cache = harness->Folder() / "cache";
		setenv("XDG_CACHE_HOME", cache.c_str(), 1);
	}
	void TearDown() override
	{
		harness.reset();
		if (hadCache)
			setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
		else
			unsetenv("XDG_CACHE_HOME");
	}
	// The user opens the submenu; it fills itself before it is shown.
	void OpenRecent()
	{
		ASSERT_TRUE(Driver().OpenMenu(id, "File/Open"));
		Settle();
	}
	// What the display shows in the submenu.
	std::vector<kit::MenuState::Item> Shown()
	{
		kit::MenuState::Item open;
		EXPECT_TRUE(Driver().FindMenuItem(id, "File/Open", &open));
		if (open.submenu == nullptr)
			return {};
		return open.submenu->items;
	}
	std::vector<std::string> Labels()
	{
		std::vector<std::string> labels;
		for (const auto& item : Shown())
			labels.push_back(item.label);
		return labels;
	}

	fs::path cache;
	std::string oldCache;
	bool hadCache = false;
};

} // namespace

TEST_F(RecentDocumentsTest, EachOpeningListsTheNewestFirstOnceAndLeavesOutDeletedFiles)
{
	Open({Image("a.png"), Image("b.png"), Image("c.png")});
	EXPECT_TRUE(Labels().empty()) << "filled before it was ever opened";
	const std::vector<std::string> all = {"c.png", "b.png", "a.png"};
	OpenRecent();
	EXPECT_EQ(Labels(), all);
	OpenRecent();
	EXPECT_EQ(Labels(), all);
	for (const auto& item : Shown()) {
		EXPECT_EQ(item.command, uint32(B_REFS_RECEIVED));
		EXPECT_EQ(item.shortcut, 0);
	}

	fs::remove(folder / "b.png");
	OpenRecent();
	EXPECT_EQ(Labels(), (std::vector<std::string>{"c.png", "a.png"}));
	// The submenu's own entry still shows the open panel.
	kit::MenuState::Item open;
	ASSERT_TRUE(Driver().FindMenuItem(id, "File/Open", &open));
	EXPECT_EQ(open.command, uint32('mFOP'));
}

TEST_F(RecentDocumentsTest, ChoosingAnItemOpensTheFileInANewWindow)
{
	Open({Image("a.png"), Image("b.png")});
	OpenRecent();
	ASSERT_TRUE(Choose("File/Open/a.png"));
	ASSERT_TRUE(harness->WaitForWindows(3));
	std::vector<PictraWindow*> windows = harness->Windows();
	std::string title;
	pictra_test::WithLock(windows[2], [&] { title = windows[2]->Title(); });
	EXPECT_EQ(title, (folder / "a.png").string());
}

TEST_F(RecentDocumentsTest, ItemsAreSixteenUnitsHighWithTheFilesOwnOrTheirTypesIcon)
{
	const uint32 green = 0xff00c000;
	const uint32 red = 0xffc00000;
	const uint32 blue = 0xff0000c0;
	Driver().SetThemeIcon("image-png", HeadlessDriver::PlainIcon({0xc0, 0, 0, 255}));
	Driver().SetThemeIcon("image-x-generic", HeadlessDriver::PlainIcon({0, 0, 0xc0, 255}));
	Image("own.png");
	Image("stale.png");
	pictra_test::WriteImage(
	    folder / "kind.gif", 20, 20, [](int32, int32) { return make_color(10, 20, 30); },
	    B_GIF_FORMAT);
	pictra_test::WriteThumbnail(cache, folder / "own.png", green);
	pictra_test::WriteThumbnail(cache, "normal", folder / "stale.png", 128, 128, green,
	                            pictra_test::FileUri(folder / "stale.png"),
	                            pictra_test::ModifiedTime(folder / "stale.png") - 100);
	Open({folder / "kind.gif", folder / "stale.png", folder / "own.png"});
	OpenRecent();

	struct Expected {
		const char* label;
		uint32 centre;
	};
	// own.png its thumbnail; stale.png its type's icon; a GIF only the generic picture.
	const Expected expected[] = {{"own.png", green}, {"stale.png", red}, {"kind.gif", blue}};
	std::vector<kit::MenuState::Item> items = Shown();
	ASSERT_EQ(items.size(), 3u);
	for (size_t i = 0; i < items.size(); i++) {
		SCOPED_TRACE(expected[i].label);
		EXPECT_EQ(items[i].label, expected[i].label);
		ASSERT_NE(items[i].icon, nullptr);
		EXPECT_EQ(items[i].icon->width, 16);
		EXPECT_EQ(items[i].icon->height, 16);
		EXPECT_EQ(items[i].icon->pixels[8 * 16 + 8], expected[i].centre);
	}

	// The item's own measure: the label and 20 units before it, at least the icon's 16 high.
	font_height height;
	be_plain_font->GetHeight(&height);
	ASSERT_LT(height.ascent + height.descent + height.leading, 16)
	    << "a label as high as the icon shows nothing here";
	pictra_test::WithLock(window, [&] {
		BMenu* menu = window->OpenMenu();
		ASSERT_EQ(menu->CountItems(), 3);
		for (int32 i = 0; i < menu->CountItems(); i++) {
			auto* item = dynamic_cast<EntryMenuItem*>(menu->ItemAt(i));
			ASSERT_NE(item, nullptr);
			float width = 0, itemHeight = 0;
			item->GetContentSize(&width, &itemHeight);
			EXPECT_EQ(itemHeight, 16);
			EXPECT_EQ(width, be_plain_font->StringWidth(item->Label()) + 20);
		}
	});
}

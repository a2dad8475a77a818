// The "Go To Page" submenu of a long document on the headless display: past a hundred pages it
// lists ranges of pages, each listing its pages (or smaller ranges) only when it opens, so the
// menu of the longest file (10,000 pages read, the translators' cap, shown as "10000+") holds a
// few hundred entries; the first ten pages keep their shortcuts, the shown page is marked in every
// range listed and nowhere else, and choosing a page in a range shows it.
#include <gtest/gtest.h>

#include <fstream>

#include "AppDefs.h"
#include "DocumentWindowFixture.h"
#include "PictraMessages.h"
#include "PictraStatusView.h"
#include "PictraView.h"
#include "TranslatorFormats.h"

namespace fs = std::filesystem;
using pictra_test::DocumentWindowFixture;

namespace
{

// A little-endian TIFF of `pages` grey pages of one pixel, each directory followed by the next:
// the shape of a hostile file, written directly (libtiff takes long over so many directories).
void WriteChainTiff(const fs::path& path, int32 pages)
{
	std::ofstream out(path, std::ios::binary);
	auto u16 = [&](uint32 v) { out.put(char(v & 0xff)).put(char((v >> 8) & 0xff)); };
	auto u32 = [&](uint32 v) {
		u16(v & 0xffff);
		u16(v >> 16);
	};
	out.write("II", 2);
	u16(42);
	u32(8);
	const uint32 entries = 8, directory = 2 + 12 * entries + 4, block = directory + 2;
	for (int32 i = 0; i < pages; i++) {
		const uint32 at = 8 + uint32(i) * block;
		const uint32 tags[8][4] = {{256, 3, 1, 1}, {257, 3, 1, 1}, {258, 3, 1, 8},
		                           {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, at + directory},
		                           {278, 3, 1, 1}, {279, 4, 1, 1}};
		u16(entries);
		for (const auto& tag : tags) {
			u16(tag[0]);
			u16(tag[1]);
			u32(tag[2]);
			u32(tag[3]);
		}
		u32(i + 1 < pages ? at + block : 0);
		out.put(char(128)).put(char(0));
	}
}

class PageMenuTest : public DocumentWindowFixture
{
protected:
	// The entries of the menu at `path`, as the display has them now.
	std::vector<kit::MenuState::Item> Entries(const std::string& path)
	{
		kit::MenuState::Item item;
		EXPECT_TRUE(Driver().FindMenuItem(id, path.c_str(), &item)) << path;
		return item.submenu != nullptr ? item.submenu->items : std::vector<kit::MenuState::Item>();
	}
	std::vector<std::string> Labels(const std::string& path)
	{
		std::vector<std::string> labels;
		for (const auto& item : Entries(path))
			labels.push_back(item.label);
		return labels;
	}
	// Every entry below `path` the display holds, submenus' included.
	static size_t CountAll(const std::vector<kit::MenuState::Item>& items)
	{
		size_t n = items.size();
		for (const auto& item : items)
			if (item.submenu != nullptr)
				n += CountAll(item.submenu->items);
		return n;
	}
	// The labels of the marked pages among everything listed below "Go To Page".
	static void Marked(const std::vector<kit::MenuState::Item>& items,
	                   std::vector<std::string>* out)
	{
		for (const auto& item : items) {
			if (item.submenu != nullptr)
				Marked(item.submenu->items, out);
			else if (item.marked)
				out->push_back(item.label);
		}
	}
	std::vector<std::string> Marked()
	{
		std::vector<std::string> marked;
		Marked(Entries("Browse/Go To Page"), &marked);
		return marked;
	}
	int32 Page()
	{
		return Read<int32>([](PictraWindow* w) { return w->ImageView()->CurrentPage(); });
	}
};

} // namespace

TEST_F(PageMenuTest, PastAHundredPagesTheMenuListsRangesThatFillWhenTheyOpen)
{
	WriteChainTiff(folder / "long.tif", 250);
	Open({folder / "long.tif"});
	const std::string top = "Browse/Go To Page";
	EXPECT_EQ(Labels(top), (std::vector<std::string>{"1\xE2\x80\x93"
	                                                 "100",
	                                                 "101\xE2\x80\x93"
	                                                 "200",
	                                                 "201\xE2\x80\x93"
	                                                 "250"}));
	const std::string first = top + "/1\xE2\x80\x93"
	                                "100";
	const std::string second = top + "/101\xE2\x80\x93"
	                                 "200";
	// The first range is listed, with the shortcuts of the first ten pages; the others wait.
	std::vector<kit::MenuState::Item> pages = Entries(first);
	ASSERT_EQ(pages.size(), 100u);
	for (int32 page = 1; page <= 100; page++) {
		const auto& item = pages[size_t(page - 1)];
		EXPECT_EQ(item.label, std::to_string(page));
		EXPECT_EQ(item.command, uint32(kMsgGoToPage));
		EXPECT_EQ(item.shortcut, page <= 9 ? char('0' + page) : page == 10 ? '0' : 0);
	}
	EXPECT_TRUE(Entries(second).empty());
	EXPECT_EQ(Marked(), std::vector<std::string>{"1"});

	// Opened, the second range lists its pages; one chosen there is shown and marked alone.
	ASSERT_TRUE(Driver().OpenMenu(id, second.c_str()));
	Settle();
	ASSERT_EQ(Labels(second).size(), 100u);
	EXPECT_EQ(Labels(second).front(), "101");
	EXPECT_EQ(Labels(second).back(), "200");
	ASSERT_TRUE(Choose((second + "/150").c_str()));
	SettleLoads();
	EXPECT_EQ(Page(), 150);
	EXPECT_EQ(Marked(), std::vector<std::string>{"150"});

	// The shortcuts and the page commands move the mark along.
	Key("5", B_COMMAND_KEY);
	EXPECT_EQ(Page(), 5);
	EXPECT_EQ(Marked(), std::vector<std::string>{"5"});
	Key("\x1d", B_COMMAND_KEY | B_SHIFT_KEY); // Last Page
	EXPECT_EQ(Page(), 250);
	EXPECT_EQ(Marked(), std::vector<std::string>{}) << "page 250's range is not listed yet";
	const std::string third = top + "/201\xE2\x80\x93"
	                                "250";
	ASSERT_TRUE(Driver().OpenMenu(id, third.c_str()));
	Settle();
	EXPECT_EQ(Labels(third).size(), 50u);
	EXPECT_EQ(Marked(), std::vector<std::string>{"250"});
}

// A file of 200,000 pages counts and reads its first 10,000 (the translators' cap): the caption
// and the status line say "10000+", the menu holds a hundred ranges of a hundred pages, a page
// is reached through its range and the last page that is read through Last Page.
TEST_F(PageMenuTest, AFileOfTwoHundredThousandPagesShowsTheFirstTenThousandPlus)
{
	// 200,000 directories: the translator counts the first 10,000 pages and says there are more.
	WriteChainTiff(folder / "chain.tif", 200000);
	Open({folder / "chain.tif"});
	ASSERT_EQ(Read<int32>([](PictraWindow* w) { return w->ImageView()->PageCount(); }),
	          int32(B_TRANSLATOR_MAX_DOCUMENT_COUNT));
	const std::string path = (folder / "chain.tif").string();
	auto caption = [&] {
		return Read<std::string>([](PictraWindow* w) { return w->ImageView()->GetCaption(); });
	};
	auto status = [&] {
		return Read<std::string>([](PictraWindow* w) { return w->StatusView()->Text().Std(); });
	};
	EXPECT_EQ(caption(), path + ", 1/10000+, TIFF image");
	EXPECT_EQ(status(), "TIFF image, 1/10000+");

	const std::string top = "Browse/Go To Page";
	// Ranges of 100, the first listing its pages.
	std::vector<std::string> labels = Labels(top);
	ASSERT_EQ(labels.size(), 100u);
	EXPECT_EQ(labels.front(), "1\xE2\x80\x93"
	                          "100");
	EXPECT_EQ(labels.back(), "9901\xE2\x80\x93"
	                         "10000");
	const std::string first = top + "/1\xE2\x80\x93"
	                                "100";
	EXPECT_EQ(Labels(first).size(), 100u);
	EXPECT_LE(CountAll(Entries(top)), 100u + 100u);

	// Down to page 9,876 through its range.
	const std::string range = top + "/9801\xE2\x80\x93"
	                                "9900";
	ASSERT_TRUE(Driver().OpenMenu(id, range.c_str()));
	Settle();
	ASSERT_TRUE(Choose((range + "/9876").c_str()));
	SettleLoads();
	EXPECT_EQ(Page(), 9876);
	EXPECT_EQ(Marked(), std::vector<std::string>{"9876"});
	EXPECT_EQ(caption(), path + ", 9876/10000+, TIFF image");
	EXPECT_EQ(status(), "TIFF image, 9876/10000+");

	// The last page that is read, marked in its range once that is opened.
	Key("\x1d", B_COMMAND_KEY | B_SHIFT_KEY); // Last Page
	EXPECT_EQ(Page(), 10000);
	const std::string last = top + "/9901\xE2\x80\x93"
	                               "10000";
	ASSERT_TRUE(Driver().OpenMenu(id, last.c_str()));
	Settle();
	EXPECT_EQ(Marked(), std::vector<std::string>{"10000"});
	EXPECT_EQ(caption(), path + ", 10000/10000+, TIFF image");
	// The ranges that were opened hold their pages; the others stay empty.
	EXPECT_LE(CountAll(Entries(top)), 100u + 3 * 100u);
}

// Menus as models and on the display: finding items by code through submenus, radio mode, the
// states the display mirrors, choices and shortcuts (with the bar shown and hidden) reaching
// their targets on the right thread, menus that fill themselves when opening, items drawn as
// their menu opens with the icons they show, and pop-up menus.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "AppDefs.h"
#include "Bitmap.h"
#include "HeadlessApp.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "PopUpMenu.h"
#include "Recording.h"
#include "SeparatorItem.h"

using pictra_test::HeadlessApp;

namespace
{

// The code becomes the message's `what`, by which FindItem and the driver look items up. The item
// owns the message, and the caller owns the item until a menu takes it.
BMenuItem* Item(const char* label, uint32 code, char shortcut = 0, uint32 mods = 0)
{
	return new BMenuItem(label, new BMessage(code), shortcut, mods);
}

// File / Open (a submenu) / Save, Edit with Undo and Paste.
BMenuBar* MakeBar()
{
	// The caller owns the bar until it is added to a window. The tests rely on the positions in
	// File: the Open submenu at 0, the separator at 1 and Close at 2.
	auto* bar = new BMenuBar(BRect(0, 0, 199, 19), "menu_bar");
	auto* file = new BMenu("File");
	auto* open = new BMenu("Open");
	open->AddItem(Item("Recent", 'mREC'));
	file->AddItem(open);
	file->AddSeparatorItem();
	file->AddItem(Item("Close", 'mCLS', 'W'));
	bar->AddItem(file);
	auto* edit = new BMenu("Edit");
	edit->AddItem(Item("Undo", B_UNDO, 'Z'));
	// Shares its letter with Undo and differs by Shift alone, so matching has to tell the two
	// apart by their modifiers.
	edit->AddItem(Item("Redo", B_REDO, 'Z', B_SHIFT_KEY));
	edit->AddItem(Item("Paste", B_PASTE, 'V'));
	bar->AddItem(edit);
	return bar;
}

// Throws its items away and adds a new one each time it is opened. The counter belongs to the test
// and decides the label.
class RecentMenu : public BMenu
{
public:
	explicit RecentMenu(std::atomic<int>* opened) : BMenu("Recent"), fOpened(opened) {}

protected:
	bool AddDynamicItem(add_state state) override
	{
		// The work is done at the start of an opening and finished in one step. Returning false
		// says there is nothing more to add.
		if (state != B_INITIAL_ADD)
			return false;
		(*fOpened)++;
		// A removed item belongs to the caller, so it is deleted here; the loop ends when the
		// empty menu returns null. The cast picks the overload that takes an index, since a bare 0
		// could also be a null pointer.
		while (BMenuItem* old = RemoveItem(int32(0)))
			delete old;
		// The counter has already been raised, so the first opening adds "first" and later ones
		// add "second". A stale item is thus recognisable by its label.
		AddItem(Item(*fOpened == 1 ? "first" : "second", 'mDYN'));
		return false;
	}

private:
	std::atomic<int>* fOpened;
};

class MenuWindowTest : public testing::Test
{
protected:
	void SetUp() override
	{
		app = std::make_unique<HeadlessApp>();
		window = new RecordingWindow(&record);
		bar = MakeBar();
		window->AddChild(bar);
		window->Show();
		id = app->IdOf(window);
		// Lets the display receive the window and its menus before a test asks the driver about
		// them.
		HeadlessApp::Settle(window);
	}
	// The app goes before the fixture's other members are destroyed: record is declared after it,
	// so it would otherwise vanish first while the window still points to it.
	void TearDown() override { app.reset(); }

	std::unique_ptr<HeadlessApp> app;
	Record record;
	RecordingWindow* window = nullptr;
	BMenuBar* bar = nullptr;
	int32 id = -1;
};

} // namespace

TEST(MenuModel, FindItemSearchesSubmenusAndItemsKeepTheirOrder)
{
	// This bar is never put into a window, so the test owns it and the whole tree of menus below
	// it.
	std::unique_ptr<BMenuBar> bar(MakeBar());
	// The item lies two levels down, in File and then Open, so finding it from the bar proves the
	// search goes into submenus.
	BMenuItem* recent = bar->FindItem('mREC');
	ASSERT_NE(recent, nullptr);
	EXPECT_STREQ(recent->Label(), "Recent");
	EXPECT_EQ(bar->FindItem('none'), nullptr);
	BMenu* file = bar->SubmenuAt(0);
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->CountItems(), 3);
	EXPECT_NE(dynamic_cast<BSeparatorItem*>(file->ItemAt(1)), nullptr);
	EXPECT_FALSE(file->ItemAt(1)->IsEnabled());
	BMenu* open = file->SubmenuAt(0);
	ASSERT_NE(open, nullptr);
	// Three links lead upwards: Superitem is the entry that opens a menu, Supermenu is the menu
	// holding that entry, and an item's Menu is the menu it sits in.
	EXPECT_EQ(open->Superitem(), file->ItemAt(0));
	EXPECT_STREQ(open->Superitem()->Label(), "Open");
	EXPECT_EQ(open->Supermenu(), file);
	EXPECT_EQ(recent->Menu(), open);

	// Removal hands the item back to the caller and clears its link to the menu, so it must be
	// deleted below. An index past the end gives null and changes nothing.
	BMenuItem* removed = file->RemoveItem(int32(2));
	ASSERT_NE(removed, nullptr);
	EXPECT_STREQ(removed->Label(), "Close");
	EXPECT_EQ(removed->Menu(), nullptr);
	EXPECT_EQ(file->CountItems(), 2);
	EXPECT_EQ(file->RemoveItem(int32(5)), nullptr);
	delete removed;

	uint32 mods = 0;
	EXPECT_EQ(bar->FindItem(B_REDO)->Shortcut(&mods), 'Z');
	EXPECT_EQ(mods, uint32(B_SHIFT_KEY));
}

TEST(MenuModel, RadioModeKeepsOneItemMarked)
{
	BMenu menu("Delay");
	// Adding i changes the last character of the code, so the four items get different codes under
	// the same label.
	for (uint32 i = 0; i < 4; i++)
		menu.AddItem(Item("d", 'mSSD' + i));
	menu.ItemAt(0)->SetMarked(true);
	menu.ItemAt(2)->SetMarked(true);
	EXPECT_TRUE(menu.ItemAt(0)->IsMarked()); // not a radio menu yet
	// Two items are marked at this point. Turning radio mode on keeps the first, at index 0, and
	// clears the one at 2.
	menu.SetRadioMode(true);
	EXPECT_EQ(menu.FindMarkedIndex(), 0);
	EXPECT_FALSE(menu.ItemAt(2)->IsMarked());
	menu.ItemAt(3)->SetMarked(true);
	EXPECT_EQ(menu.FindMarkedIndex(), 3);
	EXPECT_FALSE(menu.ItemAt(0)->IsMarked());
	// Radio mode allows at most one marked item, not exactly one: clearing the mark leaves the
	// menu with none.
	menu.ItemAt(3)->SetMarked(false);
	EXPECT_EQ(menu.FindMarked(), nullptr);
}

TEST_F(MenuWindowTest, DisplayMirrorsStatesEagerly)
{
	// The model is changed under the window's lock, and the display is looked at only after the
	// window has settled.
	window->Lock();
	bar->FindItem(B_PASTE)->SetEnabled(false);
	bar->FindItem('mCLS')->SetMarked(true);
	bar->FindItem('mREC')->SetLabel("Recently");
	window->Unlock();
	HeadlessApp::Settle(window);
	kit::MenuState::Item item;
	// The driver finds an item by its command code or by the path of labels leading to it. The
	// path follows the labels as they are now, so the renamed item is found under "Recently".
	ASSERT_TRUE(app->Driver().FindMenuItem(id, B_PASTE, &item));
	EXPECT_FALSE(item.enabled);
	ASSERT_TRUE(app->Driver().FindMenuItem(id, "File/Close", &item));
	EXPECT_TRUE(item.marked);
	EXPECT_EQ(item.shortcut, 'W');
	ASSERT_TRUE(app->Driver().FindMenuItem(id, "File/Open/Recently", &item));
	EXPECT_EQ(item.command, uint32('mREC'));
	EXPECT_FALSE(app->Driver().ChooseMenuItem(id, B_PASTE)); // disabled: cannot be chosen
}

TEST_F(MenuWindowTest, ChoicesReachTheirTargetsOnTheirThreads)
{
	Record appRecord;
	auto* looper = new RecordingLooper(&appRecord);
	looper->Run();
	window->Lock();
	// Without a target of its own an item sends to its window. This one goes to a looper with
	// another thread, so the two choices below must arrive in different records.
	bar->FindItem('mREC')->SetTarget(looper);
	window->Unlock();

	ASSERT_TRUE(app->Driver().ChooseMenuItem(id, "File/Close"));
	ASSERT_TRUE(app->Driver().ChooseMenuItem(id, 'mREC'));
	// Each record is waited for separately, since nothing orders the two threads against each
	// other.
	ASSERT_TRUE(record.WaitFor(1));
	ASSERT_TRUE(appRecord.WaitFor(1));
	BMessage close = record.At(0);
	EXPECT_EQ(close.what, uint32('mCLS'));
	EXPECT_EQ(record.ThreadAt(0), window->Thread());
	int32 index = -1;
	EXPECT_EQ(close.FindInt32("index", &index), B_OK);
	// The message carries the item's position in its own menu: Close is at 2, because the
	// separator counts.
	EXPECT_EQ(index, 2);
	EXPECT_EQ(appRecord.At(0).what, uint32('mREC'));
	EXPECT_EQ(appRecord.ThreadAt(0), looper->Thread());
	// A looper must be locked when Quit is called, and Quit also deletes it. appRecord is a local
	// declared earlier, so it is still there while the looper ends.
	looper->Lock();
	looper->Quit();
}

TEST_F(MenuWindowTest, ShortcutsFireWithTheBarShownOrHidden)
{
	// The items declare their shortcuts without B_CONTROL_KEY, so a match here also shows that the
	// extra control bit is not held against them.
	const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
	auto* fullScreen = new BMessage('mFSC');
	window->Lock();
	window->AddShortcut(B_ENTER, 0, fullScreen);
	window->Unlock();
	struct Case {
		const char* name;
		const char* key;
		uint32 mods;
		uint32 expected; // 0: nothing
	};
	const Case cases[] = {
	    {"ctrl z", "z", ctrl, B_UNDO}, {"ctrl shift z", "Z", ctrl | B_SHIFT_KEY, B_REDO},
	    {"ctrl w", "w", ctrl, 'mCLS'}, {"ctrl enter", "\n", ctrl, 'mFSC'},
	    {"plain z", "z", 0, 0},        {"ctrl v disabled", "v", ctrl, 0},
	};
	window->Lock();
	bar->FindItem(B_PASTE)->SetEnabled(false);
	window->Unlock();
	// The second pass repeats the same keys after hiding the bar. Paste stays disabled throughout,
	// so its shortcut must send nothing either way.
	for (bool hidden : {false, true}) {
		if (hidden) {
			window->Lock();
			bar->Hide();
			window->Unlock();
		}
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(c.name) + (hidden ? " (bar hidden)" : ""));
			// The record keeps growing over the cases, so each one compares with the count before
			// its key. The index `before` is then the message that key produced.
			size_t before = record.Count();
			app->Driver().KeyDown(id, c.key, c.mods);
			// Needed most where nothing is expected: without settling, the count could be
			// unchanged merely because the key had not been handled yet.
			HeadlessApp::Settle(window);
			if (c.expected == 0) {
				EXPECT_EQ(record.Count(), before);
			} else {
				ASSERT_EQ(record.Count(), before + 1);
				EXPECT_EQ(record.At(before).what, c.expected);
				EXPECT_EQ(record.ThreadAt(before), window->Thread());
			}
		}
	}
	kit::WidgetState state;
	// Confirms that the display really had the bar hidden; otherwise the second pass would only
	// repeat the first.
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetMenuBar, 0, &state));
	EXPECT_FALSE(state.visible);
}

TEST_F(MenuWindowTest, ASubmenuWithAMessageOfItsOwnIsChosenLikeAnItem)
{
	window->Lock();
	// The entry in File that opens the Open submenu. It is an item like the others and can carry a
	// message and a shortcut beside its submenu.
	BMenuItem* open = bar->SubmenuAt(0)->ItemAt(0);
	open->SetMessage(new BMessage('mFOP'));
	open->SetShortcut('O', 0);
	window->Unlock();
	HeadlessApp::Settle(window);
	kit::MenuState::Item item;
	ASSERT_TRUE(app->Driver().FindMenuItem(id, "File/Open", &item));
	EXPECT_EQ(item.command, uint32('mFOP'));
	EXPECT_EQ(item.shortcut, 'O');
	ASSERT_TRUE(app->Driver().ChooseMenuItem(id, "File/Open"));
	// Waits for the first message before the key is sent, so entry 0 comes from the choice and
	// entry 1 from the shortcut.
	ASSERT_TRUE(record.WaitFor(1));
	app->Driver().KeyDown(id, "o", B_COMMAND_KEY | B_CONTROL_KEY);
	ASSERT_TRUE(record.WaitFor(2));
	EXPECT_EQ(record.At(0).what, uint32('mFOP'));
	EXPECT_EQ(record.At(1).what, uint32('mFOP'));
	// Without a message of its own the entry only opens its submenu.
	window->Lock();
	open->SetMessage(nullptr);
	window->Unlock();
	HeadlessApp::Settle(window);
	EXPECT_FALSE(app->Driver().ChooseMenuItem(id, "File/Open"));
}

TEST_F(MenuWindowTest, ShortcutsMatchTheCharacterTyped)
{
	const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
	window->Lock();
	// Two items share the right arrow and differ by Shift, while '+' and '-' are declared without
	// it. That covers both ways in which Shift is treated.
	auto* view = new BMenu("View");
	view->AddItem(Item("Zoom In", 'mZIN', '+'));
	view->AddItem(Item("Zoom Out", 'mZOU', '-'));
	view->AddItem(Item("Next Page", 'mPGN', B_RIGHT_ARROW));
	view->AddItem(Item("Last Page", 'mPGL', B_RIGHT_ARROW, B_SHIFT_KEY));
	bar->AddItem(view);
	// Belongs to the window and to no menu item, so it shows that the rule about typed characters
	// holds for window shortcuts too.
	window->AddShortcut('?', 0, new BMessage('mHLP'));
	window->Unlock();
	struct Case {
		const char* name;
		const char* key;
		uint32 mods;
		uint32 expected; // 0: nothing
	};
	// Shift is part of typing '+' and '?' on many keyboards; for letters and for keys that type no
	// character it still counts.
	const Case cases[] = {
	    {"plus typed with shift", "+", ctrl | B_SHIFT_KEY, 'mZIN'},
	    {"plus from the keypad", "+", ctrl, 'mZIN'},
	    {"minus", "-", ctrl, 'mZOU'},
	    {"equals is not plus", "=", ctrl, 0},
	    {"window shortcut typed with shift", "?", ctrl | B_SHIFT_KEY, 'mHLP'},
	    {"option still counts", "+", ctrl | B_SHIFT_KEY | B_OPTION_KEY, 0},
	    {"ctrl z", "z", ctrl, B_UNDO},
	    {"ctrl shift z", "Z", ctrl | B_SHIFT_KEY, B_REDO},
	    {"ctrl right", "\x1d", ctrl, 'mPGN'},
	    {"ctrl shift right", "\x1d", ctrl | B_SHIFT_KEY, 'mPGL'},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		size_t before = record.Count();
		app->Driver().KeyDown(id, c.key, c.mods);
		HeadlessApp::Settle(window);
		if (c.expected == 0) {
			EXPECT_EQ(record.Count(), before);
		} else {
			ASSERT_EQ(record.Count(), before + 1);
			EXPECT_EQ(record.At(before).what, c.expected);
		}
	}
}

TEST_F(MenuWindowTest, MenusFillThemselvesWhenOpening)
{
	std::atomic<int> opened{0};
	window->Lock();
	bar->SubmenuAt(0)->AddItem(new RecentMenu(&opened));
	window->Unlock();
	HeadlessApp::Settle(window);
	kit::MenuState::Item item;
	// Until the menu is opened its hook has not run, so there is no item to find.
	EXPECT_FALSE(app->Driver().FindMenuItem(id, "File/Recent/first", &item));
	// Opening runs AddDynamicItem for the window's menu, so the window has to settle before the
	// count and the new item can be checked.
	ASSERT_TRUE(app->Driver().OpenMenu(id, "File/Recent"));
	HeadlessApp::Settle(window);
	EXPECT_EQ(opened.load(), 1);
	EXPECT_TRUE(app->Driver().FindMenuItem(id, "File/Recent/first", &item));
	ASSERT_TRUE(app->Driver().OpenMenu(id, "File/Recent"));
	HeadlessApp::Settle(window);
	EXPECT_EQ(opened.load(), 2);
	// The second opening replaced the item instead of adding beside it.
	EXPECT_FALSE(app->Driver().FindMenuItem(id, "File/Recent/first", &item));
	// An item added while opening has no target set, and its message still reaches the window.
	ASSERT_TRUE(app->Driver().ChooseMenuItem(id, "File/Recent/second"));
	ASSERT_TRUE(record.WaitFor(1));
	EXPECT_EQ(record.At(0).what, uint32('mDYN'));
}

namespace
{
// Sets the test's flag from its destructor, the one sign the test has that the menu deleted
// itself.
class TrackedPopUp : public BPopUpMenu
{
public:
	TrackedPopUp(std::atomic<bool>* deleted)
	    : BPopUpMenu("PopUpMenu", true, true), fDeleted(deleted)
	{
	}
	~TrackedPopUp() override { *fDeleted = true; }

private:
	std::atomic<bool>* fDeleted;
};
} // namespace

TEST_F(MenuWindowTest, PopUpMenusReturnAtOnceAndDeliverLater)
{
	struct Case {
		const char* name;
		bool choose;
	};
	for (const Case& c : {Case{"chosen", true}, Case{"dismissed", false}}) {
		SCOPED_TRACE(c.name);
		std::atomic<bool> deleted{false};
		std::atomic<bool> returned{false};
		// The menu is made and shown from the window's own thread, while it handles a message.
		// Returning true keeps 'popu' out of the record, which is why the choice is expected at
		// `before` and a dismissal leaves the count unchanged.
		window->hook = [&](BMessage* message) {
			if (message->what != 'popu')
				return false;
			auto* menu = new TrackedPopUp(&deleted);
			// Go returns while the menu is still on the display, so this code cannot delete it.
			// The menu is told to delete itself when it is done.
			menu->SetAsyncAutoDestruct(true);
			menu->SetRadioMode(false);
			menu->AddItem(Item("Zoom In", 'mZIN'));
			menu->AddSeparatorItem();
			menu->AddItem(new BMenuItem("Cancel", nullptr));
			// The arguments ask for the chosen item's message to be delivered and for the call to
			// be asynchronous. Hence the null result: no item has been chosen when Go returns.
			EXPECT_EQ(menu->Go(BPoint(300, 200), true, false, true), nullptr);
			returned = true;
			return true;
		};
		size_t before = record.Count();
		BMessenger(window).SendMessage('popu');
		// The message is handled on another thread, so the test polls until the display has the
		// menu.
		ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return app->Driver().CountPopUps() == 1; }));
		EXPECT_TRUE(returned.load());
		kit::MenuState menu;
		BPoint where;
		ASSERT_TRUE(app->Driver().PopUpAt(0, &menu, &where));
		EXPECT_EQ(where, BPoint(300, 200));
		ASSERT_EQ(menu.items.size(), 3u);
		EXPECT_EQ(menu.items[0].label, "Zoom In");
		if (c.choose)
			ASSERT_TRUE(app->Driver().ChoosePopUpItem('mZIN'));
		else
			ASSERT_TRUE(app->Driver().DismissPopUp());
		// `deleted` is a local of this round and the menu's destructor writes to it, so the round
		// must not end before that has happened. Settling afterwards gives the window time to
		// handle a delivered message.
		ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return deleted.load(); }));
		HeadlessApp::Settle(window);
		if (c.choose) {
			ASSERT_EQ(record.Count(), before + 1);
			EXPECT_EQ(record.At(before).what, uint32('mZIN'));
			EXPECT_EQ(record.ThreadAt(before), window->Thread());
		} else {
			EXPECT_EQ(record.Count(), before);
		}
	}
}

namespace
{

// An item that finds its icon when it is first drawn, as a file's item does: a 2 x 1 picture of
// one opaque and one transparent (or, without alpha, one more) pixel in its colour space.
class IconItem : public BMenuItem
{
public:
	IconItem(const char* label, color_space space, std::atomic<int>* draws)
	    : BMenuItem(label, new BMessage('mICN')), fSpace(space), fDraws(draws)
	{
	}
	// Counts every call but builds the bitmap just once, so draws follow the openings while the
	// icon stays the same object.
	void DrawContent() override
	{
		(*fDraws)++;
		if (fIcon != nullptr)
			return;
		// Both edges are included, so this is two pixels wide and one high.
		fIcon = std::make_unique<BBitmap>(BRect(0, 0, 1, 0), fSpace);
		auto* bits = static_cast<uint8*>(fIcon->Bits());
		if (fSpace == B_CMAP8) {
			bits[0] = 180; // the palette's pure red
			bits[1] = B_TRANSPARENT_MAGIC_CMAP8;
		} else {
			// The second pixel has an alpha of 0. In B_RGBA32 that makes it transparent; B_RGB32
			// has no alpha, so there the byte must be ignored.
			const uint32 words[2] = {0xff102030, 0x00405060};
			std::memcpy(bits, words, sizeof(words));
		}
	}
	// Null until the first draw, which the display has to take as no icon. The item keeps
	// ownership of the bitmap.
	const BBitmap* Icon() const override { return fIcon.get(); }

private:
	color_space fSpace;
	std::atomic<int>* fDraws;
	std::unique_ptr<BBitmap> fIcon;
};

} // namespace

TEST_F(MenuWindowTest, ItemsAreDrawnAsTheirMenuOpensAndTheDisplayShowsTheirIcons)
{
	struct Case {
		const char* label;
		color_space space;
		std::vector<uint32> shown; // 0xAARRGGBB
	};
	// The first two items hold the same eight bytes and differ only in colour space, so the second
	// pixel comes out as 0x00405060 in one and 0xff405060 in the other. For the palette, index 180
	// turns into opaque red, and the transparent index into B_TRANSPARENT_COLOR packed as one
	// word.
	const Case cases[] = {
	    {"alpha", B_RGBA32, {0xff102030, 0x00405060}},
	    {"opaque", B_RGB32, {0xff102030, 0xff405060}},
	    {"palette",
	     B_CMAP8,
	     {0xffff0000, uint32(B_TRANSPARENT_COLOR.alpha) << 24 |
	                      uint32(B_TRANSPARENT_COLOR.red) << 16 |
	                      uint32(B_TRANSPARENT_COLOR.green) << 8 | B_TRANSPARENT_COLOR.blue}},
	};
	std::atomic<int> draws{0};
	window->Lock();
	auto* icons = new BMenu("Icons");
	for (const Case& c : cases)
		icons->AddItem(new IconItem(c.label, c.space, &draws));
	bar->SubmenuAt(0)->AddItem(icons);
	window->Unlock();
	HeadlessApp::Settle(window);
	for (const Case& c : cases) {
		kit::MenuState::Item item;
		ASSERT_TRUE(
		    app->Driver().FindMenuItem(id, (std::string("File/Icons/") + c.label).c_str(), &item));
		// Building the menu and mirroring it to the display must not draw the items, so no icon
		// exists yet and the counter is still 0.
		EXPECT_EQ(item.icon, nullptr) << "an icon before the menu was ever drawn";
	}
	EXPECT_EQ(draws.load(), 0);

	// Opening another menu draws none of these.
	ASSERT_TRUE(app->Driver().OpenMenu(id, "Edit"));
	HeadlessApp::Settle(window);
	EXPECT_EQ(draws.load(), 0);

	for (int opening = 1; opening <= 2; opening++) {
		ASSERT_TRUE(app->Driver().OpenMenu(id, "File/Icons"));
		HeadlessApp::Settle(window);
		// Three items are drawn once for each opening: 3 after the first and 6 after the second.
		// Drawing again must happen even though the icons are already there.
		EXPECT_EQ(draws.load(), 3 * opening);
		for (const Case& c : cases) {
			SCOPED_TRACE(c.label);
			kit::MenuState::Item item;
			ASSERT_TRUE(app->Driver().FindMenuItem(
			    id, (std::string("File/Icons/") + c.label).c_str(), &item));
			ASSERT_NE(item.icon, nullptr);
			EXPECT_EQ(item.icon->width, 2);
			EXPECT_EQ(item.icon->height, 1);
			EXPECT_EQ(item.icon->pixels, c.shown);
		}
	}
}

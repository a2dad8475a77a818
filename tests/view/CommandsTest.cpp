// The view's own input: its keys, the pop-up menu and panning with the mouse.
#include "AppDefs.h"
#include "PictraMessages.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

class CommandsTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(200, 150);
	}
	void Focus()
	{
		Run([&] { View()->MakeFocus(true); });
	}
	std::string Shown()
	{
		BString name;
		Run([&] { View()->GetName(&name); });
		return name.Std();
	}
	void Key(const char* bytes, uint32 modifiers = 0)
	{
		Driver().KeyDown(WindowId(), bytes, modifiers);
		SettleLoads();
	}
	BPoint Origin() { return View()->Bounds().LeftTop(); }
};

} // namespace

TEST_F(CommandsTest, KeysBrowseTheFolder)
{
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 10, 10));
	ASSERT_TRUE(WriteImage(dir / "B.png", B_PNG_FORMAT, 10, 10));
	WriteText(dir / "c.txt", "text");
	ASSERT_TRUE(WriteImage(dir / "d.jpg", B_JPEG_FORMAT, 10, 10));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	Focus();
	struct Case {
		const char* bytes;
		uint32 modifiers;
		const char* shown;
	};
	const Case cases[] = {
	    {" ", 0, "B.png"},           {" ", 0, "d.jpg"},    {" ", 0, "d.jpg"},
	    {"\b", 0, "B.png"},          {"\n", 0, "d.jpg"},   {"\b", 0, "B.png"},
	    {" ", B_SHIFT_KEY, "d.jpg"}, {"\b", 0, "B.png"},   {"\xc3\xa9", 0, "B.png"},
	    {"x", 0, "B.png"},           {"\x1b", 0, "B.png"}, {"\b", 0, "a.png"},
	    {"\b", 0, "a.png"},
	};
	for (const Case& c : cases) {
		Key(c.bytes, c.modifiers);
		EXPECT_EQ(Shown(), c.shown) << "after key " << int(uint8(c.bytes[0]));
	}
}

TEST_F(CommandsTest, ArrowsScrollTenUnitsWithinTheRange)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 215, 165));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	Focus();
	// Ranges: 214 + 32 - 199 = 47 across, 164 + 32 - 149 = 47 down.
	struct Case {
		const char* key;
		BPoint origin;
	};
	const Case cases[] = {
	    {"\x1d", BPoint(10, 0)},  {"\x1d", BPoint(20, 0)}, {"\x1f", BPoint(20, 10)},
	    {"\x1c", BPoint(10, 10)}, {"\x1e", BPoint(10, 0)}, {"\x1e", BPoint(10, 0)},
	    {"\x1c", BPoint(0, 0)},   {"\x1c", BPoint(0, 0)},
	};
	for (const Case& c : cases) {
		Key(c.key);
		EXPECT_EQ(Origin(), c.origin) << "after key " << int(c.key[0]);
	}
	for (int i = 0; i < 6; i++) {
		Key("\x1d");
		Key("\x1f");
	}
	EXPECT_EQ(Origin(), BPoint(47, 47));
}

TEST_F(CommandsTest, EscapeAsksTheWindowToEndTheSlideShow)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 10, 10));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	Focus();
	recorder.Take();
	Key("\x1b");
	EXPECT_EQ(recorder.Count(kMsgSlideShow), 0u);

	Run([&] { View()->StartSlideShow(); });
	Key("\x1b");
	ASSERT_EQ(recorder.Count(kMsgSlideShow), 1u);
	EXPECT_TRUE(recorder.Last(kMsgSlideShow).IsEmpty());
	// Stopping it is the window's command, which also unmarks its menu item.
	bool running = false;
	Run([&] { running = View()->SlideShowStarted(); });
	EXPECT_TRUE(running);
}

TEST_F(CommandsTest, TheSecondaryButtonOpensThePopUpMenu)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 10, 10));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	struct Case {
		uint32 buttons;
		uint32 modifiers;
	};
	for (const Case& c : {Case{B_SECONDARY_MOUSE_BUTTON, 0},
	                      Case{B_PRIMARY_MOUSE_BUTTON, B_CONTROL_KEY | B_COMMAND_KEY},
	                      Case{B_PRIMARY_MOUSE_BUTTON, B_CONTROL_KEY | B_SHIFT_KEY}}) {
		Driver().SetModifiers(c.modifiers);
		Driver().MouseDown(WindowId(), BPoint(60, 40), c.buttons);
		Settle();
		Driver().MouseUp(WindowId(), BPoint(60, 40));
		Driver().SetModifiers(0);
		Settle();
		ASSERT_EQ(Driver().CountPopUps(), 1) << c.buttons << "/" << c.modifiers;
		kit::MenuState menu;
		BPoint where;
		ASSERT_TRUE(Driver().PopUpAt(0, &menu, &where));
		// 10 units up and left of the pointer, on the screen (the window's content is at 100).
		EXPECT_EQ(where, BPoint(100 + 60 - 10, 100 + 40 - 10));
		// Outside a document window there is no View menu: a separator and "Cancel".
		ASSERT_EQ(menu.items.size(), 2u);
		EXPECT_TRUE(menu.items[0].separator);
		EXPECT_EQ(menu.items[1].label, "Cancel");
		EXPECT_EQ(menu.items[1].command, 0u);
		ASSERT_TRUE(Driver().DismissPopUp());
		Settle();
	}
	// A plain primary click opens nothing.
	Driver().MouseDown(WindowId(), BPoint(60, 40), B_PRIMARY_MOUSE_BUTTON);
	Settle();
	Driver().MouseUp(WindowId(), BPoint(60, 40));
	Settle();
	EXPECT_EQ(Driver().CountPopUps(), 0);
}

TEST_F(CommandsTest, TheTertiaryButtonOrShiftPansTheImage)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 400, 300));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	struct Case {
		uint32 buttons;
		uint32 modifiers;
	};
	for (const Case& c :
	     {Case{B_TERTIARY_MOUSE_BUTTON, 0}, Case{B_PRIMARY_MOUSE_BUTTON, B_SHIFT_KEY}}) {
		Run([&] { View()->ScrollTo(0, 0); });
		Driver().SetModifiers(c.modifiers);
		Driver().MouseDown(WindowId(), BPoint(100, 80), c.buttons);
		Settle();
		// Dragging left and up moves the image with the pointer: the view scrolls right and down.
		Driver().MouseMoved(WindowId(), BPoint(70, 60));
		Settle();
		EXPECT_EQ(Origin(), BPoint(30, 20)) << c.buttons;
		// The range limits the pan; the pointer may leave the view.
		Driver().MouseMoved(WindowId(), BPoint(-400, -400));
		Settle();
		EXPECT_EQ(Origin(), BPoint(232, 182)) << c.buttons;
		Driver().MouseMoved(WindowId(), BPoint(-390, -400));
		Settle();
		EXPECT_EQ(Origin(), BPoint(222, 182)) << c.buttons;
		Driver().MouseUp(WindowId(), BPoint(-390, -400));
		Driver().SetModifiers(0);
		Settle();
		// Released: moving no longer pans.
		Driver().MouseMoved(WindowId(), BPoint(100, 100));
		Settle();
		EXPECT_EQ(Origin(), BPoint(222, 182)) << c.buttons;
	}
	EXPECT_EQ(Driver().CountPopUps(), 0);
}

TEST_F(CommandsTest, DropsStayWithTheViewAndOtherMessagesGoOn)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 10, 10));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	const BBitmap* shown = View()->GetBitmap();
	recorder.Take();
	// Without a selection anywhere, a drop and a drag answer change nothing and go no further.
	BMessenger view(View(), host);
	view.SendMessage(B_SIMPLE_DATA);
	view.SendMessage(B_COPY_TARGET);
	// A stray completion only redraws.
	view.SendMessage(kMsgScalerDone);
	Settle();
	EXPECT_TRUE(recorder.Codes().empty());
	EXPECT_EQ(View()->GetBitmap(), shown);
	// Anything else goes on to the window.
	view.SendMessage(kMsgModified);
	Settle();
	EXPECT_EQ(recorder.Codes(), std::vector<uint32>{kMsgModified});
}

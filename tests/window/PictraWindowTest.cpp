// The document window on the headless display: its layout and how it follows resizing, its
// menus with every label, code, shortcut and first state, the dispatch of commands to the view
// and the state reports back into the menus, the status bar and the title, the page menu, the
// close prompt, the one resize to the image and full-screen mode.
#include <gtest/gtest.h>

#include "AppDefs.h"
#include "Bitmap.h"
#include "DocumentWindowFixture.h"
#include "HeadlessApp.h"
#include "ImageLoader.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraApp.h"
#include "PictraHarness.h"
#include "PictraMessages.h"
#include "PictraStatusView.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "ScrollBar.h"
#include "TranslationUtils.h"

namespace fs = std::filesystem;
using pictra_test::HeadlessApp;
using pictra_test::PictraHarness;
using pictra_test::WithLock;
using pictra_test::WritePlainImage;

namespace
{

// The three bytes are the UTF-8 form of U+2026, one character, so a label ending in three full
// stops would not compare equal to it.
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// PictraApp with its pulses counted.
class CountingApp : public PictraApp
{
public:
	// Counts first and then hands on to PictraApp, so a count that has gone up says that a pulse
	// has begun, not that its work is done; the wait in the quit test relies on this.
	void Pulse() override
	{
		pulses++;
		PictraApp::Pulse();
	}
	// Atomic because the test reads it while the application runs, without taking the
	// application's lock.
	std::atomic<int32> pulses{0};
};

// One Pictra run with the files the test wrote, and its first document window. Here every
// settle waits for the decodes too, and keys are the window's shortcuts (Command) unless said.
class WindowTest : public pictra_test::DocumentWindowFixture
{
protected:
	// The qualified call matters: this method has the same name as the fixture's, and a plain Post
	// here would call itself without end.
	void Post(const BMessage& message)
	{
		DocumentWindowFixture::Post(message);
		SettleLoads();
	}
	// Command is only the default argument: a call that names modifiers replaces it, so such calls
	// must pass B_COMMAND_KEY themselves, as the page steps below do.
	void Key(const char* bytes, uint32 modifiers = B_COMMAND_KEY)
	{
		DocumentWindowFixture::Key(bytes, modifiers);
	}
	// Reads under the window's lock and hands the value out after it is released, so T should be a
	// plain value and not a pointer into the view. The parameter is a function pointer: lambdas
	// passed here cannot capture, and T has to be named in the call because it is not deduced from
	// a lambda.
	template <typename T> T FromView(T (*read)(PictraView*))
	{
		T value{};
		WithLock(window, [&] { value = read(window->ImageView()); });
		return value;
	}
};

} // namespace

// Opens one image and compares three things with the same numbers: the pixels shown, the frames of
// the window's children, and the display's own record of the scroll bars. The child frames are
// checked at the first size and again after the user's resize.
TEST_F(WindowTest, LayoutBelowTheMenuBarAndHowItFollowsResizing)
{
	// Four quadrants of their own colours.
	auto colour = [](int32 x, int32 y) {
		// The colour changes between columns 149 and 150 and between rows 99 and 100, so a picture
		// shifted by one pixel or mirrored gives a wrong colour at one of the points tested.
		return make_color(x < 150 ? 200 : 20, y < 100 ? 180 : 40, 90);
	};
	pictra_test::WriteImage(folder / "a.png", 300, 200, colour);
	Open({folder / "a.png"});
	// The image at 1:1 from the view's first row and column to its last.
	for (BPoint p : {BPoint(0, 0), BPoint(149, 99), BPoint(150, 100), BPoint(299, 199)})
		EXPECT_EQ(harness->Driver().PixelAt(id, int32(p.x), int32(p.y) + 21),
		          colour(int32(p.x), int32(p.y)))
		    << p.x << "," << p.y;
	// Sized to the image at 1:1: 299 + 14 wide, 199 + 14 + 20 + 1 high, at (5, 24).
	EXPECT_EQ(Frame(), BRect(5, 24, 5 + 313, 24 + 234));
	struct Child {
		const char* name;
		BRect frame; // window coordinates
	};
	// Takes the growth since the first size. A child held to the right or bottom edge gets dw or
	// dh on both of its sides, as vscroll does (300 + dw to 314 + dw), while a stretching one gets
	// it on the far side only. The status view keeps its width, so hscroll always begins at 190.
	auto check = [&](float dw, float dh) {
		const Child children[] = {
		    {"image_scroller", BRect(-1, 20, 300 + dw, 221 + dh)},
		    {"menu_bar", BRect(0, 0, 313 + dw, 20)},
		    {"hscroll", BRect(190, 221 + dh, 300 + dw, 235 + dh)},
		    {"status_view", BRect(0, 221 + dh, 189, 235 + dh)},
		    {"vscroll", BRect(300 + dw, 20, 314 + dw, 221 + dh)},
		};
		WithLock(window, [&] {
			// The table is in the order of ChildAt, so the order of the window's children is
			// checked as well. A failed ASSERT leaves this lambda only; the test itself goes on.
			ASSERT_EQ(window->CountChildren(), 5);
			for (int32 i = 0; i < 5; i++) {
				SCOPED_TRACE(children[i].name);
				BView* child = window->ChildAt(i);
				EXPECT_STREQ(child->Name(), children[i].name);
				EXPECT_EQ(child->Frame(), children[i].frame);
			}
			// The image view lies below the menu bar, which the display shows over what is
			// beneath it: at 1:1 every row of the 200-row image is visible.
			PictraView* view = window->ImageView();
			// Bounds are in the view's own coordinates and move when it scrolls; converted to the
			// window's, they say where the view lies whatever its scroll position.
			EXPECT_EQ(view->ConvertToWindow(view->Bounds()), BRect(0, 21, 299 + dw, 220 + dh));
		});
	};
	check(0, 0);
	// The driver is given width and height, not a frame: the first size of 313 x 234 plus the
	// growth that check is given next.
	harness->Driver().UserResize(id, 313 + 100, 234 + 50);
	SettleLoads();
	check(100, 50);
	// What the display shows agrees.
	kit::WidgetState hscroll, vscroll;
	ASSERT_TRUE(harness->Driver().FindWidget(id, "hscroll", &hscroll));
	ASSERT_TRUE(harness->Driver().FindWidget(id, "vscroll", &vscroll));
	// The same arithmetic as in check, with dw = 100 and dh = 50: 221 + 50 = 271, 300 + 100 = 400
	// and 235 + 50 = 285.
	EXPECT_EQ(hscroll.frame, BRect(190, 271, 400, 285));
	EXPECT_EQ(vscroll.direction, B_VERTICAL);
	EXPECT_EQ(vscroll.frame.left, 400);
}

TEST_F(WindowTest, TheStatusBarShowsTheFormatNameInItsCorner)
{
	Open({Image("a.png", 300, 200)});
	BString text;
	// The text is copied while the window is locked and examined after that.
	WithLock(window, [&] { text = window->StatusView()->Text(); });
	EXPECT_FALSE(text.IsEmpty()) << "the format name from the first 'mUPS'";
	rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
	// Some pixel of the text's line differs from the bar's background; none past its 190 units
	// belongs to the bar.
	bool drawn = false;
	// The status view covers (0, 221) to (189, 235), cut by the window's bottom at 234. The scan
	// leaves out its first row and column, so that an edge line there is not taken for text, and
	// stops at the first pixel that differs.
	for (int32 y = 222; y <= 234 && !drawn; y++)
		for (int32 x = 1; x < 120 && !drawn; x++)
			drawn = harness->Driver().PixelAt(id, x, y) != background;
	EXPECT_TRUE(drawn);
	// Column 150 lies to the right of the columns scanned but still inside the bar, so it must
	// show plain background.
	EXPECT_EQ(harness->Driver().PixelAt(id, 150, 233), background);
}

// Compares what the display shows with a table of the five menus, item by item, then looks closer
// at the submenus: the slide delays, the page menu and the writable formats.
TEST_F(WindowTest, EveryMenuWithItsLabelsCodesShortcutsAndFirstStates)
{
	Open({Image("a.png")});
	// An entry written as {nullptr} leaves its other fields zero; for separators they are not
	// compared.
	struct Entry {
		const char* label; // nullptr: a separator
		uint32 code;
		char shortcut;
		// Holds only what a shortcut needs besides Command: 0 for Command+O, B_SHIFT_KEY for
		// Shift+Command+Left Arrow.
		uint32 modifiers;
		bool enabled;
		bool marked;
	};
	const std::string e = kEllipsis;
	// The table below keeps only the pointers that c_str() returns, so these strings need names
	// and must live as long as the table does.
	const std::string saveAs = "Save As" + e, pageSetup = "Page Setup" + e, print = "Print" + e,
	                  about = "About Pictra" + e;
	struct Menu {
		const char* title;
		std::vector<Entry> entries;
	};
	// A code of 0 stands at the items that only open a submenu. "Open" has both a submenu and a
	// code of its own. The order of menus and items matters, as the checks after the loop pick
	// submenus by index.
	const Menu menus[] = {
	    {"File",
	     {{"Open", kMsgOpenFilePanel, 'O', 0, true, false},
	      {nullptr},
	      {saveAs.c_str(), 0, 0, 0, true, false},
	      {"Close", kMsgCloseWindow, 'W', 0, true, false},
	      {nullptr},
	      {pageSetup.c_str(), kMsgPageSetup, 0, 0, true, false},
	      {print.c_str(), kMsgPrepareForPrint, 0, 0, true, false},
	      {nullptr},
	      {about.c_str(), B_ABOUT_REQUESTED, 0, 0, true, false},
	      {nullptr},
	      {"Quit", B_QUIT_REQUESTED, 'Q', 0, true, false}}},
	    {"Edit",
	     {{"Undo", B_UNDO, 'Z', 0, false, false},
	      {nullptr},
	      {"Cut", B_CUT, 'X', 0, false, false},
	      {"Copy", B_COPY, 'C', 0, false, false},
	      {"Paste", B_PASTE, 'V', 0, false, false},
	      {"Clear", kMsgClearSelection, 0, 0, false, false},
	      {nullptr},
	      {"Select All", kMsgSelectAll, 'A', 0, true, false}}},
	    {"Browse",
	     // A single page: the page items are off once the view has reported.
	     {{"First Page", kMsgFirstPage, B_LEFT_ARROW, B_SHIFT_KEY, false, false},
	      {"Last Page", kMsgLastPage, B_RIGHT_ARROW, B_SHIFT_KEY, false, false},
	      {"Next Page", kMsgNextPage, B_RIGHT_ARROW, 0, false, false},
	      {"Previous Page", kMsgPrevPage, B_LEFT_ARROW, 0, false, false},
	      {"Go To Page", 0, 0, 0, true, false},
	      {nullptr},
	      {"Next File", kMsgNextFile, B_DOWN_ARROW, 0, true, false},
	      {"Previous File", kMsgPrevFile, B_UP_ARROW, 0, true, false}}},
	    {"Image",
	     {{"Dither Image", kMsgDitherImage, 0, 0, true, false},
	      {nullptr},
	      {"Rotate +90", kMsgRotate90, ']', 0, true, false},
	      {"Rotate -90", kMsgRotate270, '[', 0, true, false},
	      {nullptr},
	      {"Mirror Vertical", kMsgMirrorVertical, 0, 0, true, false},
	      {"Mirror Horizontal", kMsgMirrorHorizontal, 0, 0, true, false},
	      {nullptr},
	      {"Invert", kMsgInvert, 0, 0, true, false}}},
	    {"View",
	     {{"Slide Show", kMsgSlideShow, 0, 0, true, false},
	      {"Slide Delay", 0, 0, 0, true, false},
	      {"Play Animations", kMsgPlayAnimations, 0, 0, true, true},
	      {nullptr},
	      {"Original Size", kMsgOriginalSize, 0, 0, true, false},
	      {"Zoom In", kMsgZoomIn, '+', 0, true, false},
	      {"Zoom Out", kMsgZoomOut, '-', 0, true, false},
	      {nullptr},
	      {"Scale Bilinear", kMsgScaleBilinear, 0, 0, true, false},
	      {nullptr},
	      {"Shrink to Window", kMsgShrinkToWindow, 0, 0, true, false},
	      {"Zoom to Window", kMsgZoomToWindow, 0, 0, true, false},
	      {nullptr},
	      {"Full Screen", kMsgFullScreen, 'F', 0, true, false},
	      {"Show Caption in Full Screen Mode", kMsgShowCaption, 0, 0, true, true}}},
	};
	kit::WidgetState bar;
	ASSERT_TRUE(harness->Driver().FindWidget(id, kit::kWidgetMenuBar, 0, &bar));
	// The sizes are asserted, here and for each menu's items, because the loops use one index for
	// both lists and a shorter one would be read past its end.
	ASSERT_EQ(bar.menus.size(), std::size(menus));
	for (size_t m = 0; m < std::size(menus); m++) {
		const kit::MenuState& shown = bar.menus[m];
		EXPECT_EQ(shown.title, menus[m].title);
		ASSERT_EQ(shown.items.size(), menus[m].entries.size()) << menus[m].title;
		for (size_t i = 0; i < shown.items.size(); i++) {
			const Entry& want = menus[m].entries[i];
			const kit::MenuState::Item& item = shown.items[i];
			SCOPED_TRACE(std::string(menus[m].title) + " item " + std::to_string(i));
			if (want.label == nullptr) {
				EXPECT_TRUE(item.separator);
				continue;
			}
			EXPECT_EQ(item.label, want.label);
			EXPECT_EQ(item.command, want.code);
			EXPECT_EQ(item.shortcut, want.shortcut);
			EXPECT_EQ(item.modifiers, want.modifiers);
			EXPECT_EQ(item.enabled, want.enabled);
			EXPECT_EQ(item.marked, want.marked);
		}
	}
	// "Open" is a submenu whose own item shows the open panel.
	kit::MenuState::Item open = bar.menus[0].items[0];
	EXPECT_NE(open.submenu, nullptr);
	EXPECT_EQ(open.trigger, 'O');

	// The slide delays, the singular "Four Second" among them, three seconds marked.
	const char* delays[] = {"Three Seconds", "Four Second",   "Five Seconds",
	                        "Six Seconds",   "Seven Seconds", "Eight Seconds",
	                        "Nine Seconds",  "Ten Seconds",   "Twenty Seconds"};
	// Menu 4 is "View" and its item 1 "Slide Delay"; the "Go To Page" check below picks item 4 of
	// menu 2, "Browse", in the same way. A change to the table moves these indices too.
	const auto& delayMenu = bar.menus[4].items[1].submenu;
	ASSERT_NE(delayMenu, nullptr);
	EXPECT_TRUE(delayMenu->radio);
	ASSERT_EQ(delayMenu->items.size(), std::size(delays));
	for (size_t i = 0; i < std::size(delays); i++) {
		EXPECT_EQ(delayMenu->items[i].label, delays[i]);
		EXPECT_EQ(delayMenu->items[i].command, uint32(kMsgSlideShowDelay));
		// Three seconds is the first of the delays, so exactly the item at index 0 carries the
		// mark.
		EXPECT_EQ(delayMenu->items[i].marked, i == 0);
	}
	EXPECT_TRUE(bar.menus[2].items[4].submenu->radio) << "Go To Page";

	// "Save As…" holds one item per writable format, each naming its translator and type.
	std::vector<translation_item> formats;
	// The menu is expected to list the formats in the order in which this call returns them, since
	// both are walked with one index.
	ASSERT_EQ(BTranslationUtils::GetTranslationItems(&formats), B_OK);
	ASSERT_FALSE(formats.empty());
	// The translator and type are fields of each item's message, so they are read from the
	// window's own menu objects, which needs its lock.
	WithLock(window, [&] {
		BMenuItem* saveItem = window->MenuBar()->FindItem(saveAs.c_str());
		ASSERT_NE(saveItem, nullptr);
		BMenu* formatsMenu = saveItem->Submenu();
		ASSERT_NE(formatsMenu, nullptr);
		ASSERT_EQ(size_t(formatsMenu->CountItems()), formats.size());
		for (size_t i = 0; i < formats.size(); i++) {
			BMessage* message = formatsMenu->ItemAt(int32(i))->Message();
			// The starting values stay in place if a field is missing. The type travels as a
			// signed int32 while translation_item holds it unsigned, hence the casts in the
			// checks.
			int32 translator = -1, type = 0;
			EXPECT_EQ(message->what, uint32(B_TRANSLATION_MENU));
			EXPECT_EQ(message->FindInt32("be:translator", &translator), B_OK);
			EXPECT_EQ(message->FindInt32("be:type", &type), B_OK);
			EXPECT_EQ(translator, formats[i].translator);
			EXPECT_EQ(uint32(type), formats[i].type);
		}
	});
}

// Follows three choices that the application has to carry out: the open panel, the about box and
// quitting. The first two are waited for with WaitFor, since the application handles them in its
// own time.
TEST_F(WindowTest, TheApplicationsItemsReachTheApplication)
{
	Open({Image("a.png")});
	ASSERT_TRUE(Choose(kMsgOpenFilePanel));
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] {
		for (const auto& panel : harness->Driver().Panels())
			if (panel.open && panel.params.mode == kit::kOpenPanel)
				return true;
		return false;
	}));
	ASSERT_TRUE(Choose(B_ABOUT_REQUESTED));
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return OpenAlerts() == 1; }));
	EXPECT_EQ(harness->Driver().Alerts()[0].params.title, "About Pictra");
	EXPECT_FALSE(harness->Driver().Alerts()[0].params.owner.IsValid())
	    << "shown by the application, not by the window";
	// The about box is answered before Command+Q, so that the quit below starts with no alert
	// open.
	ASSERT_TRUE(harness->Driver().AnswerAlert(0));
	Key("q");
	EXPECT_TRUE(harness->WaitForExit()) << "Command+Q quits";
}

// Runs a chain of menu commands on one view and checks after each that the view's state has
// changed as expected, then repeats two commands by their shortcuts.
TEST_F(WindowTest, CommandsReachTheView)
{
	Open({Image("a.png", 60, 40)});
	struct Case {
		const char* name;
		uint32 code;
		std::function<bool(PictraView*)> done;
	};
	// The order counts, because each case starts from the state the one before it left. The
	// orientation goes 0, 1, 0, 6, 0, 4; the zoom goes 1, 1.25, 1.5, 1.25, 1; dithering goes on
	// and off again. A case put in between changes what the later ones must expect.
	const Case cases[] = {
	    {"Rotate +90", kMsgRotate90, [](PictraView* v) { return v->GetImageOrientation() == 1; }},
	    {"Rotate -90", kMsgRotate270, [](PictraView* v) { return v->GetImageOrientation() == 0; }},
	    {"Mirror Vertical (left and right)", kMsgMirrorVertical,
	     [](PictraView* v) { return v->GetImageOrientation() == 6; }},
	    {"Mirror Vertical again", kMsgMirrorVertical,
	     [](PictraView* v) { return v->GetImageOrientation() == 0; }},
	    {"Mirror Horizontal (top and bottom)", kMsgMirrorHorizontal,
	     [](PictraView* v) { return v->GetImageOrientation() == 4; }},
	    {"Invert", kMsgInvert, [](PictraView* v) { return v->IsInverted(); }},
	    {"Zoom In", kMsgZoomIn, [](PictraView* v) { return v->GetZoom() == 1.25f; }},
	    {"Zoom In again", kMsgZoomIn, [](PictraView* v) { return v->GetZoom() == 1.5f; }},
	    {"Zoom Out", kMsgZoomOut, [](PictraView* v) { return v->GetZoom() == 1.25f; }},
	    {"Original Size", kMsgOriginalSize, [](PictraView* v) { return v->GetZoom() == 1.0f; }},
	    {"Scale Bilinear", kMsgScaleBilinear, [](PictraView* v) { return v->GetScaleBilinear(); }},
	    {"Dither Image", kMsgDitherImage, [](PictraView* v) { return v->GetDither(); }},
	    {"Dither Image off", kMsgDitherImage, [](PictraView* v) { return !v->GetDither(); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Asserted, not just expected: a command that never got through would make the cases after
		// it fail for no reason of their own.
		ASSERT_TRUE(Choose(c.code));
		bool done = false;
		WithLock(window, [&] { done = c.done(window->ImageView()); });
		EXPECT_TRUE(done);
	}
	EXPECT_TRUE(Item(kMsgScaleBilinear).marked);
	EXPECT_FALSE(Item(kMsgDitherImage).marked);
	// Shortcuts: Command+] turns, Command+- zooms out.
	Key("]");
	// The cases left orientation 4 (Mirror Horizontal), so the value wanted is column 4 of the
	// clockwise row in the view's transformation table, not the plain 1 of an unturned image.
	EXPECT_EQ(FromView<int32>([](PictraView* v) { return v->GetImageOrientation(); }),
	          PictraView::fTransformation[ImageProcessor::kOpRotateCW][4]);
	Key("-");
	// The zoom was put back to 1.0 by "Original Size", and one step down from there is 0.75.
	EXPECT_EQ(FromView<float>([](PictraView* v) { return v->GetZoom(); }), 0.75f);
}

// Posts the view's reports by hand, so the menu's reaction is tested without a real selection,
// edit or clipboard.
TEST_F(WindowTest, StateReportsSetTheEditItemsAndReportsWithoutTheirFieldAreIgnored)
{
	Open({Image("a.png")});
	struct Case {
		const char* name;
		uint32 what;
		const char* field; // nullptr: the message lacks its field
		// This is what the message carries, while the last member is the state the items must then
		// have. For a message without its field the two differ: nothing is sent, and the items
		// keep the state they had.
		bool value;
		std::vector<uint32> items;
		bool enabled;
	};
	// Each case without its field follows one that switched the items on. If a missing field were
	// read as false, they would go off and the case would fail; at the start, when they are off
	// anyway, it would prove nothing.
	const Case cases[] = {
	    {"selection",
	     kMsgSelectionChanged,
	     "has_selection",
	     true,
	     {B_CUT, B_COPY, kMsgClearSelection},
	     true},
	    {"selection without its field",
	     kMsgSelectionChanged,
	     nullptr,
	     false,
	     {B_CUT, B_COPY, kMsgClearSelection},
	     true},
	    {"selection gone",
	     kMsgSelectionChanged,
	     "has_selection",
	     false,
	     {B_CUT, B_COPY, kMsgClearSelection},
	     false},
	    {"undo", kMsgUndoState, "can_undo", true, {B_UNDO}, true},
	    {"undo without its field", kMsgUndoState, nullptr, false, {B_UNDO}, true},
	    {"clipboard", kMsgClipboardState, "data_available", true, {B_PASTE}, true},
	    {"clipboard without its field", kMsgClipboardState, nullptr, false, {B_PASTE}, true},
	    {"clipboard empty", kMsgClipboardState, "data_available", false, {B_PASTE}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BMessage message(c.what);
		if (c.field != nullptr)
			message.AddBool(c.field, c.value);
		Post(message);
		for (uint32 code : c.items)
			EXPECT_EQ(Item(code).enabled, c.enabled) << code;
	}
	// "Select All" stays enabled throughout.
	EXPECT_TRUE(Item(kMsgSelectAll).enabled);
}

// Goes through a whole round of editing, namely select, copy, cut, undo, clear and paste, and
// checks three things along the way: the image's first pixel, the window's modified state and
// which Edit items are enabled.
TEST_F(WindowTest, TheEditMenuWorksOnTheViewThroughTheClipboardAndItsStatesFollow)
{
	Open({Image("a.png", 60, 40), Image("b.png", 30, 20)});
	PictraWindow* other = harness->Windows()[1];
	auto enabled = [&](uint32 code) { return Item(code).enabled; };
	// The image's first pixel, as stored.
	auto pixel = [&] {
		// Reads the first four bytes of the bitmap as one number, which is one pixel when the
		// bitmap has 32 bits a pixel. Compared with itself before and after, it needs no knowledge
		// of the order of the channels.
		return FromView<uint32>(
		    [](PictraView* v) { return *static_cast<const uint32*>(v->GetBitmap()->Bits()); });
	};
	auto modified = [&] {
		bool is = false;
		WithLock(window, [&] { is = window->IsModified(); });
		return is;
	};
	// A shortcut or a menu choice reaches the view one message later, and the view's report one
	// more: settle until both are handled.
	auto command = [&](const char* key) {
		Key(key);
		SettleLoads();
	};
	auto choose = [&](uint32 code) {
		Choose(code);
		SettleLoads();
	};
	// Kept from before the first edit, so that undo and clear can be checked against it.
	const uint32 original = pixel();
	// Right after loading: nothing to undo, nothing selected, an empty clipboard.
	for (uint32 code : {uint32(B_UNDO), uint32(B_CUT), uint32(B_COPY), uint32(kMsgClearSelection),
	                    uint32(B_PASTE)})
		EXPECT_FALSE(enabled(code)) << code;
	// Undo with nothing to undo must not mark the image as edited, or leaving it would bring up
	// the prompt.
	choose(B_UNDO);
	EXPECT_FALSE(modified());

	// Command+A selects the image: Cut, Copy and Clear become available.
	command("a");
	EXPECT_TRUE(FromView<bool>([](PictraView* v) { return v->HasSelection(); }));
	for (uint32 code : {uint32(B_CUT), uint32(B_COPY), uint32(kMsgClearSelection)})
		EXPECT_TRUE(enabled(code)) << code;

	// Command+C: the clipboard holds a bitmap, and every window's Paste says so.
	command("c");
	// The news of a changed clipboard has no fixed moment of arrival, so the item is polled
	// instead of being read once.
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] {
		SettleLoads();
		return enabled(B_PASTE);
	}));
	kit::MenuState::Item otherPaste;
	// Item looks only at the window in use, so the other window's menu is asked for by that
	// window's own id.
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] {
		return harness->Driver().FindMenuItem(harness->IdOf(other), B_PASTE, &otherPaste) &&
		       otherPaste.enabled;
	}));
	// Copying only reads the pixels, so it must not count as an edit.
	EXPECT_FALSE(modified());

	// Command+X: white, modified, undoable; nothing is selected any more.
	command("x");
	EXPECT_EQ(pixel(), 0xffffffffu);
	EXPECT_TRUE(modified());
	EXPECT_TRUE(enabled(B_UNDO));
	EXPECT_FALSE(enabled(B_CUT));

	// Command+Z puts the pixels back as a floating selection; "Clear" drops it again.
	command("z");
	EXPECT_EQ(pixel(), original);
	EXPECT_TRUE(FromView<bool>([](PictraView* v) { return v->GetSelBitmap() != nullptr; }));
	choose(kMsgClearSelection);
	EXPECT_FALSE(FromView<bool>([](PictraView* v) { return v->HasSelection(); }));
	// The floating pixels had been put back in their own place, so dropping the selection leaves
	// the image as it was before the cut.
	EXPECT_EQ(pixel(), original);

	// Command+V pastes the copy where it came from, floating.
	command("v");
	// A rectangle here includes its last row and column, so 60 x 40 pixels run from (0, 0) to (59,
	// 39).
	EXPECT_EQ(FromView<BRect>([](PictraView* v) { return v->GetSelectionRect(); }),
	          BRect(0, 0, 59, 39));
	EXPECT_TRUE(FromView<bool>([](PictraView* v) { return v->GetSelBitmap() != nullptr; }));

	// The edited image is not left without asking.
	harness->Driver().ScriptAlertAnswers({0});
	Choose(kMsgNextFile);
	ASSERT_EQ(harness->Driver().Alerts().size(), 1u);
	EXPECT_EQ(harness->Driver().Alerts()[0].params.text,
	          "The document 'a.png' has been changed. Do you want to close the document?");
}

// Compares the page menu of a single-page and a twelve-page file, moves through the pages by
// shortcut and sees that exactly one mark follows, then goes to a file with fewer pages in the
// same window.
TEST_F(WindowTest, TheGoToPageMenuForOneAndForTwelvePages)
{
	pictra_test::WriteTiffPages((folder / "scan.tif").c_str(), 12, 30, 20);
	Open({Image("single.png"), folder / "scan.tif"});
	// The single-page window: one item "1", marked; the page items off.
	kit::MenuState::Item goTo = Item("Browse/Go To Page");
	ASSERT_NE(goTo.submenu, nullptr);
	ASSERT_EQ(goTo.submenu->items.size(), 1u);
	EXPECT_EQ(goTo.submenu->items[0].label, "1");
	EXPECT_TRUE(goTo.submenu->items[0].marked);
	for (uint32 code : {kMsgFirstPage, kMsgLastPage, kMsgNextPage, kMsgPrevPage})
		EXPECT_FALSE(Item(code).enabled);

	// From here on Item, Key and FromView work on the second window, the one with scan.tif.
	Use(harness->Windows()[1]);
	for (uint32 code : {kMsgFirstPage, kMsgLastPage, kMsgNextPage, kMsgPrevPage})
		EXPECT_TRUE(Item(code).enabled);
	auto pages = [&] {
		kit::MenuState::Item item = Item("Browse/Go To Page");
		// The items are returned as a copy, so they stay valid when the local item goes, and each
		// call of pages shows the menu as it is then.
		return item.submenu ? item.submenu->items : std::vector<kit::MenuState::Item>();
	};
	std::vector<kit::MenuState::Item> items = pages();
	ASSERT_EQ(items.size(), 12u);
	for (int32 page = 1; page <= 12; page++) {
		const kit::MenuState::Item& item = items[size_t(page - 1)];
		EXPECT_EQ(item.label, std::to_string(page));
		EXPECT_EQ(item.command, uint32(kMsgGoToPage));
		// Pages 1 to 9 have their own digit, page 10 has '0', and 11 and 12 have none: ten digits
		// are all there are.
		char shortcut = page <= 9 ? char('0' + page) : page == 10 ? '0' : 0;
		EXPECT_EQ(item.shortcut, shortcut) << "page " << page;
		EXPECT_EQ(item.modifiers, 0u);
		EXPECT_EQ(item.marked, page == 1);
	}
	auto current = [&] { return FromView<int32>([](PictraView* v) { return v->CurrentPage(); }); };
	// Collects every marked page instead of looking for one, so an old mark that was left behind
	// fails the comparison too.
	auto marked = [&] {
		std::vector<int32> list;
		for (const auto& item : pages())
			if (item.marked)
				list.push_back(std::stoi(item.label));
		return list;
	};
	struct Step {
		const char* key;
		uint32 modifiers;
		int32 page;
	};
	// The steps build on each other: Next Page comes to 11 only because "0" went to page 10 just
	// before. The bytes 1d and 1c are the right and left arrow keys.
	const Step steps[] = {
	    {"3", B_COMMAND_KEY, 3},
	    {"9", B_COMMAND_KEY, 9},
	    {"0", B_COMMAND_KEY, 10},
	    {"\x1d", B_COMMAND_KEY, 11},               // Next Page
	    {"\x1d", B_COMMAND_KEY | B_SHIFT_KEY, 12}, // Last Page
	    {"\x1c", B_COMMAND_KEY | B_SHIFT_KEY, 1},  // First Page
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.page);
		Key(step.key, step.modifiers);
		SettleLoads(); // the 'mUPS' the page change sent
		EXPECT_EQ(current(), step.page);
		EXPECT_EQ(marked(), std::vector<int32>{step.page});
		EXPECT_EQ(pages().size(), 12u) << "the same menu, its mark moved";
	}
	// A page outside the document changes nothing.
	for (int32 page : {0, 13}) {
		BMessage goToPage(kMsgGoToPage);
		goToPage.AddInt32("page", page);
		Post(goToPage);
		EXPECT_EQ(current(), 1);
	}
	// The message has no "page" field at all, and must be ignored like one with a page out of
	// range.
	Post(BMessage(kMsgGoToPage));
	EXPECT_EQ(current(), 1);

	// The next file of the folder has one page: the menu is rebuilt.
	Choose(kMsgNextFile);
	SettleLoads();
	EXPECT_EQ(Title(), (folder / "single.png").string());
	EXPECT_EQ(pages().size(), 1u);
	EXPECT_FALSE(Item(kMsgNextPage).enabled);
}

TEST_F(WindowTest, InvertIsOffForPaletteImagesAndBackForTrueColour)
{
	// The palette image is opened; b.png is only written to the folder, where "Next File" finds
	// it.
	pictra_test::WritePaletteImage(folder / "a.bits", 32, 24);
	Image("b.png");
	Open({folder / "a.bits"});
	// The premise of the test: if the image came out in another colour space, the state of
	// "Invert" would say nothing about palette images.
	ASSERT_EQ(FromView<color_space>([](PictraView* v) { return v->GetBitmap()->ColorSpace(); }),
	          B_CMAP8);
	EXPECT_FALSE(Item(kMsgInvert).enabled);
	Choose(kMsgNextFile);
	SettleLoads();
	EXPECT_EQ(Title(), (folder / "b.png").string());
	EXPECT_TRUE(Item(kMsgInvert).enabled);
}

// Counts the alerts over the whole test, never starting afresh: 1 after Cancel, 2 after Close, 3
// and 4 for the two tries at a slide show. A prompt too many or too few shows up at the next
// count.
TEST_F(WindowTest, AnEditedImageIsNotLeftWithoutAsking)
{
	Image("a.png");
	Image("b.png");
	Image("c.png");
	Open({folder / "a.png"});
	const std::string prompt =
	    "The document 'a.png' has been changed. Do you want to close the document?";
	// Marks the image as edited without touching its pixels; the prompt depends on this mark
	// alone.
	Post(BMessage(kMsgModified));

	// Cancel keeps the image; Close moves on, and the next image does not ask.
	harness->Driver().ScriptAlertAnswers({0});
	// The scripted answer is the index of a button: 0 is "Cancel" and 1 is "Close", in the order
	// checked below. It is set before the choice that brings up the alert.
	Choose(kMsgNextFile);
	ASSERT_EQ(harness->Driver().Alerts().size(), 1u);
	HeadlessServer::AlertInfo alert = harness->Driver().Alerts()[0];
	EXPECT_EQ(alert.params.title, "Close document");
	EXPECT_EQ(alert.params.text, prompt);
	EXPECT_EQ(alert.params.buttons, (std::vector<std::string>{"Cancel", "Close"}));
	EXPECT_EQ(Title(), (folder / "a.png").string());

	harness->Driver().ScriptAlertAnswers({1});
	Choose(kMsgNextFile);
	SettleLoads();
	EXPECT_EQ(harness->Driver().Alerts().size(), 2u);
	EXPECT_EQ(Title(), (folder / "b.png").string());
	Choose(kMsgNextFile);
	SettleLoads();
	EXPECT_EQ(harness->Driver().Alerts().size(), 2u) << "no prompt without a new edit";
	EXPECT_EQ(Title(), (folder / "c.png").string());

	// Commands that stay on the image never ask.
	Post(BMessage(kMsgModified));
	for (uint32 code : {kMsgZoomIn, kMsgRotate90, kMsgInvert, kMsgScaleBilinear})
		Choose(code);
	EXPECT_EQ(harness->Driver().Alerts().size(), 2u);

	// Starting a slide show leaves the image: it asks; stopping it (Escape in the view) never does.
	harness->Driver().ScriptAlertAnswers({0});
	Choose(kMsgSlideShow);
	EXPECT_EQ(harness->Driver().Alerts().size(), 3u);
	// The item's mark shows whether the show runs, so a refused start must not leave it set.
	EXPECT_FALSE(Item(kMsgSlideShow).marked);
	harness->Driver().ScriptAlertAnswers({1});
	Choose(kMsgSlideShow);
	EXPECT_TRUE(Item(kMsgSlideShow).marked);
	EXPECT_TRUE(FromView<bool>([](PictraView* v) { return v->SlideShowStarted(); }));
	// The image is marked as edited once more, since "Close" gave the earlier edit up; otherwise a
	// missing prompt on stopping would prove nothing.
	Post(BMessage(kMsgModified));
	Post(BMessage(kMsgSlideShow));
	EXPECT_FALSE(Item(kMsgSlideShow).marked);
	EXPECT_FALSE(FromView<bool>([](PictraView* v) { return v->SlideShowStarted(); }));
	EXPECT_EQ(harness->Driver().Alerts().size(), 4u);
}

TEST_F(WindowTest, ThePromptNamesThePageOfAMultiPageFile)
{
	pictra_test::WriteTiffPages((folder / "scan.tif").c_str(), 5, 30, 20);
	Open({folder / "scan.tif"});
	// The page is changed before the edit, so this step raises no prompt and the single alert
	// counted below belongs to "Next Page".
	Key("3");
	Post(BMessage(kMsgModified));
	harness->Driver().ScriptAlertAnswers({0});
	Choose(kMsgNextPage);
	ASSERT_EQ(harness->Driver().Alerts().size(), 1u);
	EXPECT_EQ(harness->Driver().Alerts()[0].params.text,
	          "The document 'scan.tif' (page 3) has been changed. Do you want to close the "
	          "document?");
	// After Cancel the view must still be on the edited page, not on page 4.
	EXPECT_EQ(FromView<int32>([](PictraView* v) { return v->CurrentPage(); }), 3);
}

// Tries three ways of closing an edited window and refuses each, then accepts once, and last
// closes the other, unedited window, which ends the program.
TEST_F(WindowTest, ClosingAnEditedWindowAsksOnceAndCancelKeepsIt)
{
	Open({Image("a.png"), Image("b.png")});
	struct Way {
		const char* name;
		std::function<void()> close;
	};
	const Way ways[] = {
	    {"close box", [&] { harness->Driver().CloseBox(id); }},
	    {"File/Close", [&] { Choose(kMsgCloseWindow); }},
	    {"Command+W", [&] { Key("w"); }},
	};
	// The number of alerts expected so far, raised by one in each round. It is 3 after the three
	// ways, and the accepted close makes the fourth alert.
	size_t asked = 0;
	for (const Way& way : ways) {
		SCOPED_TRACE(way.name);
		Post(BMessage(kMsgModified));
		harness->Driver().ScriptAlertAnswers({0});
		way.close();
		SettleLoads();
		EXPECT_EQ(harness->Driver().Alerts().size(), ++asked) << "asked once";
		EXPECT_EQ(harness->Windows().size(), 2u) << "Cancel keeps the window";
	}
	// "Close" gives the edit up and the window goes; the program goes on with the other.
	harness->Driver().ScriptAlertAnswers({1});
	// No new edit is posted for this close: the prompt comes only if the edit outlived the last
	// Cancel.
	harness->Driver().CloseBox(id);
	ASSERT_TRUE(harness->WaitForWindows(1));
	EXPECT_EQ(harness->Driver().Alerts().size(), asked + 1);
	// An unedited window closes without a word.
	Use(harness->Windows()[0]);
	Key("w");
	EXPECT_TRUE(harness->WaitForExit());
	EXPECT_EQ(harness->Driver().Alerts().size(), asked + 1);
}

TEST_F(WindowTest, QuitAsksAboutAnEditedImageAndCancelKeepsTheProgram)
{
	// The application is a CountingApp so that the test can tell when pulses have passed.
	OpenWithApp({Image("a.png")}, [] { return new CountingApp(); });
	Post(BMessage(kMsgModified));
	harness->Driver().ScriptAlertAnswers({0});
	Choose(B_QUIT_REQUESTED);
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return harness->Driver().Alerts().size() == 1; }));
	BMessage reply;
	// A reply shows that the application's loop still handles messages after the refused quit;
	// what the reply says does not matter.
	EXPECT_EQ(BMessenger(harness->App()).SendMessage('ping', &reply), B_OK);
	// The refused quit leaves everything as it was: no second prompt on the following pulses,
	// and "Open" still shows the open panel.
	ASSERT_TRUE(Choose(kMsgOpenFilePanel));
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return !harness->Driver().Panels().empty(); }));
	EXPECT_TRUE(harness->Driver().Panels()[0].open);
	int32 seen = 0;
	auto* counter = dynamic_cast<CountingApp*>(harness->App());
	seen = counter->pulses.load();
	// Two pulses are awaited, not one, because the count goes up before the pulse's work. When the
	// second is counted, the first has run to its end, and a prompt it raised would be among the
	// alerts.
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return counter->pulses.load() >= seen + 2; }));
	EXPECT_EQ(harness->Driver().Alerts().size(), 1u);
	EXPECT_EQ(harness->Windows().size(), 1u);
	// The open panel is answered with an empty result before the program is asked to quit again.
	ASSERT_TRUE(harness->Driver().AnswerPanel(kit::PanelResult()));
	harness->Driver().ScriptAlertAnswers({1});
	Choose(B_QUIT_REQUESTED);
	EXPECT_TRUE(harness->WaitForExit());
}

TEST_F(WindowTest, SlideDelaysMarkTheWindowsOwnItem)
{
	Open({Image("a.png")});
	struct Case {
		float seconds;
		// The view keeps the delay in tenths of a second, so 4 seconds become 40 and 20 become
		// 200.
		int32 tenths;
		const char* marked;
	};
	// Three seconds comes last on purpose: it moves the mark back to the item that had it at
	// first, and leaves the 30 that the message without a value must not change.
	const Case cases[] = {
	    {4, 40, "Four Second"}, {20, 200, "Twenty Seconds"}, {3, 30, "Three Seconds"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.marked);
		// As the view's pop-up menu sends it.
		BMessage delay(kMsgSlideShowDelay);
		delay.AddFloat("value", c.seconds);
		Post(delay);
		EXPECT_EQ(FromView<int32>([](PictraView* v) { return v->GetSlideShowDelay(); }), c.tenths);
		std::string path = std::string("View/Slide Delay/") + c.marked;
		EXPECT_TRUE(Item(path.c_str()).marked);
		kit::MenuState::Item menu = Item("View/Slide Delay");
		// Finding the right item marked is not enough; the count shows that the previous one lost
		// its mark.
		int32 marks = 0;
		for (const auto& item : menu.submenu->items)
			marks += item.marked ? 1 : 0;
		EXPECT_EQ(marks, 1);
	}
	Post(BMessage(kMsgSlideShowDelay)); // without "value": ignored
	EXPECT_EQ(FromView<int32>([](PictraView* v) { return v->GetSlideShowDelay(); }), 30);
}

TEST_F(WindowTest, WindowsSizeThemselvesToTheirImagesOnTheScreen)
{
	struct Case {
		const char* name;
		int32 width, height;
		BRect frame;
	};
	// A 1024 x 768 screen, the window at (5, 24): at most 1014 x 739; at least 250 x 100.
	const Case cases[] = {
	    {"larger than the screen", 2000, 1500, BRect(5, 24, 5 + 1014, 24 + 739)},
	    {"small", 100, 80, BRect(5, 24, 5 + 250, 24 + 79 + 14 + 21)},
	    {"tiny", 64, 48, BRect(5, 24, 5 + 250, 24 + 100)},
	    {"fits", 500, 400, BRect(5, 24, 5 + 499 + 14, 24 + 399 + 14 + 21)},
	};
	std::vector<fs::path> files;
	for (const Case& c : cases) {
		files.push_back(folder / (std::string(c.name) + ".png"));
		WritePlainImage(files.back(), c.width, c.height);
	}
	Open(files);
	std::vector<PictraWindow*> windows = harness->Windows();
	// Asserted because the loop pairs the windows with the cases by index, in the order the files
	// were given.
	ASSERT_EQ(windows.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); i++) {
		SCOPED_TRACE(cases[i].name);
		BRect frame;
		WithLock(windows[i], [&] { frame = windows[i]->Frame(); });
		EXPECT_EQ(frame, cases[i].frame);
	}
	// The window does not follow later images.
	Choose(kMsgNextFile);
	SettleLoads();
	// The window in use is the first, with the image larger than the screen. Each of the other
	// files is smaller, so a window that followed its image would shrink here.
	EXPECT_EQ(Frame(), cases[0].frame);
}

TEST_F(WindowTest, ShrinkAndZoomToWindowSwitchTheZoomCommands)
{
	Open({Image("a.png")});
	struct Step {
		uint32 code;
		bool shrink, zoom;
	};
	// The two settings are separate switches, not a choice of one. The steps pass through all four
	// combinations: shrink alone, both, zoom alone, neither.
	const Step steps[] = {
	    {kMsgShrinkToWindow, true, false},
	    {kMsgZoomToWindow, true, true},
	    {kMsgShrinkToWindow, false, true},
	    {kMsgZoomToWindow, false, false},
	};
	for (const Step& step : steps) {
		Choose(step.code);
		SCOPED_TRACE(std::to_string(step.shrink) + std::to_string(step.zoom));
		EXPECT_EQ(Item(kMsgShrinkToWindow).marked, step.shrink);
		EXPECT_EQ(Item(kMsgZoomToWindow).marked, step.zoom);
		EXPECT_EQ(FromView<bool>([](PictraView* v) { return v->GetShrinkToBounds(); }),
		          step.shrink);
		EXPECT_EQ(FromView<bool>([](PictraView* v) { return v->GetZoomToBounds(); }), step.zoom);
		// Either setting fixes the zoom by itself, so the zoom commands are available only in the
		// last step, with both off.
		bool zoomable = !step.shrink && !step.zoom;
		for (uint32 code : {kMsgOriginalSize, kMsgZoomIn, kMsgZoomOut})
			EXPECT_EQ(Item(code).enabled, zoomable) << code;
		// Command++ zooms only while "Zoom In" is enabled.
		Key("+");
		EXPECT_EQ(FromView<float>([](PictraView* v) { return v->GetZoom(); }),
		          zoomable ? 1.25f : 1.0f);
		// Puts back the zoom that "+" changed. This matters in the last step only; in the others
		// the zoom is still 1.
		Choose(kMsgOriginalSize);
	}
}

// Enters and leaves full screen in each of the nine pairings of three ways, so it also shows that
// a mode entered one way can be left by another.
TEST_F(WindowTest, FullScreenCoversTheScreenWithTheViewAndReturnsToTheSameFrame)
{
	Open({Image("a.png", 300, 200)});
	// The window is moved away from its opening place, so that going back there could not pass for
	// a return to the frame it had before.
	harness->Driver().UserMove(id, BPoint(40, 60));
	SettleLoads();
	BRect before = Frame();
	ASSERT_EQ(before.LeftTop(), BPoint(40, 60));

	struct Way {
		const char* name;
		std::function<void()> toggle;
	};
	const Way ways[] = {
	    {"View/Full Screen", [&] { Choose(kMsgFullScreen); }},
	    {"Command+F", [&] { Key("f"); }},
	    {"Command+Enter", [&] { Key("\n"); }},
	};
	for (const Way& in : ways) {
		for (const Way& out : ways) {
			SCOPED_TRACE(std::string(in.name) + " then " + out.name);
			in.toggle();
			// The screen (0, 0, 1023, 767) grown past the menu bar, the scroll bars and the
			// window's border: only the image view is on the screen.
			EXPECT_EQ(Frame(), BRect(-1, -22, 1038, 782));
			HeadlessServer::WindowInfo info;
			// The display's own record is checked beside the window's InFullScreen, since the two
			// could disagree.
			ASSERT_TRUE(harness->Driver().GetWindow(id, &info));
			EXPECT_TRUE(info.fullScreen);
			EXPECT_TRUE(FromView<bool>([](PictraView* v) { return v->GetShowCaption(); }));
			WithLock(window, [&] {
				EXPECT_TRUE(window->InFullScreen());
				// Comparing the masked flags with both bits requires both to be set; a test for
				// nonzero would accept either one.
				EXPECT_EQ(window->Flags() & (B_NOT_MOVABLE | B_NOT_RESIZABLE),
				          uint32(B_NOT_MOVABLE | B_NOT_RESIZABLE));
				// The image view covers the screen.
				BView* view = window->ImageView();
				// Converted in two steps, from the view to its window and from there to the
				// screen, which takes care of the scroll position and of the window's negative
				// corner.
				BRect onScreen = window->ConvertToScreen(view->ConvertToWindow(view->Bounds()));
				EXPECT_TRUE(onScreen.Contains(BRect(0, 0, 1023, 767)));
			});
			EXPECT_FALSE(Item(kMsgFullScreen).marked) << "the menu bar's item is not re-marked";
			harness->Driver().UserResize(id, 500, 400);
			SettleLoads();
			EXPECT_EQ(Frame(), BRect(-1, -22, 1038, 782)) << "not resizable";

			out.toggle();
			EXPECT_EQ(Frame(), before);
			ASSERT_TRUE(harness->Driver().GetWindow(id, &info));
			EXPECT_FALSE(info.fullScreen);
			EXPECT_FALSE(FromView<bool>([](PictraView* v) { return v->GetShowCaption(); }));
			WithLock(window,
			         [&] { EXPECT_EQ(window->Flags() & (B_NOT_MOVABLE | B_NOT_RESIZABLE), 0u); });
		}
	}
	// Movable and resizable again.
	harness->Driver().UserResize(id, 400, 300);
	harness->Driver().UserMove(id, BPoint(20, 30));
	SettleLoads();
	// A size of 400 x 300 at (20, 30) gives the right edge 420 and the bottom edge 330.
	EXPECT_EQ(Frame(), BRect(20, 30, 420, 330));
}

// The menu item holds the wish and the view shows the caption only in full screen, so both are
// followed here as the setting changes inside and outside that mode.
TEST_F(WindowTest, TheCaptionFollowsItsSettingInFullScreen)
{
	Open({Image("a.png", 300, 200)});
	auto caption = [&] {
		return FromView<bool>([](PictraView* v) { return v->GetShowCaption(); });
	};
	Choose(kMsgShowCaption); // off
	EXPECT_FALSE(Item(kMsgShowCaption).marked);
	Choose(kMsgFullScreen);
	EXPECT_FALSE(caption());
	Choose(kMsgShowCaption); // on while in full screen: shown at once
	EXPECT_TRUE(caption());
	Choose(kMsgShowCaption);
	EXPECT_FALSE(caption());
	Choose(kMsgFullScreen);
	Choose(kMsgShowCaption); // on, but not in full screen: not shown
	EXPECT_FALSE(caption());
	PictraSettings* settings = harness->App()->Settings();
	// The settings are read under their own lock; if it cannot be taken, the test ends here and
	// Unlock is not reached.
	ASSERT_TRUE(settings->Lock());
	// The default passed is false, so the check holds only if a true value was really stored. It
	// is an EXPECT so that a failure still gets to Unlock.
	EXPECT_TRUE(settings->GetBool("ShowCaption", false));
	settings->Unlock();
}

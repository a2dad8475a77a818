// The document window's menus: File, Edit, Browse and Image (LoadMenus), the View menu
// (BuildViewMenu, shared with the view's pop-up menu) and the two item makers.
#include "AppDefs.h"
#include "Application.h"
#include "InterfaceDefs.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "RecentDocumentsMenu.h"
#include "TranslationUtils.h"
#include "TranslatorFormats.h"

namespace
{

// One row of the Slide Delay menu. The seconds value is whole seconds, while the view's delay that
// it is compared with in AddDelayItem is kept in tenths.
struct DelayItem {
	const char* label;
	float seconds;
};

// "Four Second" is singular, as it always was.
constexpr DelayItem kDelays[] = {
    {"Three Seconds", 3}, {"Four Second", 4},   {"Five Seconds", 5},
    {"Six Seconds", 6},   {"Seven Seconds", 7}, {"Eight Seconds", 8},
    {"Nine Seconds", 9},  {"Ten Seconds", 10},  {"Twenty Seconds", 20},
};

} // namespace

// Target 'A' sends the command to the application; any other character, such as the 'W' used here,
// sends it to this window. A shortcut of 0 means none. The item takes the new message and the menu
// takes the item, so the returned pointer is borrowed and must not be deleted by the caller.
BMenuItem* PictraWindow::AddItemMenu(BMenu* menu, const char* label, uint32 code, char shortcut,
                                     uint32 modifiers, char target, bool enabled)
{
	auto* item = new BMenuItem(label, new BMessage(code), shortcut, modifiers);
	if (target == 'A')
		item->SetTarget(be_app);
	else
		item->SetTarget(this);
	item->SetEnabled(enabled);
	menu->AddItem(item);
	return item;
}

// The items of this menu share one command and differ by the float "value" in their message, which
// carries the delay in seconds.
BMenuItem* PictraWindow::AddDelayItem(BMenu* menu, const char* label, float seconds)
{
	auto* message = new BMessage(kMsgSlideShowDelay);
	message->AddFloat("value", seconds);
	auto* item = new BMenuItem(label, message);
	item->SetTarget(this);
	// The view counts in tenths of a second: a stored 30 gives 3.0 and marks "Three Seconds",
	// while 55 gives 5.5 and marks nothing. Exact comparison works because the table holds whole
	// seconds, which floats represent exactly. Without a view the item is added unmarked.
	if (fImageView != nullptr && fImageView->GetSlideShowDelay() / 10.0f == seconds)
		item->SetMarked(true);
	menu->AddItem(item);
	return item;
}

// Fills the bar from left to right, so the order of the AddItem calls is the order on screen. The
// Open, Browse and Go To Page menus are also kept in members for later use; the bar owns them.
void PictraWindow::LoadMenus(BMenuBar* bar)
{
	auto* file = new BMenu("File");
	// "Open" is a submenu of the recent documents whose own item shows the application's open
	// panel.
	fOpenMenu = new RecentDocumentsMenu("Open", B_ITEMS_IN_COLUMN);
	file->AddItem(fOpenMenu);
	// The item that carries a submenu comes into being when the submenu is added to its parent, so
	// this lookup has to follow the AddItem call above.
	if (BMenuItem* open = fOpenMenu->Superitem()) {
		open->SetTrigger('O');
		// With a message of its own, the item can be chosen directly as well as opened as a
		// submenu.
		open->SetMessage(new BMessage(kMsgOpenFilePanel));
		open->SetTarget(be_app);
		open->SetShortcut('O', 0);
	}
	file->AddSeparatorItem();
	auto* saveAs = new BMenu("Save As\xE2\x80\xA6");
	// Adds an item for each translator format that can be written from a bitmap. Their messages
	// carry the "be:translator" and "be:type" values that SaveAs reads back.
	BTranslationUtils::AddTranslationItems(saveAs, B_TRANSLATOR_BITMAP);
	file->AddItem(saveAs);
	AddItemMenu(file, "Close", kMsgCloseWindow, 'W', 0, 'W', true);
	file->AddSeparatorItem();
	AddItemMenu(file, "Page Setup\xE2\x80\xA6", kMsgPageSetup, 0, 0, 'W', true);
	AddItemMenu(file, "Print\xE2\x80\xA6", kMsgPrepareForPrint, 0, 0, 'W', true);
	file->AddSeparatorItem();
	AddItemMenu(file, "About Pictra\xE2\x80\xA6", B_ABOUT_REQUESTED, 0, 0, 'A', true);
	file->AddSeparatorItem();
	AddItemMenu(file, "Quit", B_QUIT_REQUESTED, 'Q', 0, 'A', true);
	bar->AddItem(file);

	auto* edit = new BMenu("Edit");
	// The editing commands that depend on a selection, the clipboard or an earlier change start
	// disabled; Select All below starts enabled.
	AddItemMenu(edit, "Undo", B_UNDO, 'Z', 0, 'W', false);
	edit->AddSeparatorItem();
	AddItemMenu(edit, "Cut", B_CUT, 'X', 0, 'W', false);
	AddItemMenu(edit, "Copy", B_COPY, 'C', 0, 'W', false);
	AddItemMenu(edit, "Paste", B_PASTE, 'V', 0, 'W', false);
	AddItemMenu(edit, "Clear", kMsgClearSelection, 0, 0, 'W', false);
	edit->AddSeparatorItem();
	AddItemMenu(edit, "Select All", kMsgSelectAll, 'A', 0, 'W', true);
	bar->AddItem(edit);

	fBrowseMenu = new BMenu("Browse");
	// Shift tells the jumps from the steps on the same arrow key: left with Shift is First Page,
	// left alone is Previous Page.
	AddItemMenu(fBrowseMenu, "First Page", kMsgFirstPage, B_LEFT_ARROW, B_SHIFT_KEY, 'W', true);
	AddItemMenu(fBrowseMenu, "Last Page", kMsgLastPage, B_RIGHT_ARROW, B_SHIFT_KEY, 'W', true);
	AddItemMenu(fBrowseMenu, "Next Page", kMsgNextPage, B_RIGHT_ARROW, 0, 'W', true);
	AddItemMenu(fBrowseMenu, "Previous Page", kMsgPrevPage, B_LEFT_ARROW, 0, 'W', true);
	fGoToPageMenu = new BMenu("Go To Page");
	// Radio mode keeps at most one page marked. The submenu goes in empty here.
	fGoToPageMenu->SetRadioMode(true);
	fBrowseMenu->AddItem(fGoToPageMenu);
	fBrowseMenu->AddSeparatorItem();
	AddItemMenu(fBrowseMenu, "Next File", kMsgNextFile, B_DOWN_ARROW, 0, 'W', true);
	AddItemMenu(fBrowseMenu, "Previous File", kMsgPrevFile, B_UP_ARROW, 0, 'W', true);
	bar->AddItem(fBrowseMenu);

	auto* image = new BMenu("Image");
	AddItemMenu(image, "Dither Image", kMsgDitherImage, 0, 0, 'W', true);
	image->AddSeparatorItem();
	AddItemMenu(image, "Rotate +90", kMsgRotate90, ']', 0, 'W', true);
	AddItemMenu(image, "Rotate -90", kMsgRotate270, '[', 0, 'W', true);
	image->AddSeparatorItem();
	AddItemMenu(image, "Mirror Vertical", kMsgMirrorVertical, 0, 0, 'W', true);
	AddItemMenu(image, "Mirror Horizontal", kMsgMirrorHorizontal, 0, 0, 'W', true);
	image->AddSeparatorItem();
	AddItemMenu(image, "Invert", kMsgInvert, 0, 0, 'W', true);
	bar->AddItem(image);
}

// The image view must exist before this is called, since its state is read without a null check.
// Marks and enabled states are a snapshot taken while building, so a menu that stays around has to
// be updated when the state changes, as ResizeToWindow does for the menu bar.
void PictraWindow::BuildViewMenu(BMenu* menu)
{
	AddItemMenu(menu, "Slide Show", kMsgSlideShow, 0, 0, 'W', true);
	MarkMenuItem(menu, kMsgSlideShow, fImageView->SlideShowStarted());

	auto* delays = new BMenu("Slide Delay");
	// The first menu built is the one remembered; a later call, for another menu, leaves the
	// pointer alone.
	if (fSlideShowDelayMenu == nullptr)
		fSlideShowDelayMenu = delays;
	delays->SetRadioMode(true);
	for (const DelayItem& delay : kDelays)
		AddDelayItem(delays, delay.label, delay.seconds);
	menu->AddItem(delays);
	menu->AddSeparatorItem();

	AddItemMenu(menu, "Original Size", kMsgOriginalSize, 0, 0, 'W', true);
	AddItemMenu(menu, "Zoom In", kMsgZoomIn, '+', 0, 'W', true);
	AddItemMenu(menu, "Zoom Out", kMsgZoomOut, '-', 0, 'W', true);
	menu->AddSeparatorItem();
	AddItemMenu(menu, "Scale Bilinear", kMsgScaleBilinear, 0, 0, 'W', true);
	menu->AddSeparatorItem();
	AddItemMenu(menu, "Shrink to Window", kMsgShrinkToWindow, 0, 0, 'W', true);
	AddItemMenu(menu, "Zoom to Window", kMsgZoomToWindow, 0, 0, 'W', true);
	menu->AddSeparatorItem();
	AddItemMenu(menu, "Full Screen", kMsgFullScreen, 'F', 0, 'W', true);
	MarkMenuItem(menu, kMsgFullScreen, fFullScreen);
	// Full screen can be left with the keyboard while the menu bar is off the screen.
	AddShortcut(B_ENTER, 0, new BMessage(kMsgFullScreen));
	AddItemMenu(menu, "Show Caption in Full Screen Mode", kMsgShowCaption, 0, 0, 'W', true);
	MarkMenuItem(menu, kMsgShowCaption, fShowCaption);

	// Items are looked up in the menu by command code, so marking and enabling come after the
	// items have been added.
	MarkMenuItem(menu, kMsgScaleBilinear, fImageView->GetScaleBilinear());
	MarkMenuItem(menu, kMsgShrinkToWindow, fImageView->GetShrinkToBounds());
	MarkMenuItem(menu, kMsgZoomToWindow, fImageView->GetZoomToBounds());
	// Zooming by hand is offered when neither fit mode is on. With Shrink to Window on, for
	// example, this is false and the three size commands are disabled. ResizeToWindow applies the
	// same rule, so the two must change together.
	bool zoomable = !fImageView->GetShrinkToBounds() && !fImageView->GetZoomToBounds();
	EnableMenuItem(menu, kMsgOriginalSize, zoomable);
	EnableMenuItem(menu, kMsgZoomIn, zoomable);
	EnableMenuItem(menu, kMsgZoomOut, zoomable);
}

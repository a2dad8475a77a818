// The document window's menus: File, Edit, Browse and Image (LoadMenus), the View menu
// (BuildViewMenu, shared with the view's pop-up menu) and the item makers. The items' labels,
// shortcuts, targets and enabled states come from the command table (Commands()); this file
// says which menu holds which command, in what order.
#include <string>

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

// One entry of the Slide Delay submenu. The seconds travel in the item's message and are compared
// exactly later, so whole numbers suit them best.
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

// Names the keys that have no character of their own to show. Null tells ShortcutText() to print
// the key itself.
const char* KeyName(char key)
{
	switch (key) {
	case B_LEFT_ARROW:
		return "\xE2\x86\x90";
	case B_RIGHT_ARROW:
		return "\xE2\x86\x92";
	case B_UP_ARROW:
		return "\xE2\x86\x91";
	case B_DOWN_ARROW:
		return "\xE2\x86\x93";
	case B_ENTER:
		return "Return";
	case B_SPACE:
		return "Space";
	case B_BACKSPACE:
		return "Backspace";
	case B_ESCAPE:
		return "Escape";
	default:
		return nullptr;
	}
}

// The label of a command of the table.
const char* CommandLabel(uint32 code)
{
	const WindowCommand* command = PictraWindow::FindCommand(code);
	// Callers pass the result straight to a menu's constructor, so a missing row or label gives an
	// empty string and not null.
	return command != nullptr && command->label != nullptr ? command->label : "";
}

} // namespace

// Shift is the one modifier written out. 'w' with B_SHIFT_KEY gives "Ctrl+Shift+W", and a shortcut
// of 0 gives an empty text.
std::string ShortcutText(char shortcut, uint32 modifiers)
{
	if (shortcut == 0)
		return std::string();
	// Menu shortcuts go with Command, which is Ctrl on this desktop.
	std::string text = "Ctrl+";
	if ((modifiers & B_SHIFT_KEY) != 0)
		text += "Shift+";
	// Named keys are tried first. Other characters are shown as they are, with a to z raised to
	// capitals: 'w' is 119 - 97 + 65 = 87, 'W', while ']' stays as it is.
	if (const char* name = KeyName(shortcut); name != nullptr)
		text += name;
	else
		text += char(shortcut >= 'a' && shortcut <= 'z' ? shortcut - 'a' + 'A' : shortcut);
	return text;
}

// The target decides who receives the message: application commands go to be_app and do not pass
// through this window's Dispatch(). The menu owns the item afterwards.
BMenuItem* PictraWindow::AddItemMenu(BMenu* menu, const char* label, uint32 code, char shortcut,
                                     uint32 modifiers, CommandTarget target, bool enabled)
{
	auto* item = new BMenuItem(label, new BMessage(code), shortcut, modifiers);
	if (target == CommandTarget::kApplication)
		item->SetTarget(be_app);
	else
		item->SetTarget(this);
	item->SetEnabled(enabled);
	menu->AddItem(item);
	return item;
}

// Returns null, adding nothing, for a code without a row or a label.
BMenuItem* PictraWindow::AddCommandItem(BMenu* menu, uint32 code)
{
	const WindowCommand* command = FindCommand(code);
	if (command == nullptr || command->label == nullptr)
		return nullptr;
	// The enabled state is the one fState gives at this moment; later changes arrive through
	// UpdateMenuStates().
	BMenuItem* item =
	    AddItemMenu(menu, command->label, code, command->shortcut, command->modifiers,
	                command->target, command->enabled == nullptr || command->enabled(fState));
	// Also while the menu bar is off the screen.
	if (command->alsoKey != 0)
		AddShortcut(command->alsoKey, 0, new BMessage(code));
	return item;
}

BMenuItem* PictraWindow::AddDelayItem(BMenu* menu, const char* label, float seconds)
{
	auto* message = new BMessage(kMsgSlideShowDelay);
	message->AddFloat("value", seconds);
	auto* item = new BMenuItem(label, message);
	item->SetTarget(this);
	// The view's delay is in tenths of a second: 50 / 10 is 5, which marks "Five Seconds". A delay
	// of 35 would mark no item.
	if (fImageView != nullptr && fImageView->GetSlideShowDelay() / 10.0f == seconds)
		item->SetMarked(true);
	menu->AddItem(item);
	return item;
}

// Adds four menus to the bar in the order they appear; the View menu is left to BuildViewMenu().
// Menus needed again after loading are kept in fields.
void PictraWindow::LoadMenus(BMenuBar* bar)
{
	auto* file = new BMenu("File");
	// "Open" is a submenu of the recent documents whose own item shows the application's open
	// panel.
	fOpenMenu = new RecentDocumentsMenu(CommandLabel(kMsgOpenFilePanel), B_ITEMS_IN_COLUMN);
	file->AddItem(fOpenMenu);
	// The submenu has a superitem once it has been added to a menu, so this must come after
	// AddItem().
	if (BMenuItem* open = fOpenMenu->Superitem()) {
		const WindowCommand* command = FindCommand(kMsgOpenFilePanel);
		open->SetTrigger('O');
		open->SetMessage(new BMessage(kMsgOpenFilePanel));
		open->SetTarget(be_app);
		// Relies on the table keeping its kMsgOpenFilePanel row, as command is used here
		// unchecked.
		open->SetShortcut(command->shortcut, command->modifiers);
	}
	file->AddSeparatorItem();
	auto* saveAs = new BMenu(CommandLabel(B_TRANSLATION_MENU));
	// The items added here send B_TRANSLATION_MENU with the be:translator and be:type fields that
	// SaveAs() reads.
	BTranslationUtils::AddTranslationItems(saveAs, B_TRANSLATOR_BITMAP);
	file->AddItem(saveAs);
	AddCommandItem(file, kMsgCloseWindow);
	file->AddSeparatorItem();
	AddCommandItem(file, kMsgPageSetup);
	AddCommandItem(file, kMsgPrepareForPrint);
	file->AddSeparatorItem();
	AddCommandItem(file, B_ABOUT_REQUESTED);
	file->AddSeparatorItem();
	AddCommandItem(file, B_QUIT_REQUESTED);
	bar->AddItem(file);

	auto* edit = new BMenu("Edit");
	AddCommandItem(edit, B_UNDO);
	edit->AddSeparatorItem();
	// The casts give the braced list a single element type, which the loop needs to compile.
	for (uint32 code : {uint32(B_CUT), uint32(B_COPY), uint32(B_PASTE), uint32(kMsgClearSelection)})
		AddCommandItem(edit, code);
	edit->AddSeparatorItem();
	AddCommandItem(edit, kMsgSelectAll);
	bar->AddItem(edit);

	fBrowseMenu = new BMenu("Browse");
	for (uint32 code : {kMsgFirstPage, kMsgLastPage, kMsgNextPage, kMsgPrevPage})
		AddCommandItem(fBrowseMenu, code);
	// Starts empty; UpdateStatus() fills it once the page count is known.
	fGoToPageMenu = new BMenu(CommandLabel(kMsgGoToPage));
	fGoToPageMenu->SetRadioMode(true);
	fBrowseMenu->AddItem(fGoToPageMenu);
	fBrowseMenu->AddSeparatorItem();
	AddCommandItem(fBrowseMenu, kMsgNextFile);
	AddCommandItem(fBrowseMenu, kMsgPrevFile);
	bar->AddItem(fBrowseMenu);

	auto* image = new BMenu("Image");
	AddCommandItem(image, kMsgDitherImage);
	image->AddSeparatorItem();
	AddCommandItem(image, kMsgRotate90);
	AddCommandItem(image, kMsgRotate270);
	image->AddSeparatorItem();
	AddCommandItem(image, kMsgMirrorVertical);
	AddCommandItem(image, kMsgMirrorHorizontal);
	image->AddSeparatorItem();
	AddCommandItem(image, kMsgInvert);
	bar->AddItem(image);
}

// Fresh items carry no marks, so each one is set here from the view or the window. That way a menu
// built later shows the state of that moment.
void PictraWindow::BuildViewMenu(BMenu* menu)
{
	AddCommandItem(menu, kMsgSlideShow);
	MarkMenuItem(menu, kMsgSlideShow, fImageView->SlideShowStarted());

	auto* delays = new BMenu(CommandLabel(kMsgSlideShowDelay));
	// The first delay menu built is the one MarkSlideShowDelay() keeps current. Later ones get
	// their mark from AddDelayItem() as they are built.
	if (fSlideShowDelayMenu == nullptr)
		fSlideShowDelayMenu = delays;
	delays->SetRadioMode(true);
	for (const DelayItem& delay : kDelays)
		AddDelayItem(delays, delay.label, delay.seconds);
	menu->AddItem(delays);
	menu->AddSeparatorItem();

	AddCommandItem(menu, kMsgOriginalSize);
	AddCommandItem(menu, kMsgZoomIn);
	AddCommandItem(menu, kMsgZoomOut);
	menu->AddSeparatorItem();
	AddCommandItem(menu, kMsgScaleBilinear);
	menu->AddSeparatorItem();
	AddCommandItem(menu, kMsgShrinkToWindow);
	AddCommandItem(menu, kMsgZoomToWindow);
	menu->AddSeparatorItem();
	AddCommandItem(menu, kMsgFullScreen);
	MarkMenuItem(menu, kMsgFullScreen, fFullScreen);
	AddCommandItem(menu, kMsgShowCaption);
	MarkMenuItem(menu, kMsgShowCaption, fShowCaption);

	MarkMenuItem(menu, kMsgScaleBilinear, fImageView->GetScaleBilinear());
	MarkMenuItem(menu, kMsgShrinkToWindow, fImageView->GetShrinkToBounds());
	MarkMenuItem(menu, kMsgZoomToWindow, fImageView->GetZoomToBounds());
	// AddCommandItem() used the zoomable flag as it was last worked out. This call recomputes it
	// from the view and corrects the zoom items just added.
	UpdateMenuStates(menu);
}

// kit::MenuAccess: the parts of the menu model (BMenu, BMenuItem, BPopUpMenu) that the window and
// the menu bar use and the program must not call: the ids the display server reports choices
// and openings by, shortcut lookup, the state sent to the display, opening (which lets a menu
// fill itself) and a pop-up menu's closing. Everything runs on the window's thread with the
// window locked.
#pragma once

#include "Menu.h"
#include "MenuItem.h"
#include "PopUpMenu.h"

namespace kit
{

struct MenuAccess {
	static int32 MenuId(const BMenu* menu) { return menu->MenuId(); }
	static int32 ItemId(const BMenuItem* item) { return item->Id(); }
	// Searched in the menu and every submenu below it.
	static BMenuItem* FindItemById(const BMenu* menu, int32 id) { return menu->FindItemById(id); }
	static BMenu* FindMenuById(BMenu* menu, int32 id) { return menu->FindMenuById(id); }
	// The item a Command-key press that typed `typed` with `typedModifiers` held chooses.
	static BMenuItem* FindShortcut(const BMenu* menu, uint32 typed, uint32 typedModifiers)
	{
		return menu->FindShortcut(typed, typedModifiers);
	}
	static bool IsEnabledInTree(const BMenu* menu) { return menu->IsEnabledInTree(); }
	static void BuildState(const BMenu* menu, MenuState* state) { menu->BuildState(state); }
	static void Opening(BMenu* menu) { menu->Opening(); }
	static void PopUpClosed(BPopUpMenu* menu, int32 itemId) { menu->Closed(itemId); }
};

} // namespace kit

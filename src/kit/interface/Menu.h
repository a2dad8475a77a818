// BMenu: a list of menu items (each owned by the menu), shown in a column (or, for a menu bar,
// a row). In radio mode marking one item unmarks the others. A menu is a model: the display
// server mirrors it natively; when it is about to open, AddDynamicItem(B_INITIAL_ADD) lets a
// subclass fill it (then B_PROCESSING while it returns true).
//
// A submenu belongs to the item that stands for it (Superitem()); a menu's window is that of the
// menu bar at the top of its chain, or the window that opened a pop-up menu.
//
// The window and the menu bar reach the menu model's ids, shortcuts and display state through
// kit::MenuAccess (MenuAccess.h).
#pragma once

#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Messenger.h"
#include "View.h"

class BMenuItem;
class BMessage;

namespace kit
{
struct MenuAccess;
struct MenuState;
} // namespace kit

class BMenu : public BView
{
public:
	enum add_state { B_INITIAL_ADD, B_PROCESSING, B_ABORT };

	explicit BMenu(const char* title, menu_layout layout = B_ITEMS_IN_COLUMN);
	~BMenu() override;

	bool AddItem(BMenuItem* item);
	bool AddItem(BMenuItem* item, int32 index);
	bool AddItem(BMenu* submenu);
	bool AddItem(BMenu* submenu, int32 index);
	bool AddSeparatorItem();
	bool RemoveItem(BMenuItem* item); // the item is the caller's again
	BMenuItem* RemoveItem(int32 index);
	bool RemoveItems(int32 index, int32 count, bool deleteItems = false);
	bool RemoveItem(BMenu* submenu);

	int32 CountItems() const { return int32(fItems.size()); }
	BMenuItem* ItemAt(int32 index) const;
	BMenu* SubmenuAt(int32 index) const;
	int32 IndexOf(const BMenuItem* item) const;
	int32 IndexOf(const BMenu* submenu) const;
	// The first item with this message code, here or in any submenu (depth first).
	BMenuItem* FindItem(uint32 command) const;
	BMenuItem* FindItem(const char* label) const;
	BMenuItem* FindMarked() const;
	int32 FindMarkedIndex() const;

	virtual void SetRadioMode(bool on);
	bool IsRadioMode() const { return fRadio; }
	void SetLabelFromMarked(bool on) { fLabelFromMarked = on; }
	bool IsLabelFromMarked() const { return fLabelFromMarked; }
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	status_t SetTargetForItems(BHandler* target);
	status_t SetTargetForItems(const BMessenger& messenger);

	BMenuItem* Superitem() const { return fSuperitem; }
	BMenu* Supermenu() const;
	menu_layout Layout() const { return fLayout; }

protected:
	virtual bool AddDynamicItem(add_state state);

private:
	friend class BMenuItem;
	friend class BPopUpMenu;
	friend struct kit::MenuAccess;

	// The ids the display server names menus and items by.
	int32 MenuId() const { return fId; }
	BMenuItem* FindItemById(int32 id) const;
	BMenu* FindMenuById(int32 id);
	// The first item (enabled or not, here or below) whose shortcut a Command-key press that
	// typed `typed` with `typedModifiers` held matches (kit::ShortcutKey).
	BMenuItem* FindShortcut(uint32 typed, uint32 typedModifiers) const;
	bool IsEnabledInTree() const; // this menu and every menu above it are enabled
	void BuildState(kit::MenuState* state) const;
	// The menu is about to open: dynamic items are added now, then every item's DrawContent().
	void Opening();
	void AddDynamicItems();
	// The window that delivers this menu's items by default.
	BWindow* TopWindow() const;
	void ItemMarked(BMenuItem* item);

	std::vector<BMenuItem*> fItems;
	BMenuItem* fSuperitem = nullptr;
	menu_layout fLayout;
	bool fRadio = false;
	bool fLabelFromMarked = false;
	bool fEnabled = true;
	int32 fId;
	BWindow* fOpener = nullptr; // pop-up menus: the window that opened it
};

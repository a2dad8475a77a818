// BPopUpMenu: a menu that opens at a screen point. Go(..., async = true) returns at once; the
// chosen item is invoked later on the thread of the window that opened the menu (its messages
// then reach their targets as if chosen from a menu bar), and a menu with SetAsyncAutoDestruct
// deletes itself when it closes. A synchronous Go waits on the calling window's thread (which
// keeps drawing) and returns the chosen item, or NULL.
#pragma once

#include "Menu.h"

class BPopUpMenu : public BMenu
{
public:
	explicit BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
	                    menu_layout layout = B_ITEMS_IN_COLUMN);
	~BPopUpMenu() override;

	BMenuItem* Go(BPoint screenWhere, bool deliversMessage = false, bool openAnyway = false,
	              bool async = false);
	BMenuItem* Go(BPoint screenWhere, bool deliversMessage, bool openAnyway, BRect clickToOpen,
	              bool async = false);
	void SetAsyncAutoDestruct(bool on) { fAutoDestruct = on; }
	bool AsyncAutoDestruct() const { return fAutoDestruct; }

private:
	friend struct kit::MenuAccess;

	// The display closed the menu (item id, or -1 when nothing was chosen).
	void Closed(int32 itemId);

	bool fAutoDestruct = false;
	bool fDelivers = false;
	bool fOpen = false;
	bool fAsync = false;
	BMenuItem* fChosen = nullptr;
};

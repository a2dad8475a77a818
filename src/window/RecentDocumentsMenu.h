// RecentDocumentsMenu: the "Open" submenu of the document window's File menu. Each time it is
// about to open it empties itself and lists anew the documents this application opened recently,
// as the roster records them (at most 20, newest first), leaving out those that no longer exist;
// each is an EntryMenuItem with the file's small icon, and choosing one sends B_REFS_RECEIVED
// with its reference to the application, which opens it in a new window.
//
// Invariant: between two openings the menu holds exactly the items of the last filling; it owns
// them and their icons.
#pragma once

#include "Menu.h"

class RecentDocumentsMenu : public BMenu
{
public:
	RecentDocumentsMenu(const char* title, menu_layout layout);

	// How many documents a filling lists at most.
	static constexpr int32 kMaxDocuments = 20;

protected:
	// Fills the menu on B_INITIAL_ADD; always false (nothing more to add).
	bool AddDynamicItem(add_state state) override;
};

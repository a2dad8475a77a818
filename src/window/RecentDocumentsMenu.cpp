/*
 * Rebuilds the menu inside one AddDynamicItem call: the old items are deleted, then each recent
 * document that still exists becomes an item aimed at be_app.
 */
#include "RecentDocumentsMenu.h"

#include "AppDefs.h"
#include "Application.h"
#include "Entry.h"
#include "EntryMenuItem.h"
#include "Message.h"
#include "PictraMessages.h"
#include "Roster.h"
#include "StorageDefs.h"

RecentDocumentsMenu::RecentDocumentsMenu(const char* title, menu_layout layout)
    : BMenu(title, layout)
{
}

bool RecentDocumentsMenu::AddDynamicItem(add_state state)
{
	if (state != B_INITIAL_ADD)
		return false;
	// A removed item belongs to the caller, hence the delete. The cast selects the overload taking
	// an index, since a bare 0 could also mean a null item pointer.
	while (BMenuItem* item = RemoveItem(int32(0)))
		delete item;

	BMessage list;
	be_roster->GetRecentDocuments(&list, kMaxDocuments, nullptr, APP_SIG);
	entry_ref ref;
	for (int32 i = 0; list.FindRef("refs", i, &ref) == B_OK; i++) {
		// Moved or deleted since it was recorded: left out.
		BEntry entry(&ref, false);
		char name[B_FILE_NAME_LENGTH];
		if (!entry.Exists() || entry.GetName(name) != B_OK)
			continue;
		auto* message = new BMessage(B_REFS_RECEIVED);
		message->AddRef("refs", &ref);
		auto* item = new EntryMenuItem(&ref, name, message);
		AddItem(item);
		item->SetTarget(be_app, nullptr);
	}
	return false;
}

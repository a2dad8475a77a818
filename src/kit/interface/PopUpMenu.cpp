/*
 * Opens a menu through the display server and brings the choice back to the window whose thread
 * called Go. Go records the opener and the delivery flags, registers the menu with that window and
 * sends the server a snapshot; Closed later turns the item id into an item. fOpen ties the two
 * together: it refuses a second Go and ends the synchronous wait.
 */
#include "PopUpMenu.h"

#include "DisplayServer.h"
#include "LooperAccess.h"
#include "MenuItem.h"
#include "Message.h"
#include "Window.h"
#include "WindowAccess.h"

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout)
{
	SetRadioMode(radioMode);
	SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::~BPopUpMenu()
{
	if (fOpen && fOpener != nullptr)
		kit::WindowAccess::UnregisterPopUp(fOpener, this);
}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool openAnyway, bool async)
{
	return Go(screenWhere, deliversMessage, openAnyway, BRect(), async);
}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool openAnyway,
                          BRect clickToOpen, bool async)
{
	DisplayServer* server = DisplayServer::Current();
	auto* window = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
	if (server == nullptr || window == nullptr || fOpen || CountItems() == 0) {
		if (async && fAutoDestruct)
			delete this;
		return nullptr;
	}
	fOpener = window;
	fDelivers = deliversMessage;
	fAsync = async;
	fOpen = true;
	fChosen = nullptr;
	Opening();
	kit::MenuState state;
	// The snapshot is built after Opening, so it includes changes to the items made there.
	BuildState(&state);
	kit::WindowAccess::RegisterPopUp(window, this);
	server->ShowPopUp(state, screenWhere, BMessenger(window));
	if (async)
		return nullptr;
	struct Wait {
		BPopUpMenu* menu;
	} wait{this};
	kit::LooperAccess::DispatchWhileWaiting(
	    window,
	    [](const BMessage* m, void*) {
		    return m->what == kit::kMsgPopUpDone || m->what == kit::kMsgUpdate;
	    },
	    [](void* cookie) { return !static_cast<Wait*>(cookie)->menu->fOpen; }, &wait,
	    B_INFINITE_TIMEOUT);
	return fChosen;
}

void BPopUpMenu::Closed(int32 itemId)
{
	fOpen = false;
	BMenuItem* item = itemId >= 0 ? FindItemById(itemId) : nullptr;
	fChosen = item;
	if (item != nullptr && fDelivers && item->IsEnabled())
		item->Invoke();
	// Deletion comes last because Invoke still needs the item. A synchronous menu is kept, since
	// Go has yet to read fOpen and fChosen.
	if (fAsync && fAutoDestruct)
		delete this;
}

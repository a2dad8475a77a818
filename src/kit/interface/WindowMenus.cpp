// BWindow's menus: items chosen and menus opening in the display, and the pop-up menus the
// window has open.
#include <algorithm>

#include "Menu.h"
#include "MenuAccess.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "PopUpMenu.h"
#include "View.h"
#include "Window.h"

namespace
{

// Walks depth first, so a bar comes before anything nested in it, and the children of a bar are
// searched too.
void AllMenuBars(BView* view, std::vector<BMenuBar*>* bars)
{
	if (auto* bar = dynamic_cast<BMenuBar*>(view))
		bars->push_back(bar);
	for (int32 i = 0; i < view->CountChildren(); i++)
		AllMenuBars(view->ChildAt(i), bars);
}

} // namespace

std::vector<BMenuBar*> BWindow::MenuBars() const
{
	std::vector<BMenuBar*> bars;
	for (BView* child : fChildren)
		AllMenuBars(child, &bars);
	return bars;
}

// The first bar in tree order that knows the id ends the search. A disabled item ends it too,
// without being invoked. A message without "item" leaves the id at -1.
void BWindow::HandleMenuChoice(BMessage* message)
{
	int32 id = -1;
	message->FindInt32("item", &id);
	for (BMenuBar* bar : MenuBars()) {
		if (BMenuItem* item = kit::MenuAccess::FindItemById(bar, id)) {
			if (item->IsEnabled())
				item->Invoke();
			return;
		}
	}
}

void BWindow::HandleMenuOpening(BMessage* message)
{
	int32 id = -1;
	message->FindInt32("menu", &id);
	std::vector<BMenuBar*> bars = MenuBars();
	// Runs before the id is looked up, so it is called even when no menu turns out to match.
	MenusBeginning();
	for (BMenuBar* bar : bars) {
		if (BMenu* menu = kit::MenuAccess::FindMenuById(bar, id)) {
			kit::MenuAccess::Opening(menu);
			return;
		}
	}
	// Open pop-ups are kept in a list of their own, so they are searched only after the menu bars
	// gave no match.
	for (BPopUpMenu* popUp : fPopUps)
		if (BMenu* menu = kit::MenuAccess::FindMenuById(popUp, id)) {
			kit::MenuAccess::Opening(menu);
			return;
		}
}

void BWindow::RegisterPopUp(BPopUpMenu* menu)
{
	if (std::find(fPopUps.begin(), fPopUps.end(), menu) == fPopUps.end())
		fPopUps.push_back(menu);
}

void BWindow::UnregisterPopUp(BPopUpMenu* menu)
{
	fPopUps.erase(std::remove(fPopUps.begin(), fPopUps.end(), menu), fPopUps.end());
}

void BWindow::HandlePopUpDone(BMessage* message)
{
	int32 menuId = -1, itemId = -1;
	message->FindInt32("menu", &menuId);
	message->FindInt32("item", &itemId);
	for (BPopUpMenu* popUp : fPopUps) {
		if (kit::MenuAccess::MenuId(popUp) != menuId)
			continue;
		// This erases from the vector being looped over, so the loop must not go on afterwards;
		// the return below sees to that. `popUp` is a copy of the pointer and stays usable for the
		// next call.
		UnregisterPopUp(popUp);
		kit::MenuAccess::PopUpClosed(popUp, itemId);
		return;
	}
}

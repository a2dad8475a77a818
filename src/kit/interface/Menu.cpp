/*
 * Keeps the item list and its links, and translates the tree for the display. Adding an item sets
 * its back pointer to the menu, and removing clears it; deleting a menu deletes its items, and
 * each item its submenu, so one delete takes down the whole tree. Searches, state building and
 * enabled checks follow the same links, down through Submenu() or up through Supermenu(). Before a
 * menu shows, Opening() lets it fill itself and its items prepare, so BuildState() must run after
 * it to include what they added.
 */
#include "Menu.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "Bitmap.h"
#include "DisplayServer.h"
#include "MenuItem.h"
#include "Message.h"
#include "SeparatorItem.h"
#include "ShortcutKey.h"
#include "SystemPalette.h"
#include "Window.h"

namespace
{
// Shares its counter space with nothing else: menu ids and item ids are reported separately.
std::atomic<int32> gNextMenuId{1};

// A bound on one menu's dynamic filling, so a subclass that always answers true cannot hang
// its window.
constexpr int32 kMaxDynamicSteps = 10000;

// An item's icon as the display takes it: 32-bit pixels as they are (B_RGB32 opaque), palette
// pixels through the system palette; NULL for none or another colour space.
std::shared_ptr<const kit::IconImage> IconState(const BBitmap* icon)
{
	if (icon == nullptr || !icon->IsValid())
		return nullptr;
	color_space space = icon->ColorSpace();
	if (space != B_RGBA32 && space != B_RGB32 && space != B_CMAP8)
		return nullptr;
	auto image = std::make_shared<kit::IconImage>();
	image->width = icon->Width();
	image->height = icon->Height();
	image->pixels.resize(size_t(image->width) * size_t(image->height));
	for (int32 y = 0; y < image->height; y++) {
		// Rows are stepped by BytesPerRow(), which may exceed the width in bytes; the output is
		// packed without padding.
		const uint8* row =
		    static_cast<const uint8*>(icon->Bits()) + size_t(y) * size_t(icon->BytesPerRow());
		uint32* out = image->pixels.data() + size_t(y) * size_t(image->width);
		for (int32 x = 0; x < image->width; x++) {
			if (space == B_CMAP8) {
				rgb_color c = kit::ColorForIndex(row[x]);
				out[x] =
				    uint32(c.alpha) << 24 | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
			} else {
				uint32 word;
				// memcpy reads the pixel without assuming that the row is aligned for uint32.
				std::memcpy(&word, row + size_t(x) * 4, 4);
				out[x] = space == B_RGB32 ? word | 0xff000000u : word;
			}
		}
	}
	return image;
}

} // namespace

BMenu::BMenu(const char* title, menu_layout layout)
    : BView(BRect(0, 0, 0, 0), title, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fLayout(layout),
      fId(gNextMenuId++)
{
}

BMenu::~BMenu()
{
	// The list is emptied and each back pointer cleared before the delete, because ~BMenuItem()
	// would otherwise call RemoveItem() and erase from the vector being walked.
	std::vector<BMenuItem*> items;
	items.swap(fItems);
	for (BMenuItem* item : items) {
		item->fMenu = nullptr;
		delete item;
	}
	// A superitem that outlives this menu must not delete it a second time.
	if (fSuperitem != nullptr && fSuperitem->fSubmenu == this)
		fSuperitem->fSubmenu = nullptr;
}

bool BMenu::AddItem(BMenuItem* item)
{
	return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
	// An item sits in one menu at a time, so one that still has a menu is refused; index may equal
	// CountItems(), which appends.
	if (item == nullptr || item->fMenu != nullptr || index < 0 || index > CountItems())
		return false;
	fItems.insert(fItems.begin() + index, item);
	item->fMenu = this;
	if (fRadio && item->IsMarked())
		ItemMarked(item);
	return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
	return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index)
{
	if (submenu == nullptr || submenu->fSuperitem != nullptr)
		return false;
	// The constructor makes the new item the submenu's superitem, which the check above relies on
	// to refuse a second insertion.
	auto* item = new BMenuItem(submenu);
	if (!AddItem(item, index)) {
		// Both links are cut first: ~BMenuItem() deletes its submenu, but after a refused
		// insertion that still belongs to the caller.
		item->fSubmenu = nullptr;
		submenu->fSuperitem = nullptr;
		delete item;
		return false;
	}
	return true;
}

bool BMenu::AddSeparatorItem()
{
	return AddItem(new BSeparatorItem());
}

bool BMenu::RemoveItem(BMenuItem* item)
{
	auto it = std::find(fItems.begin(), fItems.end(), item);
	if (item == nullptr || it == fItems.end())
		return false;
	fItems.erase(it);
	item->fMenu = nullptr;
	return true;
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
	BMenuItem* item = ItemAt(index);
	if (item != nullptr)
		RemoveItem(item);
	return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems)
{
	if (index < 0 || count < 0 || index + count > CountItems())
		return false;
	for (int32 i = 0; i < count; i++) {
		// The index stays put because each removal moves the rest down: index 2, count 3 removes
		// position 2 three times. Without deleteItems the items are merely detached, and the
		// caller must already hold pointers to them.
		BMenuItem* item = RemoveItem(index);
		if (deleteItems)
			delete item;
	}
	return true;
}

bool BMenu::RemoveItem(BMenu* submenu)
{
	if (submenu == nullptr || submenu->fSuperitem == nullptr)
		return false;
	BMenuItem* item = submenu->fSuperitem;
	if (!RemoveItem(item))
		return false;
	delete item;
	return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fItems.size())
		return nullptr;
	return fItems[size_t(index)];
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
	BMenuItem* item = ItemAt(index);
	return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
	auto it = std::find(fItems.begin(), fItems.end(), item);
	return it == fItems.end() ? -1 : int32(it - fItems.begin());
}

int32 BMenu::IndexOf(const BMenu* submenu) const
{
	for (size_t i = 0; i < fItems.size(); i++)
		if (fItems[i]->Submenu() == submenu)
			return int32(i);
	return -1;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
	for (BMenuItem* item : fItems) {
		if (item->Message() != nullptr && item->Message()->what == command)
			return item;
		if (item->Submenu() != nullptr)
			if (BMenuItem* found = item->Submenu()->FindItem(command))
				return found;
	}
	return nullptr;
}

BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	for (BMenuItem* item : fItems) {
		if (strcmp(item->Label(), label) == 0)
			return item;
		if (item->Submenu() != nullptr)
			if (BMenuItem* found = item->Submenu()->FindItem(label))
				return found;
	}
	return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
	for (BMenuItem* item : fItems)
		if (item->IsMarked())
			return item;
	return nullptr;
}

int32 BMenu::FindMarkedIndex() const
{
	// With nothing marked this looks up NULL, which AddItem() never stores, so the answer is -1.
	return IndexOf(FindMarked());
}

void BMenu::SetRadioMode(bool on)
{
	fRadio = on;
	if (on) {
		// Only the first marked item stays marked.
		if (BMenuItem* marked = FindMarked())
			ItemMarked(marked);
	}
}

void BMenu::ItemMarked(BMenuItem* item)
{
	// Writing fMarked directly bypasses the virtual SetMarked(), so unmarking calls no override.
	for (BMenuItem* other : fItems)
		if (other != item && other->fMarked)
			other->fMarked = false;
}

void BMenu::SetEnabled(bool enabled)
{
	fEnabled = enabled;
}

bool BMenu::IsEnabled() const
{
	return fEnabled;
}

bool BMenu::IsEnabledInTree() const
{
	for (const BMenu* menu = this; menu != nullptr; menu = menu->Supermenu()) {
		if (!menu->fEnabled)
			return false;
		// Reads the item's own flag, since IsEnabled() would test the submenu again, which was
		// just done.
		if (menu->fSuperitem != nullptr && !menu->fSuperitem->fEnabled)
			return false;
	}
	return true;
}

status_t BMenu::SetTargetForItems(BHandler* target)
{
	for (BMenuItem* item : fItems) {
		status_t result = item->SetTarget(target);
		if (result != B_OK)
			return result;
	}
	return B_OK;
}

status_t BMenu::SetTargetForItems(const BMessenger& messenger)
{
	for (BMenuItem* item : fItems)
		item->SetTarget(messenger);
	return B_OK;
}

BMenu* BMenu::Supermenu() const
{
	return fSuperitem != nullptr ? fSuperitem->Menu() : nullptr;
}

BMenuItem* BMenu::FindItemById(int32 id) const
{
	for (BMenuItem* item : fItems) {
		if (item->Id() == id)
			return item;
		if (item->Submenu() != nullptr)
			if (BMenuItem* found = item->Submenu()->FindItemById(id))
				return found;
	}
	return nullptr;
}

BMenu* BMenu::FindMenuById(int32 id)
{
	if (fId == id)
		return this;
	for (BMenuItem* item : fItems)
		if (item->Submenu() != nullptr)
			if (BMenu* found = item->Submenu()->FindMenuById(id))
				return found;
	return nullptr;
}

BMenuItem* BMenu::FindShortcut(uint32 typed, uint32 typedModifiers) const
{
	for (BMenuItem* item : fItems) {
		uint32 itemModifiers = 0;
		char shortcut = item->Shortcut(&itemModifiers);
		// The cast to uint8 keeps a character above 0x7f from turning negative where char is
		// signed.
		if (shortcut != 0 &&
		    kit::ShortcutKey::Matches(uint8(shortcut), itemModifiers, typed, typedModifiers))
			return item;
		if (item->Submenu() != nullptr)
			if (BMenuItem* found = item->Submenu()->FindShortcut(typed, typedModifiers))
				return found;
	}
	return nullptr;
}

void BMenu::BuildState(kit::MenuState* state) const
{
	state->id = fId;
	state->title = Name() != nullptr ? Name() : "";
	// A submenu shows under its superitem's label, which may have changed since it was copied from
	// the menu's name.
	if (fSuperitem != nullptr)
		state->title = fSuperitem->Label();
	state->radio = fRadio;
	// Any menu may fill itself on opening, so every one asks to be told.
	state->dynamic = true;
	state->items.clear();
	state->items.reserve(fItems.size());
	for (const BMenuItem* item : fItems) {
		kit::MenuState::Item entry;
		entry.id = item->Id();
		entry.label = item->Label();
		entry.command = item->Message() != nullptr ? item->Message()->what : 0;
		entry.shortcut = item->Shortcut(&entry.modifiers);
		entry.trigger = item->Trigger();
		// For a submenu's item this also takes in the submenu's own enabled flag.
		entry.enabled = item->IsEnabled();
		entry.marked = item->IsMarked();
		entry.separator = dynamic_cast<const BSeparatorItem*>(item) != nullptr;
		entry.icon = IconState(item->Icon());
		if (item->Submenu() != nullptr) {
			entry.submenu = std::make_shared<kit::MenuState>();
			item->Submenu()->BuildState(entry.submenu.get());
		}
		state->items.push_back(std::move(entry));
	}
}

bool BMenu::AddDynamicItem(add_state state)
{
	return false;
}

void BMenu::Opening()
{
	// Filling comes first so that new items are prepared too. The loop walks a copy of the list,
	// so DrawContent() may add or remove items, but must not delete one still to be visited.
	AddDynamicItems();
	// The display is about to draw the items.
	for (BMenuItem* item : std::vector<BMenuItem*>(fItems))
		item->DrawContent();
}

void BMenu::AddDynamicItems()
{
	// Returning false at either stage ends the filling normally; B_ABORT is sent after 10000
	// B_PROCESSING calls that all returned true.
	if (!AddDynamicItem(B_INITIAL_ADD))
		return;
	for (int32 step = 0; step < kMaxDynamicSteps; step++)
		if (!AddDynamicItem(B_PROCESSING))
			return;
	AddDynamicItem(B_ABORT);
}

BWindow* BMenu::TopWindow() const
{
	const BMenu* top = this;
	while (top->Supermenu() != nullptr)
		top = top->Supermenu();
	if (top->Window() != nullptr)
		return top->Window();
	// The opener is read from the top of the chain, so items deep in a pop-up menu's submenus
	// reach the same window; NULL means neither exists.
	return top->fOpener;
}

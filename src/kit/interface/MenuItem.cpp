/*
 * Holds an item's state and sends its message when chosen. Links run both ways: the menu sets
 * fMenu when it takes the item, and an item made for a submenu registers as its superitem.
 * Invoke() checks the enabled state, updates a radio menu's mark, then sends an extended copy
 * through BInvoker, which falls back to DefaultTarget().
 */
#include "MenuItem.h"

#include <atomic>

#include "Menu.h"
#include "Message.h"
#include "OS.h"
#include "Window.h"

namespace
{
std::atomic<int32> gNextItemId{1};
}

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr), fLabel(label != nullptr ? label : ""), fShortcut(shortcut),
      fModifiers(modifiers), fId(gNextItemId++)
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, nullptr), fSubmenu(submenu), fId(gNextItemId++)
{
	if (submenu != nullptr) {
		fLabel = submenu->Name() != nullptr ? submenu->Name() : "";
		submenu->fSuperitem = this;
	}
}

BMenuItem::~BMenuItem()
{
	// Leaving the menu first keeps it from holding a dangling pointer; ~BMenu() has already
	// cleared fMenu when it deletes its items.
	if (fMenu != nullptr)
		fMenu->RemoveItem(this);
	delete fSubmenu;
}

void BMenuItem::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
}

void BMenuItem::SetEnabled(bool enabled)
{
	fEnabled = enabled;
}

bool BMenuItem::IsEnabled() const
{
	if (fSubmenu != nullptr)
		return fEnabled && fSubmenu->IsEnabled();
	return fEnabled;
}

void BMenuItem::SetMarked(bool marked)
{
	if (marked == fMarked)
		return;
	fMarked = marked;
	if (marked && fMenu != nullptr && fMenu->IsRadioMode())
		fMenu->ItemMarked(this);
}

void BMenuItem::SetTrigger(char trigger)
{
	fTrigger = trigger;
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
	fShortcut = shortcut;
	fModifiers = modifiers;
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

status_t BMenuItem::Invoke(BMessage* message)
{
	if (!IsEnabled())
		return B_ERROR;
	// Marking precedes the message check, so a radio item without a message is still marked
	// although Invoke() returns B_BAD_VALUE.
	if (fMenu != nullptr && fMenu->IsRadioMode())
		SetMarked(true);
	BMessage* source = message != nullptr ? message : Message();
	if (source == nullptr)
		return B_BAD_VALUE;
	// The extra fields go into a copy, otherwise they would pile up in the item's own message with
	// every call.
	BMessage copy(*source);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("index", fMenu != nullptr ? fMenu->IndexOf(this) : -1);
	return BInvoker::Invoke(&copy);
}

BMessenger BMenuItem::DefaultTarget() const
{
	// Looked up per call, so moving the item to another window's menu changes the target.
	BWindow* window = fMenu != nullptr ? fMenu->TopWindow() : nullptr;
	return window != nullptr ? BMessenger(window) : BMessenger();
}

void BMenuItem::DrawContent() {}

void BMenuItem::GetContentSize(float* width, float* height)
{
	if (width != nullptr)
		*width = be_plain_font->StringWidth(fLabel.c_str());
	if (height != nullptr) {
		font_height fh;
		be_plain_font->GetHeight(&fh);
		*height = fh.ascent + fh.descent + fh.leading;
	}
}

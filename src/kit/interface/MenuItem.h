// BMenuItem: one entry of a menu: a label, a message sent when it is chosen, an optional
// shortcut (Command + a character, plus Shift or Option as given), a trigger character, enabled
// and marked states, or a submenu it stands for (the item owns that submenu).
//
// Invoke() sends a copy of the item's message, with "when", "source" (the item) and "index" (its
// place in its menu) added, to the item's target; without a target, to the window that holds the
// menu. Every item has a process-unique id that the display server uses to report a choice.
//
// Custom items: native menus draw every item themselves, its label and, in front of it, the
// icon Icon() gives (none by default). The menu calls each item's DrawContent() as the menu
// opens, before the display shows it, so that an item can load what it shows there; the icon
// it gives afterwards is the one the display shows, scaled to the menu's icon size.
#pragma once

#include <string>

#include "Archivable.h"
#include "Invoker.h"
#include "Rect.h"

class BBitmap;
class BMenu;
class BMessage;

namespace kit
{
struct MenuAccess;
}

class BMenuItem : public BArchivable, public BInvoker
{
public:
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	~BMenuItem() override;

	virtual void SetLabel(const char* label);
	const char* Label() const { return fLabel.c_str(); }
	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;
	virtual void SetMarked(bool marked);
	bool IsMarked() const { return fMarked; }
	virtual void SetTrigger(char trigger);
	char Trigger() const { return fTrigger; }
	virtual void SetShortcut(char shortcut, uint32 modifiers);
	char Shortcut(uint32* modifiers = nullptr) const;

	BMenu* Submenu() const { return fSubmenu; }
	BMenu* Menu() const { return fMenu; }
	BRect Frame() const { return BRect(); }

	status_t Invoke(BMessage* message = nullptr) override;

	// Drawing hooks of custom items; native menus show the label and Icon().
	virtual void DrawContent();
	virtual void GetContentSize(float* width, float* height);
	// The picture shown in front of the label, owned by the item; NULL for none.
	virtual const BBitmap* Icon() const { return nullptr; }

protected:
	BMessenger DefaultTarget() const override;

private:
	friend class BMenu;
	friend struct kit::MenuAccess;

	int32 Id() const { return fId; }

	std::string fLabel;
	BMenu* fSubmenu = nullptr;
	BMenu* fMenu = nullptr;
	char fShortcut = 0;
	uint32 fModifiers = 0;
	char fTrigger = 0;
	bool fEnabled = true;
	bool fMarked = false;
	int32 fId;
};

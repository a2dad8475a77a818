// EntryMenuItem: a menu item that stands for a file (fEntry) and shows the file's 16 x 16 icon in
// front of its name.
//
// The icon is looked for when the item is first drawn — in the native menus the kit uses, when
// its menu opens and calls DrawContent() — and, while none was found, again at every drawing; the
// first of these wins: the file's own icon (BNodeInfo::GetIcon, the desktop's thumbnail of it),
// its type's icon, its supertype's. Native menus place the icon and the label themselves (Icon()
// hands the icon over): the icon sits in the menu's icon column, the label to the right of it,
// and its transparent pixels show the menu behind. GetContentSize keeps the item's own measure:
// the label's width plus kLabelOffset, at least kIconSide high.
//
// Invariant: fSmallIcon is NULL or a kIconSide-square B_RGBA32 bitmap the item owns (true colour
// with alpha, as desktop themes draw their icons).
#pragma once

#include "EntryRef.h"
#include "MenuItem.h"

class BBitmap;
class BMessage;
class BMimeType;

class EntryMenuItem : public BMenuItem
{
public:
	EntryMenuItem(entry_ref* ref, const char* label, BMessage* message, char shortcut = 0,
	              uint32 modifiers = 0);
	~EntryMenuItem() override;

	void GetContentSize(float* width, float* height) override;
	void DrawContent() override;
	const BBitmap* Icon() const override { return fSmallIcon; }

	const entry_ref& Entry() const { return fEntry; }

	// The icon's side in pixels, and where the label begins, from where the icon begins.
	static constexpr int32 kIconSide = 16;
	static constexpr float kLabelOffset = 20;

private:
	// A new icon for the file (the caller's), or NULL when none was found.
	BBitmap* LoadIcon();
	// A new icon of the type (the caller's), or NULL.
	BBitmap* GetIcon(BMimeType* type);

	entry_ref fEntry;
	BBitmap* fSmallIcon;
};

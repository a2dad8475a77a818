/*
 * Finds a mini icon for the entry at drawing time and leaves the drawing itself to the base item.
 * DrawContent fills fSmallIcon through LoadIcon, which asks the node first, then its MIME type,
 * then the supertype. An attempt that fails frees its bitmap, so callers get a filled bitmap or
 * NULL.
 */
#include "EntryMenuItem.h"

#include "Bitmap.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"

namespace
{

BBitmap* NewIconBitmap()
{
	// BRect includes its right and bottom edges, so 0 to 15 spans 16 pixels.
	constexpr float last = EntryMenuItem::kIconSide - 1;
	return new BBitmap(BRect(0, 0, last, last), B_RGBA32);
}

} // namespace

EntryMenuItem::EntryMenuItem(entry_ref* ref, const char* label, BMessage* message, char shortcut,
                             uint32 modifiers)
    : BMenuItem(label, message, shortcut, modifiers), fSmallIcon(nullptr)
{
	if (ref != nullptr)
		fEntry = *ref;
}

EntryMenuItem::~EntryMenuItem()
{
	delete fSmallIcon;
}

void EntryMenuItem::GetContentSize(float* width, float* height)
{
	BMenuItem::GetContentSize(width, height);
	// A label measuring 50 by 12 becomes 70 by 16; a height of 18 stays 18.
	if (width != nullptr)
		*width += kLabelOffset;
	if (height != nullptr && *height < kIconSide)
		*height = kIconSide;
}

void EntryMenuItem::DrawContent()
{
	// The native menu draws the label and Icon() in front of it; what falls to the item is
	// finding the icon.
	if (fSmallIcon == nullptr)
		fSmallIcon = LoadIcon();
	BMenuItem::DrawContent();
}

BBitmap* EntryMenuItem::LoadIcon()
{
	BNode node(&fEntry);
	BNodeInfo info(&node);
	BBitmap* icon = NewIconBitmap();
	if (info.GetIcon(icon, B_MINI_ICON) == B_OK)
		return icon;
	delete icon;

	char name[B_MIME_TYPE_LENGTH];
	if (info.GetType(name) != B_OK)
		return nullptr;
	BMimeType type(name);
	if (type.InitCheck() != B_OK)
		return nullptr;
	if (BBitmap* typeIcon = GetIcon(&type))
		return typeIcon;
	BMimeType supertype;
	if (type.GetSupertype(&supertype) == B_OK)
		return GetIcon(&supertype);
	return nullptr;
}

BBitmap* EntryMenuItem::GetIcon(BMimeType* type)
{
	BBitmap* icon = NewIconBitmap();
	if (type->GetIcon(icon, B_MINI_ICON) == B_OK)
		return icon;
	delete icon;
	return nullptr;
}

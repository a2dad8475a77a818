/*
 * Disables the item through BMenuItem once; later SetEnabled calls do nothing.
 */
#include "SeparatorItem.h"

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
	BMenuItem::SetEnabled(false);
}

void BSeparatorItem::SetEnabled(bool enabled) {}

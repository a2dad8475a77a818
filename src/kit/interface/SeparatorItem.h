// BSeparatorItem: a line between groups of items; it is never enabled and sends nothing.
#pragma once

#include "MenuItem.h"

class BSeparatorItem : public BMenuItem
{
public:
	BSeparatorItem();
	void SetEnabled(bool enabled) override;
};

// BMenuBar: the row of menus at the top of a window, shown as the display's native menu bar.
// Its frame is the one given (it is not resized to fit); the first menu bar attached to a window
// becomes the window's key menu bar. Its top-level items are the menus; their items' shortcuts
// work whether the bar is visible or not.
#pragma once

#include "Menu.h"

class BMenuBar : public BMenu
{
public:
	BMenuBar(BRect frame, const char* name,
	         uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
	         menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
	~BMenuBar() override;

	void AttachedToWindow() override;
	void DetachedFromWindow() override;

private:
	bool IsNativeWidget() const override { return true; }
	void GetWidgetState(kit::WidgetState* state) const override;
};

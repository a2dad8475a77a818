/*
 * Sets up the bar's frame and colour and describes it to the display: each top-level item becomes
 * one MenuState, built through MenuAccess from its submenu if it has one.
 */
#include "MenuBar.h"

#include "DisplayServer.h"
#include "MenuAccess.h"
#include "MenuItem.h"
#include "Window.h"

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(name, layout)
{
	MoveTo(frame.LeftTop());
	ResizeTo(frame.Width(), frame.Height());
	SetResizingMode(resizingMode);
	SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenuBar::~BMenuBar() = default;

void BMenuBar::AttachedToWindow()
{
	if (Window()->KeyMenuBar() == nullptr)
		Window()->SetKeyMenuBar(this);
}

void BMenuBar::DetachedFromWindow() {}

void BMenuBar::GetWidgetState(kit::WidgetState* state) const
{
	state->kind = kit::kWidgetMenuBar;
	state->enabled = IsEnabled();
	for (int32 i = 0; i < CountItems(); i++) {
		BMenuItem* item = ItemAt(i);
		kit::MenuState menu;
		// An item without a submenu and with id 7 goes out as menu -7; real menu ids count up from
		// 1, so the sign tells them apart.
		if (item->Submenu() != nullptr) {
			kit::MenuAccess::BuildState(item->Submenu(), &menu);
		} else {
			// An item directly in the bar: a menu without items that stands for it.
			menu.id = -kit::MenuAccess::ItemId(item);
			menu.title = item->Label();
		}
		// Disabling a top-level item disables the direct entries of its menu.
		if (!item->IsEnabled()) {
			for (auto& entry : menu.items)
				entry.enabled = false;
		}
		state->menus.push_back(std::move(menu));
	}
}

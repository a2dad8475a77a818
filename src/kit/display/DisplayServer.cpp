/*
 * Keeps the process-wide pointer to the installed server and compares the menu, icon and widget
 * descriptions by value. Equality nests: a widget compares its menus, a menu its items, an item
 * its icon and submenu, so one widget test reaches the deepest submenu.
 */
#include "DisplayServer.h"

#include <atomic>

namespace
{
// Atomic so looper threads can read it during an Install; this protects the pointer, not the
// server's lifetime.
std::atomic<DisplayServer*> gServer{nullptr};
}

bool DisplayServer::ThemeIcon(const std::vector<std::string>& names, int32 size,
                              kit::IconImage* image)
{
	return false;
}

DisplayServer* DisplayServer::Current()
{
	return gServer.load();
}

void DisplayServer::Install(DisplayServer* server)
{
	gServer.store(server);
	kit::MainLoop::Install(server);
	kit::ClipboardBackend::Install(server);
}

namespace kit
{

bool MenuState::Item::operator==(const Item& o) const
{
	if (id != o.id || label != o.label || command != o.command || shortcut != o.shortcut ||
	    modifiers != o.modifiers || trigger != o.trigger || enabled != o.enabled ||
	    marked != o.marked || separator != o.separator)
		return false;
	// Presence must match first, because the lines below test only this side's pointer before
	// dereferencing both.
	if ((submenu == nullptr) != (o.submenu == nullptr) || (icon == nullptr) != (o.icon == nullptr))
		return false;
	// A shared icon object skips the pixel comparison.
	if (icon != nullptr && icon != o.icon && !(*icon == *o.icon))
		return false;
	return submenu == nullptr || *submenu == *o.submenu;
}

bool IconImage::operator==(const IconImage& o) const
{
	// Dimensions count too: 2x8 and 4x4 both hold 16 words.
	return width == o.width && height == o.height && pixels == o.pixels;
}

bool MenuState::operator==(const MenuState& o) const
{
	return id == o.id && title == o.title && radio == o.radio && dynamic == o.dynamic &&
	       items == o.items;
}

bool WidgetState::operator==(const WidgetState& o) const
{
	// Floats compare exactly, so a NaN makes a state unequal even to itself.
	return token == o.token && name == o.name && kind == o.kind && frame == o.frame &&
	       visible == o.visible && enabled == o.enabled && label == o.label && text == o.text &&
	       value == o.value && fvalue == o.fvalue && min == o.min && max == o.max &&
	       proportion == o.proportion && smallStep == o.smallStep && bigStep == o.bigStep &&
	       direction == o.direction && isDefault == o.isDefault && border == o.border &&
	       divider == o.divider && labelAlign == o.labelAlign && textAlign == o.textAlign &&
	       menus == o.menus && accessibleRole == o.accessibleRole &&
	       accessibleName == o.accessibleName && accessibleDescription == o.accessibleDescription &&
	       focused == o.focused;
}

} // namespace kit

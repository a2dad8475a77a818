// KitAccessible: kit windows as assistive technology sees them, through Qt's accessibility (AT-SPI
// on Linux, by Qt's bridge). A window is a window (a dialog when modal); its content (the widget
// that shows the front buffer) has as children, in the kit's view order, the native widgets
// (Qt's own interfaces, named by their labels or by the name the kit gave) and the views the kit
// draws (kWidgetDrawn): an interface each, with the role, name, description, frame and focus the
// kit gave the view. The application is named after the last part of the desktop entry's id
// ("Pictra" for org.pictra.Pictra), not the application name Qt puts in WM_CLASS.
//
// Interfaces are made only when assistive technology asks for them (a factory Qt calls), and the
// events that tell of changes are sent only while Qt's bridge is active: a program without a
// screen reader makes none of them. Main thread only.
#pragma once

#include <QAccessible>
#include <map>

#include "DisplayServer.h"

namespace kit
{

class KitWindowWidget;

// Qt asks the factory installed here for the content widgets' and the application's interfaces.
// `applicationName` is what the application is called.
void InstallAccessibility(const QString& applicationName);

// The interfaces of one window's drawn views (owned by its KitWindowWidget): each made when first
// asked for and kept while its view is there, so assistive technology knows it by one id.
class WindowAccessibility
{
public:
	explicit WindowAccessibility(KitWindowWidget* window);
	~WindowAccessibility();

	// The interface of the drawn view `token` (NULL when the window has no such view).
	QAccessibleInterface* Drawn(int32 token);
	// The kit sent the states of its views: `before` is the view's last state (NULL for a view
	// that is new), `after` the one now shown. Tells assistive technology what changed.
	void Changed(const WidgetState* before, const WidgetState& after);
	// The view `token` goes away (called while its state is still there): so does its interface.
	void Removed(int32 token);
	// The window's content took the keyboard focus: the drawn view with the kit's focus has it.
	void FocusIn();

private:
	KitWindowWidget* fWindow;
	std::map<int32, QAccessible::Id> fIds;
};

// The role a kit view is presented with.
QAccessible::Role RoleFor(accessible_role role);

} // namespace kit

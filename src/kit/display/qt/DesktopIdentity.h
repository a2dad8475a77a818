// DesktopIdentity: how the desktop knows the program's windows, by the id of its desktop entry
// ("org.pictra.Pictra", kit::SetDesktopEntry), and the start-up it waits for. Main thread only.
//
//   X11 WM_CLASS     Qt takes the instance name from "-name" among the QApplication's arguments
//                    (else argv[0]) and the class from the application name: both are the id, as
//                    the entry's StartupWMClass says.
//   Wayland app id   the desktop file name (QGuiApplication::desktopFileName), the id.
//   window icon      the icon theme's icon of the id (the installed hicolor one), else the one the
//                    program carries (Qt resources ":/desktop/ID/SIZE.png"), set on the
//                    application, so every window has it (X11's _NET_WM_ICON; Wayland windows show
//                    the desktop entry's icon instead); in the sizes panels and task switchers
//                    use, not every size the theme has.
//   start-up         X11: Qt answers DESKTOP_STARTUP_ID itself with the "remove" message when the
//                    first window maps. Wayland: Qt 6.4 ignores XDG_ACTIVATION_TOKEN, so the first
//                    window shown activates itself with it (xdg-activation-v1, WaylandActivation).
//
// Nothing of this waits for the first frame: the icon (its files are read and decoded) and the
// activation follow the first paint of a window, on the next turn of the event loop.
#pragma once

#include <QIcon>
#include <QString>

class QWindow;

namespace kit
{

class DesktopIdentity
{
public:
	// Before the QApplication is made: `id` ("" for none) is the desktop entry, and the
	// environment's start-up token for Wayland is read. Fills the QApplication's arguments (kept
	// for the process's life): the program's name and, with an id, "-name ID".
	static void Prepare(const QString& id, int* argc, char*** argv);
	// Once the QApplication exists: the application name, and the watch for the first paint.
	static void Apply();

	// The icon the application's windows carry: the id's themed icon (or the program's own) at
	// the sizes of kIconSizes; a null icon when there is neither.
	static QIcon ApplicationIcon(const QString& id);
	static constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128};

	// The first window has painted (the watch Apply installs calls it): what waits for that runs.
	static void FirstWindowPainted(QWindow* window);
};

} // namespace kit

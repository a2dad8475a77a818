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
//   start-up         Qt completes it: on X11 it answers DESKTOP_STARTUP_ID with the "remove"
//                    message when the first window maps; on Wayland it hands XDG_ACTIVATION_TOKEN
//                    to the compositor (xdg-activation-v1) with the first window's surface.
//
// Nothing of this waits for the first frame: the icon (its files are read and decoded) follows
// the first paint of a window, on the next turn of the event loop.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

namespace kit
{

class DesktopIdentity
{
public:
	// Before the QApplication is made: `id` ("" for none) is the desktop entry. Fills the
	// QApplication's arguments (kept for the process's life): the program's name, with an id
	// "-name ID", then the process's own `userArgc` arguments of `userArgv` after its argv[0]
	// (none when NULL), so that Qt takes the options that are its own and a "-name" given there
	// wins over the id.
	static void Prepare(const QString& id, int userArgc, char** userArgv, int* argc, char*** argv);
	// Once the QApplication is made from what Prepare filled: the arguments Qt left, without the
	// "-name ID" that Prepare added (a platform that does not take "-name" leaves it there).
	static std::vector<char*> LeftByQt(int argc, char** argv);
	// Once the QApplication exists: the application name, and (where windows carry icons) the
	// watch for the first paint, after which the icon is set.
	static void Apply();

	// The icon the application's windows carry: the id's themed icon (or the program's own) at
	// the sizes of kIconSizes; a null icon when there is neither.
	static QIcon ApplicationIcon(const QString& id);
	static constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128};

	// The first window has painted (the watch Apply installs calls it): the icon is set.
	static void FirstWindowPainted();
};

} // namespace kit

// WaylandActivation: a window asks the compositor to activate it with a token it was given
// (xdg-activation-v1, "activate"): the token the launcher handed over in XDG_ACTIVATION_TOKEN,
// which ends the launcher's start-up feedback and lets the new window take the focus. Qt 6.4 binds
// the protocol but offers no way to hand it a token, so this speaks it itself, on Qt's own
// connection (the display and the window's surface from Qt's native interface) with an event
// queue of its own. libwayland-client is the one Qt's Wayland plugin has loaded; nothing is loaded
// or linked for X11. Main thread only.
#pragma once

#include <QString>

class QWindow;

namespace kit
{
// True when the request went to the compositor: Wayland, a compositor with xdg-activation-v1, and
// a window with a surface. The compositor decides what it does with the token.
bool ActivateWithToken(QWindow* window, const QString& token);
} // namespace kit

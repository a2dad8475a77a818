/*
 * Collects the points where other windows' contents start and moves a wanted point until it
 * coincides with none of them. OthersTaken joins the program's own windows, known to Qt, with
 * those of other processes, read from the X server. Measured derives the decoration from a window
 * already framed. Apart takes both results as plain values and does only arithmetic, comparing
 * points for exact equality, so windows that merely overlap do not count.
 */
#include "WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace kit::placement
{

namespace
{

// The program's other top-level windows that are shown as plain windows.
std::vector<const QWidget*> Others(const QWidget* window)
{
	std::vector<const QWidget*> others;
	for (const QWidget* other : QApplication::topLevelWidgets())
		if (other != window && other->isVisible() && other->windowType() == Qt::Window &&
		    !other->isFullScreen() && !other->isMinimized())
			others.push_back(other);
	return others;
}

// xcb hands out replies allocated with malloc, which the caller has to free.
template <typename T> struct FreeReply {
	void operator()(T* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply<T>>;

// The content top lefts of the shown windows of other processes whose WM_CLASS class is `id`, as
// the X server has them (the window manager's client list); none where there is no X server.
std::vector<QPoint> OtherProcessesTaken(const QString& id, const std::vector<WId>& own)
{
	auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
	if (x11 == nullptr || id.isEmpty())
		return {};
	xcb_connection_t* c = x11->connection();
	const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
	if (screen == nullptr)
		return {};
	static constexpr char kClientList[] = "_NET_CLIENT_LIST";
	// The 1 asks only for an atom that already exists; if no client ever created the name, the
	// answer is XCB_ATOM_NONE and the search ends.
	Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
	    c, xcb_intern_atom(c, 1, uint16_t(std::strlen(kClientList)), kClientList), nullptr));
	if (atom == nullptr || atom->atom == XCB_ATOM_NONE)
		return {};
	Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
	    c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr));
	// A property that is not set comes back with format 0, so this also covers a missing client
	// list.
	if (list == nullptr || list->format != 32)
		return {};
	const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
	const int count = xcb_get_property_value_length(list.get()) / 4;
	// All requests go out before the first reply is awaited: 20 windows cost about one round trip
	// instead of 60.
	struct Asked {
		xcb_get_property_cookie_t wmClass;
		xcb_get_window_attributes_cookie_t attributes;
		xcb_translate_coordinates_cookie_t origin;
	};
	std::vector<Asked> asked;
	std::vector<xcb_window_t> others;
	for (int i = 0; i < count; i++) {
		// The program's own windows come from Qt with stricter conditions; without this skip its
		// dialogs and full-screen windows would return through the class match.
		if (std::find(own.begin(), own.end(), WId(windows[i])) != own.end())
			continue;
		others.push_back(windows[i]);
		asked.push_back(
		    {xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
		     xcb_get_window_attributes(c, windows[i]),
		     xcb_translate_coordinates(c, windows[i], screen->root, 0, 0)});
	}
	const QByteArray wanted = id.toUtf8();
	std::vector<QPoint> taken;
	for (const Asked& a : asked) {
		// All three replies are fetched before any is tested, so none stays queued in the
		// connection. A window closed in the meantime gives null replies and is skipped.
		Reply<xcb_get_property_reply_t> wmClass(xcb_get_property_reply(c, a.wmClass, nullptr));
		Reply<xcb_get_window_attributes_reply_t> attributes(
		    xcb_get_window_attributes_reply(c, a.attributes, nullptr));
		Reply<xcb_translate_coordinates_reply_t> origin(
		    xcb_translate_coordinates_reply(c, a.origin, nullptr));
		if (wmClass == nullptr || attributes == nullptr || origin == nullptr ||
		    attributes->map_state != XCB_MAP_STATE_VIEWABLE)
			continue;
		// "instance\0class\0": the class is the second string.
		const QByteArray value(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
		                       xcb_get_property_value_length(wmClass.get()));
		const QList<QByteArray> parts = value.split('\0');
		if (parts.size() >= 2 && parts[1] == wanted)
			taken.emplace_back(origin->dst_x, origin->dst_y);
	}
	return taken;
}

} // namespace

QPoint Apart(QPoint wanted, const std::vector<QPoint>& taken, Decoration decoration,
             const QRect& screen)
{
	// At least 1, so that a style without a title bar height still moves the point.
	const int step = std::max(1, decoration.titleBar);
	// Places are content corners, so room is left for the decoration: a screen at (0, 0) with a
	// title bar of 30 and a border of 4 gives (4, 30).
	const QPoint corner(screen.left() + decoration.leftBorder, screen.top() + decoration.titleBar);
	QPoint place = wanted;
	// Wrapping happens once; otherwise a very small screen would send each try back to the same
	// corner.
	bool wrapped = false;
	// With (100, 100) and (130, 130) taken and a step of 30, a window wanted at (100, 100) ends at
	// (160, 160) on the third try.
	for (size_t tries = 0; tries <= taken.size(); tries++) {
		if (std::find(taken.begin(), taken.end(), place) == taken.end())
			return place;
		place += QPoint(step, step);
		// The title bar would leave the screen (its text needs some width too): the top left.
		if (!wrapped &&
		    (place.y() > screen.bottom() - step || place.x() > screen.right() - 4 * step)) {
			// On a 1920 x 1080 screen at (0, 0) with a step of 30, this is reached once y exceeds
			// 1049 or x exceeds 1799.
			place = corner;
			wrapped = true;
		}
	}
	return place;
}

std::vector<QPoint> OthersTaken(const QWidget* window)
{
	std::vector<QPoint> taken;
	for (const QWidget* other : Others(window))
		taken.push_back(other->geometry().topLeft());
	// Takes in hidden windows and dialogs too, unlike the list above. internalWinId is used
	// because winId would create a native window for a widget that has none.
	std::vector<WId> own;
	for (const QWidget* widget : QApplication::topLevelWidgets())
		if (widget->internalWinId() != 0)
			own.push_back(widget->internalWinId());
	for (const QPoint& point : OtherProcessesTaken(QGuiApplication::desktopFileName(), own))
		taken.push_back(point);
	return taken;
}

Decoration Measured(const QWidget* window)
{
	for (const QWidget* other : Others(window)) {
		const QRect content = other->geometry();
		const QRect frame = other->frameGeometry();
		// The two tops are equal until the window manager has framed the window. A frame at (100,
		// 100) around content at (104, 130) gives a title bar of 30 and a border of 4.
		if (content.top() > frame.top())
			return {content.top() - frame.top(), std::max(0, content.left() - frame.left())};
	}
	// Not decorated yet (the window manager has not framed any): the style's idea of it.
	return {QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0};
}

} // namespace kit::placement

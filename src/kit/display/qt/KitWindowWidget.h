// KitWindowWidget: the top-level Qt widget of one kit window (main thread only). Its content
// widget shows the window's front buffer; native widgets (menu bar, scroll bars, buttons, radio
// buttons, text fields, boxes) sit on the content at the frames the kit computed and mirror the
// kit's models. User input becomes messages to the window (DisplayServer.h lists them); nothing
// here ever waits for the window's thread.
//
// Placement: the kit's frame is the content area, so the window is always placed by its content
// (frame-exclusive geometry), never by its decorated frame; the window manager adds its
// decoration around it. Where the platform lets programs place windows, a window shown for the
// first time exactly over another of the program's goes down and right of it (WindowPlacement.h).
//
// Full screen: the window manager's full-screen state (showFullScreen); the content is moved so
// that the part of the kit window that lies on the screen fills it. Leaving it is asked of the
// window manager first; the kit's frame and the size limits come back once the platform reports
// the normal state (or after a second when it never does, as without a window manager), so a
// window manager that is still restoring its own geometry does not undo ours. Geometry that
// arrives while the window is full screen or leaving it is the platform's, never reported to the
// kit as the user's.
//
// Flags: a change of look, feel or flags that keeps the kind of window (normal or dialog) is made
// in place on the platform window; the window is never unmapped for it, since a window manager
// maps a window again in the state (full screen) and at the place it chooses.
//
// Device pixels: the content shows the front buffer one buffer pixel per device pixel when it was
// presented at the content's device pixel ratio, scaled while the window has not presented one at
// a new ratio yet. The ratio is read from Qt (the screen the window is on, its scale) whenever it
// may have changed (the window was shown or went to another screen, that screen's geometry or
// resolution changed, as it does when its scale does, or the content is painted); a change is
// stored in the shared state and the window is told (kMsgDevicePixelRatio). Input points are
// given at device precision (DevicePrecise).
//
// Accessibility (KitAccessible.h): the native widgets carry the names the kit gives them (their
// labels otherwise); the views the kit draws are described by their states (kWidgetDrawn), which
// assistive technology reads through the content's interface. The keyboard focus follows the
// kit's focus view when it moves (a native widget, or the content for a drawn view); a window
// whose content has no drawn view that takes keys starts with its first control focused, and Tab
// goes through the controls only.
//
// Position: where the platform places windows (X11) the window follows the kit's frame and a move
// by the window manager comes back as B_WINDOW_MOVED. On Wayland the compositor places windows
// and tells no client where: only the size follows the frame, which keeps the position the
// program gave, and screen points of the kit are mapped through the frame (MapFromKitScreen).
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "DisplayServer.h"

class QAction;
class QMenu;
class QMenuBar;
class QScreen;
class QTimer;
class QWindow;

namespace kit
{

class WindowAccessibility;
struct WindowShared;

class KitWindowWidget : public QWidget
{
public:
	KitWindowWidget(std::shared_ptr<WindowShared> shared, const WindowParams& params);
	~KitWindowWidget() override;

	void ApplyFrame(BRect frame);
	void ApplyLookFeelFlags(window_look look, window_feel feel, uint32 flags);
	// Kept and applied whenever the window is resizable and not full screen.
	void ApplySizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void ApplySubset(QWidget* owner);
	void ApplyFullScreen(bool fullScreen, BRect visible);
	void ShowWindow();
	// `region` in device pixels of a buffer presented at `ratio`.
	void RepaintContent(const QRegion& region, float ratio);
	// The device pixel ratio the window is shown at.
	double Ratio() const;
	// Reads the device pixel ratio the window is shown at; a change goes to the window.
	void FollowRatio();
	void ApplyWidgets(const std::vector<WidgetState>& widgets);
	// A point in the kit's screen coordinates (the frame's) as Qt's global coordinates.
	QPoint MapFromKitScreen(BPoint where) const;

	// The kit's views as last sent, in view order: native widgets and drawn views.
	const std::vector<int32>& WidgetOrder() const { return fOrder; }
	const WidgetState* StateOf(int32 token) const;
	// The native widget of the view `token`; NULL for a drawn view or none.
	QWidget* NativeOf(int32 token) const;
	WindowAccessibility* Accessibility() const { return fAccessibility.get(); }

	std::shared_ptr<WindowShared> Shared() const { return fShared; }
	// The widget that shows the front buffer and takes the pointer and the keys.
	QWidget* Content() const { return fContent; }
	void Send(BMessage* message);
	// After a drag, which reported the release itself: Qt's own late copy of the release is not
	// passed on (the next press forgets it, should it never come).
	void IgnoreNextRelease() { fIgnoreRelease = true; }
	// Whether a mouse event `what` is that copy.
	bool IgnoresMouse(uint32 what);

protected:
	bool event(QEvent* event) override;
	bool eventFilter(QObject* watched, QEvent* event) override;
	void closeEvent(QCloseEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void moveEvent(QMoveEvent* event) override;
	void changeEvent(QEvent* event) override;

private:
	struct Native {
		WidgetKind kind;
		QWidget* widget = nullptr;
		WidgetState state;
		// Menu bars: the actions and menus by kit id, the top-level menus they were built for
		// and each menu's own items (OwnShape) as last shown.
		std::map<int32, QAction*> actions;
		std::map<int32, QMenu*> menus;
		std::string shape;
		std::map<int32, std::string> shapes;
	};
	void Update(Native& native, const WidgetState& state, bool created);
	QWidget* Create(const WidgetState& state);
	// The bar is built again only when its top-level menus change; every other change is made
	// in place, menu by menu, so an open menu stays open and shows its new items.
	void BuildMenuBar(Native& native, const WidgetState& state);
	void SyncMenu(Native& native, QMenu* menu, const MenuState& state);
	void RefillMenu(Native& native, QMenu* menu, const MenuState& state);
	void ForgetMenu(Native& native, QMenu* menu); // a submenu that goes: out of the maps
	std::function<void(int32)> MenuChosen();
	std::function<void(int32)> MenuOpening();
	// The Qt size limits the state asks for: none while full screen (or leaving it), the frame's
	// size while not resizable, else the kit's limits.
	void ApplyConstraints();
	// The platform has left full screen (or never answered): the kit's frame and limits again.
	void FinishLeavingFullScreen();
	// Follows the screen the platform window is on: its changes may change the ratio.
	void WatchScreen();
	// The names the kit gave a native widget (`created`: the widget is new), for assistive
	// technology.
	void ApplyAccessibleNames(Native& native, const WidgetState& state, bool created);
	// The kit's focus moved to the view `state` describes: the keyboard focus follows.
	void FollowKitFocus(const WidgetState& state);
	// The widget that takes the keys when the window shows (see the header's comment).
	QWidget* FirstFocus() const;
	// Whether any drawn view is there (the content is a Tab stop then).
	bool HasDrawnViews() const;

	std::shared_ptr<WindowShared> fShared;
	QWidget* fContent;
	BRect fFrame;
	QSize fExpectedSize;
	QPoint fExpectedPosition;
	bool fFullScreen = false;
	bool fShownBefore = false;       // placed apart from the other windows when first shown
	bool fLeavingFullScreen = false; // asked of the platform, not yet reported
	bool fMinimized = false;         // as last told to the window
	QTimer* fLeaveTimer;
	QWindow* fWatchedWindow = nullptr;
	QScreen* fWatchedScreen = nullptr;
	std::vector<QMetaObject::Connection> fScreenWatch;
	// Left full screen: the normal geometry the window manager gives back may still arrive after
	// the state; it is not the user's. Forgotten once the kit's own geometry has arrived.
	std::optional<QSize> fRestoringSize;
	std::optional<QPoint> fRestoringPosition;
	bool fResizable = true;
	QSize fMinSize{1, 1};
	QSize fMaxSize{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
	std::map<int32, Native> fNatives; // native widgets and drawn views (no widget), by token
	std::vector<int32> fOrder;        // their tokens in view order
	std::unique_ptr<WindowAccessibility> fAccessibility;
	bool fFocusPlaced = false; // the keys went where the first views sent decided (FirstFocus)
	bool fIgnoreRelease = false;
};

// The kit's key bytes for a Qt key event ("" when the key gives none).
std::string KeyBytes(int key, const QString& text, Qt::KeyboardModifiers modifiers);
uint32 KitModifiers(Qt::KeyboardModifiers modifiers);
// False where clients cannot place their windows nor learn where they are (Wayland): there a
// window is placed by the compositor, and only its size follows the kit's frame.
bool PlatformPlacesWindows();
uint32 KitButtons(Qt::MouseButtons buttons);
// A menu whose items report to `report` (item id) when chosen and `opening` (menu id) when shown.
void FillQMenu(QMenu* menu, const MenuState& state, std::map<int32, QAction*>* actions,
               std::map<int32, QMenu*>* menus, const std::function<void(int32)>& chosen,
               const std::function<void(int32)>& opening, QWidget* shortcutOwner);

} // namespace kit

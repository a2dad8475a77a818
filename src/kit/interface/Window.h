// BWindow: a looper with a frame on screen, a tree of views and a back buffer they draw into.
//
// Life: hidden until the first Show(), which starts its thread as the last thing it does (so the
// caller need not hold the lock: the thread may at once handle what was queued before); from then
// on everything of the window and its views runs on that thread with the window locked. Every
// window registers with be_app on construction and leaves on destruction (or on Quit), so the
// application's CountWindows/WindowAt see it; alerts and the windows of file panels count too.
// Quit() of a window that never ran deletes it at once. The close box sends B_QUIT_REQUESTED, which
// asks QuitRequested() and quits when it agrees.
//
// Geometry: Frame() is the content area in screen coordinates; Bounds() is (0, 0, width, height),
// so ResizeTo(w, h) gives a content area of w + 1 by h + 1 pixels. A frame that covers the whole
// screen puts the window into the window manager's full-screen state (only the part on the screen
// is shown); the frame arithmetic stays the program's.
//
// Display: each message the window handles may draw (directly or through Invalidate, which asks
// for an update message); after every message the window tells its display peer the frame and
// the full-screen state when they changed (once, whatever steps led there), draws what is
// invalid, hands the changed rectangles of its back buffer to the peer, and sends the native
// widgets' states when they changed. Input from the display arrives as messages (see
// DisplayServer.h) and goes to the view under the pointer (or the one holding the pointer by
// SetMouseEventMask), the focus view for keys, and the menu bar's and the window's shortcuts for
// keys with the Command modifier.
//
// Device pixels: the window's coordinates (and its views') are units; its back buffer has
// DevicePixelRatio() device pixels per unit (1, 1.25, 1.5, 2, 3…, as the screen it is on has),
// so it is round(width * ratio) by round(height * ratio) pixels and everything drawn is drawn at
// that resolution (kit::Painter maps units to device pixels). When the display reports another
// ratio (the window went to another screen, the screen's scale changed) the buffer is made anew
// at it, everything is invalidated and redrawn, and DevicePixelRatioChanged is called first.
// Pointer positions from the display are units at device precision: multiples of 1 / ratio.
// To show a bitmap one pixel per device pixel, draw it into a rectangle of its width / ratio by
// its height / ratio units (a bitmap w pixels wide into (x, y, x + w / ratio - 1, …)): that
// rectangle covers exactly w device pixels wherever it starts.
//
// Offscreen windows carry the views of a bitmap that accepts views: no thread, no display peer,
// not registered with the application; their back buffer is the bitmap's pixels (ratio 1).
//
// The rest of the kit (views, bitmaps, pop-up menus) reaches what the program must not call
// through kit::WindowAccess (WindowAccess.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "Looper.h"
#include "Messenger.h"
#include "Rect.h"
#include "Region.h"

class BBitmap;
class BMenuBar;
class BMenuItem;
class BMessage;
class BPopUpMenu;
class BView;

namespace kit
{
struct DragParams;
class Painter;
class WindowPeer;
struct WidgetState;
struct WindowAccess;
} // namespace kit

class BWindow : public BLooper
{
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	        uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	        uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	virtual void Show();
	virtual void Hide();
	bool IsHidden() const { return fShowLevel > 0; }
	bool IsActive() const { return fActive; }
	// Whether the user (or the window manager) minimised the window, as the display last said.
	bool IsMinimized() const { return fMinimized; }
	virtual void Activate(bool active = true);

	void Quit() override;
	bool QuitRequested() override { return true; }
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// Hooks.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	// The display minimised the window (`minimize` true) or restored it; IsMinimized() already
	// says so. Only the display's report calls it: it asks the display for nothing.
	virtual void Minimize(bool minimize);
	virtual void MenusBeginning();
	// The device pixel ratio changed to `ratio` (see DevicePixelRatio); called on the window's
	// thread before the window is drawn at it. The window is already invalid as a whole.
	virtual void DevicePixelRatioChanged(float ratio);

	// Views.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const { return fFocus; }
	BView* LastMouseMovedView() const { return fLastMouseMoved; }
	BMenuBar* KeyMenuBar() const;
	void SetKeyMenuBar(BMenuBar* bar);

	// Geometry.
	BRect Frame() const { return fFrame; }
	BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
	BPoint ConvertToScreen(BPoint p) const;
	BPoint ConvertFromScreen(BPoint p) const;
	BRect ConvertToScreen(BRect r) const;
	BRect ConvertFromScreen(BRect r) const;
	bool IsFullScreen() const { return fFullScreen; }
	// Device pixels per unit of the window's back buffer: the display's ratio for the screen the
	// window is on (1 without a display, for offscreen windows, and until the display knows it).
	float DevicePixelRatio() const { return fRatio; }

	// Appearance and behaviour.
	const char* Title() const { return fTitle.c_str(); }
	void SetTitle(const char* title);
	uint32 Flags() const { return fFlags; }
	status_t SetFlags(uint32 flags);
	window_look Look() const { return fLook; }
	status_t SetLook(window_look look);
	window_feel Feel() const { return fFeel; }
	status_t SetFeel(window_feel feel);
	status_t AddToSubset(BWindow* window);
	uint32 Workspaces() const { return fWorkspaces; }
	void SetWorkspaces(uint32 workspaces);
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const { return PulseInterval(); }
	void SetDefaultButton(class BButton* button);
	class BButton* DefaultButton() const { return fDefaultButton; }

	// Shortcuts: Command (Ctrl) + key sends `message` (owned by the window) to `target` (the
	// window when NULL). A press matches by the character typed (kit::ShortcutKey): Option must
	// be as given, Shift too for letters; one shortcut per key and modifiers.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target = nullptr);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;

	// Draws what is invalid and shows the result now.
	void UpdateIfNeeded();
	void Sync() const;
	void Flush() const;

protected:
	// Windows the kit builds for its own dialogs (alerts, file panels) have no display window
	// of their own: the display server shows the dialog.
	struct NoPeer {
	};
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	        NoPeer);

private:
	friend struct kit::WindowAccess;
	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		std::unique_ptr<BMessage> message;
		BHandler* target;
	};

	void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	          uint32 workspace, bool withPeer);
	// The offscreen window of a bitmap: draws into the bitmap's pixels, or, for a bitmap in
	// another colour space than B_RGB32 and B_RGBA32, into a 32-bit copy of them. NULL when that
	// copy cannot be allocated.
	static BWindow* CreateOffscreen(BBitmap* bitmap);
	// The 32-bit copy of an offscreen window: LoadOffscreen fills it from the bitmap (dropping what
	// was not stored yet), StoreOffscreen writes what was drawn into it since (fDirty) back into
	// the bitmap's own colour space. Nothing to do without a copy.
	void LoadOffscreen();
	void StoreOffscreen();
	void HandlePulse();

	// Views (WindowViews.cpp).
	BView* ViewAt(BPoint point) const;
	BView* FindToken(int32 token) const;
	void ViewRemoved(BView* view); // a view of the window left it
	void SetFocusView(BView* view);
	void SetMouseEventView(BView* view);

	// Geometry (WindowGeometry.cpp).
	void SizeChanged(float oldWidth, float oldHeight);
	void UpdateFullScreen(); // fFullScreen and fScreenPart from the frame and the screen
	// The frame or the full-screen state changed: the display hears of it (SendGeometry) after
	// the current message, or at once while the window has no thread.
	void GeometryChanged();
	void SendGeometry();
	void HandleResized(BMessage* message);
	void HandleMoved(BMessage* message);

	// Input (WindowInput.cpp).
	// The pointer as the window last saw it (window coordinates). With checkQueue, on the
	// window's thread, the newest mouse event still queued counts instead (a drag loop that does
	// not return to the loop still follows the pointer and sees the release at once); the events
	// stay queued for MouseMoved and MouseUp. Without a window thread: the display's pointer now.
	void PointerState(bool checkQueue, BPoint* where, uint32* buttons);
	void HandleMouse(BMessage* message);
	void HandleKey(BMessage* message);
	void HandleWheel(BMessage* message);
	// Touchpad and touch gestures (InterfaceDefs.h): a gesture goes to the view it began over.
	void HandleGesture(BMessage* message);
	void HandleActivated(BMessage* message);
	void HandleMinimized(BMessage* message);
	// A drop the display reports (kMsgDropped): the dropped message goes to the view under the
	// point, or to the window when there is none.
	void HandleDropped(BMessage* message);
	void StartDrag(const kit::DragParams& drag);

	// Shortcuts (WindowShortcuts.cpp).
	bool HandleShortcut(BMessage* message);

	// Menus and pop-up menus (WindowMenus.cpp).
	std::vector<BMenuBar*> MenuBars() const; // every menu bar among the views, in tree order
	void HandleMenuChoice(BMessage* message);
	void HandleMenuOpening(BMessage* message);
	void RegisterPopUp(BPopUpMenu* menu);
	void UnregisterPopUp(BPopUpMenu* menu);
	void HandlePopUpDone(BMessage* message);

	// Native widgets (WindowWidgets.cpp).
	void SendWidgets();
	void HandleWidgetEvent(BMessage* message);

	// The back buffer, drawing and presenting (WindowDrawing.cpp).
	// Takes the display's ratio when it differs from the buffer's: a new buffer, all invalid, and
	// DevicePixelRatioChanged unless `quiet` (while the window is being constructed).
	void FollowDevicePixelRatio(bool quiet = false);
	void AllocateBuffer();
	kit::Painter* Painter() const { return fPainter.get(); }
	void InvalidateWindowRect(BRect rect); // window coordinates
	void NoteDrawn(BRect rect);            // window coordinates, drawn outside an update
	void DrawPending();
	void PresentDirty();

	BRect fFrame;
	std::string fTitle;
	window_look fLook = B_TITLED_WINDOW_LOOK;
	window_feel fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	uint32 fWorkspaces = B_CURRENT_WORKSPACE;
	float fMinWidth = 0, fMaxWidth = 32768, fMinHeight = 0, fMaxHeight = 32768;
	int32 fShowLevel = 1;
	bool fRunning = false;
	bool fActive = false;
	bool fMinimized = false;
	bool fFullScreen = false;
	BRect fScreenPart; // the screen in window coordinates, while full screen
	// What the display was last told (or reported itself).
	BRect fPeerFrame;
	bool fPeerFullScreen = false;
	BRect fPeerScreenPart;
	bool fOffscreen = false;
	bool fRegistered = false;

	std::vector<BView*> fChildren;
	BView* fFocus = nullptr;
	BView* fMouseEventView = nullptr;
	BView* fLastMouseMoved = nullptr;
	BMenuBar* fKeyMenuBar = nullptr;
	class BButton* fDefaultButton = nullptr;
	std::vector<Shortcut> fShortcuts;
	std::vector<BPopUpMenu*> fPopUps;
	BPoint fPointer; // window coordinates, from the last mouse message seen
	uint32 fPointerButtons = 0;
	bool fPointerKnown = false;
	int32 fGestureView = -1; // token of the view a running gesture goes to

	std::unique_ptr<kit::WindowPeer> fPeer;
	BBitmap* fBitmap = nullptr;              // offscreen windows: the bitmap drawn into
	std::unique_ptr<BBitmap> fOffscreenCopy; // offscreen, other colour spaces: drawn into instead
	std::vector<uint8> fBuffer;              // the back buffer (B_RGB32), unless offscreen
	int32 fBufferWidth = 0;                  // device pixels
	int32 fBufferHeight = 0;
	float fRatio = 1.0f; // device pixels per unit of the buffer
	std::unique_ptr<kit::Painter> fPainter;
	BRegion fInvalid; // window coordinates, waiting for Draw
	bool fUpdatePosted = false;
	std::vector<BRect> fDirty; // device pixels drawn, not yet presented (offscreen: not stored)
	std::vector<kit::WidgetState> fSentWidgets;
	bool fWidgetsSent = false;
};

// BWindow's life (construction, showing, quitting), its message dispatch and its appearance.
// The other concerns live beside it: WindowViews.cpp, WindowGeometry.cpp, WindowInput.cpp,
// WindowShortcuts.cpp, WindowMenus.cpp, WindowWidgets.cpp and WindowDrawing.cpp.
#include "Window.h"

#include "AppDefs.h"
#include "Application.h"
#include "ApplicationAccess.h"
#include "Bitmap.h"
#include "DisplayServer.h"
#include "Message.h"
#include "Painter.h"
#include "View.h"

namespace
{

// Untyped, titled and unlisted values all end in the titled look, so an unexpected type still
// gives a usable window.
window_look LookFor(window_type type)
{
	switch (type) {
	case B_DOCUMENT_WINDOW:
		return B_DOCUMENT_WINDOW_LOOK;
	case B_MODAL_WINDOW:
		return B_MODAL_WINDOW_LOOK;
	case B_BORDERED_WINDOW:
		return B_BORDERED_WINDOW_LOOK;
	case B_FLOATING_WINDOW:
		return B_FLOATING_WINDOW_LOOK;
	case B_UNTYPED_WINDOW:
	case B_TITLED_WINDOW:
	default:
		return B_TITLED_WINDOW_LOOK;
	}
}

// Only the modal and floating types change the feel; a document or bordered window differs from a
// titled one in look alone.
window_feel FeelFor(window_type type)
{
	switch (type) {
	case B_MODAL_WINDOW:
		return B_MODAL_APP_WINDOW_FEEL;
	case B_FLOATING_WINDOW:
		return B_FLOATING_APP_WINDOW_FEEL;
	default:
		return B_NORMAL_WINDOW_FEEL;
	}
}

// A null title counts as empty: "Find" gives "w>Find", null gives just "w>".
std::string ThreadName(const char* title)
{
	std::string name = "w>";
	name += title != nullptr ? title : "";
	return name;
}

} // namespace

// One type is split into a look and a feel: B_FLOATING_WINDOW becomes B_FLOATING_WINDOW_LOOK with
// B_FLOATING_APP_WINDOW_FEEL. The temporary thread name lives until the BLooper constructor
// returns, so passing its c_str() is valid.
BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(ThreadName(title).c_str(), B_DISPLAY_PRIORITY)
{
	Init(frame, title, LookFor(type), FeelFor(type), flags, workspace, true);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace)
    : BLooper(ThreadName(title).c_str(), B_DISPLAY_PRIORITY)
{
	Init(frame, title, look, feel, flags, workspace, true);
}

// Used by CreateOffscreen(). Init() then makes no peer and no buffer, but it still registers the
// window with be_app, which CreateOffscreen() has to undo.
BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 NoPeer)
    : BLooper(ThreadName(title).c_str(), B_DISPLAY_PRIORITY)
{
	Init(frame, title, look, feel, flags, B_CURRENT_WORKSPACE, false);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                   uint32 workspace, bool withPeer)
{
	fFrame = frame;
	fPeerFrame = frame;
	fTitle = title != nullptr ? title : "";
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspace;
	// fRegistered records that the registration took place, so Quit() and the destructor undo it
	// once at most, and not at all when there was no application.
	if (be_app != nullptr) {
		kit::ApplicationAccess::RegisterWindow(be_app, this, this);
		fRegistered = true;
	}
	if (withPeer) {
		// Without a display server fPeer stays null, which is why the calls on it elsewhere test
		// it first.
		if (DisplayServer* server = DisplayServer::Current()) {
			kit::WindowParams params;
			params.frame = fFrame;
			params.title = fTitle;
			params.look = look;
			params.feel = feel;
			params.flags = flags;
			params.workspaces = workspace;
			params.target = BMessenger(this);
			fPeer = server->CreateWindow(params);
		}
		// The ratio comes before the buffer, whose size is in device pixels. Both steps run even
		// when no peer was created.
		FollowDevicePixelRatio(true);
		AllocateBuffer();
	}
}

// The bitmap must not be null and must outlive the window, which keeps a plain pointer to it.
// Returns null when the 32-bit copy cannot be made.
BWindow* BWindow::CreateOffscreen(BBitmap* bitmap)
{
	// The painter draws 32-bit pixels; any other layout is drawn through a copy in the nearest
	// 32-bit space (with alpha when the layout has it).
	std::unique_ptr<BBitmap> copy;
	const color_space space = bitmap->ColorSpace();
	if (space != B_RGB32 && space != B_RGBA32) {
		// For example, B_RGBA15 is drawn through a B_RGBA32 copy, while a layout not listed here,
		// such as B_RGB16, goes through B_RGB32.
		const bool alpha = space == B_RGBA15 || space == B_RGBA15_BIG || space == B_RGBA32_BIG;
		copy.reset(new (std::nothrow) BBitmap(bitmap->Bounds(), 0, alpha ? B_RGBA32 : B_RGB32));
		// Checked before the window exists, so a failure leaves nothing to undo.
		if (copy == nullptr || !copy->IsValid())
			return nullptr;
	}
	auto* window = new BWindow(bitmap->Bounds(), "offscreen", B_NO_BORDER_WINDOW_LOOK,
	                           B_NORMAL_WINDOW_FEEL, 0, NoPeer{});
	// Not one of the application's windows: it only carries the bitmap's views.
	if (window->fRegistered && be_app != nullptr)
		kit::ApplicationAccess::UnregisterWindow(be_app, window);
	// Cleared so that the destructor does not unregister the window a second time.
	window->fRegistered = false;
	window->fOffscreen = true;
	window->fBitmap = bitmap;
	// Zero is the level at which Show() makes a window visible. Show() and Hide() return early for
	// offscreen windows, so it stays there.
	window->fShowLevel = 0;
	window->fPainter = std::make_unique<kit::Painter>();
	if (copy != nullptr) {
		window->fOffscreenCopy = std::move(copy);
		window->fBufferWidth = bitmap->Width();
		window->fBufferHeight = bitmap->Height();
		window->fPainter->SetSurface(window->fOffscreenCopy.get());
		// Comes after the copy, its size and the painter's surface are in place.
		window->LoadOffscreen();
	} else {
		window->fPainter->SetSurface(bitmap);
	}
	return window;
}

BWindow::~BWindow()
{
	// Out of the application's list first: a window in it is whole.
	if (fRegistered && be_app != nullptr)
		kit::ApplicationAccess::UnregisterWindow(be_app, this);
	fRegistered = false;
	// Views go first, while the window can still tell them they are leaving.
	while (!fChildren.empty()) {
		// The loop ends only because RemoveChild() takes the view out of fChildren; the view is
		// deleted after it has been detached.
		BView* child = fChildren.back();
		RemoveChild(child);
		delete child;
	}
	if (fPeer)
		fPeer->Close();
	fPeer.reset();
}

// --- Life ----------------------------------------------------------------------------------------

void BWindow::Show()
{
	if (fOffscreen)
		return;
	// Show() and Hide() nest. After two Hide() calls on a visible window the level is 2, so the
	// first Show() leaves it hidden at 1 and the second brings it back at 0.
	fShowLevel--;
	if (fShowLevel == 0) {
		if (fPeer)
			fPeer->Show();
		if ((fFlags & B_AVOID_FOCUS) == 0)
			fActive = true;
		// The whole window is marked invalid, so the first update draws everything.
		fInvalid.Set(Bounds());
		// Queued before a first Run(): it waits for the thread.
		fUpdatePosted = true;
		PostMessage(kit::kMsgUpdate);
	}
	// The thread starts on the first Show() even if the level is still above 0 and the window
	// stays hidden.
	if (!fRunning) {
		// Last: from here on the window belongs to its thread, which may already be handling
		// what was queued while it was hidden.
		fRunning = true;
		Run();
	}
}

void BWindow::Hide()
{
	if (fOffscreen)
		return;
	// The old level is tested, so only the step from 0 to 1 hides the peer; further calls just
	// deepen the nesting.
	if (fShowLevel++ == 0 && fPeer)
		fPeer->Hide();
}

void BWindow::Activate(bool active)
{
	if (fPeer)
		fPeer->Activate(active);
}

void BWindow::Quit()
{
	// Leave the application's list before the object goes, so nobody asks a dying window.
	if (fRegistered && be_app != nullptr)
		kit::ApplicationAccess::UnregisterWindow(be_app, this);
	fRegistered = false;
	if (fPeer)
		fPeer->Hide();
	// Must stay last, since BLooper::Quit() may delete this object.
	BLooper::Quit();
}

void BWindow::FrameMoved(BPoint newPosition) {}
void BWindow::FrameResized(float newWidth, float newHeight) {}
void BWindow::WindowActivated(bool active) {}
void BWindow::Minimize(bool minimize) {}
void BWindow::MenusBeginning() {}
void BWindow::DevicePixelRatioChanged(float ratio) {}

// --- Messages ------------------------------------------------------------------------------------

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr)
		return;
	// Only messages addressed to the window itself are sorted here; those for a view or another
	// handler take the ordinary looper path.
	if (handler == this) {
		switch (message->what) {
		case B_MOUSE_DOWN:
		case B_MOUSE_UP:
		case B_MOUSE_MOVED:
			HandleMouse(message);
			break;
		case B_KEY_DOWN:
		case B_KEY_UP:
			HandleKey(message);
			break;
		case B_MOUSE_WHEEL_CHANGED:
			HandleWheel(message);
			break;
		case B_ZOOM_GESTURE:
		case B_PAN_GESTURE:
		case B_SWIPE_GESTURE:
		case B_SMART_ZOOM_GESTURE:
			HandleGesture(message);
			break;
		case B_PULSE:
			HandlePulse();
			break;
		case B_WINDOW_RESIZED:
			HandleResized(message);
			break;
		case B_WINDOW_MOVED:
			HandleMoved(message);
			break;
		case B_WINDOW_ACTIVATED:
			HandleActivated(message);
			break;
		case B_MINIMIZE:
			HandleMinimized(message);
			break;
		case kit::kMsgUpdate:
			// Lets a later invalidation post a new update; the drawing itself happens in
			// UpdateIfNeeded() below.
			fUpdatePosted = false;
			break;
		case kit::kMsgDevicePixelRatio: // the ratio is taken below, as after every message
		case kit::kMsgWake:
			break;
		case kit::kMsgMenuItemChosen:
			HandleMenuChoice(message);
			break;
		case kit::kMsgMenuOpening:
			HandleMenuOpening(message);
			break;
		case kit::kMsgPopUpDone:
			HandlePopUpDone(message);
			break;
		case kit::kMsgWidgetEvent:
			HandleWidgetEvent(message);
			break;
		case kit::kMsgDropped:
			HandleDropped(message);
			break;
		default:
			BLooper::DispatchMessage(message, handler);
			break;
		}
	} else {
		BLooper::DispatchMessage(message, handler);
	}
	// Runs after every message, whoever handled it, so whatever the handler invalidated is drawn
	// without waiting for an update message.
	UpdateIfNeeded();
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::HandlePulse()
{
	// The views are collected before any Pulse() runs, so a Pulse() that adds or removes children
	// does not disturb the walk over fChildren.
	std::vector<BView*> views;
	for (BView* child : fChildren)
		child->CollectPulse(&views);
	for (BView* view : views)
		view->Pulse();
}

// --- Appearance ----------------------------------------------------------------------------------

void BWindow::SetTitle(const char* title)
{
	fTitle = title != nullptr ? title : "";
	if (fPeer)
		fPeer->SetTitle(fTitle.c_str());
}

status_t BWindow::SetFlags(uint32 flags)
{
	fFlags = flags;
	// The peer takes look, feel and flags in one call, so each of the three setters sends the
	// other two again unchanged.
	if (fPeer)
		fPeer->SetLookFeelFlags(fLook, fFeel, fFlags);
	return B_OK;
}

status_t BWindow::SetLook(window_look look)
{
	fLook = look;
	if (fPeer)
		fPeer->SetLookFeelFlags(fLook, fFeel, fFlags);
	return B_OK;
}

status_t BWindow::SetFeel(window_feel feel)
{
	fFeel = feel;
	if (fPeer)
		fPeer->SetLookFeelFlags(fLook, fFeel, fFlags);
	return B_OK;
}

status_t BWindow::AddToSubset(BWindow* window)
{
	if (window == nullptr || window == this)
		return B_BAD_VALUE;
	// Only a window with a subset feel can have a subset, so SetFeel() or the constructor must
	// have given it one first.
	if (fFeel != B_MODAL_SUBSET_WINDOW_FEEL && fFeel != B_FLOATING_SUBSET_WINDOW_FEEL)
		return B_BAD_VALUE;
	if (fPeer)
		fPeer->AddToSubset(BMessenger(window));
	return B_OK;
}

void BWindow::SetWorkspaces(uint32 workspaces)
{
	fWorkspaces = workspaces;
	if (fPeer)
		fPeer->SetWorkspaces(workspaces);
}

void BWindow::SetPulseRate(bigtime_t rate)
{
	// A negative rate is passed on as 0.
	SetPulseInterval(rate > 0 ? rate : 0);
}

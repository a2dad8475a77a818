#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "AppDefs.h"
#include "Application.h"
#include "ApplicationAccess.h"
#include "Bitmap.h"
#include "Button.h"
#include "DisplayServer.h"
#include "LooperCore.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "Painter.h"
#include "PopUpMenu.h"
#include "View.h"

namespace
{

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

std::string ThreadName(const char* title)
{
	std::string name = "w>";
	name += title != nullptr ? title : "";
	return name;
}

// The back buffer never grows past this many pixels a side; a window larger than that (only
// possible far beyond any screen) shows nothing past it.
constexpr int32 kMaxBufferSide = 8192;

// Modifiers that must match between a shortcut and a key press, besides Command.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_OPTION_KEY;

void AllMenuBars(BView* view, std::vector<BMenuBar*>* bars)
{
	if (auto* bar = dynamic_cast<BMenuBar*>(view))
		bars->push_back(bar);
	for (int32 i = 0; i < view->CountChildren(); i++)
		AllMenuBars(view->ChildAt(i), bars);
}

} // namespace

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
	fTitle = title != nullptr ? title : "";
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspace;
	if (be_app != nullptr) {
		kit::ApplicationAccess::RegisterWindow(be_app, this, this);
		fRegistered = true;
	}
	if (withPeer) {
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
		AllocateBuffer();
	}
}

BWindow* BWindow::CreateOffscreen(BBitmap* bitmap)
{
	auto* window = new BWindow(bitmap->Bounds(), "offscreen", B_NO_BORDER_WINDOW_LOOK,
	                           B_NORMAL_WINDOW_FEEL, 0, NoPeer{});
	// Not one of the application's windows: it only carries the bitmap's views.
	if (window->fRegistered && be_app != nullptr)
		kit::ApplicationAccess::UnregisterWindow(be_app, window);
	window->fRegistered = false;
	window->fOffscreen = true;
	window->fBitmap = bitmap;
	window->fShowLevel = 0;
	window->fPainter = std::make_unique<kit::Painter>();
	window->fPainter->SetSurface(bitmap);
	return window;
}

BWindow::~BWindow()
{
	// Views go first, while the window can still tell them they are leaving.
	while (!fChildren.empty()) {
		BView* child = fChildren.back();
		RemoveChild(child);
		delete child;
	}
	if (fPeer)
		fPeer->Close();
	fPeer.reset();
	if (fRegistered && be_app != nullptr)
		kit::ApplicationAccess::UnregisterWindow(be_app, this);
}

void BWindow::AllocateBuffer()
{
	if (fOffscreen)
		return;
	int32 width = std::clamp(int32(fFrame.Width()) + 1, 1, kMaxBufferSide);
	int32 height = std::clamp(int32(fFrame.Height()) + 1, 1, kMaxBufferSide);
	if (width == fBufferWidth && height == fBufferHeight && fPainter)
		return;
	fBufferWidth = width;
	fBufferHeight = height;
	fBuffer.assign(size_t(width) * size_t(height) * 4, 0xff);
	fPainter = std::make_unique<kit::Painter>(fBuffer.data(), width, height, width * 4);
	fInvalid.Set(Bounds());
}

// --- Life ----------------------------------------------------------------------------------------

void BWindow::Show()
{
	if (fOffscreen)
		return;
	fShowLevel--;
	if (fShowLevel == 0) {
		if (fPeer)
			fPeer->Show();
		if ((fFlags & B_AVOID_FOCUS) == 0)
			fActive = true;
		fInvalid.Set(Bounds());
		fUpdatePosted = false;
	}
	if (!fRunning) {
		fRunning = true;
		Run();
	}
	if (fShowLevel == 0 && !fUpdatePosted) {
		fUpdatePosted = true;
		PostMessage(kit::kMsgUpdate);
	}
}

void BWindow::Hide()
{
	if (fOffscreen)
		return;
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
	BLooper::Quit();
}

void BWindow::FrameMoved(BPoint newPosition) {}
void BWindow::FrameResized(float newWidth, float newHeight) {}
void BWindow::WindowActivated(bool active) {}
void BWindow::MenusBeginning() {}

// --- Messages ------------------------------------------------------------------------------------

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr)
		return;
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
		case B_PULSE:
			HandlePulse();
			break;
		case B_WINDOW_RESIZED: {
			// The program's geometry wins over a display that could not follow it at once.
			if (fFullScreen || (fFlags & B_NOT_RESIZABLE) != 0)
				break;
			float width = fFrame.Width(), height = fFrame.Height();
			message->FindFloat("width", &width);
			message->FindFloat("height", &height);
			float oldWidth = fFrame.Width(), oldHeight = fFrame.Height();
			if (width == oldWidth && height == oldHeight)
				break; // the display confirming a size the window already has
			fFrame.right = fFrame.left + width;
			fFrame.bottom = fFrame.top + height;
			SizeChanged(oldWidth, oldHeight, true);
			break;
		}
		case B_WINDOW_MOVED: {
			if (fFullScreen || (fFlags & B_NOT_MOVABLE) != 0)
				break;
			BPoint where;
			if (message->FindPoint("where", &where) == B_OK && where != fFrame.LeftTop()) {
				fFrame.OffsetTo(where);
				UpdateFullScreen();
				FrameMoved(where);
			}
			break;
		}
		case B_WINDOW_ACTIVATED: {
			bool active = true;
			message->FindBool("active", &active);
			if (active != fActive) {
				fActive = active;
				WindowActivated(active);
				for (BView* child : fChildren)
					child->WindowActivated(active);
			}
			break;
		}
		case kit::kMsgUpdate:
			fUpdatePosted = false;
			break;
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
		default:
			BLooper::DispatchMessage(message, handler);
			break;
		}
	} else {
		BLooper::DispatchMessage(message, handler);
	}
	UpdateIfNeeded();
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

BView* BWindow::ViewAt(BPoint point) const
{
	for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it)
		if (BView* found = (*it)->ViewAt(point))
			return found;
	return nullptr;
}

void BWindow::PointerState(bool checkQueue, BPoint* where, uint32* buttons)
{
	if (checkQueue && Thread() == find_thread(nullptr)) {
		std::shared_ptr<kit::LooperCore> core = Core();
		auto isPointer = [](const BMessage* m, void*) {
			return m->what == B_MOUSE_MOVED || m->what == B_MOUSE_UP;
		};
		// One queued event per call, so a loop sees every position on the way.
		if (std::unique_ptr<BMessage> next =
		        core->NextMatching(isPointer, nullptr, system_time())) {
			BPoint p;
			int32 b = 0;
			if (next->FindPoint("where", &p) == B_OK) {
				fPointer = p;
				fPointerKnown = true;
			}
			next->FindInt32("buttons", &b);
			fPointerButtons = next->what == B_MOUSE_UP ? 0 : uint32(b);
			if (next->what == B_MOUSE_UP)
				core->Post(std::move(next), true); // MouseUp still comes
		}
	}
	if (!fPointerKnown && fPeer) {
		fPeer->GetMouse(where, buttons);
		return;
	}
	*where = fPointer;
	*buttons = fPointerButtons;
}

void BWindow::HandleMouse(BMessage* message)
{
	BPoint where;
	message->FindPoint("where", &where);
	int32 held = 0;
	message->FindInt32("buttons", &held);
	fPointer = where;
	fPointerButtons = message->what == B_MOUSE_UP ? 0 : uint32(held);
	fPointerKnown = true;
	BView* target = fMouseEventView != nullptr ? fMouseEventView : ViewAt(where);
	if (message->what == B_MOUSE_DOWN) {
		if (target != nullptr) {
			message->ReplacePoint("where", target->ConvertFromWindow(where));
			target->MouseDown(target->ConvertFromWindow(where));
		}
		return;
	}
	if (message->what == B_MOUSE_UP) {
		BView* capture = fMouseEventView;
		fMouseEventView = nullptr;
		if (capture != nullptr)
			capture->fEventMask &= ~uint32(B_POINTER_EVENTS);
		if (target != nullptr) {
			message->ReplacePoint("where", target->ConvertFromWindow(where));
			target->MouseUp(target->ConvertFromWindow(where));
		}
		return;
	}
	// Moves: leaving one view is reported before entering the next.
	BView* under = ViewAt(where);
	if (fLastMouseMoved != nullptr && fLastMouseMoved != under && fLastMouseMoved != target) {
		BView* left = fLastMouseMoved;
		left->MouseMoved(left->ConvertFromWindow(where), B_EXITED_VIEW, nullptr);
	}
	if (target != nullptr) {
		uint32 transit;
		if (target == under)
			transit = fLastMouseMoved == target ? B_INSIDE_VIEW : B_ENTERED_VIEW;
		else
			transit = fLastMouseMoved == target ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
		message->ReplacePoint("where", target->ConvertFromWindow(where));
		target->MouseMoved(target->ConvertFromWindow(where), transit, nullptr);
	}
	fLastMouseMoved = under;
}

void BWindow::HandleKey(BMessage* message)
{
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr)
		return;
	if (message->what == B_KEY_DOWN && HandleShortcut(message))
		return;
	int32 length = int32(strlen(bytes));
	if (fFocus != nullptr) {
		if (message->what == B_KEY_DOWN)
			fFocus->KeyDown(bytes, length);
		else
			fFocus->KeyUp(bytes, length);
		return;
	}
	if (message->what == B_KEY_DOWN && bytes[0] == B_ENTER && fDefaultButton != nullptr)
		fDefaultButton->Invoke();
}

bool BWindow::HandleShortcut(BMessage* message)
{
	int32 mods = 0;
	message->FindInt32("modifiers", &mods);
	if ((uint32(mods) & B_COMMAND_KEY) == 0)
		return false;
	const char* bytes = nullptr;
	message->FindString("bytes", &bytes);
	if (bytes == nullptr || bytes[0] == '\0' || bytes[1] != '\0')
		return false;
	uint32 key = uint32(std::tolower(uint8(bytes[0])));
	uint32 wanted = uint32(mods) & kShortcutModifiers;

	for (const Shortcut& shortcut : fShortcuts) {
		if (uint32(std::tolower(int(shortcut.key))) == key &&
		    (shortcut.modifiers & kShortcutModifiers) == wanted) {
			BMessage copy(*shortcut.message);
			copy.AddInt64("when", system_time());
			BHandler* target = shortcut.target != nullptr ? shortcut.target : this;
			PostMessage(&copy, target);
			return true;
		}
	}
	std::vector<BMenuBar*> bars;
	for (BView* child : fChildren)
		AllMenuBars(child, &bars);
	for (BMenuBar* bar : bars) {
		BMenuItem* item = bar->FindShortcut(key, wanted);
		if (item != nullptr) {
			if (item->IsEnabled() && item->Menu()->IsEnabledInTree())
				item->Invoke();
			return true;
		}
	}
	return false;
}

void BWindow::HandleWheel(BMessage* message)
{
	BPoint where;
	message->FindPoint("where", &where);
	BView* target = ViewAt(where);
	if (target == nullptr)
		target = fFocus;
	if (target != nullptr)
		target->MessageReceived(message);
}

void BWindow::HandlePulse()
{
	std::vector<BView*> views;
	for (BView* child : fChildren)
		child->CollectPulse(&views);
	for (BView* view : views)
		view->Pulse();
}

void BWindow::HandleMenuChoice(BMessage* message)
{
	int32 id = -1;
	message->FindInt32("item", &id);
	std::vector<BMenuBar*> bars;
	for (BView* child : fChildren)
		AllMenuBars(child, &bars);
	for (BMenuBar* bar : bars) {
		if (BMenuItem* item = bar->FindItemById(id)) {
			if (item->IsEnabled())
				item->Invoke();
			return;
		}
	}
}

void BWindow::HandleMenuOpening(BMessage* message)
{
	int32 id = -1;
	message->FindInt32("menu", &id);
	std::vector<BMenuBar*> bars;
	for (BView* child : fChildren)
		AllMenuBars(child, &bars);
	MenusBeginning();
	for (BMenuBar* bar : bars) {
		if (BMenu* menu = bar->FindMenuById(id)) {
			menu->Opening();
			return;
		}
	}
	for (BPopUpMenu* popUp : fPopUps)
		if (BMenu* menu = popUp->FindMenuById(id)) {
			menu->Opening();
			return;
		}
}

void BWindow::RegisterPopUp(BPopUpMenu* menu)
{
	if (std::find(fPopUps.begin(), fPopUps.end(), menu) == fPopUps.end())
		fPopUps.push_back(menu);
}

void BWindow::UnregisterPopUp(BPopUpMenu* menu)
{
	fPopUps.erase(std::remove(fPopUps.begin(), fPopUps.end(), menu), fPopUps.end());
}

void BWindow::HandlePopUpDone(BMessage* message)
{
	int32 menuId = -1, itemId = -1;
	message->FindInt32("menu", &menuId);
	message->FindInt32("item", &itemId);
	for (BPopUpMenu* popUp : fPopUps) {
		if (popUp->MenuId() != menuId)
			continue;
		UnregisterPopUp(popUp);
		popUp->Closed(itemId);
		return;
	}
}

void BWindow::HandleWidgetEvent(BMessage* message)
{
	int32 token = -1;
	message->FindInt32("token", &token);
	if (BView* view = FindToken(token))
		view->WidgetEvent(message);
}

BView* BWindow::FindToken(int32 token) const
{
	for (int32 i = 0; i < CountHandlers(); i++) {
		BHandler* handler = HandlerAt(i);
		if (handler->Token() == token)
			return dynamic_cast<BView*>(handler);
	}
	return nullptr;
}

// --- Views ---------------------------------------------------------------------------------------

void BWindow::AddChild(BView* child, BView* before)
{
	if (child == nullptr || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(position, child);
	child->AttachTo(this);
	child->Invalidate();
}

bool BWindow::RemoveChild(BView* child)
{
	auto it = std::find(fChildren.begin(), fChildren.end(), child);
	if (child == nullptr || it == fChildren.end())
		return false;
	child->Invalidate();
	child->DetachFrom();
	fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
	child->SetNextHandler(nullptr);
	return true;
}

int32 BWindow::CountChildren() const
{
	return int32(fChildren.size());
}

BView* BWindow::ChildAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fChildren.size())
		return nullptr;
	return fChildren[size_t(index)];
}

BView* BWindow::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : fChildren) {
		if (child->Name() != nullptr && strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

BView* BWindow::FindView(BPoint point) const
{
	return ViewAt(point);
}

BMenuBar* BWindow::KeyMenuBar() const
{
	return fKeyMenuBar;
}
void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
	fKeyMenuBar = bar;
}

void BWindow::ViewRemoved(BView* view)
{
	if (fFocus == view)
		SetFocusView(nullptr);
	if (fMouseEventView == view)
		fMouseEventView = nullptr;
	if (fLastMouseMoved == view)
		fLastMouseMoved = nullptr;
	if (fKeyMenuBar == view)
		fKeyMenuBar = nullptr;
	if (fDefaultButton == view)
		fDefaultButton = nullptr;
}

void BWindow::SetFocusView(BView* view)
{
	if (view == fFocus)
		return;
	fFocus = view;
	SetPreferredHandler(view);
}

void BWindow::SetMouseEventView(BView* view)
{
	fMouseEventView = view;
}

void BWindow::SetDefaultButton(BButton* button)
{
	if (fDefaultButton == button)
		return;
	BButton* old = fDefaultButton;
	fDefaultButton = button;
	if (old != nullptr)
		old->MakeDefault(false);
	if (button != nullptr)
		button->MakeDefault(true);
}

// --- Geometry ------------------------------------------------------------------------------------

void BWindow::MoveTo(BPoint where)
{
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	if (fPeer)
		fPeer->SetFrame(fFrame);
	UpdateFullScreen();
	FrameMoved(where);
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

void BWindow::ResizeTo(float width, float height)
{
	width = std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth));
	height = std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight));
	float oldWidth = fFrame.Width(), oldHeight = fFrame.Height();
	if (width == oldWidth && height == oldHeight)
		return;
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	SizeChanged(oldWidth, oldHeight, false);
}

void BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BWindow::SizeChanged(float oldWidth, float oldHeight, bool fromUser)
{
	float dw = fFrame.Width() - oldWidth, dh = fFrame.Height() - oldHeight;
	AllocateBuffer();
	for (BView* child : fChildren)
		child->ParentResized(dw, dh);
	fInvalid.Set(Bounds());
	if (fRunning && !fUpdatePosted) {
		fUpdatePosted = true;
		PostMessage(kit::kMsgUpdate);
	}
	if (fPeer && !fromUser)
		fPeer->SetFrame(fFrame);
	UpdateFullScreen();
	FrameResized(fFrame.Width(), fFrame.Height());
}

void BWindow::UpdateFullScreen()
{
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr || fOffscreen)
		return;
	BRect screen = server->ScreenFrame();
	bool full = fFrame.Contains(screen);
	if (full == fFullScreen)
		return;
	fFullScreen = full;
	if (fPeer)
		fPeer->SetFullScreen(full, ConvertFromScreen(screen));
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = minWidth;
	fMaxWidth = maxWidth;
	fMinHeight = minHeight;
	fMaxHeight = maxHeight;
	if (fPeer)
		fPeer->SetSizeLimits(minWidth, maxWidth, minHeight, maxHeight);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}

BPoint BWindow::ConvertToScreen(BPoint p) const
{
	return p + fFrame.LeftTop();
}
BPoint BWindow::ConvertFromScreen(BPoint p) const
{
	return p - fFrame.LeftTop();
}
BRect BWindow::ConvertToScreen(BRect r) const
{
	return r.OffsetByCopy(fFrame.LeftTop());
}
BRect BWindow::ConvertFromScreen(BRect r) const
{
	return r.OffsetByCopy(-fFrame.left, -fFrame.top);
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
	SetPulseInterval(rate > 0 ? rate : 0);
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	RemoveShortcut(key, modifiers);
	fShortcuts.push_back(Shortcut{key, modifiers, std::unique_ptr<BMessage>(message), target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	uint32 k = uint32(std::tolower(int(key)));
	fShortcuts.erase(std::remove_if(fShortcuts.begin(), fShortcuts.end(),
	                                [&](const Shortcut& s) {
		                                return uint32(std::tolower(int(s.key))) == k &&
		                                       (s.modifiers & kShortcutModifiers) ==
		                                           (modifiers & kShortcutModifiers);
	                                }),
	                 fShortcuts.end());
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	uint32 k = uint32(std::tolower(int(key)));
	for (const Shortcut& s : fShortcuts)
		if (uint32(std::tolower(int(s.key))) == k &&
		    (s.modifiers & kShortcutModifiers) == (modifiers & kShortcutModifiers))
			return true;
	return false;
}

// --- Drawing -------------------------------------------------------------------------------------

void BWindow::InvalidateWindowRect(BRect rect)
{
	if (fOffscreen)
		return;
	rect = rect & Bounds();
	if (!rect.IsValid())
		return;
	fInvalid.Include(rect);
	if (fRunning && !fUpdatePosted) {
		fUpdatePosted = true;
		PostMessage(kit::kMsgUpdate);
	}
}

void BWindow::NoteDrawn(BRect rect)
{
	if (fOffscreen)
		return;
	rect = rect & BRect(0, 0, float(fBufferWidth - 1), float(fBufferHeight - 1));
	if (!rect.IsValid())
		return;
	fDirty.push_back(rect);
	if (fDirty.size() > 64) {
		// Many small rectangles: present their bounding box instead.
		BRect all = fDirty.front();
		for (const BRect& r : fDirty)
			all = all | r;
		fDirty.assign(1, all);
	}
}

void BWindow::DrawPending()
{
	if (fOffscreen || fInvalid.CountRects() == 0)
		return;
	BRegion update = fInvalid;
	fInvalid.MakeEmpty();
	for (BView* child : fChildren)
		child->DrawTree(update);
	for (int32 i = 0; i < update.CountRects(); i++)
		NoteDrawn(update.RectAt(i));
}

void BWindow::PresentDirty()
{
	if (fDirty.empty())
		return;
	if (fPeer && !IsHidden())
		fPeer->Present(fBuffer.data(), fBufferWidth, fBufferHeight, fBufferWidth * 4, fDirty);
	fDirty.clear();
}

void BWindow::SendWidgets()
{
	if (!fPeer || fOffscreen)
		return;
	std::vector<kit::WidgetState> widgets;
	for (BView* child : fChildren)
		child->CollectWidgets(&widgets);
	if (fWidgetsSent && widgets == fSentWidgets)
		return;
	fPeer->SetWidgets(widgets);
	fSentWidgets = std::move(widgets);
	fWidgetsSent = true;
}

void BWindow::UpdateIfNeeded()
{
	if (fOffscreen)
		return;
	if (!IsHidden())
		DrawPending();
	PresentDirty();
	SendWidgets();
}

void BWindow::Sync() const
{
	const_cast<BWindow*>(this)->UpdateIfNeeded();
}

void BWindow::Flush() const
{
	const_cast<BWindow*>(this)->UpdateIfNeeded();
}

/*
 * Keeps a tree of views, moves subtrees into and out of a window, converts points between view,
 * parent, window and screen, and works out which part of a view can be seen. Changes to frame,
 * scroll position, visibility or children are turned into invalid window rectangles instead of
 * being drawn here. Those rectangles are computed from fFrame, fScrollOrigin and the fParent
 * chain, so an old area has to be recorded before these change and a new one after. fWindow is set
 * only while a view is attached, and much of the code does nothing without it.
 */
#include "View.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AppDefs.h"
#include "DisplayServer.h"
#include "Message.h"
#include "ScrollBar.h"
#include "Window.h"
#include "WindowAccess.h"

namespace
{

// How far an edge moves when the parent grows by `delta`, for one nibble of a resizing mode.
float EdgeShift(uint32 rule, float delta)
{
	// The rule is one nibble, already shifted down, so a single switch serves horizontal and
	// vertical edges. With delta 20 a right rule gives 20, a centre rule 10, and the rest leave
	// the edge where it is.
	switch (rule) {
	case _B_FOLLOW_RIGHT:
		return delta; // also _B_FOLLOW_BOTTOM
	case _B_FOLLOW_H_CENTER:
		return delta / 2; // also _B_FOLLOW_V_CENTER
	default:
		return 0; // left/top, or none
	}
}

} // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fResizingMode(resizingMode), fFlags(flags)
{
	// Frames are kept on whole units, as on screen.
	fFrame = BRect(std::round(frame.left), std::round(frame.top), std::round(frame.right),
	               std::round(frame.bottom));
}

BView::~BView()
{
	// Leaves the parent or window first, while the children are still linked, so the whole subtree
	// is detached together. At this point the object is a plain BView again, so this view's own
	// detach hooks resolve to the empty ones here, while its children still run their overrides.
	if (fWindow != nullptr || fParent != nullptr)
		RemoveSelf();
	// RemoveChild shortens fChildren, which ends the loop, and clears the child's fParent, so the
	// child's destructor does not call back into this view.
	while (!fChildren.empty()) {
		BView* child = fChildren.back();
		RemoveChild(child);
		delete child;
	}
	// The bars are not owned here, only linked both ways. Clearing their target keeps a bar that
	// outlives the view from reaching a deleted object.
	if (fHorizontalBar != nullptr)
		fHorizontalBar->fTarget = nullptr;
	if (fVerticalBar != nullptr)
		fVerticalBar->fTarget = nullptr;
}

// These hooks are empty, so an override has no base behaviour to preserve. MakeFocus and
// MessageReceived below do real work, and their overrides should call them.
void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect updateRect) {}
void BView::DrawAfterChildren(BRect updateRect) {}
void BView::MouseDown(BPoint where) {}
void BView::MouseUp(BPoint where) {}
void BView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {}
void BView::KeyDown(const char* bytes, int32 numBytes) {}
void BView::KeyUp(const char* bytes, int32 numBytes) {}
void BView::Pulse() {}
void BView::FrameMoved(BPoint newPosition) {}
void BView::FrameResized(float newWidth, float newHeight) {}
void BView::WindowActivated(bool active) {}

void BView::MakeFocus(bool focus)
{
	if (fWindow == nullptr)
		return;
	// Giving up focus has an effect only if this view holds it, so MakeFocus(false) cannot take
	// the focus from another view.
	if (focus)
		kit::WindowAccess::SetFocusView(fWindow, this);
	else if (fWindow->CurrentFocus() == this)
		kit::WindowAccess::SetFocusView(fWindow, nullptr);
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

void BView::MessageReceived(BMessage* message)
{
	if (message->what == B_MOUSE_WHEEL_CHANGED) {
		// A view without its own wheel handling scrolls through its scroll bars.
		float dx = 0, dy = 0;
		message->FindFloat("be:wheel_delta_x", &dx);
		message->FindFloat("be:wheel_delta_y", &dy);
		BScrollBar* h = fHorizontalBar;
		BScrollBar* v = fVerticalBar;
		// One bar is enough to consume the message, even if the wheel turned in the direction that
		// has no bar. Only a view with neither bar passes it on to BHandler.
		if (h != nullptr || v != nullptr) {
			float smallStep, bigStep;
			if (h != nullptr && dx != 0) {
				h->GetSteps(&smallStep, &bigStep);
				h->SetValue(h->Value() + dx * smallStep * 3);
			}
			// One wheel notch moves three small steps: with a delta of 1 and a small step of 10
			// the value grows by 30. A delta of 0 leaves the bar alone.
			if (v != nullptr && dy != 0) {
				v->GetSteps(&smallStep, &bigStep);
				v->SetValue(v->Value() + dy * smallStep * 3);
			}
			return;
		}
	}
	BHandler::MessageReceived(message);
}

// --- Hierarchy -----------------------------------------------------------------------------------

void BView::AddChild(BView* child, BView* before)
{
	// A child that already has a parent or a window is refused silently and stays with the caller.
	// It must be removed from its old place first.
	if (child == nullptr || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	// If before is null or not a child of this view, find returns end() and the child is appended.
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	fChildren.insert(position, child);
	// The parent link must be set before AttachTo, which takes a view without a parent for a
	// top-level one and would make the window its next handler.
	child->fParent = this;
	child->SetNextHandler(this);
	if (fWindow != nullptr) {
		child->AttachTo(fWindow);
		child->Invalidate();
	}
}

bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	// Invalidate comes first because it needs the child's window and parent chain to find the area
	// being uncovered. After DetachFrom it would do nothing.
	if (fWindow != nullptr) {
		child->Invalidate();
		child->DetachFrom();
	}
	// The child is unlinked but not deleted, so ownership passes to the caller.
	fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
	child->fParent = nullptr;
	child->SetNextHandler(nullptr);
	return true;
}

bool BView::RemoveSelf()
{
	// A top-level view has a window but no parent, so the window has to remove it. False means the
	// view was in neither.
	if (fParent != nullptr)
		return fParent->RemoveChild(this);
	if (fWindow != nullptr)
		return fWindow->RemoveChild(this);
	return false;
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fChildren.size())
		return nullptr;
	return fChildren[size_t(index)];
}

BView* BView::NextSibling() const
{
	// Top-level views get null even when the window holds others, since siblings are looked up
	// only through the parent.
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : nullptr;
}

BView* BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto it = std::find(siblings.begin(), siblings.end(), this);
	return it != siblings.end() && it != siblings.begin() ? *(it - 1) : nullptr;
}

BView* BView::FindView(const char* name) const
{
	// The search starts at the children, so a view never finds itself by its own name.
	return FindIn(fChildren, name);
}

BView* BView::FindIn(const std::vector<BView*>& views, const char* name)
{
	if (name == nullptr)
		return nullptr;
	for (BView* view : views) {
		// A view without a name cannot match, but its descendants are still searched.
		if (view->Name() != nullptr && strcmp(view->Name(), name) == 0)
			return view;
		if (BView* found = FindIn(view->fChildren, name))
			return found;
	}
	return nullptr;
}

void BView::AttachTo(BWindow* window)
{
	// The window is set and the handler registered before the hook runs, so AttachedToWindow can
	// already use Window(). That hook runs from parent to child, while AllAttached runs only after
	// the whole subtree below has been attached.
	fWindow = window;
	window->AddHandler(this);
	// Views with a parent got their next handler in AddChild, so messages climb from view to
	// parent and reach the window from the top-level view.
	if (fParent == nullptr)
		SetNextHandler(window);
	AttachedToWindow();
	for (BView* child : fChildren)
		child->AttachTo(window);
	AllAttached();
}

void BView::DetachFrom()
{
	// Children go first, so when this view's hooks run its descendants have already lost their
	// window. This view keeps fWindow until the end, so its own hooks can still use it.
	for (BView* child : fChildren)
		child->DetachFrom();
	DetachedFromWindow();
	AllDetached();
	BWindow* window = fWindow;
	kit::WindowAccess::ViewRemoved(window, this);
	window->RemoveHandler(this);
	fWindow = nullptr;
}

// --- Flags, visibility ---------------------------------------------------------------------------

void BView::SetFlags(uint32 flags)
{
	fFlags = flags;
	// Flags can change what is painted. B_DRAW_ON_CHILDREN, for one, decides whether the
	// children's areas are cut from the clipping.
	Invalidate();
}

void BView::SetResizingMode(uint32 mode)
{
	// Nothing moves now; the mode is read the next time the parent is resized.
	fResizingMode = mode;
}

void BView::Show()
{
	// Hide and Show are counted: after two Hide calls the first Show only lowers the level to 1,
	// and the second makes the view visible. Extra Show calls are ignored, so the level does not
	// go below 0.
	if (fHideLevel > 0 && --fHideLevel == 0)
		Invalidate();
}

void BView::Hide()
{
	// The level is raised first, so Invalidate would now see a hidden view and return. The
	// uncovered area is therefore passed to the window directly.
	if (fHideLevel++ == 0 && fWindow != nullptr && !kit::WindowAccess::IsOffscreen(fWindow))
		kit::WindowAccess::InvalidateWindowRect(fWindow, VisibleFrameInWindow());
}

bool BView::IsHidden() const
{
	// A view counts as hidden if it or any ancestor is, whatever its own level says.
	for (const BView* v = this; v != nullptr; v = v->fParent)
		if (v->fHideLevel > 0)
			return true;
	return false;
}

// --- Geometry ------------------------------------------------------------------------------------

BRect BView::Bounds() const
{
	// With frame (10, 20, 109, 69) and scroll origin (0, 30) the bounds are (0, 30, 99, 79).
	return BRect(fScrollOrigin.x, fScrollOrigin.y, fScrollOrigin.x + fFrame.Width(),
	             fScrollOrigin.y + fFrame.Height());
}

void BView::MoveTo(BPoint where)
{
	where = BPoint(std::round(where.x), std::round(where.y));
	if (where == fFrame.LeftTop())
		return;
	// Records the old area while fFrame still describes it; the Invalidate after the move covers
	// the new one.
	if (fWindow != nullptr)
		kit::WindowAccess::InvalidateWindowRect(fWindow, VisibleFrameInWindow());
	fFrame.OffsetTo(where);
	Invalidate();
	if ((fFlags & B_FRAME_EVENTS) != 0)
		FrameMoved(where);
}

void BView::MoveBy(float dx, float dy)
{
	// The sum is rounded in MoveTo, so steps below half a unit are lost and do not add up:
	// MoveBy(0.4, 0) never moves the view.
	MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

void BView::ResizeTo(float width, float height)
{
	width = std::round(width);
	height = std::round(height);
	float dw = width - fFrame.Width(), dh = height - fFrame.Height();
	if (dw == 0 && dh == 0)
		return;
	if (fWindow != nullptr)
		kit::WindowAccess::InvalidateWindowRect(fWindow, VisibleFrameInWindow());
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	// The children are laid out before FrameResized is called, so the hook sees them in their new
	// places. A child whose size changes passes its own difference on to its children.
	for (BView* child : fChildren)
		child->ParentResized(dw, dh);
	Invalidate();
	if ((fFlags & B_FRAME_EVENTS) != 0)
		FrameResized(width, height);
}

void BView::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BView::ParentResized(float dw, float dh)
{
	uint32 mode = fResizingMode;
	BRect frame = fFrame;
	// The nibbles stand, from high to low, for left, top, right and bottom. If the parent grows by
	// 20, a left rule on the left edge and a right rule on the right edge widen the view by 20,
	// while right rules on both move it by 20 at the same width.
	frame.left += EdgeShift((mode >> 12) & 0xf, dw);
	frame.top += EdgeShift((mode >> 8) & 0xf, dh);
	frame.right += EdgeShift((mode >> 4) & 0xf, dw);
	frame.bottom += EdgeShift(mode & 0xf, dh);
	if (frame.LeftTop() != fFrame.LeftTop())
		MoveTo(frame.LeftTop());
	if (frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height())
		ResizeTo(frame.Width(), frame.Height());
}

void BView::GetPreferredSize(float* width, float* height)
{
	// By default the preferred size is the current one, so ResizeToPreferred changes nothing
	// unless this is overridden. Either pointer may be null.
	if (width != nullptr)
		*width = fFrame.Width();
	if (height != nullptr)
		*height = fFrame.Height();
}

void BView::ResizeToPreferred()
{
	float w, h;
	GetPreferredSize(&w, &h);
	ResizeTo(w, h);
}

void BView::ScrollTo(BPoint where)
{
	// A scroll bar's range is all its view may scroll in that direction; without a bar the
	// direction is not limited.
	if (fHorizontalBar != nullptr)
		where.x = fHorizontalBar->Clamped(where.x);
	if (fVerticalBar != nullptr)
		where.y = fVerticalBar->Clamped(where.y);
	// The comparison uses the clamped position: with a range ending at 200 and the view already
	// there, a request for 250 becomes 200 and nothing is redrawn.
	if (where == fScrollOrigin)
		return;
	fScrollOrigin = where;
	// The scroll bars follow; their own SetValue stops here again since the origin is equal.
	if (fHorizontalBar != nullptr)
		fHorizontalBar->SetValue(where.x);
	if (fVerticalBar != nullptr)
		fVerticalBar->SetValue(where.y);
	Invalidate();
}

void BView::ScrollBy(float dx, float dy)
{
	ScrollTo(fScrollOrigin + BPoint(dx, dy));
}

BScrollBar* BView::ScrollBar(orientation direction) const
{
	return direction == B_HORIZONTAL ? fHorizontalBar : fVerticalBar;
}

BPoint BView::ConvertToParent(BPoint p) const
{
	// With frame left-top (10, 20) and scroll origin (0, 30), the point (5, 35) becomes (15, 25).
	// The drawing scale plays no part.
	return p - fScrollOrigin + fFrame.LeftTop();
}
BPoint BView::ConvertFromParent(BPoint p) const
{
	return p - fFrame.LeftTop() + fScrollOrigin;
}

BRect BView::ConvertToParent(BRect r) const
{
	return BRect(ConvertToParent(r.LeftTop()), ConvertToParent(r.RightBottom()));
}

BRect BView::ConvertFromParent(BRect r) const
{
	return BRect(ConvertFromParent(r.LeftTop()), ConvertFromParent(r.RightBottom()));
}

BPoint BView::ConvertToWindow(BPoint p) const
{
	p = ConvertToParent(p);
	return fParent != nullptr ? fParent->ConvertToWindow(p) : p;
}

BPoint BView::ConvertFromWindow(BPoint p) const
{
	// Undoes ConvertToWindow in reverse order: the outermost ancestor's offset is removed first,
	// this view's last.
	if (fParent != nullptr)
		p = fParent->ConvertFromWindow(p);
	return ConvertFromParent(p);
}

BRect BView::ConvertToWindow(BRect r) const
{
	return BRect(ConvertToWindow(r.LeftTop()), ConvertToWindow(r.RightBottom()));
}

BRect BView::ConvertFromWindow(BRect r) const
{
	return BRect(ConvertFromWindow(r.LeftTop()), ConvertFromWindow(r.RightBottom()));
}

BPoint BView::ConvertToScreen(BPoint p) const
{
	p = ConvertToWindow(p);
	// Without a window the result stays in the coordinates that the topmost ancestor's frame is
	// given in.
	return fWindow != nullptr ? fWindow->ConvertToScreen(p) : p;
}

BPoint BView::ConvertFromScreen(BPoint p) const
{
	if (fWindow != nullptr)
		p = fWindow->ConvertFromScreen(p);
	return ConvertFromWindow(p);
}

BRect BView::ConvertToScreen(BRect r) const
{
	return BRect(ConvertToScreen(r.LeftTop()), ConvertToScreen(r.RightBottom()));
}

BRect BView::ConvertFromScreen(BRect r) const
{
	return BRect(ConvertFromScreen(r.LeftTop()), ConvertFromScreen(r.RightBottom()));
}

BPoint BView::WindowOffset() const
{
	return ConvertToWindow(fScrollOrigin);
}

BRect BView::VisibleFrameInWindow() const
{
	// fFrame is in the parent's coordinates, so the parent converts it, not this view. Hidden
	// state is not considered, which Hide relies on. A view wholly outside an ancestor yields a
	// rectangle that is not valid, which ClippingInWindow and Invalidate check for.
	BRect frame = fParent != nullptr ? fParent->ConvertToWindow(fFrame) : fFrame;
	for (const BView* p = fParent; p != nullptr; p = p->fParent) {
		BRect parentFrame =
		    p->fParent != nullptr ? p->fParent->ConvertToWindow(p->fFrame) : p->fFrame;
		frame = frame & parentFrame;
	}
	if (fWindow != nullptr)
		frame = frame & fWindow->Bounds();
	return frame;
}

void BView::ClippingInWindow(BRegion* region) const
{
	// Emptied before the early returns, so a detached, hidden or fully covered-off view ends up
	// with nothing to paint in.
	region->MakeEmpty();
	if (fWindow == nullptr || IsHidden())
		return;
	BRect visible = VisibleFrameInWindow();
	if (!visible.IsValid())
		return;
	region->Set(visible);
	// Hidden children are not cut out, so this view paints the area where they would be.
	if ((fFlags & B_DRAW_ON_CHILDREN) == 0) {
		for (const BView* child : fChildren)
			if (!child->IsHidden())
				region->Exclude(child->VisibleFrameInWindow());
	}
	if (fState.HasClipping()) {
		// The constraint is in view coordinates; at scale s a unit covers s pixels.
		BPoint base = WindowOffset();
		float scale = fState.Scale();
		BRegion mapped;
		for (int32 i = 0; i < fState.Clipping().CountRects(); i++) {
			BRect r = fState.Clipping().RectAt(i);
			// Right and bottom are inclusive, hence the 1 added before scaling and taken off
			// after. At scale 2, with base 100 and scroll origin 0, units 0 to 9 become pixels 100
			// to 119: ten units, twenty pixels.
			mapped.Include(BRect(base.x + (r.left - fScrollOrigin.x) * scale,
			                     base.y + (r.top - fScrollOrigin.y) * scale,
			                     base.x + (r.right + 1 - fScrollOrigin.x) * scale - 1,
			                     base.y + (r.bottom + 1 - fScrollOrigin.y) * scale - 1));
		}
		region->IntersectWith(&mapped);
	}
	if (fInDraw && fUpdateRegion != nullptr)
		region->IntersectWith(fUpdateRegion);
}

BView* BView::ViewAt(BPoint windowPoint)
{
	// Children are clipped to this view, so a point outside its visible frame rules out the whole
	// subtree.
	if (IsHidden() || !VisibleFrameInWindow().Contains(windowPoint))
		return nullptr;
	// Goes from last to first, so where children overlap the later one gets the point.
	for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it)
		if (BView* found = (*it)->ViewAt(windowPoint))
			return found;
	// A native widget returns null, which lets the search go on to earlier siblings and finally to
	// the parent.
	return IsNativeWidget() ? nullptr : this;
}

// --- Input ---------------------------------------------------------------------------------------

void BView::GetMouse(BPoint* location, uint32* buttons, bool checkQueue)
{
	BPoint where;
	uint32 held = 0;
	if (fWindow != nullptr)
		kit::WindowAccess::PointerState(fWindow, checkQueue, &where, &held);
	if (location != nullptr)
		*location = ConvertFromWindow(where);
	if (buttons != nullptr)
		*buttons = held;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 options)
{
	// Fails before fEventMask is touched, so a detached view keeps its previous mask.
	if (fWindow == nullptr)
		return B_ERROR;
	fEventMask = mask;
	if ((mask & B_POINTER_EVENTS) != 0)
		kit::WindowAccess::SetMouseEventView(fWindow, this);
	return B_OK;
}

status_t BView::SetEventMask(uint32 mask, uint32 options)
{
	return SetMouseEventMask(mask, options);
}

// --- Drawing state -------------------------------------------------------------------------------

void BView::SetViewColor(rgb_color color)
{
	// Unlike the colours in fState, which matter only to later drawing calls, the view colour
	// fills the background, so a change needs a redraw.
	if (color == fViewColor)
		return;
	fViewColor = color;
	Invalidate();
}

void BView::SetHighColor(rgb_color color)
{
	fState.high = color;
}
rgb_color BView::HighColor() const
{
	return fState.high;
}
void BView::SetLowColor(rgb_color color)
{
	fState.low = color;
}
rgb_color BView::LowColor() const
{
	return fState.low;
}
void BView::SetDrawingMode(drawing_mode mode)
{
	fState.mode = mode;
}
drawing_mode BView::DrawingMode() const
{
	return fState.mode;
}

void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc)
{
	fState.srcAlpha = srcAlpha;
	fState.alphaFunc = alphaFunc;
}

void BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const
{
	if (srcAlpha != nullptr)
		*srcAlpha = fState.srcAlpha;
	if (alphaFunc != nullptr)
		*alphaFunc = fState.alphaFunc;
}

void BView::SetPenSize(float size)
{
	fState.SetPenSize(size);
}
float BView::PenSize() const
{
	return fState.PenSize();
}
void BView::MovePenTo(BPoint where)
{
	fState.pen = where;
}
void BView::MovePenBy(float dx, float dy)
{
	fState.pen += BPoint(dx, dy);
}
BPoint BView::PenLocation() const
{
	return fState.pen;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font != nullptr)
		fState.font.CopyFrom(*font, mask);
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fState.font;
}

void BView::SetFontSize(float size)
{
	fState.font.SetSize(size);
}

float BView::StringWidth(const char* string) const
{
	return string != nullptr ? fState.font.StringWidth(string) : 0;
}

float BView::StringWidth(const char* string, int32 length) const
{
	return string != nullptr ? fState.font.StringWidth(string, length) : 0;
}

void BView::GetFontHeight(font_height* height) const
{
	fState.font.GetHeight(height);
}

void BView::SetScale(float scale)
{
	fState.SetScale(scale);
}

float BView::Scale() const
{
	return fState.Scale();
}

void BView::PushState()
{
	// Saves a copy, and the current state stays in force. PopState replaces all of fState, so the
	// pen location, font and clipping changed since then are undone too.
	fStateStack.push_back(fState);
}

void BView::PopState()
{
	// A PopState without a matching PushState leaves the state as it is.
	if (fStateStack.empty())
		return;
	fState = fStateStack.back();
	fStateStack.pop_back();
}

void BView::ConstrainClippingRegion(BRegion* region)
{
	// A constraint inside a pushed state narrows the one before it.
	fState.ConstrainClipping(region, fStateStack.empty() ? nullptr : &fStateStack.back());
}

void BView::GetClippingRegion(BRegion* region) const
{
	if (region == nullptr)
		return;
	BRegion inWindow;
	ClippingInWindow(&inWindow);
	region->MakeEmpty();
	// Moves window coordinates back to the view's: with the offset at (15, 25) and scroll origin
	// (0, 30), window point (15, 25) becomes (0, 30). Inside Draw the result is also limited to
	// the update region.
	BPoint offset = WindowOffset();
	for (int32 i = 0; i < inWindow.CountRects(); i++)
		region->Include(inWindow.RectAt(i).OffsetByCopy(-offset.x + fScrollOrigin.x,
		                                                -offset.y + fScrollOrigin.y));
}

// --- Invalidation and sync -----------------------------------------------------------------------

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || IsHidden() || !rect.IsValid())
		return;
	// Clipping to the visible frame keeps parts scrolled or cut off by an ancestor from causing
	// redraws elsewhere in the window.
	BRect inWindow = ConvertToWindow(rect) & VisibleFrameInWindow();
	if (inWindow.IsValid())
		kit::WindowAccess::InvalidateWindowRect(fWindow, inWindow);
}

void BView::Invalidate(const BRegion* region)
{
	if (region == nullptr)
		return;
	for (int32 i = 0; i < region->CountRects(); i++)
		Invalidate(region->RectAt(i));
}

void BView::Invalidate()
{
	Invalidate(Bounds());
}

void BView::Sync() const
{
	if (fWindow != nullptr)
		fWindow->Sync();
}

void BView::Flush() const
{
	if (fWindow != nullptr)
		fWindow->Flush();
}

// --- Native widgets ------------------------------------------------------------------------------

void BView::GetWidgetState(kit::WidgetState* state) const {}
void BView::WidgetEvent(BMessage* message) {}

void BView::CollectWidgets(std::vector<kit::WidgetState>* widgets) const
{
	// Native widgets, and the views the kit draws that assistive technology is told about.
	if (IsNativeWidget() || IsAccessible()) {
		kit::WidgetState state;
		state.token = Token();
		state.name = Name() != nullptr ? Name() : "";
		// This is the full frame, not clipped to the ancestors. Hidden views are reported as well,
		// with visible set to false.
		state.frame = fParent != nullptr ? fParent->ConvertToWindow(fFrame) : fFrame;
		state.visible = !IsHidden();
		if (IsNativeWidget())
			GetWidgetState(&state);
		else
			state.kind = kit::kWidgetDrawn;
		// Runs after the widget's own description has been filled in, so it works on a state that
		// already has its name and kind.
		GetAccessibleState(&state);
		widgets->push_back(std::move(state));
	}
	for (const BView* child : fChildren)
		child->CollectWidgets(widgets);
}

void BView::CollectPulse(std::vector<BView*>* views)
{
	// Only gathers the views, parents before children, without calling Pulse. Hidden views are
	// included if they carry the flag.
	if ((fFlags & B_PULSE_NEEDED) != 0)
		views->push_back(this);
	for (BView* child : fChildren)
		child->CollectPulse(views);
}

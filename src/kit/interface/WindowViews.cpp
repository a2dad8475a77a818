// BWindow's views: the top-level children, finding views by name, point and token, and the
// views the window keeps track of (focus, pointer capture, key menu bar, default button).
#include <algorithm>

#include "Button.h"
#include "MenuBar.h"
#include "View.h"
#include "Window.h"

void BWindow::AddChild(BView* child, BView* before)
{
	// A view that already has a parent or a window is ignored; it must be removed from there
	// first.
	if (child == nullptr || child->fParent != nullptr || child->fWindow != nullptr)
		return;
	// A null or unknown `before` is not found, which gives end() and so appends the child.
	auto position = std::find(fChildren.begin(), fChildren.end(), before);
	// The child is listed before AttachTo() runs, so code called from there already finds it among
	// the window's children.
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
	// Looked up again because `it` would be stale if code run while detaching changed fChildren.
	// The child is not deleted here.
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
	return BView::FindIn(fChildren, name);
}

BView* BWindow::FindView(BPoint point) const
{
	return ViewAt(point);
}

BView* BWindow::ViewAt(BPoint point) const
{
	// Goes from last to first, so where children overlap the later one is found.
	for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it)
		if (BView* found = (*it)->ViewAt(point))
			return found;
	return nullptr;
}

BView* BWindow::FindToken(int32 token) const
{
	for (int32 i = 0; i < CountHandlers(); i++) {
		BHandler* handler = HandlerAt(i);
		// A token that belongs to a handler other than a view ends the search with null.
		if (handler->Token() == token)
			return dynamic_cast<BView*>(handler);
	}
	return nullptr;
}

BMenuBar* BWindow::KeyMenuBar() const
{
	return fKeyMenuBar;
}
void BWindow::SetKeyMenuBar(BMenuBar* bar)
{
	fKeyMenuBar = bar;
}

// Drops each pointer the window keeps to `view`, so none is left dangling. The focus goes through
// SetFocusView() because the preferred handler has to be cleared with it.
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
	// The preferred handler follows the focus; a null view clears both.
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
	// Set before the buttons are told, so a call back into this method with the new button returns
	// at once.
	fDefaultButton = button;
	if (old != nullptr)
		old->MakeDefault(false);
	if (button != nullptr)
		button->MakeDefault(true);
}

// The view side of BBitmap: a bitmap that accepts views carries them in an offscreen window
// (created on the first AddChild) whose painter draws straight into the bitmap's pixels when they
// are B_RGB32 or B_RGBA32, and into a 32-bit copy of them otherwise. Drawing is immediate; with
// a copy, Sync() (or removing a view) writes what was drawn back into the bitmap's own colour
// space, and adding the first view again reads the bitmap anew, so pixels written into Bits()
// between two drawing sessions are drawn over, not lost. Lock/Unlock guard the drawing.
#include "Bitmap.h"
#include "View.h"
#include "Window.h"
#include "WindowAccess.h"

void BBitmap::AddChild(BView* view)
{
	if (view == nullptr || (fFlags & B_BITMAP_ACCEPTS_VIEWS) == 0 || !IsValid())
		return;
	if (fWindow == nullptr)
		fWindow = kit::WindowAccess::CreateOffscreen(this);
	else if (fWindow->CountChildren() == 0)
		kit::WindowAccess::LoadOffscreen(fWindow);
	if (fWindow == nullptr)
		return; // no memory for the 32-bit copy: the view is not taken
	fWindow->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
	if (fWindow == nullptr)
		return false;
	kit::WindowAccess::StoreOffscreen(fWindow);
	return fWindow->RemoveChild(view);
}

int32 BBitmap::CountChildren() const
{
	return fWindow != nullptr ? fWindow->CountChildren() : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
	return fWindow != nullptr ? fWindow->ChildAt(index) : nullptr;
}

BView* BBitmap::FindView(const char* name) const
{
	return fWindow != nullptr ? fWindow->FindView(name) : nullptr;
}

bool BBitmap::Lock()
{
	return fLock.Lock();
}
void BBitmap::Unlock()
{
	fLock.Unlock();
}
bool BBitmap::IsLocked() const
{
	return fLock.IsLocked();
}

void BBitmap::DestroyOffscreenWindow()
{
	if (fWindow == nullptr)
		return;
	BWindow* window = fWindow;
	fWindow = nullptr;
	// Never ran and belongs to nobody else: Quit deletes it (with the views still attached).
	window->Lock();
	window->Quit();
}

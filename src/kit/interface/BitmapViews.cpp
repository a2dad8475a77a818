// The view side of BBitmap: a bitmap that accepts views carries them in an offscreen window
// (created on the first AddChild) whose painter draws straight into the bitmap's pixels. Drawing
// is immediate, so Sync() has nothing left to do when it returns. Lock/Unlock guard the drawing.
#include "Bitmap.h"
#include "View.h"
#include "Window.h"
#include "WindowAccess.h"

void BBitmap::AddChild(BView* view)
{
	if (view == nullptr || (fFlags & B_BITMAP_ACCEPTS_VIEWS) == 0 || !IsValid())
		return;
	if (fColorSpace != B_RGB32 && fColorSpace != B_RGBA32)
		return; // the painter draws into 32-bit pixels only
	if (fWindow == nullptr)
		fWindow = kit::WindowAccess::CreateOffscreen(this);
	fWindow->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
	return fWindow != nullptr && fWindow->RemoveChild(view);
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

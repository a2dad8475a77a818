// The view side of BBitmap. Drawing into bitmaps needs the interface kit's views and windows;
// until they exist a bitmap accepts no child views.
#include "Bitmap.h"

void BBitmap::AddChild(BView* view) {}
bool BBitmap::RemoveChild(BView* view) { return false; }
int32 BBitmap::CountChildren() const { return 0; }
BView* BBitmap::ChildAt(int32 index) const { return nullptr; }
BView* BBitmap::FindView(const char* name) const { return nullptr; }
bool BBitmap::Lock() { return fLock.Lock(); }
void BBitmap::Unlock() { fLock.Unlock(); }
bool BBitmap::IsLocked() const { return fLock.IsLocked(); }
void BBitmap::DestroyOffscreenWindow() {}

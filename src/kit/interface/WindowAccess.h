// kit::WindowAccess: the parts of BWindow that the kit's views, bitmaps and pop-up menus use and
// the program must not call: the painter of the back buffer, invalidation and drawn areas in
// window coordinates, the pointer state, the focus and pointer-capturing views, pop-up
// bookkeeping, offscreen windows and drags. Each call has the window's own rules (see Window.h);
// the window must be locked, as for every view call.
#pragma once

#include "Window.h"

namespace kit
{

struct WindowAccess {
	// The window that carries the views of `bitmap` and draws into its pixels.
	static BWindow* CreateOffscreen(BBitmap* bitmap) { return BWindow::CreateOffscreen(bitmap); }
	static bool IsOffscreen(const BWindow* w) { return w->fOffscreen; }
	static void LoadOffscreen(BWindow* w) { w->LoadOffscreen(); }
	static void StoreOffscreen(BWindow* w) { w->StoreOffscreen(); }
	// NULL until the window has a back buffer (or, offscreen, a bitmap).
	static Painter* PainterOf(const BWindow* w) { return w->Painter(); }
	static void InvalidateWindowRect(BWindow* w, BRect rect) { w->InvalidateWindowRect(rect); }
	static void NoteDrawn(BWindow* w, BRect rect) { w->NoteDrawn(rect); }
	static void PointerState(BWindow* w, bool checkQueue, BPoint* where, uint32* buttons)
	{
		w->PointerState(checkQueue, where, buttons);
	}
	static void ViewRemoved(BWindow* w, BView* view) { w->ViewRemoved(view); }
	static void SetFocusView(BWindow* w, BView* view) { w->SetFocusView(view); }
	static void SetMouseEventView(BWindow* w, BView* view) { w->SetMouseEventView(view); }
	static void RegisterPopUp(BWindow* w, BPopUpMenu* menu) { w->RegisterPopUp(menu); }
	static void UnregisterPopUp(BWindow* w, BPopUpMenu* menu) { w->UnregisterPopUp(menu); }
	// Hands a drag to the window's display (nothing without one).
	static void StartDrag(BWindow* w, const DragParams& drag) { w->StartDrag(drag); }
};

} // namespace kit

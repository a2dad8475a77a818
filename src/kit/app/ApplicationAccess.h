// kit::ApplicationAccess: what the interface kit's windows need of the application object, and
// nothing the program calls: a window joins the application's window list when it is made and
// leaves it when it goes. Kit-internal; BApplication grants it access.
#pragma once

#include "Application.h"

namespace kit
{

struct ApplicationAccess {
	// `looper` is `window` itself as a BLooper: the messaging kit cannot convert one into the
	// other, since it does not know BWindow.
	static void RegisterWindow(BApplication* app, BWindow* window, BLooper* looper)
	{
		app->RegisterWindow(window, looper);
	}
	static void UnregisterWindow(BApplication* app, BWindow* window)
	{
		app->UnregisterWindow(window);
	}
};

} // namespace kit

// kit::LooperAccess: what the kit's dialogs (alerts, synchronous pop-up menus) use of BLooper and
// the program must not call: waiting on the looper's own thread for the display while the looper
// keeps handling the messages that keep its window drawn.
#pragma once

#include "Looper.h"

namespace kit
{

struct LooperAccess {
	// BLooper::DispatchWhileWaiting: handles the queued messages `accept` approves (the others
	// stay queued, in order) until `done` returns true or the timeout passes; true when `done`
	// became true. With the looper locked, on its thread.
	static bool DispatchWhileWaiting(BLooper* looper, bool (*accept)(const BMessage*, void*),
	                                 bool (*done)(void*), void* cookie, bigtime_t timeout)
	{
		return looper->DispatchWhileWaiting(accept, done, cookie, timeout);
	}
};

} // namespace kit

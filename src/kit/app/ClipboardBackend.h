// kit::ClipboardBackend: where the system clipboard's content lives while a display is attached.
// The display server implements it. BClipboard reads and writes through the installed backend
// and registers the listener that tells its watchers, which the backend calls after every change;
// so the clipboard never needs to know the display.
//
// Threads: every call may come from any thread and must not block on a looper. The installed
// backend and the listener are read and written atomically; the backend is owned by whoever
// installed it. The listener only posts messages, so a backend may call it from any thread with
// no lock of its own held.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace kit
{

class ClipboardBackend
{
public:
	virtual ~ClipboardBackend() = default;

	// The clipboard, as one flattened BMessage. Read gives B_ERROR when it holds nothing the
	// kit can use. Changes, by this process or by others, are reported through
	// ClipboardChanged().
	virtual status_t ReadClipboard(std::string* flattened) = 0;
	virtual status_t WriteClipboard(const std::string& flattened) = 0;

	// The installed backend, or NULL (the clipboard then lives in this process only).
	static ClipboardBackend* Current();
	static void Install(ClipboardBackend* backend);

	// BClipboard registers here the function that tells its watchers (NULL: nobody listens).
	static void SetChangeListener(void (*listener)());

protected:
	// Backends call this after every change of the clipboard's content.
	static void ClipboardChanged();
};

} // namespace kit

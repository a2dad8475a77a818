// kit::ClipboardBackend: where the system clipboard's content lives while a display is attached.
// The display server implements it. BClipboard reads and writes through the installed backend
// and registers the listener that tells its watchers, which the backend calls after every change;
// so the clipboard never needs to know the display.
//
// Content is either the kit's own (a flattened BMessage this process wrote, or one a backend
// keeps in memory) or another program's, which the backend knows only by the types it offers
// until it fetches the bytes from that program. Offer() tells which, and whether it holds a
// bitmap, from those types alone: it never fetches. Fetch() gets another program's bytes as it
// offered them, whole; ReadClipboard() also decodes an image file into an archived bitmap. Both
// may take seconds (the other program sends as fast as it likes) and must not run on a looper
// that has to stay responsive: kit::ClipboardImages reads for the windows on a thread of its own.
//
// Threads: every call may come from any thread and must not block on a looper. The installed
// backend and the listener are read and written atomically; the backend is owned by whoever
// installed it. The listener only posts messages, so a backend may call it from any thread with
// no lock of its own held.
#pragma once

#include <memory>
#include <string>

#include "SupportDefs.h"

namespace kit
{

// What the clipboard offers, known without reading its content.
struct ClipboardOffer {
	// An archived BBitmap of ours, or an image type another program offers.
	bool bitmap = false;
	// Another program's content: reading it means fetching it from that program.
	bool remote = false;
};

// Another program's content as it offered it: our own type (a flattened BMessage from another
// Pictra) or an image file. The bytes stay valid while `keep` lives.
struct ClipboardData {
	bool message = false;
	const char* bytes = nullptr;
	size_t size = 0;
	std::shared_ptr<const void> keep;
};

class ClipboardBackend
{
public:
	virtual ~ClipboardBackend() = default;

	// The clipboard, as one flattened BMessage (another program's image file decoded into an
	// archived bitmap). Read gives B_ERROR when it holds nothing the kit can use. Changes, by
	// this process or by others, are reported through ClipboardChanged().
	virtual status_t ReadClipboard(std::string* flattened) = 0;
	virtual status_t WriteClipboard(const std::string& flattened) = 0;
	// What the clipboard offers now. The default, for a backend whose content is always the
	// kit's own, reads it (a copy in memory) and looks for an archived bitmap.
	virtual ClipboardOffer Offer();
	// Another program's content, fetched whole. B_ERROR when the clipboard holds none (the
	// default: a backend whose content is the kit's own), or the fetch failed or took too long.
	virtual status_t Fetch(ClipboardData* data);

	// The installed backend, or NULL (the clipboard then lives in this process only).
	static ClipboardBackend* Current();
	static void Install(ClipboardBackend* backend);

	// BClipboard registers here the function that tells its watchers (NULL: nobody listens).
	static void SetChangeListener(void (*listener)());

	// Whether flattened clipboard content is an archived bitmap ("class" is "BBitmap"), found
	// by walking the field records without copying the pixels; nothing else is checked.
	static bool HoldsBitmap(const char* flattened, size_t size);

protected:
	// Backends call this after every change of the clipboard's content.
	static void ClipboardChanged();
};

} // namespace kit

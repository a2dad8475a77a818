// kit::ClipboardImages: the system clipboard's images as the display server hands them between
// Pictra and other programs, and the reading of another program's image for a window. Pictra's
// own clipboard content is one flattened BMessage; a bitmap there is an archived BBitmap ("class"
// "BBitmap", the pixels in "_data") plus whatever fields the program added ("be:location"). Other
// programs offer and take image files (image/png, image/jpeg, image/bmp...).
//
// Everything that comes from the clipboard is untrusted: image files are identified by their
// content and decoded by the translators within their decode size limit; archives are checked by
// BMessage::Unflatten and BBitmap::Instantiate. Bad input gives an error, never a crash.
//
// Reading for a window (ReadBitmapAsync): another program's content is fetched and decoded on
// the reader's own thread, never on a looper. The bitmap is decoded straight into the BBitmap
// the window gets: no archive, no flattened copy. The reader takes one request at a time, in
// the order they came, and hands the result over before it reads the next, so at most one
// decoded image waits for a window. The window gets a message of the code it asked for with
// "be:location" (when the content had one) and the read's serial; TakeBitmap gives it the
// bitmap, once. The reader waits until the window has handled that message: a bitmap not taken
// by then (the window closed, or handled the message otherwise) is deleted. A decode stops
// (B_CANCELED) as soon as its window has gone or the reader is stopped.
//
// Threads: every function may be called on any thread; TakeBitmap on the target's own while it
// handles the message. The reader's state has one leaf mutex; no lock is held while it fetches,
// decodes or sends.
#pragma once

#include <functional>
#include <string>

#include "Point.h"
#include "SupportDefs.h"

class BBitmap;
class BMessage;
class DecodeObserver;
class BMessenger;

namespace kit
{

struct ClipboardImages {
	// The clipboard content for an image file of any format a translator reads (page 1): a
	// flattened message holding the decoded bitmap, archived. B_BAD_VALUE for no data,
	// B_NO_TRANSLATOR when no translator reads it, B_NO_MEMORY above the decode limit,
	// B_ILLEGAL_DATA when it is damaged.
	static status_t FromImageFile(const void* data, size_t size, std::string* flattened);
	// The bitmap archived in the clipboard content `flattened`, encoded as a file of type
	// `type` (B_PNG_FORMAT...). B_BAD_VALUE when the content holds no valid bitmap,
	// B_NO_TRANSLATOR when no translator writes that type.
	static status_t ToImageFile(const std::string& flattened, uint32 type, std::string* file);
	// Whether the clipboard content is an archived bitmap ("class" is "BBitmap"); it is not
	// checked any further.
	static bool HoldsBitmap(const std::string& flattened);

	// The bitmap archived in clipboard content, with bounds at (0, 0) (another program may
	// archive one anywhere), or NULL; `where` is "be:location" floored to whole pixels when it
	// is a finite point, else left as it is. The caller owns the bitmap.
	static BBitmap* BitmapOf(BMessage* data, BPoint* where);

	// Reads the clipboard's bitmap for `target`, off the calling thread, and sends `what` there
	// when there is one (nothing when the clipboard holds no usable bitmap).
	static void ReadBitmapAsync(const BMessenger& target, uint32 what);
	// Whether `message` is the result of a ReadBitmapAsync.
	static bool IsReadResult(const BMessage* message);
	// The bitmap of that result (the caller owns it; NULL when it was taken already) and its
	// place: "be:location" of the content, else (0, 0).
	static BBitmap* TakeBitmap(const BMessage* message, BPoint* where);
	// Stops the reader: a decode running is cancelled, requests not started are dropped, and
	// the thread is joined. A later request starts it again.
	static void StopReading();
	// Tests: blocks until no read is queued or running (every result handed over and handled).
	static void WaitUntilIdleForTesting();

	// Where other programs' image files are decoded (FromImageFile, ReadBitmapAsync): page 1 of
	// `size` bytes into a new bitmap (*out, the caller's) reported to `observer` (may be NULL),
	// B_NO_TRANSLATOR when nothing reads them, else the decode's status. By default the
	// translators in this process; a program that decodes in a confined process sets its own
	// before any window reads the clipboard (an empty function restores the default).
	using ImageFileDecoder = std::function<status_t(const void* data, size_t size,
	                                                DecodeObserver* observer, BBitmap** out)>;
	static void SetImageFileDecoder(ImageFileDecoder decoder);
};

} // namespace kit

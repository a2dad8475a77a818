// kit::ClipboardImages: the system clipboard's images as the display server hands them between
// Pictra and other programs. Pictra's own clipboard content is one flattened BMessage; a bitmap
// there is an archived BBitmap ("class" "BBitmap", the pixels in "_data") plus whatever fields
// the program added ("be:location"). Other programs offer and take image files (image/png,
// image/jpeg, image/bmp...).
//
// Everything that comes from the clipboard is untrusted: image files are identified by their
// content and decoded by the translators within their decode size limit; archives are checked by
// BMessage::Unflatten and BBitmap::Instantiate. Bad input gives an error, never a crash.
// Every function may be called on any thread.
#pragma once

#include <string>

#include "SupportDefs.h"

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
};

} // namespace kit

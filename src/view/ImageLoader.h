// ImageLoader: the one place that turns an image file into a bitmap. It identifies one page of
// a file through the translator roster, translates it into a new bitmap, and reads what the view
// needs along with the pixels: the format's name, the page count and the stored orientation.
// The view calls Load from SetImage only, so loading can later move off the window's thread
// (progressive, cancellable, cached) behind this interface without the view changing.
//
// Invariants: Load either returns B_OK with a valid bitmap that the caller then owns, or an
// error with no bitmap; nothing else is kept between calls. Every file is treated as hostile:
// a file no translator accepts, a corrupt one and one that cannot be opened give B_ERROR.
#pragma once

#include "Entry.h"
#include "SupportDefs.h"
#include "TranslatorFormats.h"

class BBitmap;

// The attribute that remembers how the user turned, mirrored or inverted a file's image.
inline constexpr const char* kOrientationAttribute = "Pictra:orientation";

struct LoadedImage {
	BBitmap* bitmap = nullptr; // owned by the caller after a successful Load
	translator_info info{};    // info.name is the format's name
	int32 documentCount = 1;   // pages of the file, at least 1
	bool hasOrientation = false;
	int32 orientation = 0; // the orientation attribute, when a whole int32 was stored
};

class ImageLoader
{
public:
	// Whether a translator can make a bitmap of page `page` of the file.
	static bool Identify(const entry_ref* ref, int32 page);
	// Loads page `page` (1-based) of the file.
	static status_t Load(const entry_ref& ref, int32 page, LoadedImage* out);
};

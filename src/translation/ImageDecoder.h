// ImageDecoder: the decode step of loading an image — identify one page of an open source as a
// bitmap image, then decode it into a new bitmap — behind one interface, so that the code which
// opens files, decides what to decode first and keeps the results (the program's loader) does
// not depend on where the decoding runs. InProcessDecoder runs the translator roster on the
// calling thread; a decoder in another process can stand in its place.
//
// Threads: an ImageDecoder is used by several threads at once, each call with a source of its
// own; InProcessDecoder keeps no state between calls.
//
// Invariants: a decoder reads only the source it is given (`ref` names the file for messages and
// for tests; nothing opens it). Identify reads headers, never pixels. Decode either returns B_OK
// with a valid bitmap that the caller then owns, or an error with no bitmap; with an observer,
// its rules (DecodeObserver.h) hold, and a decode it cancels fails with B_CANCELED. Every source
// is treated as hostile: a source no translator reads gives B_NO_TRANSLATOR, a damaged one the
// translator's error.
#pragma once

#include "DataIO.h"
#include "TranslatorFormats.h"

class BBitmap;
class DecodeObserver;
struct entry_ref;

// What identifying one page of a source found.
struct ImageIdentity {
	translator_info info{};       // the translator that reads it; info.name is the format's name
	int32 pageCount = 1;          // at least 1, at most B_TRANSLATOR_MAX_DOCUMENT_COUNT
	bool pageCountCapped = false; // the file holds more pages than pageCount
	uint32 capabilities = 0;      // B_DECODE_* of that translator
};

class ImageDecoder
{
public:
	virtual ~ImageDecoder() = default;

	// Identifies page `page` (1-based) of `source` as something a translator makes a bitmap of.
	virtual status_t Identify(const entry_ref* ref, BPositionIO* source, int32 page,
	                          ImageIdentity* out) = 0;
	// Decodes page `page` of `source`, which Identify described as `identity`, into a new bitmap
	// (*out, the caller's), reporting to `observer` (NULL: no one); `identity`'s page count
	// becomes the one the decode found (some formats count their pages only by decoding). The
	// translator's own error when it refused the data.
	virtual status_t Decode(const entry_ref* ref, BPositionIO* source, ImageIdentity* identity,
	                        int32 page, DecodeObserver* observer, BBitmap** out) = 0;
};

// The translators of BTranslatorRoster::Default(), on the calling thread.
class InProcessDecoder : public ImageDecoder
{
public:
	status_t Identify(const entry_ref* ref, BPositionIO* source, int32 page,
	                  ImageIdentity* out) override;
	status_t Decode(const entry_ref* ref, BPositionIO* source, ImageIdentity* identity, int32 page,
	                DecodeObserver* observer, BBitmap** out) override;
};

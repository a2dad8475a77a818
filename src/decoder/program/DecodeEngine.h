// DecodeEngine: what pictra-decoder runs for its one request: the roster's identify and describe
// of a page, then its translation into a bitmap stream. The program's engine is the roster
// itself (RosterEngine.cpp); the test build of the decoder puts a translator of its own in front
// of it (tests/common/decoder), with the same confinement around both.
//
// Prepare runs before the process is confined: every library a decode may use must be loaded and
// initialised there, since afterwards no file can be opened (no plugin, no configuration file).
#pragma once

#include <memory>

#include "BitmapStream.h"
#include "Message.h"
#include "TranslatorFormats.h"

struct image_description;

namespace decoder
{

class DecodeEngine
{
public:
	virtual ~DecodeEngine() = default;

	virtual void Prepare();
	// The translator of page "/documentIndex" of `source` and what the page holds, without
	// decoding it (kit::RosterAccess::Describe); "/documentCount" added to `extension`.
	virtual status_t Describe(BPositionIO* source, BMessage* extension, translator_info* info,
	                          image_description* description);
	// The page decoded into `destination`, an empty stream with the decoder's observer.
	virtual status_t Translate(BPositionIO* source, const translator_info* info,
	                           BMessage* extension, BBitmapStream* destination);
};

// The engine this build of the decoder runs.
std::unique_ptr<DecodeEngine> MakeDecodeEngine();

} // namespace decoder

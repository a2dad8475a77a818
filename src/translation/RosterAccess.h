// kit::RosterAccess: the parts of BTranslatorRoster that the translators, pictra-tool, the tests
// and the fuzzers use and the viewer must not: describing a source without decoding it, and the
// decode size limit (lowered only by tests and fuzzers).
#pragma once

#include "TranslatorRoster.h"

namespace kit
{

struct RosterAccess {
	// The translator for `source` as Identify picks it, and the size, colour space and page count
	// of the page asked for ("/documentIndex" in `ioExtension`), without decoding.
	static status_t Describe(BTranslatorRoster* roster, BPositionIO* source, BMessage* ioExtension,
	                         translator_info* info, image_description* description)
	{
		return roster->Describe(source, ioExtension, info, description);
	}
	// The largest pixel buffer a translator may allocate, in bytes.
	static size_t DecodeLimit() { return BTranslatorRoster::DecodeLimit(); }
	// Lowers the limit; 0 restores the machine-derived one.
	static void SetDecodeLimitForTesting(size_t bytes)
	{
		BTranslatorRoster::SetDecodeLimitForTesting(bytes);
	}
};

} // namespace kit

// kit::RosterAccess: the parts of BTranslatorRoster that the translators, pictra-tool, the tests
// and the fuzzers use and the viewer must not: describing a source without decoding it, the
// decode size limit (lowered only by tests and fuzzers), and rosters of other translators for
// tests.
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
	// Makes Default() answer with `roster` (NULL: the built-in one again); the caller keeps it
	// and sets it while no other thread uses the roster.
	static void SetDefaultForTesting(BTranslatorRoster* roster)
	{
		BTranslatorRoster::SetDefaultForTesting(roster);
	}
	// Appends to `roster` another translator like its built-in one `id` (1 to 7).
	static status_t AddCopyForTesting(BTranslatorRoster* roster, translator_id id)
	{
		return roster->AddCopyForTesting(id);
	}
};

} // namespace kit

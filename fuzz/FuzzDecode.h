// The decode path shared by the translator fuzz targets: the bytes as a stream, identified and
// translated by one translator of the roster into an empty bitmap stream (page 1 and, for
// multi-page files, the last page), with the decode size limit lowered so that hostile headers
// cannot make the fuzzer allocate gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BitmapStream.h"
#include "DataIO.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"
#include "translators/Translator.h"

inline void FuzzDecode(translator_id id, const uint8_t* data, size_t size)
{
	static const bool limited = [] {
		kit::RosterAccess::SetDecodeLimitForTesting(16 << 20);
		return true;
	}();
	(void)limited;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMemoryIO io(static_cast<const void*>(data), size);

	translator_info info{};
	image_description description{};
	kit::RosterAccess::Describe(roster, &io, nullptr, &info, &description);

	BMessage extension;
	extension.AddInt32("/documentIndex", 1);
	BBitmapStream stream;
	if (roster->Translate(id, &io, &extension, &stream, B_TRANSLATOR_BITMAP) != B_OK)
		return;
	BBitmap* bitmap = nullptr;
	if (stream.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr)
		__builtin_trap(); // success must yield a bitmap
	delete bitmap;

	int32 pages = 1;
	if (extension.FindInt32("/documentCount", &pages) == B_OK && pages > 1) {
		io.Seek(0, SEEK_SET);
		BMessage last;
		last.AddInt32("/documentIndex", pages);
		BBitmapStream again;
		roster->Translate(id, &io, &last, &again, B_TRANSLATOR_BITMAP);
	}
}

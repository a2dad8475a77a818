// The decode path shared by the translator fuzz targets: the bytes as a stream, identified and
// translated by one translator of the roster into an empty bitmap stream (page 1 and, for
// multi-page files, the last page).
//
// Two modes, chosen by the environment:
//   default                 the decode limit is lowered to 4 MB (a 1024 x 1024 image), so that
//                           hostile headers cannot make the fuzzer allocate gigabytes and
//                           executions stay fast;
//   PICTRA_FUZZ_BUDGET=1    the machine's decode limit (capped at PICTRA_FUZZ_DECODE_LIMIT_MB,
//                           default 512, so that parallel fuzzers fit the machine; 0: no cap),
//                           and every decode is measured by a counting allocator: an input whose
//                           decode takes more than its bitmap and half of it (plus the memory
//                           its format forces, the input and a few MB of working memory) fails,
//                           as does one whose budget figures pass the limit. Run with a larger
//                           -max_len, so that big canvases, many frames and many scans are
//                           reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "AllocationCounter.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"
#include "translators/DecodeBudget.h"
#include "translators/Translator.h"

namespace fuzz_decode
{

inline bool BudgetMode()
{
	static const bool budget = [] {
		const char* mode = std::getenv("PICTRA_FUZZ_BUDGET");
		return mode != nullptr && mode[0] == '1';
	}();
	return budget;
}

inline void SetUpLimit()
{
	static const bool done = [] {
		size_t limit = size_t(4) << 20;
		if (BudgetMode()) {
			const char* cap = std::getenv("PICTRA_FUZZ_DECODE_LIMIT_MB");
			limit = size_t(cap != nullptr ? std::strtoull(cap, nullptr, 10) : 512) << 20;
		}
		kit::RosterAccess::SetDecodeLimitForTesting(limit);
		return true;
	}();
	(void)done;
}

// Translates `page` of the input; in budget mode, checks what the decode took.
inline status_t Translate(translator_id id, BPositionIO* io, int32 page, size_t inputSize,
                          int32* pageCount)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMessage extension;
	extension.AddInt32("/documentIndex", page);
	BBitmapStream stream;
	if (BudgetMode()) {
		{
			DecodeBudget forget(0); // a translator without a budget leaves zero figures
		}
		allocation_counter::Start();
	}
	const status_t status = roster->Translate(id, io, &extension, &stream, B_TRANSLATOR_BITMAP);
	if (BudgetMode()) {
		const DecodeBudget::Figures f = DecodeBudget::LastDecode();
		constexpr size_t kWorking = size_t(16) << 20;
		const size_t allowed = f.bitmap + f.bitmap / 2 + f.formatPeak + inputSize + kWorking;
		const size_t peak = allocation_counter::Peak();
		if (f.peak > f.limit || f.scratchPeak > f.bitmap / 2 + DecodeBudget::kWorkingMemory ||
		    (allocation_counter::Available() && peak > allowed)) {
			std::fprintf(stderr,
			             "decode of page %d took %zu bytes (budget peak %zu, bitmap %zu, "
			             "format %zu, scratch %zu, limit %zu); %zu allowed\n",
			             int(page), peak, f.peak, f.bitmap, f.formatPeak, f.scratchPeak, f.limit,
			             allowed);
			__builtin_trap();
		}
	}
	if (status != B_OK)
		return status;
	BBitmap* bitmap = nullptr;
	if (stream.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr)
		__builtin_trap(); // success must yield a bitmap
	delete bitmap;
	if (extension.FindInt32("/documentCount", pageCount) != B_OK)
		*pageCount = 1;
	return B_OK;
}

} // namespace fuzz_decode

inline void FuzzDecode(translator_id id, const uint8_t* data, size_t size)
{
	fuzz_decode::SetUpLimit();
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMemoryIO io(static_cast<const void*>(data), size);

	translator_info info{};
	image_description description{};
	kit::RosterAccess::Describe(roster, &io, nullptr, &info, &description);

	int32 pages = 1;
	if (fuzz_decode::Translate(id, &io, 1, size, &pages) != B_OK)
		return;
	if (pages > 1) {
		io.Seek(0, SEEK_SET);
		fuzz_decode::Translate(id, &io, pages, size, &pages);
	}
}

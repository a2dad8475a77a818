/*
 * Keeps the translators in a list and picks, questions and runs them by id, an id being the
 * position in that list plus one. IdentifyWith is the shared probe: Identify ranks its answers,
 * GetTranslators collects them all, and the Translate and Describe calls use the translator so
 * found. Because a probe moves the stream, each one starts from the caller's position and seeks
 * back to it. Two process-wide atomics can replace the default roster and lower the decode limit.
 */
#include "TranslatorRoster.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Bitmap.h"
#include "translators/BMPTranslator.h"
#include "translators/BitsTranslator.h"
#include "translators/CodecModule.h"
#include "translators/DecodeBudget.h"
#include "translators/JPEGTranslator.h"
#include "translators/PNGTranslator.h"

namespace
{
// 0 means no override. Relaxed access is enough, as the number stands alone and announces no other
// data.
std::atomic<size_t> sDecodeLimitOverride{0};
std::atomic<BTranslatorRoster*> sDefaultOverride{nullptr};

// Must match the cases of BuiltIn: the constructor stores whatever BuiltIn returns, so a larger
// count would put null pointers in the list, which the identify loops dereference.
constexpr translator_id kBuiltInCount = 9;

// The built-in translator of roster id `id` (1 to kBuiltInCount), or NULL. TIFF, GIF, WebP,
// HEIF/AVIF and JPEG XL come from a module opened when first needed (CodecModule.h).
std::unique_ptr<Translator> BuiltIn(translator_id id)
{
	// The case numbers become the roster ids and also decide ties, since Identify keeps the
	// earlier of two equally ranked translators. Renumbering changes both.
	switch (id) {
	case 1:
		return std::make_unique<PNGTranslator>();
	case 2:
		return std::make_unique<JPEGTranslator>();
	case 3:
		return std::make_unique<CodecTranslator>(Codec::kTIFF);
	case 4:
		return std::make_unique<CodecTranslator>(Codec::kGIF);
	case 5:
		return std::make_unique<CodecTranslator>(Codec::kWebP);
	case 6:
		return std::make_unique<BMPTranslator>();
	case 7:
		return std::make_unique<BitsTranslator>();
	case 8:
		return std::make_unique<CodecTranslator>(Codec::kHEIF);
	case 9:
		return std::make_unique<CodecTranslator>(Codec::kJXL);
	default:
		return nullptr;
	}
}
} // namespace

BTranslatorRoster::BTranslatorRoster()
{
	for (translator_id id = 1; id <= kBuiltInCount; id++)
		fTranslators.push_back(BuiltIn(id));
}

// Defined here because the header only declares Translator, and destroying the unique_ptr elements
// needs the complete type.
BTranslatorRoster::~BTranslatorRoster() = default;

BTranslatorRoster* BTranslatorRoster::Default()
{
	if (BTranslatorRoster* override = sDefaultOverride.load())
		return override;
	// Built by the first call that finds no override; the language makes this initialization
	// happen once even when several threads arrive together.
	static BTranslatorRoster roster;
	return &roster;
}

void BTranslatorRoster::SetDefaultForTesting(BTranslatorRoster* roster)
{
	sDefaultOverride.store(roster);
}

status_t BTranslatorRoster::AddCopyForTesting(translator_id id)
{
	std::unique_ptr<Translator> translator = BuiltIn(id);
	if (translator == nullptr)
		return B_BAD_VALUE;
	// The copy's id is its new position, not `id`: in a roster with just the nine built-in
	// translators, a copy of 1 becomes 10.
	fTranslators.push_back(std::move(translator));
	return B_OK;
}

size_t BTranslatorRoster::DecodeLimit()
{
	const size_t override = sDecodeLimitOverride.load(std::memory_order_relaxed);
	const size_t machine = DecodeBudget::MachineMemory();
	// The smaller of the two wins, so an override can lower the limit but not raise it. With 8 GiB
	// from the machine, an override of 1 GiB gives 1 GiB and one of 16 GiB gives 8 GiB.
	return override != 0 && override < machine ? override : machine;
}

void BTranslatorRoster::SetDecodeLimitForTesting(size_t bytes)
{
	sDecodeLimitOverride.store(bytes, std::memory_order_relaxed);
}

Translator* BTranslatorRoster::TranslatorFor(translator_id id) const
{
	// Ids run from 1 to the list size. The 0 of a zeroed translator_info is therefore refused,
	// which Translate relies on to fall back to Identify.
	if (id < 1 || id > int32(fTranslators.size()))
		return nullptr;
	return fTranslators[size_t(id - 1)].get();
}

status_t BTranslatorRoster::IdentifyWith(Translator* translator, translator_id id,
                                         BPositionIO* source, off_t start, BMessage* ioExtension,
                                         translator_info* info, uint32 wantType)
{
	if (source->Seek(start, SEEK_SET) != start)
		return B_IO_ERROR;
	// Filled locally, so the caller's info stays untouched when the translator refuses the source.
	translator_info candidate{};
	status_t status = translator->Identify(source, ioExtension, &candidate, wantType);
	source->Seek(start, SEEK_SET);
	if (status != B_OK)
		return status;
	// The roster sets the id itself, since two translators of the same kind may sit at different
	// positions.
	candidate.translator = id;
	*info = candidate;
	return B_OK;
}

status_t BTranslatorRoster::Identify(BPositionIO* source, BMessage* ioExtension,
                                     translator_info* info, uint32 hintType, const char* hintMIME,
                                     uint32 wantType)
{
	if (source == nullptr || info == nullptr)
		return B_BAD_VALUE;
	const off_t start = source->Position();
	if (start < 0)
		return B_IO_ERROR;
	// Preference: a translator whose own format is the wanted output (the encoder for a type,
	// the raw translator for a copy of a bitmap stream); then one that reads the source as its
	// own format (rather than as a bitmap to encode); then the first in roster order.
	int bestRank = 0;
	translator_info best{};
	// Rank 3 cannot be beaten, so the search ends there.
	for (size_t i = 0; i < fTranslators.size() && bestRank < 3; i++) {
		Translator* t = fTranslators[i].get();
		translator_info candidate{};
		if (IdentifyWith(t, translator_id(i + 1), source, start, ioExtension, &candidate,
		                 wantType) != B_OK)
			continue;
		int rank = 1;
		// A wantType of 0 means any output, so rank 3 is then out of reach. For a raw bitmap
		// stream, translators that would encode it get 1 and the raw one gets 2, and so wins from
		// seventh place.
		if (wantType != 0 && t->NativeType() == wantType)
			rank = 3;
		else if (candidate.type == t->NativeType())
			rank = 2;
		// Strictly greater, so that the earliest translator wins among equals.
		if (rank > bestRank) {
			best = candidate;
			bestRank = rank;
		}
	}
	const bool found = bestRank > 0;
	source->Seek(start, SEEK_SET);
	if (!found)
		return B_NO_TRANSLATOR;
	*info = best;
	return B_OK;
}

status_t BTranslatorRoster::GetTranslators(BPositionIO* source, BMessage* ioExtension,
                                           translator_info** outInfo, int32* outCount,
                                           uint32 hintType, const char* hintMIME, uint32 wantType)
{
	if (source == nullptr || outInfo == nullptr || outCount == nullptr)
		return B_BAD_VALUE;
	*outInfo = nullptr;
	*outCount = 0;
	const off_t start = source->Position();
	if (start < 0)
		return B_IO_ERROR;
	std::vector<translator_info> found;
	// Unlike Identify, this asks every translator and applies no ranking.
	for (size_t i = 0; i < fTranslators.size(); i++) {
		translator_info candidate{};
		if (IdentifyWith(fTranslators[i].get(), translator_id(i + 1), source, start, ioExtension,
		                 &candidate, wantType) == B_OK)
			found.push_back(candidate);
	}
	source->Seek(start, SEEK_SET);
	if (found.empty())
		return B_NO_TRANSLATOR;
	auto* list = new (std::nothrow) translator_info[found.size()];
	if (list == nullptr)
		return B_NO_MEMORY;
	// A byte copy is valid because translator_info holds only numbers and character arrays.
	std::memcpy(list, found.data(), found.size() * sizeof(translator_info));
	*outInfo = list;
	*outCount = int32(found.size());
	return B_OK;
}

status_t BTranslatorRoster::GetAllTranslators(translator_id** outList, int32* outCount)
{
	if (outList == nullptr || outCount == nullptr)
		return B_BAD_VALUE;
	auto* list = new (std::nothrow) translator_id[fTranslators.size()];
	if (list == nullptr)
		return B_NO_MEMORY;
	for (size_t i = 0; i < fTranslators.size(); i++)
		list[i] = translator_id(i + 1);
	*outList = list;
	*outCount = int32(fTranslators.size());
	return B_OK;
}

status_t BTranslatorRoster::GetTranslatorInfo(translator_id id, const char** outName,
                                              const char** outInfo, int32* outVersion)
{
	Translator* t = TranslatorFor(id);
	if (t == nullptr)
		return B_NO_TRANSLATOR;
	// Each output is optional; a null pointer skips it.
	if (outName != nullptr)
		*outName = t->Name();
	if (outInfo != nullptr)
		*outInfo = t->Info();
	if (outVersion != nullptr)
		*outVersion = t->Version();
	return B_OK;
}

status_t BTranslatorRoster::GetInputFormats(translator_id id, const translation_format** outFormats,
                                            int32* outCount)
{
	Translator* t = TranslatorFor(id);
	if (t == nullptr)
		return B_NO_TRANSLATOR;
	// The id is checked first, so an unknown id gives B_NO_TRANSLATOR even when the output
	// pointers are null.
	if (outFormats == nullptr || outCount == nullptr)
		return B_BAD_VALUE;
	*outFormats = t->InputFormats(outCount);
	return B_OK;
}

status_t BTranslatorRoster::GetOutputFormats(translator_id id,
                                             const translation_format** outFormats, int32* outCount)
{
	Translator* t = TranslatorFor(id);
	if (t == nullptr)
		return B_NO_TRANSLATOR;
	if (outFormats == nullptr || outCount == nullptr)
		return B_BAD_VALUE;
	*outFormats = t->OutputFormats(outCount);
	return B_OK;
}

status_t BTranslatorRoster::GetDecodeCapabilities(translator_id id, uint32* outCapabilities)
{
	Translator* t = TranslatorFor(id);
	if (t == nullptr)
		return B_NO_TRANSLATOR;
	if (outCapabilities == nullptr)
		return B_BAD_VALUE;
	*outCapabilities = t->DecodeCapabilities();
	return B_OK;
}

status_t BTranslatorRoster::Translate(BPositionIO* source, const translator_info* info,
                                      BMessage* ioExtension, BPositionIO* destination,
                                      uint32 wantOutType, uint32 hintType, const char* hintMIME)
{
	if (source == nullptr || destination == nullptr)
		return B_BAD_VALUE;
	translator_info chosen{};
	// Only the translator id is checked here. The rest of `info` goes to the translator as given,
	// so it must come from identifying this same source. An id outside this roster is treated like
	// a null `info`.
	if (info != nullptr && TranslatorFor(info->translator) != nullptr) {
		chosen = *info;
	} else {
		status_t status = Identify(source, ioExtension, &chosen, hintType, hintMIME, wantOutType);
		if (status != B_OK)
			return status;
	}
	Translator* t = TranslatorFor(chosen.translator);
	// Identify has put the stream back, so this is still the position the caller passed in. It is
	// restored only on failure; bytes already written to the destination stay there.
	const off_t start = source->Position();
	status_t status = t->Translate(source, &chosen, ioExtension, wantOutType, destination);
	if (status != B_OK)
		source->Seek(start, SEEK_SET);
	return status;
}

status_t BTranslatorRoster::Translate(translator_id id, BPositionIO* source, BMessage* ioExtension,
                                      BPositionIO* destination, uint32 wantOutType)
{
	if (source == nullptr || destination == nullptr)
		return B_BAD_VALUE;
	Translator* t = TranslatorFor(id);
	if (t == nullptr)
		return B_NO_TRANSLATOR;
	const off_t start = source->Position();
	translator_info info{};
	// No ranking here: the named translator either accepts the source or the call ends. Every
	// failed probe is reported as B_NO_TRANSLATOR, whatever status it returned.
	status_t status = IdentifyWith(t, id, source, start, ioExtension, &info, wantOutType);
	if (status != B_OK)
		return B_NO_TRANSLATOR;
	status = t->Translate(source, &info, ioExtension, wantOutType, destination);
	if (status != B_OK)
		source->Seek(start, SEEK_SET);
	return status;
}

status_t BTranslatorRoster::Describe(BPositionIO* source, BMessage* ioExtension,
                                     translator_info* info, image_description* description)
{
	if (source == nullptr || info == nullptr || description == nullptr)
		return B_BAD_VALUE;
	// Asking for a bitmap makes the choice match the one Translate makes for a decode to
	// B_TRANSLATOR_BITMAP.
	status_t status = Identify(source, ioExtension, info, 0, nullptr, B_TRANSLATOR_BITMAP);
	if (status != B_OK)
		return status;
	// Pages count from 1, and a missing message or field means the first. The number is passed on
	// without a range check here.
	int32 page = 1;
	if (ioExtension != nullptr &&
	    ioExtension->FindInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, &page) != B_OK)
		page = 1;
	const off_t start = source->Position();
	status = TranslatorFor(info->translator)->Describe(source, page, description);
	// Restored on success as well, since describing consumes nothing from the caller's view.
	source->Seek(start, SEEK_SET);
	return status;
}

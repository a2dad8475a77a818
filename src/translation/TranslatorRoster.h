// BTranslatorRoster: the kit's translators, in one fixed order, and the calls that pick one of
// them to identify or convert a stream.
//
// Translator order (ids 1 to 7): PNG, JPEG, TIFF, GIF, WebP, BMP, raw bitmap stream. Identify
// asks each in that order and takes the first that accepts the stream by its content (hints of
// type or MIME never override the content), preferring among those that accept it the one whose
// own file format is the wanted output type, then one that reads the source as its own format.
//
// Invariants: Default() is built once, on first use, and never changes afterwards (tests alone
// may stand another roster in its place, through kit::RosterAccess); every call is safe from
// several threads at once (each translation keeps its library state on its own stack). A source
// stream is left at the position where the call found it, except after a successful Translate,
// which leaves it after the data it read (at or past the image end).
//
// Decode size limit: everything one decode allocates, its bitmap included, stays within
// DecodeLimit(), the memory the machine can give the process when the decode starts
// (DecodeBudget::MachineMemory(): what the kernel says is available, within the process's
// resource limits and its memory cgroups); a decode whose budget passes it is refused with
// B_NO_MEMORY before any pixel memory is taken. Bitmaps stay within BBitmap::MaxBitsLength() too.
//
// The translators, pictra-tool, the tests and the fuzzers reach the limit and Describe through
// kit::RosterAccess (RosterAccess.h).
#pragma once

#include <memory>
#include <vector>

#include "DataIO.h"
#include "Message.h"
#include "TranslatorFormats.h"

class Translator;
struct image_description;

namespace kit
{
struct RosterAccess;
}

class BTranslatorRoster
{
public:
	BTranslatorRoster();
	~BTranslatorRoster();

	// The process-wide roster; never NULL.
	static BTranslatorRoster* Default();

	// The translator best able to read `source` into `wantType` (0: any type); B_NO_TRANSLATOR
	// when none accepts it. `ioExtension` may carry "/documentIndex"; multi-page translators
	// add "/documentCount".
	status_t Identify(BPositionIO* source, BMessage* ioExtension, translator_info* info,
	                  uint32 hintType = 0, const char* hintMIME = nullptr, uint32 wantType = 0);
	// Every translator that accepts `source`, in roster order; *outInfo is allocated with new[]
	// and belongs to the caller (NULL and 0 when none).
	status_t GetTranslators(BPositionIO* source, BMessage* ioExtension, translator_info** outInfo,
	                        int32* outCount, uint32 hintType = 0, const char* hintMIME = nullptr,
	                        uint32 wantType = 0);
	// Ids of every translator, in roster order; *outList is allocated with new[].
	status_t GetAllTranslators(translator_id** outList, int32* outCount);
	status_t GetTranslatorInfo(translator_id id, const char** outName, const char** outInfo,
	                           int32* outVersion);
	// The formats of a translator, in its own order; the arrays belong to the roster.
	status_t GetInputFormats(translator_id id, const translation_format** outFormats,
	                         int32* outCount);
	status_t GetOutputFormats(translator_id id, const translation_format** outFormats,
	                          int32* outCount);
	// What the translator's decode can do besides decoding a page whole (B_DECODE_* flags).
	status_t GetDecodeCapabilities(translator_id id, uint32* outCapabilities);

	// Converts `source` into `wantOutType`, written to `destination`. With `info` (from
	// Identify) that translator is used; without it the roster identifies the source first.
	status_t Translate(BPositionIO* source, const translator_info* info, BMessage* ioExtension,
	                   BPositionIO* destination, uint32 wantOutType, uint32 hintType = 0,
	                   const char* hintMIME = nullptr);
	// Converts with the translator `id`; B_NO_TRANSLATOR when it does not accept the source.
	status_t Translate(translator_id id, BPositionIO* source, BMessage* ioExtension,
	                   BPositionIO* destination, uint32 wantOutType);

private:
	friend struct kit::RosterAccess;

	// The translator for `source` as Identify picks it, and the size, colour space and page
	// count of the page asked for, without decoding.
	status_t Describe(BPositionIO* source, BMessage* ioExtension, translator_info* info,
	                  image_description* description);
	// What one decode may allocate in all, in bytes.
	static size_t DecodeLimit();
	// Tests and fuzzers only: lowers the limit (0 restores the machine-derived one).
	static void SetDecodeLimitForTesting(size_t bytes);
	// Tests only: Default() is `roster` until this is called with NULL.
	static void SetDefaultForTesting(BTranslatorRoster* roster);
	// Tests only: appends another translator like the built-in one `id`, so that two offer the
	// same formats; B_BAD_VALUE for an id that is not built in.
	status_t AddCopyForTesting(translator_id id);

	BTranslatorRoster(const BTranslatorRoster&) = delete;
	BTranslatorRoster& operator=(const BTranslatorRoster&) = delete;

	Translator* TranslatorFor(translator_id id) const;
	status_t IdentifyWith(Translator* translator, translator_id id, BPositionIO* source,
	                      off_t start, BMessage* ioExtension, translator_info* info,
	                      uint32 wantType);

	std::vector<std::unique_ptr<Translator>> fTranslators;
};

// BTranslationUtils: conveniences over the roster. GetTranslationItems lists every format the
// roster's translators can write from a given type (for a "Save As" menu: translator id, type
// code, name and MIME type of each), in roster order, translator by translator and format by
// format; a translator's decoded output (a format equal to the source type) is left out, except
// for the translator whose own format is the source type (the raw bitmap stream). GetBitmap
// decodes a stream into a new bitmap. AddTranslationItems turns the same list into menu items.
// GetOutputFormats lists what the translators that read one given source can write it as (the
// types a drag offers), and FindOutputFormat picks one of those by its MIME type.
#pragma once

#include <vector>

#include "DataIO.h"
#include "TranslatorFormats.h"

class BBitmap;
class BMenu;
class BMessage;
class BTranslatorRoster;

// One format a translator writes.
struct translation_output {
	translator_id translator;
	translation_format format;
};

struct translation_item {
	translator_id translator;
	uint32 type;
	char name[B_TRANSLATOR_NAME_LENGTH];
	char MIME[B_TRANSLATOR_MIME_TYPE_LENGTH];
};

class BTranslationUtils
{
public:
	// B_OK and the items (possibly none); a NULL roster means the default one.
	static status_t GetTranslationItems(std::vector<translation_item>* items,
	                                    uint32 fromType = B_TRANSLATOR_BITMAP,
	                                    BTranslatorRoster* roster = nullptr);
	// One item per format GetTranslationItems lists, labelled with the format's name, appended to
	// `intoMenu`. Each item's message is a copy of `model` (B_TRANSLATION_MENU when NULL) with the
	// int32 fields `idName` ("be:translator") = translator id and `typeName` ("be:type") = type
	// code. The items have no target of their own: they go to the menu's window.
	static status_t AddTranslationItems(BMenu* intoMenu, uint32 fromType,
	                                    const BMessage* model = nullptr,
	                                    const char* idName = nullptr,
	                                    const char* typeName = nullptr,
	                                    BTranslatorRoster* roster = nullptr);
	// Every output format of every translator that accepts `source`, in roster order and each
	// translator's own order; the source is left where it was. B_OK with the formats (possibly
	// none).
	static status_t GetOutputFormats(BPositionIO* source, std::vector<translation_output>* formats,
	                                 BTranslatorRoster* roster = nullptr);
	// The output format of exactly `mime` for `source`: each such translator's first format of
	// that type, the last translator's winning (the roster then picks a translator by the type
	// code). False when none writes it.
	static bool FindOutputFormat(BPositionIO* source, const char* mime, translation_format* format,
	                             BTranslatorRoster* roster = nullptr);
	// A new bitmap decoded from `stream` (page 1), or NULL when no translator reads it.
	static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = nullptr);

private:
	BTranslationUtils() = delete;
};

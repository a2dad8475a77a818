/*
 * Turns what the roster knows into things an interface can offer: formats to save as, menu items,
 * the formats one source can become, or a decoded bitmap. AddTranslationItems builds on
 * GetTranslationItems, and FindOutputFormat on GetOutputFormats. Nothing is kept between calls,
 * and a null roster is replaced by the default one. Format arrays are borrowed from the roster,
 * while the id and info arrays it allocates are freed here.
 */
#include "TranslationUtils.h"

#include <cstdio>
#include <cstring>

#include "AppDefs.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Message.h"
#include "TranslatorRoster.h"

status_t BTranslationUtils::GetTranslationItems(std::vector<translation_item>* items,
                                                uint32 fromType, BTranslatorRoster* roster)
{
	if (items == nullptr)
		return B_BAD_VALUE;
	// Cleared before the roster is consulted, so a failure further down leaves an empty list
	// rather than old entries.
	items->clear();
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	if (roster == nullptr)
		return B_NO_INIT;
	translator_id* ids = nullptr;
	int32 count = 0;
	status_t status = roster->GetAllTranslators(&ids, &count);
	if (status != B_OK)
		return status;
	for (int32 i = 0; i < count; i++) {
		const translation_format* inputs = nullptr;
		const translation_format* outputs = nullptr;
		int32 inCount = 0, outCount = 0;
		if (roster->GetInputFormats(ids[i], &inputs, &inCount) != B_OK ||
		    roster->GetOutputFormats(ids[i], &outputs, &outCount) != B_OK)
			continue;
		bool reads = false;
		for (int32 j = 0; j < inCount; j++)
			reads = reads || inputs[j].type == fromType;
		if (!reads)
			continue;
		// The first input format counts as the translator's own. For fromType 'bits', a translator
		// with inputs PNG, bits and outputs PNG, bits adds only PNG; one whose inputs start with
		// bits keeps its bits output.
		const bool native = inCount > 0 && inputs[0].type == fromType;
		for (int32 j = 0; j < outCount; j++) {
			if (outputs[j].type == fromType && !native)
				continue;
			translation_item item{};
			item.translator = ids[i];
			item.type = outputs[j].type;
			std::snprintf(item.name, sizeof(item.name), "%s", outputs[j].name);
			std::snprintf(item.MIME, sizeof(item.MIME), "%s", outputs[j].MIME);
			items->push_back(item);
		}
	}
	delete[] ids;
	return B_OK;
}

status_t BTranslationUtils::AddTranslationItems(BMenu* intoMenu, uint32 fromType,
                                                const BMessage* model, const char* idName,
                                                const char* typeName, BTranslatorRoster* roster)
{
	if (intoMenu == nullptr)
		return B_BAD_VALUE;
	std::vector<translation_item> items;
	status_t status = GetTranslationItems(&items, fromType, roster);
	if (status != B_OK)
		return status;
	// The list is complete before the first item is added, so a failure above leaves the menu as
	// it was.
	for (const translation_item& item : items) {
		auto* message = model != nullptr ? new BMessage(*model) : new BMessage(B_TRANSLATION_MENU);
		message->AddInt32(idName != nullptr ? idName : "be:translator", int32(item.translator));
		message->AddInt32(typeName != nullptr ? typeName : "be:type", int32(item.type));
		intoMenu->AddItem(new BMenuItem(item.name, message));
	}
	return B_OK;
}

status_t BTranslationUtils::GetOutputFormats(BPositionIO* source,
                                             std::vector<translation_output>* formats,
                                             BTranslatorRoster* roster)
{
	if (source == nullptr || formats == nullptr)
		return B_BAD_VALUE;
	formats->clear();
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	translator_info* infos = nullptr;
	int32 count = 0;
	if (roster->GetTranslators(source, nullptr, &infos, &count) != B_OK)
		return B_OK; // no translator reads it: no formats
	for (int32 i = 0; i < count; i++) {
		const translation_format* outputs = nullptr;
		int32 outCount = 0;
		if (roster->GetOutputFormats(infos[i].translator, &outputs, &outCount) != B_OK)
			continue;
		for (int32 j = 0; j < outCount; j++)
			formats->push_back({infos[i].translator, outputs[j]});
	}
	delete[] infos;
	return B_OK;
}

bool BTranslationUtils::FindOutputFormat(BPositionIO* source, const char* mime,
                                         translation_format* format, BTranslatorRoster* roster)
{
	std::vector<translation_output> outputs;
	if (mime == nullptr || format == nullptr || GetOutputFormats(source, &outputs, roster) != B_OK)
		return false;
	bool found = false;
	translator_id matched = 0;
	// A later translator overwrites an earlier match, but further formats of the same translator
	// do not. With matching entries A and B from translator 1 and C from translator 10, A is
	// taken, B skipped and C returned. Remembering one id is enough because GetOutputFormats lists
	// a translator's formats in one run.
	for (const translation_output& output : outputs) {
		if (std::strcmp(output.format.MIME, mime) != 0 || (found && output.translator == matched))
			continue;
		*format = output.format;
		matched = output.translator;
		found = true;
	}
	return found;
}

BBitmap* BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster* roster)
{
	if (stream == nullptr)
		return nullptr;
	if (roster == nullptr)
		roster = BTranslatorRoster::Default();
	BBitmapStream output;
	if (roster->Translate(stream, nullptr, nullptr, &output, B_TRANSLATOR_BITMAP) != B_OK)
		return nullptr;
	BBitmap* bitmap = nullptr;
	// Detaching hands the bitmap to the caller, so that it outlives the local stream.
	if (output.DetachBitmap(&bitmap) != B_OK)
		return nullptr;
	return bitmap;
}

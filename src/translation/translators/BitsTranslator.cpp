/*
 * Takes and produces a single format, the raw bitmap stream, so translating is a checked copy
 * rather than a decode. Identify, Translate and Describe each read the stream's header at the
 * current source position through the local ReadHeader before using anything else from the source.
 * Translate then passes the header bytes and the pixels on to the destination in blocks.
 */
#include "BitsTranslator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "Catalog.h"
#include "DecodeBudget.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

status_t ReadHeader(BPositionIO* source, uint8 bytes[kBitmapStreamHeaderSize],
                    TranslatorBitmap* header)
{
	size_t got = 0;
	// A cut-off header counts as damaged only if its first 4 bytes are "bits"; otherwise it is
	// taken for another format. Identify folds both results into B_NO_TRANSLATOR.
	if (source->ReadExactly(bytes, kBitmapStreamHeaderSize, &got) != B_OK)
		return got >= 4 && std::memcmp(bytes, "bits", 4) == 0 ? B_ILLEGAL_DATA : B_NO_TRANSLATOR;
	return DecodeBitmapHeader(bytes, header);
}

} // namespace

BitsTranslator::BitsTranslator() : fFormat{}
{
	fFormat.type = B_TRANSLATOR_BITMAP;
	fFormat.group = B_TRANSLATOR_BITMAP;
	fFormat.quality = 0.5f;
	fFormat.capability = 0.5f;
	std::strcpy(fFormat.MIME, B_BITMAP_STREAM_MIME_TYPE);
	std::strcpy(fFormat.name, kit::TranslateLater("Raw bitmap stream"));
}

const translation_format* BitsTranslator::InputFormats(int32* count) const
{
	*count = 1;
	return &fFormat;
}

const translation_format* BitsTranslator::OutputFormats(int32* count) const
{
	*count = 1;
	return &fFormat;
}

status_t BitsTranslator::Identify(BPositionIO* source, BMessage*, translator_info* outInfo,
                                  uint32 outType)
{
	if (source == nullptr || outInfo == nullptr)
		return B_BAD_VALUE;
	if (outType != 0 && outType != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;
	uint8 bytes[kBitmapStreamHeaderSize];
	TranslatorBitmap header;
	if (ReadHeader(source, bytes, &header) != B_OK)
		return B_NO_TRANSLATOR;
	outInfo->type = fFormat.type;
	outInfo->group = fFormat.group;
	outInfo->quality = fFormat.quality;
	outInfo->capability = fFormat.capability;
	// Cleared first so that no old text remains behind a shorter new string.
	std::memset(outInfo->name, 0, sizeof(outInfo->name));
	std::memset(outInfo->MIME, 0, sizeof(outInfo->MIME));
	std::strcpy(outInfo->name, fFormat.name);
	std::strcpy(outInfo->MIME, fFormat.MIME);
	return B_OK;
}

status_t BitsTranslator::Translate(BPositionIO* source, const translator_info*, BMessage*,
                                   uint32 outType, BPositionIO* destination)
{
	if (source == nullptr || destination == nullptr)
		return B_BAD_VALUE;
	if (outType != 0 && outType != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;
	uint8 bytes[kBitmapStreamHeaderSize];
	TranslatorBitmap header;
	status_t status = ReadHeader(source, bytes, &header);
	if (status != B_OK)
		return status;
	DecodeBudget budget;
	if (!budget.Reserve(DecodeBudget::kBitmap, header.dataSize))
		return B_NO_MEMORY;
	// The pixels must all be there: a short stream is refused before the bitmap is allocated.
	const off_t at = source->Position();
	off_t size = 0;
	// An unknown size, or one before the current position, skips this check; the copy loop then
	// reports any truncation.
	if (source->GetSize(&size) == B_OK && at >= 0 && size >= at &&
	    uint64(size - at) < uint64(header.dataSize))
		return B_ILLEGAL_DATA;

	auto* stream = dynamic_cast<BBitmapStream*>(destination);
	// Has to be determined before the header is written, since that can create the stream's
	// bitmap. On failure only a stream that began without a bitmap is emptied; other destinations
	// keep what was already written.
	const bool freshStream =
	    stream != nullptr && kit::BitmapStreamAccess::Bitmap(stream) == nullptr;
	auto fail = [&](status_t error) {
		if (freshStream)
			stream->SetSize(0);
		return error;
	};
	status = destination->WriteExactly(bytes, sizeof(bytes));
	if (status != B_OK)
		return fail(status);
	// 600 KiB of pixels pass through as blocks of 256, 256 and 88 KiB. A dataSize of 0 gives an
	// empty buffer and the loop does not run.
	std::vector<uint8> buffer(std::min<size_t>(header.dataSize, 256 * 1024));
	size_t left = header.dataSize;
	while (left > 0) {
		const size_t n = std::min(left, buffer.size());
		if (source->ReadExactly(buffer.data(), n) != B_OK)
			return fail(B_ILLEGAL_DATA); // truncated
		status = destination->WriteExactly(buffer.data(), n);
		if (status != B_OK)
			return fail(status);
		left -= n;
	}
	return B_OK;
}

status_t BitsTranslator::Describe(BPositionIO* source, int32, image_description* out)
{
	if (source == nullptr || out == nullptr)
		return B_BAD_VALUE;
	uint8 bytes[kBitmapStreamHeaderSize];
	TranslatorBitmap header;
	status_t status = ReadHeader(source, bytes, &header);
	if (status != B_OK)
		return status;
	// IntegerWidth is the distance between the edge pixels, so bounds from 0 to 639 give 639 + 1 =
	// 640 pixels.
	out->width = int32(header.bounds.IntegerWidth()) + 1;
	out->height = int32(header.bounds.IntegerHeight()) + 1;
	out->profile[0] = '\0';
	out->space = header.colors;
	out->pageCount = 1;
	out->morePages = false;
	return B_OK;
}

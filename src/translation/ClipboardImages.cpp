/*
 * Converts between encoded image files and a flattened BMessage that holds an archived BBitmap, in
 * both directions, by way of the default translator roster. FromImageFile identifies, decodes,
 * archives and flattens; ToImageFile unflattens, instantiates and encodes. HoldsBitmap answers
 * from the flat bytes alone, so its yes does not promise that ToImageFile will succeed. No state
 * is kept between calls.
 */
#include "ClipboardImages.h"

#include <cstring>
#include <memory>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "Message.h"
#include "MessageFormat.h"
#include "TranslatorFormats.h"
#include "TranslatorRoster.h"
#include "TypeConstants.h"

namespace kit
{

status_t ClipboardImages::FromImageFile(const void* data, size_t size, std::string* flattened)
{
	if (data == nullptr || size == 0 || flattened == nullptr)
		return B_BAD_VALUE;
	BMemoryIO io(data, size);
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_info info{};
	// Identified apart from the translation so that an unknown format and a damaged file give
	// different errors; the filled info then spares Translate a second identification.
	if (roster->Identify(&io, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK)
		return B_NO_TRANSLATOR;
	BBitmapStream stream;
	const status_t translated =
	    roster->Translate(&io, &info, nullptr, &stream, B_TRANSLATOR_BITMAP);
	if (translated != B_OK)
		return translated == B_NO_MEMORY ? B_NO_MEMORY : B_ILLEGAL_DATA;
	BBitmap* decoded = nullptr;
	if (stream.DetachBitmap(&decoded) != B_OK || decoded == nullptr)
		return B_ILLEGAL_DATA;
	std::unique_ptr<BBitmap> bitmap(decoded);
	BMessage archive;
	if (bitmap->Archive(&archive, true) != B_OK)
		return B_NO_MEMORY;
	// Released before the flat buffer is allocated, so that buffer and the archive are the two
	// copies held below, not three.
	bitmap.reset(); // the pixels are in the archive now
	const ssize_t length = archive.FlattenedSize();
	if (length <= 0)
		return B_NO_MEMORY;
	flattened->assign(size_t(length), '\0');
	if (archive.Flatten(flattened->data(), length) != B_OK) {
		// Drops the zero-filled or half-written buffer, so a failure here leaves no content
		// behind.
		flattened->clear();
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t ClipboardImages::ToImageFile(const std::string& flattened, uint32 type, std::string* file)
{
	if (file == nullptr)
		return B_BAD_VALUE;
	BMessage archive;
	if (flattened.empty() || archive.Unflatten(flattened.data(), flattened.size()) != B_OK)
		return B_BAD_VALUE;
	auto* bitmap = dynamic_cast<BBitmap*>(BBitmap::Instantiate(&archive));
	if (bitmap == nullptr)
		return B_BAD_VALUE;
	archive.MakeEmpty();          // one copy of the pixels is enough
	BBitmapStream stream(bitmap); // owns the bitmap
	BMallocIO out;
	// Another program waits for it (and Pictra's display with it): fast rather than small.
	BMessage options;
	options.AddInt32(B_TRANSLATOR_EXT_PNG_COMPRESSION, 1);
	// With no info the roster identifies the raw bitmap itself, favouring the translator whose own
	// format is `type`. Other failures of Translate also come back as B_NO_TRANSLATOR.
	if (BTranslatorRoster::Default()->Translate(&stream, nullptr, &options, &out, type) != B_OK)
		return B_NO_TRANSLATOR;
	file->assign(static_cast<const char*>(out.Buffer()), out.BufferLength());
	return B_OK;
}

bool ClipboardImages::HoldsBitmap(const std::string& flattened)
{
	// Walks the field records for "class" without reading (or copying) the pixels: the content
	// may be a large image, and this only decides what to offer.
	using kit::MessageFormat;
	const auto* data = reinterpret_cast<const uint8*>(flattened.data());
	const size_t size = flattened.size();
	if (size < MessageFormat::kMinSize ||
	    std::memcmp(data, MessageFormat::kMagic, sizeof(MessageFormat::kMagic)) != 0)
		return false;
	const uint32 fields = MessageFormat::Load<uint32>(data + 16);
	size_t at = MessageFormat::kHeaderSize;
	const size_t end = size - MessageFormat::kTrailerSize;
	for (uint32 i = 0; i < fields; i++) {
		if (at > end || end - at < MessageFormat::kFieldHeaderSize)
			return false;
		const uint8* field = data + at;
		const uint32 type = MessageFormat::Load<uint32>(field);
		const size_t nameLength = field[5];
		const uint32 count = MessageFormat::Load<uint32>(field + 8);
		const size_t length = MessageFormat::Load<uint32>(field + 12);
		at += MessageFormat::kFieldHeaderSize;
		// Compares against what is left instead of adding to `at`, so a huge length cannot wrap.
		// With 20 bytes left, a name of 5 and a length of 16 fail, since 15 < 16.
		if (end - at < nameLength || end - at - nameLength < length)
			return false;
		const char* name = reinterpret_cast<const char*>(data + at);
		const uint8* value = data + at + nameLength;
		if (nameLength == 5 && std::memcmp(name, "class", 5) == 0) {
			// One string: its length (the NUL included), then "BBitmap" and the NUL.
			static const char kClass[] = "BBitmap";
			// The first "class" field decides. sizeof(kClass) is 8 with the NUL, so the value
			// needs at least 12 bytes: the 4-byte length 8, then the 8 characters.
			return type == B_STRING_TYPE && count >= 1 && length >= 4 + sizeof(kClass) &&
			       MessageFormat::Load<uint32>(value) == sizeof(kClass) &&
			       std::memcmp(value + 4, kClass, sizeof(kClass)) == 0;
		}
		at += nameLength + length;
	}
	return false;
}

} // namespace kit

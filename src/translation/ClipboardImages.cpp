#include "ClipboardImages.h"

#include <cstring>
#include <memory>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "Message.h"
#include "TranslatorRoster.h"

namespace kit
{

status_t ClipboardImages::FromImageFile(const void* data, size_t size, std::string* flattened)
{
	if (data == nullptr || size == 0 || flattened == nullptr)
		return B_BAD_VALUE;
	BMemoryIO io(data, size);
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_info info{};
	if (roster->Identify(&io, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK)
		return B_NO_TRANSLATOR;
	BBitmapStream stream;
	const status_t translated = roster->Translate(&io, &info, nullptr, &stream, B_TRANSLATOR_BITMAP);
	if (translated != B_OK)
		return translated == B_NO_MEMORY ? B_NO_MEMORY : B_ILLEGAL_DATA;
	BBitmap* decoded = nullptr;
	if (stream.DetachBitmap(&decoded) != B_OK || decoded == nullptr)
		return B_ILLEGAL_DATA;
	std::unique_ptr<BBitmap> bitmap(decoded);
	BMessage archive;
	if (bitmap->Archive(&archive, true) != B_OK)
		return B_NO_MEMORY;
	bitmap.reset(); // the pixels are in the archive now
	const ssize_t length = archive.FlattenedSize();
	if (length <= 0)
		return B_NO_MEMORY;
	flattened->assign(size_t(length), '\0');
	if (archive.Flatten(flattened->data(), length) != B_OK) {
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
	archive.MakeEmpty(); // one copy of the pixels is enough
	BBitmapStream stream(bitmap); // owns the bitmap
	BMallocIO out;
	if (BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &out, type) != B_OK)
		return B_NO_TRANSLATOR;
	file->assign(static_cast<const char*>(out.Buffer()), out.BufferLength());
	return B_OK;
}

bool ClipboardImages::HoldsBitmap(const std::string& flattened)
{
	BMessage message;
	const char* className = nullptr;
	return !flattened.empty() && message.Unflatten(flattened.data(), flattened.size()) == B_OK &&
	       message.FindString("class", &className) == B_OK && std::strcmp(className, "BBitmap") == 0;
}

} // namespace kit

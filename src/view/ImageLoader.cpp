#include "ImageLoader.h"

#include "Bitmap.h"
#include "BitmapStream.h"
#include "File.h"
#include "Message.h"
#include "TranslatorRoster.h"
#include "TypeConstants.h"

namespace
{

// Identifies page `page` of an open file as something a translator makes a bitmap of.
status_t IdentifyPage(BTranslatorRoster* roster, BFile* file, BMessage* extension,
                      translator_info* info, int32 page)
{
	if (extension->AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page) != B_OK)
		return B_ERROR;
	return roster->Identify(file, extension, info, 0, nullptr, B_TRANSLATOR_BITMAP);
}

} // namespace

bool ImageLoader::Identify(const entry_ref* ref, int32 page)
{
	if (ref == nullptr)
		return false;
	BFile file(ref, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (roster == nullptr)
		return false;
	BMessage extension;
	translator_info info{};
	return IdentifyPage(roster, &file, &extension, &info, page) == B_OK;
}

status_t ImageLoader::Load(const entry_ref& ref, int32 page, LoadedImage* out)
{
	*out = LoadedImage();
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (roster == nullptr)
		return B_ERROR;
	BFile file(&ref, B_READ_ONLY);
	BMessage extension;
	translator_info info{};
	if (file.InitCheck() != B_OK || IdentifyPage(roster, &file, &extension, &info, page) != B_OK)
		return B_ERROR;

	BBitmapStream stream;
	if (roster->Translate(&file, &info, &extension, &stream, B_TRANSLATOR_BITMAP) != B_OK)
		return B_ERROR;
	BBitmap* bitmap = nullptr;
	if (stream.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr)
		return B_ERROR;
	if (!bitmap->IsValid()) {
		delete bitmap;
		return B_ERROR;
	}

	out->bitmap = bitmap;
	out->info = info;
	int32 count = 1;
	if (extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &count) != B_OK || count < 1)
		count = 1;
	out->documentCount = count;
	// Only a whole int32 counts; a missing, short or unreadable attribute is ignored.
	int32 orientation = 0;
	if (file.ReadAttr(kOrientationAttribute, B_INT32_TYPE, 0, &orientation, sizeof(orientation)) ==
	    ssize_t(sizeof(orientation))) {
		out->hasOrientation = true;
		out->orientation = orientation;
	}
	return B_OK;
}

/*
 * Runs the translator roster on the calling thread, first to identify a page, then to decode it.
 * The 1-based page number travels to the translator in an extension message, and the page count is
 * read back from that same message. Decode passes on the translator info that Identify stored, so
 * Identify comes first.
 */
#include "ImageDecoder.h"

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DecodeObserver.h"
#include "Message.h"
#include "TranslatorRoster.h"

namespace
{

// The page count a translator left in the extension message.
void ReadPageCount(const BMessage& extension, ImageIdentity* identity)
{
	int32 count = 1;
	// A missing count or one below 1 becomes 1, so 0 gives one page.
	if (extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &count) != B_OK || count < 1)
		count = 1;
	identity->pageCount = count;
	bool capped = false;
	identity->pageCountCapped =
	    extension.FindBool(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED, &capped) == B_OK && capped;
}

} // namespace

status_t InProcessDecoder::Identify(const entry_ref*, BPositionIO* source, int32 page,
                                    ImageIdentity* out)
{
	*out = ImageIdentity();
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMessage extension;
	if (source == nullptr || extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page) != B_OK)
		return B_BAD_VALUE;
	const status_t status =
	    roster->Identify(source, &extension, &out->info, 0, nullptr, B_TRANSLATOR_BITMAP);
	if (status != B_OK)
		return status;
	ReadPageCount(extension, out);
	roster->GetDecodeCapabilities(out->info.translator, &out->capabilities);
	return B_OK;
}

status_t InProcessDecoder::Decode(const entry_ref*, BPositionIO* source, ImageIdentity* identity,
                                  int32 page, DecodeObserver* observer, BBitmap** out)
{
	*out = nullptr;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMessage extension;
	if (source == nullptr || extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page) != B_OK)
		return B_BAD_VALUE;
	BBitmapStream stream;
	stream.SetObserver(observer);
	status_t status =
	    roster->Translate(source, &identity->info, &extension, &stream, B_TRANSLATOR_BITMAP);
	if (status == B_OK) {
		BBitmap* bitmap = nullptr;
		// Detaching makes this function the bitmap's owner, so one that fails the validity test
		// must be deleted here.
		if (stream.DetachBitmap(&bitmap) == B_OK && bitmap != nullptr && bitmap->IsValid()) {
			// Replaces Identify's count only on success; a failed decode leaves it unchanged.
			ReadPageCount(extension, identity);
			*out = bitmap;
		} else {
			delete bitmap;
			status = B_ERROR;
		}
	}
	stream.SetObserver(nullptr);
	return status;
}

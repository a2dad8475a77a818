#include "DecodeEngine.h"

#include <libheif/heif.h>

#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace decoder
{

void DecodeEngine::Prepare()
{
	// The translators are built on first use; libheif looks for its plugins in heif_init (and
	// would do it on its first decode otherwise, when the folder can no longer be read).
	BTranslatorRoster::Default();
	heif_init(nullptr);
}

status_t DecodeEngine::Describe(BPositionIO* source, BMessage* extension, translator_info* info,
                                image_description* description)
{
	return kit::RosterAccess::Describe(BTranslatorRoster::Default(), source, extension, info,
	                                   description);
}

status_t DecodeEngine::Translate(BPositionIO* source, const translator_info* info,
                                 BMessage* extension, BBitmapStream* destination)
{
	return BTranslatorRoster::Default()->Translate(source, info, extension, destination,
	                                               B_TRANSLATOR_BITMAP);
}

} // namespace decoder

// Fuzzes the raw bitmap stream: written straight into a BBitmapStream (header checks and
// allocation), decoded by the raw translator, and, when small, encoded as PNG from whatever
// colour space the header names (the encoders' colour conversions).
#include "FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzDecode(7, data, size);

	BBitmapStream direct;
	direct.Write(data, size);
	BBitmap* bitmap = nullptr;
	if (direct.DetachBitmap(&bitmap) != B_OK)
		return 0;
	if (bitmap->Width() <= 256 && bitmap->Height() <= 256) {
		BBitmapStream source(bitmap);
		BMallocIO png;
		BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &png, B_PNG_FORMAT);
	} else {
		delete bitmap;
	}
	return 0;
}

// kit::BitmapStreamAccess: the bitmap a BBitmapStream holds, for translators that read from it or
// decode straight into it. The stream keeps owning the bitmap; NULL when it holds none.
#pragma once

#include "BitmapStream.h"

namespace kit
{

struct BitmapStreamAccess {
	static BBitmap* Bitmap(const BBitmapStream* stream) { return stream->fBitmap; }
};

} // namespace kit

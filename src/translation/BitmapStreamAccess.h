// kit::BitmapStreamAccess: the bitmap a BBitmapStream holds, for translators that read from it or
// decode straight into it. The stream keeps owning the bitmap; NULL when it holds none. The
// decode's observer (DecodeObserver.h), which the caller sets on the stream, is read here by the
// translator's bitmap sink.
#pragma once

#include "BitmapStream.h"
#include "DecodeObserver.h"

namespace kit
{

struct BitmapStreamAccess {
	static BBitmap* Bitmap(const BBitmapStream* stream) { return stream->fBitmap; }
	static DecodeObserver* Observer(const BBitmapStream* stream) { return stream->Observer(); }
};

} // namespace kit

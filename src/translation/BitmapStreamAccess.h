// kit::BitmapStreamAccess: the bitmap a BBitmapStream holds, for translators that read from it or
// decode straight into it. The stream keeps owning the bitmap; NULL when it holds none.
// The observer of a decode into the stream (DecodeObserver.h) is set here by the caller before
// it translates and read by the translator's bitmap sink; the caller keeps it alive for as long
// as the decode runs.
#pragma once

#include "BitmapStream.h"
#include "DecodeObserver.h"

namespace kit
{

struct BitmapStreamAccess {
	static BBitmap* Bitmap(const BBitmapStream* stream) { return stream->fBitmap; }
	static void SetObserver(BBitmapStream* stream, DecodeObserver* observer)
	{
		stream->fObserver = observer;
	}
	static DecodeObserver* Observer(const BBitmapStream* stream) { return stream->fObserver; }
};

} // namespace kit

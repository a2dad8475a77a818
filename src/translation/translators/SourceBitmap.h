// SourceBitmap: the bitmap an encoder reads, taken from a raw bitmap-stream source. A
// BBitmapStream source lends its bitmap (no copy); any other stream is read into a bitmap of
// our own. The other colour spaces (RGB24, RGB16, RGB15, RGBA15, GRAY8, GRAY1 and the big-endian
// layouts) are converted to one of them (B_RGBA32 for spaces with alpha), so encoders handle
// just those two; B_CMAP8 is not taken (its palette belongs to the display).
//
// Invariants: after a successful Load, Get() is a valid bitmap in B_RGB32 or B_RGBA32 that
// stays alive as long as this object and the source stream do.
#pragma once

#include <memory>

#include "Bitmap.h"
#include "DataIO.h"

class SourceBitmap
{
public:
	SourceBitmap() = default;

	// B_NO_TRANSLATOR when the source is not a bitmap stream, B_ILLEGAL_DATA for a bad or
	// truncated one, B_NO_MEMORY when it exceeds the decode limit.
	status_t Load(BPositionIO* source);
	const BBitmap* Get() const { return fBitmap; }
	bool HasAlpha() const;

	// Whether `source` (read from its current position, which is restored) starts with a
	// valid bitmap-stream header.
	static bool IsBitmapStream(BPositionIO* source);

private:
	SourceBitmap(const SourceBitmap&) = delete;
	SourceBitmap& operator=(const SourceBitmap&) = delete;

	std::unique_ptr<BBitmap> fOwned;
	std::unique_ptr<BBitmap> fConverted;
	const BBitmap* fBitmap = nullptr;
};

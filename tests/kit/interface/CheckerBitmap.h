// A B_RGB32 bitmap of single-pixel checks, black where x + y is even and white elsewhere: drawn
// at one bitmap pixel per device pixel it reads back unchanged, while any scaling, doubling or
// shift of it shows at once.
#pragma once

#include <memory>

#include "Bitmap.h"

inline std::unique_ptr<BBitmap> MakeChecker(int32 width, int32 height)
{
	auto bitmap =
	    std::make_unique<BBitmap>(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
	for (int32 y = 0; y < height; y++)
		for (int32 x = 0; x < width; x++) {
			uint8* p = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
			p[0] = p[1] = p[2] = (x + y) % 2 == 0 ? 0 : 255;
			p[3] = 255;
		}
	return bitmap;
}

// Whether the check at (x, y) is black.
inline bool CheckIsBlack(int32 x, int32 y)
{
	return (x + y) % 2 == 0;
}

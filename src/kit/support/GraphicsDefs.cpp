/*
 * Computes pixel and row sizes; bytes_per_pixel holds the table, and the other two functions add
 * B_GRAY1, which it reports as 0.
 */
#include "GraphicsDefs.h"

#include <climits>

int32 bytes_per_pixel(color_space space)
{
	switch (space) {
	case B_RGB32:
	case B_RGBA32:
	case B_RGB32_BIG:
	case B_RGBA32_BIG:
		return 4;
	case B_RGB24:
	case B_RGB24_BIG:
		return 3;
	case B_RGB16:
	case B_RGB15:
	case B_RGBA15:
	case B_RGB16_BIG:
	case B_RGB15_BIG:
	case B_RGBA15_BIG:
		return 2;
	case B_CMAP8:
	case B_GRAY8:
		return 1;
	default:
		return 0;
	}
}

bool is_known_color_space(color_space space)
{
	return space == B_GRAY1 || bytes_per_pixel(space) > 0;
}

// 33 pixels of B_GRAY1 need two words, 8 bytes; 3 pixels of B_RGB24 need 9 bytes, padded to 12.
int32 bytes_per_row_for(color_space space, int32 width)
{
	if (width <= 0)
		return 0;
	// 64 bits keep the product from wrapping before the range check.
	int64 bytes;
	if (space == B_GRAY1)
		bytes = (int64(width) + 31) / 32 * 4;
	else {
		int32 bpp = bytes_per_pixel(space);
		if (bpp == 0)
			return 0;
		bytes = (int64(width) * bpp + 3) / 4 * 4;
	}
	return bytes > INT32_MAX ? 0 : int32(bytes);
}

#include "Orientation.h"

#include <cstring>

#include "BitmapSink.h"

bool OrientationSwapsAxes(int32 orientation)
{
	return orientation >= 5 && orientation <= 8;
}

void PutOrientedRow(BitmapSink& sink, int32 orientation, int32 width, int32 height, int32 y,
                    const uint32* row)
{
	auto at = [&sink](int32 x, int32 dy) { return reinterpret_cast<uint32*>(sink.Row(dy)) + x; };
	switch (orientation) {
	case 2:
		for (int32 x = 0; x < width; x++)
			*at(width - 1 - x, y) = row[x];
		break;
	case 3:
		for (int32 x = 0; x < width; x++)
			*at(width - 1 - x, height - 1 - y) = row[x];
		break;
	case 4:
		std::memcpy(sink.Row(height - 1 - y), row, size_t(width) * 4);
		break;
	case 5:
		for (int32 x = 0; x < width; x++)
			*at(y, x) = row[x];
		break;
	case 6:
		for (int32 x = 0; x < width; x++)
			*at(height - 1 - y, x) = row[x];
		break;
	case 7:
		for (int32 x = 0; x < width; x++)
			*at(height - 1 - y, width - 1 - x) = row[x];
		break;
	case 8:
		for (int32 x = 0; x < width; x++)
			*at(y, width - 1 - x) = row[x];
		break;
	default:
		std::memcpy(sink.Row(y), row, size_t(width) * 4);
		break;
	}
}

/*
 * Copies stored 32-bit pixels to their oriented place in a sink, with the destination worked out
 * from the orientation code. A single row is passed on as a rectangle one row high, so the mapping
 * lives in one switch. Positions are computed in the oriented bitmap, so the sink must already
 * have that size.
 */
#include "Orientation.h"

#include <cstring>

#include "BitmapSink.h"

bool OrientationSwapsAxes(int32 orientation)
{
	return orientation >= 5 && orientation <= 8;
}

void PutOrientedRect(BitmapSink& sink, int32 orientation, int32 width, int32 height, int32 x,
                     int32 y, int32 columns, int32 rows, const uint32* pixels, size_t stride)
{
	auto row = [&sink](int32 dy) { return reinterpret_cast<uint32*>(sink.Row(dy)); };
	auto source = [&](int32 r) { return pixels + size_t(r) * stride; };
	switch (orientation) {
	case 2:
		for (int32 r = 0; r < rows; r++) {
			// Stored column x + c lands in column width - 1 - x - c: with width 10 and x 2,
			// writing starts at column 7 and runs left.
			uint32* out = row(y + r) + (width - 1 - x);
			const uint32* in = source(r);
			for (int32 c = 0; c < columns; c++)
				*(out - c) = in[c];
		}
		break;
	case 3:
		for (int32 r = 0; r < rows; r++) {
			uint32* out = row(height - 1 - (y + r)) + (width - 1 - x);
			const uint32* in = source(r);
			for (int32 c = 0; c < columns; c++)
				*(out - c) = in[c];
		}
		break;
	case 4:
		for (int32 r = 0; r < rows; r++)
			std::memcpy(row(height - 1 - (y + r)) + x, source(r), size_t(columns) * 4);
		break;
	case 5: // stored (x, y) goes to (y, x)
	case 6: // to (height - 1 - y, x)
	case 7: // to (height - 1 - y, width - 1 - x)
	case 8: // to (y, width - 1 - x)
		// A stored column becomes a destination row, so columns are the outer loop.
		for (int32 c = 0; c < columns; c++) {
			const int32 sx = x + c;
			const bool mirrorRows = orientation == 7 || orientation == 8;
			uint32* out = row(mirrorRows ? width - 1 - sx : sx);
			const uint32* in = pixels + c;
			if (orientation == 5 || orientation == 8) {
				out += y;
				for (int32 r = 0; r < rows; r++)
					out[r] = in[size_t(r) * stride];
			} else {
				// Later stored rows land further left: height 8, y 2 and 3 rows fill columns 5, 4
				// and 3.
				out += height - 1 - y;
				for (int32 r = 0; r < rows; r++)
					*(out - r) = in[size_t(r) * stride];
			}
		}
		break;
	default:
		for (int32 r = 0; r < rows; r++)
			std::memcpy(row(y + r) + x, source(r), size_t(columns) * 4);
		break;
	}
}

void PutOrientedRow(BitmapSink& sink, int32 orientation, int32 width, int32 height, int32 y,
                    const uint32* row)
{
	PutOrientedRect(sink, orientation, width, height, 0, y, width, 1, row, size_t(width));
}

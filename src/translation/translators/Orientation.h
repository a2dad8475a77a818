// Orientation: puts decoded pixels into a bitmap turned and mirrored by an EXIF/TIFF orientation
// code (1: as stored; 2: mirrored left-right; 3: turned 180 degrees; 4: mirrored top-bottom;
// 5: transposed; 6: turned 90 degrees clockwise; 7: transversed; 8: turned 90 degrees counter-
// clockwise), a row, a band of rows or a tile at a time, so no second full-size copy is needed.
// A band of a few rows is placed about as fast as the same rows unturned: turning writes each
// destination row a run of `rows` pixels at once.
#pragma once

#include "SupportDefs.h"

class BitmapSink;

// Whether the code swaps width and height (5 to 8). Codes outside 1..8 count as 1.
bool OrientationSwapsAxes(int32 orientation);
// Stores the `columns` x `rows` 32-bit pixels at `pixels` (`stride` pixels from one row to the
// next), which sit at (x, y) of a `width` x `height` image as stored, at their place in the sink,
// whose size is the oriented one.
void PutOrientedRect(BitmapSink& sink, int32 orientation, int32 width, int32 height, int32 x,
                     int32 y, int32 columns, int32 rows, const uint32* pixels, size_t stride);
// One stored row `y` of `width` pixels.
void PutOrientedRow(BitmapSink& sink, int32 orientation, int32 width, int32 height, int32 y,
                    const uint32* row);

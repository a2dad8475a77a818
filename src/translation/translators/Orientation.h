// Orientation: puts decoded rows into a bitmap turned and mirrored by an EXIF/TIFF orientation
// code (1: as stored; 2: mirrored left-right; 3: turned 180 degrees; 4: mirrored top-bottom;
// 5: transposed; 6: turned 90 degrees clockwise; 7: transversed; 8: turned 90 degrees counter-
// clockwise), one source row at a time, so no second full-size copy is needed.
#pragma once

#include "SupportDefs.h"

class BitmapSink;

// Whether the code swaps width and height (5 to 8). Codes outside 1..8 count as 1.
bool OrientationSwapsAxes(int32 orientation);
// Stores source row `y` (`width` 32-bit BGRA pixels) of a `width` x `height` image at its place
// in the sink, whose size is the oriented one.
void PutOrientedRow(BitmapSink& sink, int32 orientation, int32 width, int32 height, int32 y,
                    const uint32* row);

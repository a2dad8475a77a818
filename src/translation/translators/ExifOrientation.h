// ExifOrientation: the orientation tag (0x0112) of an EXIF block, read with strict bounds checks;
// 1 (as stored) when the block is malformed or has no such tag.
#pragma once

#include <cstddef>

#include "SupportDefs.h"

// `data` is the APP1 payload, beginning with "Exif\0\0".
int32 ExifOrientation(const uint8* data, size_t length);

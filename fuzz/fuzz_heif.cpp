// Fuzzes the HEIF and AVIF translator's decoding (identify, describe, translate into a bitmap
// stream).
#include "FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzDecode(8, data, size);
	return 0;
}

/*
 * Checks the signature, the byte order and the bounds of the first directory, then returns the
 * value of its first orientation entry, or 1 at any failure.
 */
#include "ExifOrientation.h"

#include <cstring>

int32 ExifOrientation(const uint8* data, size_t length)
{
	if (data == nullptr || length < 6 + 8 || std::memcmp(data, "Exif\0\0", 6) != 0)
		return 1;
	const uint8* tiff = data + 6;
	const size_t size = length - 6;
	bool little;
	if (tiff[0] == 'I' && tiff[1] == 'I')
		little = true;
	else if (tiff[0] == 'M' && tiff[1] == 'M')
		little = false;
	else
		return 1;
	auto u16 = [&](size_t at) -> uint32 {
		return little ? uint32(tiff[at]) | (uint32(tiff[at + 1]) << 8)
		              : (uint32(tiff[at]) << 8) | uint32(tiff[at + 1]);
	};
	auto u32 = [&](size_t at) -> uint32 {
		return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
	};
	if (u16(2) != 42)
		return 1;
	const uint32 ifd = u32(4);
	// The TIFF header fills the first 8 bytes, and the entry count needs two more.
	if (ifd < 8 || size < 2 || ifd > size - 2)
		return 1;
	const uint32 count = u16(ifd);
	// Proves that all 12-byte entries fit, so the loop reads without further checks.
	if (size_t(count) * 12 > size - ifd - 2)
		return 1;
	for (uint32 i = 0; i < count; i++) {
		const size_t entry = ifd + 2 + size_t(i) * 12;
		if (u16(entry) != 0x0112)
			continue;
		// SHORT, one value, stored in the first half of the value field.
		if (u16(entry + 2) != 3 || u32(entry + 4) != 1)
			return 1;
		// In big-endian order the field 00 06 00 00 gives 6.
		const uint32 value = u16(entry + 8);
		return value >= 1 && value <= 8 ? int32(value) : 1;
	}
	return 1;
}

/*
 * Brings a bitmap to a 32-bit layout if it has another one, then writes a text header and the rows
 * from top to bottom.
 */
#include "PamWriter.h"

#include <cstdio>
#include <memory>
#include <vector>

status_t WritePam(const BBitmap* bitmap, BDataIO* out)
{
	std::unique_ptr<BBitmap> converted;
	if (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32) {
		converted = std::make_unique<BBitmap>(bitmap->Bounds(), 0, B_RGBA32);
		if (converted->InitCheck() != B_OK || converted->ImportBits(bitmap) != B_OK)
			return B_NO_MEMORY;
		// `converted` keeps the copy alive until the function returns; the caller's bitmap is
		// untouched.
		bitmap = converted.get();
	}
	const bool alpha = bitmap->ColorSpace() == B_RGBA32;
	char header[160];
	const int length =
	    std::snprintf(header, sizeof(header),
	                  "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
	                  int(bitmap->Width()), int(bitmap->Height()));
	status_t status = out->WriteExactly(header, size_t(length));
	std::vector<uint8> row(size_t(bitmap->Width()) * 4);
	for (int32 y = 0; y < bitmap->Height() && status == B_OK; y++) {
		// Rows are found by BytesPerRow, which may include padding; the output row has exactly
		// four bytes a pixel.
		const uint8* in =
		    static_cast<const uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		for (int32 x = 0; x < bitmap->Width(); x++, in += 4) {
			// Pixels lie in memory as blue, green, red, alpha, so 10 20 30 40 is written as 30 20
			// 10 40.
			row[size_t(x) * 4 + 0] = in[2];
			row[size_t(x) * 4 + 1] = in[1];
			row[size_t(x) * 4 + 2] = in[0];
			row[size_t(x) * 4 + 3] = alpha ? in[3] : 255;
		}
		status = out->WriteExactly(row.data(), row.size());
	}
	return status;
}

/*
 * Writes a TIFF page by page through libtiff, each page a directory of its own filled with one
 * flat grey, and in a separate call asks libtiff how many directories a file holds.
 */
#include "TiffPages.h"

#include <cstdint>
#include <tiffio.h>
#include <vector>

namespace pictra_test
{

bool WriteTiffPages(const char* path, int pages, int width, int height)
{
	TIFF* tiff = TIFFOpen(path, "w");
	if (tiff == nullptr)
		return false;
	std::vector<uint8_t> row(size_t(width) * 3);
	bool ok = true;
	for (int page = 1; page <= pages && ok; page++) {
		// TIFFWriteDirectory leaves the next page with fresh tags, so the whole set is given again
		// for each page.
		TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
		TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
		TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
		TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
		TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
		TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
		TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
		TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
		TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page - 1), uint16_t(pages));
		// Page 3 gets 30 in all three channels; the cast keeps eight bits, so page 26 gets 260 -
		// 256 = 4.
		std::fill(row.begin(), row.end(), uint8_t(10 * page));
		for (int y = 0; y < height && ok; y++)
			ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
		ok = ok && TIFFWriteDirectory(tiff) == 1;
	}
	TIFFClose(tiff);
	return ok;
}

int LibTiffPageCount(const char* path)
{
	// The handlers are global to libtiff: silenced here so that a failed open prints nothing, and
	// put back before returning.
	TIFFErrorHandler error = TIFFSetErrorHandler(nullptr);
	TIFFErrorHandler warning = TIFFSetWarningHandler(nullptr);
	TIFF* tiff = TIFFOpen(path, "r");
	const int count = tiff != nullptr ? int(TIFFNumberOfDirectories(tiff)) : -1;
	if (tiff != nullptr)
		TIFFClose(tiff);
	TIFFSetErrorHandler(error);
	TIFFSetWarningHandler(warning);
	return count;
}

} // namespace pictra_test

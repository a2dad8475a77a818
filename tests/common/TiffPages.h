// Multi-page TIFFs for tests, written and counted with libtiff (whose header clashes with the
// kit's integer types, so this file stays apart from the kit's headers).
#pragma once

namespace pictra_test
{
// A TIFF with `pages` pages of width x height RGB pixels, page i (1-based) a grey of 10 * i.
bool WriteTiffPages(const char* path, int pages, int width, int height);
// libtiff's own count of the directories (pages) of the TIFF at `path`; -1 when libtiff cannot
// open it.
int LibTiffPageCount(const char* path);
} // namespace pictra_test

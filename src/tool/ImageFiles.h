// Reading and writing whole images for pictra-tool's image commands (scale, transform): page 1
// of a file decoded by the translator roster, and a bitmap encoded by the translator that writes
// the output's type (given as a MIME type, or named by the output file's extension).
//
// Both print their own message (prefixed with the command's name) when they fail, so a command
// only turns the failure into its exit status.
#pragma once

#include <memory>
#include <string>

#include "Bitmap.h"

// Page 1 of `path`, or NULL.
std::unique_ptr<BBitmap> ReadImageFile(const char* command, const std::string& path);

// Writes `bitmap` to `path`; `mime` empty means the type that the file name's extension names.
// B_CMAP8 images are written with the system palette's colours. A failed write leaves no file.
// Returns 0, 1 for a failure to write, 2 when no translator writes the type.
int WriteImageFile(const char* command, std::unique_ptr<BBitmap> bitmap, const std::string& path,
                   const std::string& mime);

// The one path of pictra-tool's commands through the translators: an input file and its page
// (IN[:PAGE]) opened, described or decoded; the output's format chosen (the --type MIME type, or
// the type the output's file name names, aliases included); the image encoded and written.
//
// Each call prints its own message when it fails (prefixed with the command's name, file names
// escaped, statuses in words) and returns the exit status for that failure, so a command only
// passes it on: kExitUsage for a bad page number or an output type no translator writes,
// kExitFailure for a file that cannot be read, decoded or written.
//
// Writing is atomic (AtomicFile): the image goes to a temporary file beside the target, which
// replaces the target only once it is complete, keeping the old file's owner, permissions and
// attributes (a target with other hard links is rewritten in place, so they see the new image). A
// failed write leaves the target as it was (absent, or with its old contents) and no partial file
// behind. The target's orientation attribute is kept: the tool writes the pixels as the file holds
// them, not as a window shows them.
#pragma once

#include <memory>
#include <string>

#include "Bitmap.h"
#include "TranslationUtils.h"
#include "TranslatorFormats.h"
#include "translators/Translator.h"

// An input file and the page of it wanted (1-based).
struct ImageSource {
	std::string path;
	int32 page = 1;
};

// An output file and the encoder for it: the tool's PAM writer, or a translator's format.
struct ImageTarget {
	std::string path;
	bool pam = false;
	translation_item format{};
};

// Splits "path:PAGE" when the suffix is a page number, except that an existing file whose own
// name ends in ":digits" is taken whole.
int ParseImageSource(const char* command, const std::string& argument, ImageSource* source);

// The translator, size, colour space and page count of the source's page, from its headers.
int DescribeImageFile(const char* command, const ImageSource& source, translator_info* info,
                      image_description* description);

// The source's page, decoded.
int ReadImageFile(const char* command, const ImageSource& source, std::unique_ptr<BBitmap>* bitmap);

// The encoder for `path`: the format whose MIME type is `type`, or the type `path`'s name gives
// when `type` is empty. PAM_MIME_TYPE and the ".pam" extension choose the PAM writer.
int FindImageTarget(const char* command, const std::string& path, const std::string& type,
                    ImageTarget* target);

// Encodes `bitmap` into the target's file.
int WriteImageFile(const char* command, std::unique_ptr<BBitmap> bitmap, const ImageTarget& target);

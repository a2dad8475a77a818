// Path arithmetic shared by BEntry, BPath and the other storage classes.
//
// An entry is named by a canonical folder (absolute, symbolic links resolved, no "." or ".."
// components, no trailing slash) and a leaf name that is a single component. The folder must exist
// and be a folder; the leaf need not exist. The root folder is the folder "/" with the leaf ".".
#pragma once

#include <string>

#include "SupportDefs.h"

namespace kit
{

// Absolute (relative paths are taken from the working folder), repeated and trailing slashes
// removed. Purely textual: the file system is not asked.
std::string CleanPath(const char* path);

// True when the path cannot be used as it stands: relative, or with "." or ".." components.
bool PathNeedsResolving(const char* path);

// Splits `path` into canonical folder and leaf as described above. With `traverse`, symbolic links
// in the leaf are followed (at most 16 in a row, else B_LINK_LIMIT); a link whose target is
// missing leads to that missing target, as long as the target's folder exists.
status_t ResolveEntry(const char* path, bool traverse, std::string* folder, std::string* leaf);

// The path of the entry `leaf` in the canonical `folder` ("/" for the root's ".").
std::string JoinEntry(const std::string& folder, const std::string& leaf);

// A leaf name an entry may carry: not empty, no slash, shorter than B_FILE_NAME_LENGTH.
bool IsValidLeaf(const char* leaf);

} // namespace kit

// Thumbnails as the desktop's thumbnailers leave them (the freedesktop.org cache layout): a PNG
// named after the MD5 of the file's URI, in a folder of the cache by size, saying in its tEXt
// chunks "Thumb::URI" and "Thumb::MTime" which file it shows and how that file was then.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pictra_test
{

// The file's URI as the thumbnail cache names it.
std::string FileUri(const std::filesystem::path& file);
// The file's modification time, in whole seconds.
int64_t ModifiedTime(const std::filesystem::path& file);

// Writes a `width` x `height` thumbnail of one colour (0xAARRGGBB) where `cacheHome`
// ($XDG_CACHE_HOME) keeps the one of `file` in the folder `size` ("normal", "large"…), saying it
// shows `uri` as it was at `mtime`.
void WriteThumbnail(const std::filesystem::path& cacheHome, const char* size,
                    const std::filesystem::path& file, int width, int height, uint32_t colour,
                    const std::string& uri, int64_t mtime);
// A fresh thumbnail of `file`, of the normal size.
void WriteThumbnail(const std::filesystem::path& cacheHome, const std::filesystem::path& file,
                    uint32_t colour);

} // namespace pictra_test

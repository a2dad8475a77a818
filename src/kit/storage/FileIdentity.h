// What makes a file the same file to its owner and to other programs when its contents are
// replaced: its owner and group, its permission bits and access control list, and its extended
// attributes. AtomicFile hands these on to the new file it puts in place of an old one, or, for a
// file with several hard links, writes the new contents into the old inode itself.
//
// Kit-internal: every call takes open descriptors and never follows a path.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include "SupportDefs.h"

namespace kit
{

// Gives the file `to` the identity of `from` (described by `fromStat`): owner and group where
// the process may set them (the group alone when only that is allowed), the permission bits and
// the access control list, and every extended attribute the process may read and write, except
// those named in `dropped` (full extended attribute names, "user.x") and those the system's
// attribute configuration says never to copy. `from` may be -1 when the old file cannot be read:
// then only the owner, group and permission bits are given. An attribute the process may not
// write, or that the file system does not take, is left out; any other failure is returned.
status_t CopyIdentity(int from, const struct stat& fromStat, int to,
                      const std::vector<std::string>& dropped);

// Writes the whole contents of `from` over the file `to` (another inode, opened for writing),
// which ends up exactly as long. The space is reserved first and the process's file size limit
// checked, so a full disk or a file too large fails before a byte of `to` changes; a failure
// after that (an I/O error) leaves `to` partly rewritten. The extended attributes in `dropped`
// are removed from `to`, and everything is flushed to the disk before this returns B_OK.
status_t RewriteInPlace(int from, int to, const std::vector<std::string>& dropped);

} // namespace kit

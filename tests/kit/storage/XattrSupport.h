// Whether the scratch file system keeps user extended attributes; the attribute tests skip
// themselves where it does not.
#pragma once

#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

namespace pictra_test
{

inline bool SupportsUserXattrs(const std::filesystem::path& dir)
{
	std::filesystem::path probe = dir / ".xattr-probe";
	std::ofstream(probe).put('x');
	bool supported = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
	std::error_code ignored;
	std::filesystem::remove(probe, ignored);
	return supported;
}

} // namespace pictra_test

#define SKIP_WITHOUT_XATTRS(dir)                                                                   \
	do {                                                                                           \
		if (!pictra_test::SupportsUserXattrs(dir))                                                 \
			GTEST_SKIP() << "no user extended attributes on " << (dir);                            \
	} while (0)

/*
 * Turns path names into a real folder plus a leaf, the form in which the storage classes hold
 * entries. CleanPath works on the text alone, apart from asking for the working folder, and
 * PathNeedsResolving tells whether that is enough. ResolveEntry does the rest: it cleans the path,
 * splits off the leaf, resolves the folder with realpath and, when asked, follows a link at the
 * leaf by going round again with the target. JoinEntry puts the two parts back together.
 */
#include "PathResolution.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "StorageDefs.h"

namespace kit
{

namespace
{

constexpr int kMaxLinksInARow = 16;

// The real path of an existing entry, or an error status.
status_t RealPath(const std::string& path, std::string* result)
{
	// Given no buffer, realpath allocates one with malloc, so it has to be released with free.
	std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
	if (!real)
		return kit_status_from_errno(errno);
	*result = real.get();
	return B_OK;
}

void SplitLast(const std::string& clean, std::string* folder, std::string* leaf)
{
	// Needs a path that contains a slash, as CleanPath gives. "/a" splits into "/" and "a", and
	// "/" into "/" and an empty leaf.
	size_t slash = clean.rfind('/');
	*folder = slash == 0 ? std::string("/") : clean.substr(0, slash);
	*leaf = clean.substr(slash + 1);
}

bool ReadLink(const std::string& path, std::string* target)
{
	std::string buffer(256, '\0');
	for (;;) {
		ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
		if (length < 0)
			return false;
		// readlink adds no NUL and cuts a long target silently, so a completely filled buffer may
		// be incomplete. It is doubled and read again until there is room to spare, or given up at
		// 65536 bytes.
		if (size_t(length) < buffer.size()) {
			buffer.resize(size_t(length));
			*target = std::move(buffer);
			return true;
		}
		if (buffer.size() >= 65536)
			return false;
		buffer.resize(buffer.size() * 2);
	}
}

} // namespace

std::string CleanPath(const char* path)
{
	std::string input = path != nullptr ? path : "";
	if (input.empty() || input[0] != '/') {
		// Falls back on the root when the working folder cannot be found, so the result is
		// absolute either way.
		std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
		input = std::string(cwd ? cwd.get() : "/") + "/" + input;
	}
	std::string clean;
	clean.reserve(input.size());
	for (char c : input) {
		if (c == '/' && !clean.empty() && clean.back() == '/')
			continue;
		clean += c;
	}
	// Stops at one character so that the root stays "/". Components "." and ".." are left in
	// place, since removing ".." as text would go wrong after a symbolic link.
	while (clean.size() > 1 && clean.back() == '/')
		clean.pop_back();
	return clean;
}

bool PathNeedsResolving(const char* path)
{
	if (path == nullptr || path[0] != '/')
		return true;
	// Look for a component that is exactly "." or "..".
	const char* component = path;
	while (*component != '\0') {
		while (*component == '/')
			component++;
		const char* end = std::strchr(component, '/');
		size_t length = end != nullptr ? size_t(end - component) : std::strlen(component);
		if ((length == 1 && component[0] == '.') ||
		    (length == 2 && component[0] == '.' && component[1] == '.'))
			return true;
		component += length;
	}
	return false;
}

status_t ResolveEntry(const char* path, bool traverse, std::string* folderOut, std::string* leafOut)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string current = CleanPath(path);
	for (int links = 0;; links++) {
		std::string folder;
		std::string leaf;
		SplitLast(current, &folder, &leaf);
		if (current == "/" || leaf == "." || leaf == "..") {
			// The entry is a folder named through itself or its child: only the real path of
			// the whole thing says which entry it is.
			std::string real;
			status_t status = RealPath(current, &real);
			if (status != B_OK)
				return status;
			// The root has no parent to be a leaf of; "." stands for it, and JoinEntry turns the
			// pair back into "/".
			if (real == "/") {
				*folderOut = "/";
				*leafOut = ".";
				return B_OK;
			}
			SplitLast(real, &folder, &leaf);
		} else {
			std::string real;
			status_t status = RealPath(folder, &real);
			if (status != B_OK)
				return status;
			folder = std::move(real);
		}
		struct stat folderStat;
		if (stat(folder.c_str(), &folderStat) != 0)
			return kit_status_from_errno(errno);
		// realpath also succeeds for a plain file, so a path such as "/file/x" is caught here.
		if (!S_ISDIR(folderStat.st_mode))
			return B_NOT_A_DIRECTORY;
		if (leaf.size() >= B_FILE_NAME_LENGTH)
			return B_NAME_TOO_LONG;

		std::string full = JoinEntry(folder, leaf);
		struct stat linkStat;
		std::string target;
		// A failing lstat also ends here with B_OK: the folder must exist, the entry itself need
		// not. That lets a caller resolve the name of a file it is about to create.
		if (!traverse || lstat(full.c_str(), &linkStat) != 0 || !S_ISLNK(linkStat.st_mode)) {
			*folderOut = std::move(folder);
			*leafOut = std::move(leaf);
			return B_OK;
		}
		// Sixteen links are followed and a seventeenth is refused, which ends a loop of links
		// pointing at each other.
		if (links >= kMaxLinksInARow)
			return B_LINK_LIMIT;
		if (!ReadLink(full, &target) || target.empty())
			return B_ENTRY_NOT_FOUND;
		// A relative target counts from the link's folder: "../b" in "/a" becomes "/a/../b", and
		// the next round resolves the "..".
		if (target[0] != '/')
			target.insert(0, folder + "/");
		current = CleanPath(target.c_str());
	}
}

std::string JoinEntry(const std::string& folder, const std::string& leaf)
{
	if (leaf.empty() || leaf == ".")
		return folder;
	if (folder == "/")
		return "/" + leaf;
	return folder + "/" + leaf;
}

bool IsValidLeaf(const char* leaf)
{
	if (leaf == nullptr || leaf[0] == '\0')
		return false;
	// The bounded length keeps both the scan and memchr within B_FILE_NAME_LENGTH bytes, even for
	// an overlong name.
	size_t length = strnlen(leaf, B_FILE_NAME_LENGTH);
	return length < B_FILE_NAME_LENGTH && std::memchr(leaf, '/', length) == nullptr;
}

} // namespace kit

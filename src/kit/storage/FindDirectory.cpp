/*
 * Finds the user's home and configuration folders from the environment and, on request, creates
 * them. find_directory picks a lookup by constant, and XdgFolder falls back on HomeFolder when its
 * variable holds no absolute path. Folders are made before the BPath is filled, so a failed
 * creation leaves the caller's path unset.
 */
#include "FindDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Path.h"

namespace
{

bool IsAbsolute(const char* path)
{
	return path != nullptr && path[0] == '/';
}

status_t HomeFolder(std::string* home)
{
	const char* variable = std::getenv("HOME");
	if (IsAbsolute(variable)) {
		*home = variable;
		return B_OK;
	}
	long size = sysconf(_SC_GETPW_R_SIZE_MAX);
	// sysconf gives -1 when there is no fixed limit, and 16384 bytes are used then. The strings of
	// `entry` live in this buffer, so pw_dir is copied out before it goes.
	std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
	struct passwd entry;
	struct passwd* found = nullptr;
	if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
	    found == nullptr || !IsAbsolute(found->pw_dir))
		return B_ENTRY_NOT_FOUND;
	*home = found->pw_dir;
	return B_OK;
}

} // namespace

status_t kit::XdgFolder(const char* variable, const char* belowHome, std::string* folder)
{
	const char* value = std::getenv(variable);
	if (IsAbsolute(value)) {
		*folder = value;
		return B_OK;
	}
	std::string home;
	status_t status = HomeFolder(&home);
	if (status != B_OK)
		return status;
	*folder = home + belowHome;
	return B_OK;
}

status_t kit::MakeFolders(const std::string& path)
{
	// Searching from index 1 skips the root slash: "/a/b" makes "/a", then the whole path.
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
		if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
			return kit_status_from_errno(errno);
		if (slash == std::string::npos)
			break;
	}
	// mkdir also gives EEXIST for a plain file, so the final path is checked to be a folder.
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return kit_status_from_errno(errno);
	return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

status_t find_directory(directory_which which, BPath* path, bool create, void*)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string folder;
	status_t status;
	switch (which) {
	case B_USER_DIRECTORY:
		status = HomeFolder(&folder);
		break;
	case B_USER_SETTINGS_DIRECTORY:
	case B_COMMON_SETTINGS_DIRECTORY:
		status = kit::XdgFolder("XDG_CONFIG_HOME", "/.config", &folder);
		break;
	default:
		status = B_BAD_VALUE;
		break;
	}
	if (status == B_OK && create)
		status = kit::MakeFolders(folder);
	if (status == B_OK)
		status = path->SetTo(folder.c_str());
	if (status != B_OK)
		path->Unset();
	return status;
}

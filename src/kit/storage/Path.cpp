/*
 * Builds an absolute path string from a ref, an entry, a directory or text, and takes it apart
 * again. Refs go through a BEntry, and directories through their entry's path to the text overload
 * of SetTo. That overload chooses between resolving against the file system and merely tidying
 * slashes. Each SetTo begins with Unset, so a failure leaves an empty path and an error status.
 * Leaf and GetParent rely on a stored path having a slash.
 */
#include "Path.h"

#include <cstring>

#include "Directory.h"
#include "Entry.h"
#include "PathResolution.h"

BPath::BPath() = default;

BPath::BPath(const BPath& other) : fPath(other.fPath), fStatus(other.fStatus) {}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

BPath::BPath(const char* path, const char* leaf, bool normalize)
{
	SetTo(path, leaf, normalize);
}

BPath::BPath(const BDirectory* directory, const char* leaf, bool normalize)
{
	SetTo(directory, leaf, normalize);
}

BPath::~BPath() = default;

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr)
		return fStatus = B_BAD_VALUE;
	BEntry entry(ref);
	return SetTo(&entry);
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	entry_ref ref;
	status_t status = entry->GetRef(&ref);
	if (status != B_OK)
		return fStatus = status;
	fPath = ref.path();
	return fStatus = B_OK;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	// An absolute leaf is refused rather than allowed to replace `path`; a null or empty leaf adds
	// nothing.
	if (leaf != nullptr && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;
	std::string full = path;
	if (leaf != nullptr && leaf[0] != '\0')
		full += "/" + std::string(leaf);
	if (normalize || kit::PathNeedsResolving(full.c_str())) {
		std::string folder;
		std::string name;
		// Links are not traversed, so a leaf that is a symbolic link keeps its own name while its
		// folder becomes the real one.
		status_t status = kit::ResolveEntry(full.c_str(), false, &folder, &name);
		if (status != B_OK)
			return fStatus = status;
		fPath = kit::JoinEntry(folder, name);
	} else {
		fPath = kit::CleanPath(full.c_str());
	}
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BDirectory* directory, const char* leaf, bool normalize)
{
	Unset();
	if (directory == nullptr)
		return fStatus = B_BAD_VALUE;
	BEntry entry;
	status_t status = directory->GetEntry(&entry);
	if (status != B_OK)
		return fStatus = status;
	entry_ref ref;
	entry.GetRef(&ref);
	return SetTo(ref.path().c_str(), leaf, normalize);
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/')
		return B_BAD_VALUE;
	// The result is built in a second object, for two reasons: a failure leaves this path
	// untouched, and SetTo on this object would clear the very string being passed in.
	BPath appended(fPath.c_str(), path, normalize);
	if (appended.InitCheck() != B_OK)
		return appended.InitCheck();
	*this = appended;
	return B_OK;
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	// For "/boot/home" the last slash is at 5, so the result starts at 6, "home". For "/" it
	// points at the terminating NUL, giving "". The pointer is into fPath and lasts only until the
	// path changes.
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fPath.rfind('/');
	BPath result;
	// The parent of "/boot" has its slash at 0, where substr would give an empty string, so the
	// root is named outright. Working in `result` lets `parent` be this object.
	result.fPath = slash == 0 ? std::string("/") : fPath.substr(0, slash);
	result.fStatus = B_OK;
	*parent = result;
	return B_OK;
}

BPath& BPath::operator=(const BPath& other)
{
	fPath = other.fPath;
	fStatus = other.fStatus;
	return *this;
}

BPath& BPath::operator=(const char* path)
{
	if (path == nullptr)
		Unset();
	else
		SetTo(path);
	return *this;
}

bool BPath::operator==(const BPath& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	// An uninitialised path equals NULL, in keeping with what Path() returns for it.
	if (fStatus != B_OK || path == nullptr)
		return fStatus != B_OK && path == nullptr;
	return fPath == path;
}

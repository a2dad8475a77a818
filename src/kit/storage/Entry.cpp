/*
 * Names a place in the file system by folder and leaf, and asks the system about it when queried.
 * Refs and folder-relative paths become one path for the path form of SetTo(), which resolves it
 * and stores the result in fRef. Exists() and the type tests keep nothing: each builds the path
 * again and calls lstat(), so the answer can change between two calls. A failed SetTo() leaves an
 * empty ref and the error in fStatus.
 */
#include "Entry.h"

#include <cerrno>
#include <cstring>

#include "Directory.h"
#include "Path.h"
#include "PathResolution.h"

BEntry::BEntry() = default;

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const BDirectory* directory, const char* path, bool traverse)
{
	SetTo(directory, path, traverse);
}

BEntry::BEntry(const BEntry& other) : fRef(other.fRef), fStatus(other.fStatus) {}

BEntry& BEntry::operator=(const BEntry& other)
{
	fRef = other.fRef;
	fStatus = other.fStatus;
	return *this;
}

BEntry::~BEntry() = default;

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == nullptr || ref->directory.empty() || ref->directory[0] != '/' ||
	    !kit::IsValidLeaf(ref->name))
		return fStatus = B_BAD_VALUE;
	// The folder of a ref filled in by hand may contain links; the path form makes it canonical.
	return SetTo(kit::JoinEntry(ref->directory, ref->name).c_str(), traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	std::string folder;
	std::string leaf;
	status_t status = kit::ResolveEntry(path, traverse, &folder, &leaf);
	if (status != B_OK)
		return fStatus = status;
	fRef.directory = std::move(folder);
	status = fRef.set_name(leaf.c_str());
	// A half-filled ref is not kept. Unset() sets B_NO_INIT, so the real error is stored after it.
	if (status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return fStatus = B_OK;
}

status_t BEntry::SetTo(const BDirectory* directory, const char* path, bool traverse)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	if (path[0] == '/')
		return SetTo(path, traverse);
	if (directory == nullptr)
		return fStatus = B_BAD_VALUE;
	BEntry folder;
	status_t status = directory->GetEntry(&folder);
	if (status != B_OK)
		return fStatus = status;
	std::string full = folder.FullPath();
	// Folder "/" and path "etc" give "/etc", "/home" and "a" give "/home/a"; an empty path means
	// the folder itself.
	if (path[0] != '\0')
		full += (full == "/" ? "" : "/") + std::string(path);
	return SetTo(full.c_str(), traverse);
}

void BEntry::Unset()
{
	fRef = entry_ref();
	fStatus = B_NO_INIT;
}

std::string BEntry::FullPath() const
{
	return fRef.path();
}

bool BEntry::Exists() const
{
	struct stat st;
	// Any failure counts as absent, including a folder that may not be searched.
	return GetStat(&st) == B_OK;
}

bool BEntry::IsFile() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsDirectory() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsSymLink() const
{
	struct stat st;
	return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetStat(struct stat* result) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (result == nullptr)
		return B_BAD_VALUE;
	// lstat() does not follow a final link, so IsFile() is false for a link to a file unless the
	// entry was set with `traverse`.
	if (lstat(FullPath().c_str(), result) != 0)
		return kit_status_from_errno(errno);
	return B_OK;
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (ref == nullptr)
		return B_BAD_VALUE;
	*ref = fRef;
	return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	return path->SetTo(FullPath().c_str());
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		buffer[0] = '\0';
		return fStatus;
	}
	const char* name = std::strcmp(fRef.name, ".") == 0 ? "/" : fRef.name;
	// Leaf names are checked to fit when the entry is set.
	std::strncpy(buffer, name, B_FILE_NAME_LENGTH - 1);
	buffer[B_FILE_NAME_LENGTH - 1] = '\0';
	return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (std::strcmp(fRef.name, ".") == 0)
		return B_ENTRY_NOT_FOUND;
	return parent->SetTo(fRef.directory.c_str());
}

status_t BEntry::GetParent(BDirectory* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// The root's ref has "/" as its `directory`, so without this test the root would be its own
	// parent.
	if (std::strcmp(fRef.name, ".") == 0)
		return B_ENTRY_NOT_FOUND;
	return parent->SetTo(fRef.directory.c_str());
}

bool BEntry::operator==(const BEntry& other) const
{
	// Uninitialised entries are equal to each other whatever their errors, and differ from an
	// initialised one.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fRef == other.fRef;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// A failed resolution comes back through GetRef(), which returns the entry's status and leaves
	// `ref` as it was.
	BEntry entry(path, false);
	return entry.GetRef(ref);
}

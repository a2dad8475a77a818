/*
 * Opens a folder as a node and lists its entries. The SetTo overloads reduce a ref, an entry or a
 * relative path to one path, which Open() opens after dropping the earlier folder. The
 * constructors discard the status, so it has to be read with InitCheck(). Listing needs a DIR
 * stream, made at the first GetNextRef() call; GetNextEntry() uses the same stream and so shares
 * its position.
 */
#include "Directory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Entry.h"
#include "EntryRef.h"

namespace
{

bool IsDotOrDotDot(const char* name)
{
	return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const entry_ref* ref)
{
	SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

BDirectory::BDirectory(const BDirectory* directory, const char* path)
{
	SetTo(directory, path);
}

BDirectory::~BDirectory()
{
	Unset();
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	std::string path = PathForRef(ref);
	if (path.empty()) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return Open(path.c_str());
}

status_t BDirectory::SetTo(const BEntry* entry)
{
	std::string path = PathForEntry(entry);
	if (path.empty()) {
		Unset();
		return fStatus = entry != nullptr && entry->InitCheck() != B_OK ? entry->InitCheck()
		                                                                : B_BAD_VALUE;
	}
	return Open(path.c_str());
}

status_t BDirectory::SetTo(const char* path)
{
	return Open(path);
}

status_t BDirectory::SetTo(const BDirectory* directory, const char* path)
{
	// The entry is resolved before anything is closed, so `directory` may be this very object.
	BEntry entry(directory, path);
	if (entry.InitCheck() != B_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return SetTo(&entry);
}

void BDirectory::Unset()
{
	// The stream holds a duplicate descriptor, so closing it leaves fFd for BNode.
	if (fListing != nullptr)
		closedir(fListing);
	fListing = nullptr;
	BNode::Unset();
}

status_t BDirectory::Open(const char* path)
{
	Unset();
	return OpenNode(path, true, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		entry->Unset();
		return fStatus;
	}
	return entry->SetTo(fPath.c_str());
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (fStatus != B_OK)
		return fStatus;
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fListing == nullptr) {
		// A descriptor of its own: closedir() closes it, and fFd stays ours.
		int fd = fcntl(fFd, F_DUPFD_CLOEXEC, 0);
		if (fd < 0)
			return kit_status_from_errno(errno);
		// A duplicate shares its offset with fFd, so it is set back to the start before the stream
		// reads.
		lseek(fd, 0, SEEK_SET);
		fListing = fdopendir(fd);
		if (fListing == nullptr) {
			status_t error = kit_status_from_errno(errno);
			close(fd);
			return error;
		}
	}
	for (;;) {
		// readdir() returns NULL both at the end and on an error; only a cleared errno tells them
		// apart.
		errno = 0;
		struct dirent* item = readdir(fListing);
		if (item == nullptr)
			return errno != 0 ? kit_status_from_errno(errno) : B_ENTRY_NOT_FOUND;
		if (IsDotOrDotDot(item->d_name))
			continue;
		entry_ref next(fPath.c_str(), item->d_name);
		if (next.name == nullptr)
			return B_NO_MEMORY;
		*ref = next;
		return B_OK;
	}
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = GetNextRef(&ref);
	if (status != B_OK) {
		entry->Unset();
		return status;
	}
	// The listing has already moved on, so if this fails the next call takes the following item.
	return entry->SetTo(&ref, traverse);
}

status_t BDirectory::Rewind()
{
	if (fStatus != B_OK)
		return fStatus;
	// Without a stream there is nothing to do: the first GetNextRef() starts at the beginning.
	if (fListing != nullptr)
		rewinddir(fListing);
	return B_OK;
}

int32 BDirectory::CountEntries() const
{
	if (fStatus != B_OK)
		return fStatus;
	// Opening "." anew gives an offset of its own, which a duplicate of fFd would not, so counting
	// does not move the listing.
	int fd = openat(fFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return kit_status_from_errno(errno);
	DIR* listing = fdopendir(fd);
	if (listing == nullptr) {
		status_t error = kit_status_from_errno(errno);
		close(fd);
		return error;
	}
	int32 count = 0;
	for (;;) {
		errno = 0;
		struct dirent* item = readdir(listing);
		if (item == nullptr)
			break;
		if (!IsDotOrDotDot(item->d_name))
			count++;
	}
	// Taken before closedir(), which may change errno.
	status_t error = errno != 0 ? kit_status_from_errno(errno) : B_OK;
	closedir(listing);
	return error != B_OK ? error : count;
}

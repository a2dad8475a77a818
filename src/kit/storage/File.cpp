/*
 * Opens regular files by ref, entry, path or folder plus path, and reads, writes, seeks and
 * resizes them through one descriptor. The forms of SetTo() reduce their argument to a path and
 * end in Open(), which drops the earlier file, turns the open mode into POSIX flags and turns down
 * whatever is not a regular file. The constructors ignore SetTo()'s result, so callers learn of a
 * failure from the stored status. The I/O methods check that status first, then the access mode
 * kept in fMode, then their arguments.
 */
#include "File.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"
#include "Transfer.h"

using kit::TransferAll;

BFile::BFile() = default;

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const BDirectory* directory, const char* path, uint32 openMode)
{
	SetTo(directory, path, openMode);
}

BFile::~BFile() = default;

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	std::string path = PathForRef(ref);
	if (path.empty()) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return Open(path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	std::string path = PathForEntry(entry);
	if (path.empty()) {
		Unset();
		// An entry that failed to initialise passes on its own error; a null entry, or a valid one
		// that gave no path, is B_BAD_VALUE.
		return fStatus = entry != nullptr && entry->InitCheck() != B_OK ? entry->InitCheck()
		                                                                : B_BAD_VALUE;
	}
	return Open(path.c_str(), openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	return Open(path, openMode);
}

status_t BFile::SetTo(const BDirectory* directory, const char* path, uint32 openMode)
{
	// The entry is made without traversing, so a link in the last component is still a link when
	// Open() decides whether to follow it.
	BEntry entry(directory, path);
	if (entry.InitCheck() != B_OK) {
		Unset();
		return fStatus = entry.InitCheck();
	}
	return SetTo(&entry, openMode);
}

void BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
}

status_t BFile::Open(const char* path, uint32 openMode)
{
	Unset();
	int flags;
	switch (openMode & B_ACCESS_MODE_MASK) {
	case B_READ_ONLY:
		flags = O_RDONLY;
		break;
	case B_WRITE_ONLY:
		flags = O_WRONLY;
		break;
	case B_READ_WRITE:
		flags = O_RDWR;
		break;
	default:
		return fStatus = B_BAD_VALUE;
	}
	if (openMode & B_CREATE_FILE)
		flags |= O_CREAT;
	// O_EXCL has defined behaviour only together with O_CREAT, so B_FAIL_IF_EXISTS without
	// B_CREATE_FILE is ignored.
	if ((openMode & B_CREATE_FILE) && (openMode & B_FAIL_IF_EXISTS))
		flags |= O_EXCL;
	if (openMode & B_ERASE_FILE)
		flags |= O_TRUNC;
	// O_APPEND does more than start at the end: each write() goes to the current end of the file,
	// even after a Seek() elsewhere.
	if (openMode & B_OPEN_AT_END)
		flags |= O_APPEND;
	// Non-blocking for the open only: a FIFO must not hang us before we can turn it down.
	flags |= O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
	// An exclusive create must not follow a link: the link itself counts as an existing entry.
	bool traverse = (flags & O_EXCL) == 0;
	if (OpenNode(path, traverse, flags) != B_OK)
		return fStatus;
	struct stat st;
	if (fstat(fFd, &st) != 0) {
		// errno is taken before Unset(), whose own calls could overwrite it.
		status_t error = kit_status_from_errno(errno);
		Unset();
		return fStatus = error;
	}
	// The check is made on the open descriptor, not the path, so it judges the very file that
	// later calls use.
	if (!S_ISREG(st.st_mode)) {
		Unset();
		return fStatus = S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
	}
	int current = fcntl(fFd, F_GETFL);
	if (current >= 0)
		fcntl(fFd, F_SETFL, current & ~O_NONBLOCK);
	// Set only once everything has succeeded; after a failed open fMode keeps the 0 from Unset().
	fMode = openMode;
	return fStatus = B_OK;
}

bool BFile::IsReadable() const
{
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	// fMode alone cannot tell an open file from an unset one, so the status is tested too.
	return fStatus == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const
{
	uint32 access = fMode & B_ACCESS_MODE_MASK;
	return fStatus == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_NOT_ALLOWED;
	if (buffer == nullptr && size > 0)
		return B_BAD_VALUE;
	// `done` counts the bytes already moved: if the first read() gives 4 of 10, the next asks for
	// 6 at buffer + 4.
	return TransferAll(size, [&](size_t done) {
		return read(fFd, static_cast<char*>(buffer) + done, size - done);
	});
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (buffer == nullptr && size > 0)
		return B_BAD_VALUE;
	return TransferAll(size, [&](size_t done) {
		return write(fFd, static_cast<const char*>(buffer) + done, size - done);
	});
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_NOT_ALLOWED;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	// pread() takes its own offset and leaves the file position alone; with position 100 and 4
	// bytes done it continues at 104.
	return TransferAll(size, [&](size_t done) {
		return pread(fFd, static_cast<char*>(buffer) + done, size - done, position + off_t(done));
	});
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	return TransferAll(size, [&](size_t done) {
		return pwrite(fFd, static_cast<const char*>(buffer) + done, size - done,
		              position + off_t(done));
	});
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != B_OK)
		return fStatus;
	int whence;
	// Other whence values that the system's lseek() may know are refused here.
	switch (seekMode) {
	case SEEK_SET:
		whence = SEEK_SET;
		break;
	case SEEK_CUR:
		whence = SEEK_CUR;
		break;
	case SEEK_END:
		whence = SEEK_END;
		break;
	default:
		return B_BAD_VALUE;
	}
	off_t result = lseek(fFd, position, whence);
	if (result < 0)
		return kit_status_from_errno(errno);
	return result;
}

off_t BFile::Position() const
{
	if (fStatus != B_OK)
		return fStatus;
	// Moving by 0 from the current place reports the position without changing it.
	off_t result = lseek(fFd, 0, SEEK_CUR);
	if (result < 0)
		return kit_status_from_errno(errno);
	return result;
}

status_t BFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_NOT_ALLOWED;
	if (size < 0)
		return B_BAD_VALUE;
	// Growing fills the new part with zeros; the file position stays, so cutting 10 bytes to 4 can
	// leave it past the end.
	if (ftruncate(fFd, size) != 0)
		return kit_status_from_errno(errno);
	return B_OK;
}

status_t BFile::GetSize(off_t* size) const
{
	if (fStatus != B_OK)
		return fStatus;
	if (size == nullptr)
		return B_BAD_VALUE;
	struct stat st;
	if (fstat(fFd, &st) != 0)
		return kit_status_from_errno(errno);
	*size = st.st_size;
	return B_OK;
}

status_t BFile::Sync()
{
	if (fStatus != B_OK)
		return fStatus;
	return kit::FlushToDisk(fFd);
}

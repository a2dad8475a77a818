#include "AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIdentity.h"
#include "Node.h"
#include "PathResolution.h"
#include "Transfer.h"

namespace
{

std::atomic<uint32> sTemporaryCounter{0};
std::atomic<bool> sUnnamedTemporaries{true};

constexpr int kNameAttempts = 64;
constexpr char kTemporarySuffix[] = ".pictra-tmp";
// Room in a name for the dots, the process id, the counter and the suffix.
constexpr size_t kMaxLeafInName = 200;

bool IsLink(const char* path)
{
	struct stat st;
	return path != nullptr && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// B_OK when `target` (resolved, no link) may be replaced: missing or a regular file. *exists
// tells which; *existing gets its status.
status_t CheckReplaceable(const std::string& target, bool* exists, struct stat* existing)
{
	*exists = false;
	if (lstat(target.c_str(), existing) != 0)
		return errno == ENOENT ? B_OK : kit_status_from_errno(errno);
	*exists = true;
	if (S_ISREG(existing->st_mode))
		return B_OK;
	return S_ISDIR(existing->st_mode) ? B_IS_A_DIRECTORY : B_NOT_ALLOWED;
}

void ReportRefusal(const char* path, const std::string& target, status_t status)
{
	const char* reason = status == B_NOT_ALLOWED ? "not a regular file" : status_text(status);
	if (target.empty() || target == path)
		std::fprintf(stderr, "not saving %s: %s\n", path, reason);
	else
		std::fprintf(stderr, "not saving %s: it leads to %s, %s\n", path, target.c_str(), reason);
}

std::string FolderOf(const std::string& path)
{
	const size_t slash = path.rfind('/');
	return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LeafOf(const std::string& path)
{
	return path.substr(path.rfind('/') + 1);
}

// ".NAME.PID-N.pictra-tmp", NAME cut (at a character boundary) so the whole fits a name.
std::string TemporaryName(const std::string& leaf)
{
	size_t length = std::min(leaf.size(), kMaxLeafInName);
	while (length > 0 && length < leaf.size() && (uint8(leaf[length]) & 0xC0) == 0x80)
		length--;
	return "." + leaf.substr(0, length) + "." + std::to_string(getpid()) + "-" +
	       std::to_string(sTemporaryCounter.fetch_add(1)) + kTemporarySuffix;
}

// Whether `name` is a temporary of this naming; *pid gets the process that made it.
bool ParseTemporaryName(const char* name, pid_t* pid)
{
	const size_t length = std::strlen(name);
	const size_t suffix = sizeof(kTemporarySuffix) - 1;
	if (name[0] != '.' || length <= suffix + 4 ||
	    std::strcmp(name + length - suffix, kTemporarySuffix) != 0)
		return false;
	// Back over "PID-N" to the dot before it.
	size_t at = length - suffix;
	size_t counterDigits = 0;
	while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') {
		at--;
		counterDigits++;
	}
	if (counterDigits == 0 || at == 0 || name[at - 1] != '-')
		return false;
	at--;
	size_t pidEnd = at;
	while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9')
		at--;
	if (at == pidEnd || at < 2 || name[at - 1] != '.' || pidEnd - at > 9)
		return false;
	*pid = pid_t(std::strtol(std::string(name + at, pidEnd - at).c_str(), nullptr, 10));
	return *pid > 0;
}

// Removes the temporary `name` of `folder` when its writer is gone. A writer holds the lock on
// its temporary for as long as the temporary has a name; where the file system has no locks,
// the process that the name gives must be gone.
void RemoveIfStale(int folder, const char* name, pid_t pid)
{
	const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return;
	struct stat opened;
	bool stale = false;
	if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
		if (flock(fd, LOCK_EX | LOCK_NB) == 0)
			stale = true;
		else if (errno != EWOULDBLOCK && errno != EINTR)
			stale = kill(pid, 0) != 0 && errno == ESRCH;
	}
	struct stat named;
	if (stale && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
	    named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
		unlinkat(folder, name, 0);
	close(fd);
}

void RemoveStaleTemporaries(const std::string& folder)
{
	DIR* listing = opendir(folder.c_str());
	if (listing == nullptr)
		return;
	const int fd = dirfd(listing);
	while (const dirent* entry = readdir(listing)) {
		pid_t pid = 0;
		if (ParseTemporaryName(entry->d_name, &pid))
			RemoveIfStale(fd, entry->d_name, pid);
	}
	closedir(listing);
}

// The path through which an open file may be linked without privileges.
std::string DescriptorPath(int fd)
{
	return "/proc/self/fd/" + std::to_string(fd);
}

int OpenExisting(const std::string& path, int access)
{
	int fd;
	do {
		fd = open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	} while (fd < 0 && errno == EINTR);
	return fd;
}

bool SameNode(const struct stat& a, const struct stat& b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

AtomicFile::AtomicFile() = default;

AtomicFile::AtomicFile(const char* path)
{
	SetTo(path);
}

AtomicFile::~AtomicFile()
{
	Cancel();
}

void AtomicFile::SetUnnamedTemporariesForTesting(bool allowed)
{
	sUnnamedTemporaries = allowed;
}

status_t AtomicFile::SetTo(const char* path)
{
	Cancel();
	std::string folder;
	std::string leaf;
	status_t status = kit::ResolveEntry(path, true, &folder, &leaf);
	if (status != B_OK) {
		// Where a link leads nowhere usable, say so: the caller may report nothing.
		if (IsLink(path))
			ReportRefusal(path, std::string(), status);
		return fStatus = status;
	}
	if (leaf == ".")
		return fStatus = B_IS_A_DIRECTORY;
	std::string target = kit::JoinEntry(folder, leaf);
	struct stat existing;
	bool replacing = false;
	status = CheckReplaceable(target, &replacing, &existing);
	if (status != B_OK) {
		if (status != B_IS_A_DIRECTORY || IsLink(path))
			ReportRefusal(path, target, status);
		return fStatus = status;
	}
	RemoveStaleTemporaries(folder);
	status = CreateTemporary(folder, leaf);
	if (status != B_OK)
		return fStatus = status;
	// Never more open than the file it replaces while it is written.
	if (replacing)
		fchmod(fFd, existing.st_mode & 0777);
	fTarget = std::move(target);
	fPosition = 0;
	fWriteError = B_OK;
	return fStatus = B_OK;
}

status_t AtomicFile::CreateTemporary(const std::string& folder, const std::string& leaf)
{
	if (sUnnamedTemporaries) {
		const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
		if (fd >= 0) {
			// Only a file that can be linked later will do.
			if (access(DescriptorPath(fd).c_str(), F_OK) == 0) {
				flock(fd, LOCK_EX | LOCK_NB);
				fFd = fd;
				return B_OK;
			}
			close(fd);
		} else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
			return kit_status_from_errno(errno);
		}
	}
	// A named one, locked before anyone may take it for stale; one that a cleaner took or
	// removed in between is given up for another name.
	for (int attempt = 0; attempt < kNameAttempts; attempt++) {
		const std::string candidate = kit::JoinEntry(folder, TemporaryName(leaf));
		const int fd = open(candidate.c_str(),
		                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
		if (fd < 0 && errno == EEXIST)
			continue;
		if (fd < 0)
			return kit_status_from_errno(errno);
		struct stat created;
		struct stat named;
		const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
		if (taken || fstat(fd, &created) != 0 || lstat(candidate.c_str(), &named) != 0 ||
		    !SameNode(created, named)) {
			close(fd);
			continue;
		}
		fFd = fd;
		fTemporaryPath = candidate;
		return B_OK;
	}
	return B_FILE_EXISTS;
}

status_t AtomicFile::DropAttribute(const char* name)
{
	if (fStatus != B_OK)
		return fStatus;
	std::string key;
	status_t status = kit::AttributeKey(name, &key);
	if (status == B_OK)
		fDropped.push_back(std::move(key));
	return status;
}

ssize_t AtomicFile::Failed(ssize_t result)
{
	if (result < 0 && fWriteError == B_OK)
		fWriteError = status_t(result);
	return result;
}

ssize_t AtomicFile::Read(void* buffer, size_t size)
{
	const ssize_t got = ReadAt(fPosition, buffer, size);
	if (got > 0)
		fPosition += got;
	return got;
}

ssize_t AtomicFile::Write(const void* buffer, size_t size)
{
	const ssize_t written = WriteAt(fPosition, buffer, size);
	if (written > 0)
		fPosition += written;
	return written;
}

ssize_t AtomicFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	return kit::TransferAll(size, [&](size_t done) {
		return pread(fFd, static_cast<char*>(buffer) + done, size - done, position + off_t(done));
	});
}

ssize_t AtomicFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (fWriteError != B_OK)
		return fWriteError;
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	const ssize_t written = kit::TransferAll(size, [&](size_t done) {
		return pwrite(fFd, static_cast<const char*>(buffer) + done, size - done,
		              position + off_t(done));
	});
	// A short write is a failed one: the rest would fail the same way.
	if (written >= 0 && size_t(written) < size)
		Failed(kit_status_from_errno(errno != 0 ? errno : EIO));
	return Failed(written);
}

off_t AtomicFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != B_OK)
		return fStatus;
	off_t base = 0;
	if (seekMode == SEEK_CUR) {
		base = fPosition;
	} else if (seekMode == SEEK_END) {
		status_t status = GetSize(&base);
		if (status != B_OK)
			return status;
	} else if (seekMode != SEEK_SET) {
		return B_BAD_VALUE;
	}
	if (position < -base)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

off_t AtomicFile::Position() const
{
	return fStatus != B_OK ? fStatus : fPosition;
}

status_t AtomicFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (size < 0)
		return B_BAD_VALUE;
	while (ftruncate(fFd, size) != 0) {
		if (errno != EINTR)
			return status_t(Failed(kit_status_from_errno(errno)));
	}
	return B_OK;
}

status_t AtomicFile::GetSize(off_t* size) const
{
	if (fStatus != B_OK)
		return fStatus;
	struct stat st;
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fstat(fFd, &st) != 0)
		return kit_status_from_errno(errno);
	*size = st.st_size;
	return B_OK;
}

status_t AtomicFile::LinkTemporary()
{
	if (!fTemporaryPath.empty())
		return B_OK;
	const std::string folder = FolderOf(fTarget);
	const std::string leaf = LeafOf(fTarget);
	for (int attempt = 0; attempt < kNameAttempts; attempt++) {
		const std::string candidate = kit::JoinEntry(folder, TemporaryName(leaf));
		// Directly where the process may (CAP_DAC_READ_SEARCH), else through /proc.
		if (linkat(fFd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0 ||
		    (errno != EEXIST && linkat(AT_FDCWD, DescriptorPath(fFd).c_str(), AT_FDCWD,
		                               candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
			fTemporaryPath = candidate;
			return B_OK;
		}
		if (errno != EEXIST)
			return kit_status_from_errno(errno);
	}
	return B_FILE_EXISTS;
}

status_t AtomicFile::Commit()
{
	if (fStatus != B_OK)
		return fStatus;
	// A write that failed (a full disk) fails the whole, before anything is replaced; so does
	// one that shows only as the data goes to the disk.
	status_t status = fWriteError != B_OK ? fWriteError : kit::FlushToDisk(fFd);
	if (status == B_OK)
		status = Replace();
	Cancel();
	return status;
}

status_t AtomicFile::Replace()
{
	// The target may have been swapped for something else since SetTo: rename would replace
	// any non-folder entry, so look once more.
	bool exists = false;
	struct stat current;
	status_t status = CheckReplaceable(fTarget, &exists, &current);
	if (status != B_OK) {
		if (status != B_IS_A_DIRECTORY)
			ReportRefusal(fTarget.c_str(), std::string(), status);
		return status;
	}
	if (exists) {
		// The old file's own descriptor for its identity; one the process may not read gives
		// what its status says.
		const int old = OpenExisting(fTarget, O_RDONLY);
		if (old >= 0 && (fstat(old, &current) != 0 || !S_ISREG(current.st_mode))) {
			close(old);
			return B_NOT_ALLOWED;
		}
		if (current.st_nlink > 1) {
			if (old >= 0)
				close(old);
			return RewriteTarget(current);
		}
		status = kit::CopyIdentity(old, current, fFd, fDropped);
		if (old >= 0)
			close(old);
		if (status != B_OK)
			return status;
	}
	status = LinkTemporary();
	if (status != B_OK)
		return status;
	if (rename(fTemporaryPath.c_str(), fTarget.c_str()) != 0)
		return kit_status_from_errno(errno);
	fTemporaryPath.clear();
	// Make the rename itself durable.
	const int folder = open(FolderOf(fTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folder >= 0) {
		fsync(folder);
		close(folder);
	}
	return B_OK;
}

status_t AtomicFile::RewriteTarget(const struct stat& examined)
{
	const int target = OpenExisting(fTarget, O_WRONLY);
	if (target < 0)
		return kit_status_from_errno(errno);
	struct stat opened;
	status_t status = B_OK;
	if (fstat(target, &opened) != 0)
		status = kit_status_from_errno(errno);
	else if (!S_ISREG(opened.st_mode) || !SameNode(opened, examined))
		status = B_NOT_ALLOWED; // swapped since it was looked at
	else
		status = kit::RewriteInPlace(fFd, target, fDropped);
	close(target);
	return status;
}

void AtomicFile::Cancel()
{
	// The name goes while the lock is still held, so no cleaner takes a live file for stale.
	if (!fTemporaryPath.empty())
		unlink(fTemporaryPath.c_str());
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fTemporaryPath.clear();
	fTarget.clear();
	fDropped.clear();
	fPosition = 0;
	fWriteError = B_OK;
	fStatus = B_NO_INIT;
}

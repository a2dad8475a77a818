#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PathResolution.h"

namespace
{

std::atomic<uint32> sTemporaryCounter{0};

constexpr int kNameAttempts = 64;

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

	// The temporary name must be new, so that two writers never share one file.
	for (int attempt = 0; attempt < kNameAttempts; attempt++) {
		std::string candidate = target + ".tmp-" + std::to_string(getpid()) + "-" +
		                        std::to_string(sTemporaryCounter.fetch_add(1));
		status =
		    fTemporary.SetTo(candidate.c_str(), B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS);
		if (status == B_FILE_EXISTS)
			continue;
		if (status != B_OK)
			return fStatus = status;
		fTemporaryPath = std::move(candidate);
		break;
	}
	if (fTemporaryPath.empty())
		return fStatus = B_FILE_EXISTS;
	if (replacing) {
		struct stat created;
		if (fTemporary.GetStat(&created) == B_OK &&
		    (created.st_mode & 07777) != (existing.st_mode & 07777)) {
			// fchmod through the descriptor: the temporary file cannot be swapped under us.
			int fd = open(fTemporaryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
			if (fd >= 0) {
				fchmod(fd, existing.st_mode & 07777);
				close(fd);
			}
		}
	}
	fTarget = std::move(target);
	return fStatus = B_OK;
}

ssize_t AtomicFile::Read(void* buffer, size_t size)
{
	return fStatus != B_OK ? fStatus : fTemporary.Read(buffer, size);
}

ssize_t AtomicFile::Write(const void* buffer, size_t size)
{
	return fStatus != B_OK ? fStatus : fTemporary.Write(buffer, size);
}

ssize_t AtomicFile::ReadAt(off_t position, void* buffer, size_t size)
{
	return fStatus != B_OK ? fStatus : fTemporary.ReadAt(position, buffer, size);
}

ssize_t AtomicFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	return fStatus != B_OK ? fStatus : fTemporary.WriteAt(position, buffer, size);
}

off_t AtomicFile::Seek(off_t position, uint32 seekMode)
{
	return fStatus != B_OK ? fStatus : fTemporary.Seek(position, seekMode);
}

off_t AtomicFile::Position() const
{
	return fStatus != B_OK ? fStatus : fTemporary.Position();
}

status_t AtomicFile::SetSize(off_t size)
{
	return fStatus != B_OK ? fStatus : fTemporary.SetSize(size);
}

status_t AtomicFile::GetSize(off_t* size) const
{
	return fStatus != B_OK ? fStatus : fTemporary.GetSize(size);
}

status_t AtomicFile::Commit()
{
	if (fStatus != B_OK)
		return fStatus;
	// A write that failed late (a full disk) shows up here, before anything is replaced.
	status_t status = fTemporary.Sync();
	if (status != B_OK) {
		Cancel();
		return status;
	}
	fTemporary.Unset();
	// The target may have been swapped for something else since SetTo: rename would replace
	// any non-folder entry, so look once more.
	bool exists = false;
	struct stat current;
	status = CheckReplaceable(fTarget, &exists, &current);
	if (status != B_OK) {
		if (status != B_IS_A_DIRECTORY)
			ReportRefusal(fTarget.c_str(), std::string(), status);
		Cancel();
		return status;
	}
	if (rename(fTemporaryPath.c_str(), fTarget.c_str()) != 0) {
		status = kit_status_from_errno(errno);
		Cancel();
		return status;
	}
	// Make the rename itself durable.
	std::string folder = fTarget.substr(0, fTarget.rfind('/'));
	int fd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0) {
		fsync(fd);
		close(fd);
	}
	fTemporaryPath.clear();
	fTarget.clear();
	fStatus = B_NO_INIT;
	return B_OK;
}

void AtomicFile::Cancel()
{
	fTemporary.Unset();
	if (!fTemporaryPath.empty())
		unlink(fTemporaryPath.c_str());
	fTemporaryPath.clear();
	fTarget.clear();
	fStatus = B_NO_INIT;
}

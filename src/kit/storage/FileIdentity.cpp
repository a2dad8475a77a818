#include "FileIdentity.h"

#include <acl/libacl.h>
#include <algorithm>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "Transfer.h"

namespace
{

// Errors libattr and libacl report while they copy: the first one that counts.
struct CopyContext {
	error_context context; // first: the libraries hand back its address
	const std::vector<std::string>* dropped;
	status_t status;
};

// What the process is not allowed to set, and what the file system cannot take, is left out
// ("where permitted"); anything else fails the copy.
bool CountsAsFailure(int error)
{
	return error != EPERM && error != EACCES && error != ENOTSUP && error != EOPNOTSUPP;
}

void ReportError(error_context* context, const char* /*format*/, ...)
{
	const int error = errno; // the call that failed, just before
	auto* copy = reinterpret_cast<CopyContext*>(context);
	if (copy->status == B_OK && CountsAsFailure(error))
		copy->status = error != 0 ? kit_status_from_errno(error) : B_ERROR;
}

bool IsDropped(const char* name, const std::vector<std::string>& dropped)
{
	return std::find(dropped.begin(), dropped.end(), name) != dropped.end();
}

// Which attributes attr_copy_fd copies: not the dropped ones, not those the system's
// configuration (/etc/xattr.conf) says to skip, and not the access control lists, which
// perm_copy_fd copies together with the permission bits.
int ShouldCopy(const char* name, error_context* context)
{
	const auto* copy = reinterpret_cast<const CopyContext*>(context);
	if (IsDropped(name, *copy->dropped))
		return 0;
	return attr_copy_action(name, nullptr) == 0 ? 1 : 0;
}

void KeepOwner(const struct stat& from, int to)
{
	struct stat current;
	if (fstat(to, &current) != 0 ||
	    (current.st_uid == from.st_uid && current.st_gid == from.st_gid))
		return;
	// Only a privileged process may give a file away; anyone may choose a group of their own.
	// Keeping the group alone is the best left when that fails; a refusal keeps ours.
	if (fchown(to, from.st_uid, from.st_gid) != 0 && current.st_gid != from.st_gid &&
	    fchown(to, uid_t(-1), from.st_gid) != 0)
		return;
}

// Copies `size` bytes from the start of `from` to the start of `to`.
status_t CopyBytes(int from, int to, off_t size)
{
	off_t in = 0;
	off_t out = 0;
	bool kernelCopy = true;
	std::vector<char> buffer;
	while (in < size) {
		const size_t chunk = size_t(std::min<off_t>(size - in, off_t(1) << 24));
		ssize_t moved;
		if (kernelCopy) {
			moved = copy_file_range(from, &in, to, &out, chunk, 0);
			if (moved < 0 &&
			    (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
				kernelCopy = false;
				continue;
			}
		} else {
			buffer.resize(std::min<size_t>(chunk, size_t(1) << 20));
			moved = pread(from, buffer.data(), buffer.size(), in);
			if (moved > 0) {
				const ssize_t read = moved;
				for (ssize_t done = 0; done < read;) {
					const ssize_t written =
					    pwrite(to, buffer.data() + done, size_t(read - done), out + done);
					if (written < 0 && errno == EINTR)
						continue;
					if (written <= 0)
						return written < 0 ? kit_status_from_errno(errno) : B_IO_ERROR;
					done += written;
				}
				in += read;
				out += read;
			}
		}
		if (moved < 0 && errno == EINTR)
			continue;
		if (moved < 0)
			return kit_status_from_errno(errno);
		if (moved == 0)
			return B_IO_ERROR; // the source ended early
	}
	return B_OK;
}

} // namespace

namespace kit
{

status_t CopyIdentity(int from, const struct stat& fromStat, int to,
                      const std::vector<std::string>& dropped)
{
	KeepOwner(fromStat, to);
	if (from < 0) {
		if (fchmod(to, fromStat.st_mode & 07777) != 0 && CountsAsFailure(errno))
			return kit_status_from_errno(errno);
		return B_OK;
	}
	CopyContext copy{{ReportError, nullptr, nullptr}, &dropped, B_OK};
	// The permission bits and the access control list together, then the other attributes.
	perm_copy_fd("", from, "", to, &copy.context);
	attr_copy_fd("", from, "", to, ShouldCopy, &copy.context);
	return copy.status;
}

status_t RewriteInPlace(int from, int to, const std::vector<std::string>& dropped)
{
	struct stat source;
	if (fstat(from, &source) != 0)
		return kit_status_from_errno(errno);
	const off_t size = source.st_size;
	// A write past the limit would fail half way (and raise SIGXFSZ).
	struct rlimit limit;
	if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
	    uint64(size) > uint64(limit.rlim_cur))
		return kit_status_from_errno(EFBIG);
	// The blocks first, without changing what the file holds: a full disk shows here.
	if (size > 0 && fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
	    errno != ENOSYS)
		return kit_status_from_errno(errno);
	status_t status = CopyBytes(from, to, size);
	if (status != B_OK)
		return status;
	while (ftruncate(to, size) != 0) {
		if (errno != EINTR)
			return kit_status_from_errno(errno);
	}
	for (const std::string& name : dropped)
		fremovexattr(to, name.c_str()); // absent, or not ours to remove: nothing to do
	return kit::FlushToDisk(to);
}

} // namespace kit

// Reading and writing through a descriptor until everything moved, and flushing it to the disk:
// what BFile, AtomicFile and FileIdentity share.
#pragma once

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

#include "SupportDefs.h"

namespace kit
{

// Repeats a read or write call until `size` bytes moved, the file ends, or it fails; EINTR is
// retried. A failure after some bytes moved reports those bytes. `call(done)` moves the rest
// after the first `done` bytes.
template <typename Call> ssize_t TransferAll(size_t size, Call call)
{
	size_t total = 0;
	while (total < size) {
		ssize_t n = call(total);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return total > 0 ? ssize_t(total) : kit_status_from_errno(errno);
		if (n == 0)
			break;
		total += size_t(n);
	}
	return ssize_t(total);
}

// fsync, EINTR retried.
inline status_t FlushToDisk(int fd)
{
	while (fsync(fd) != 0) {
		if (errno != EINTR)
			return kit_status_from_errno(errno);
	}
	return B_OK;
}

} // namespace kit

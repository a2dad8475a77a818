/*
 * Serves positioned reads from one descriptor beside a cursor kept in memory: ReadAt neither uses
 * nor moves the cursor, Seek only computes it, and writing or resizing is refused.
 */
#include "DescriptorIO.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace decoder
{

ssize_t DescriptorIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (position < 0 || (buffer == nullptr && size > 0))
		return B_BAD_VALUE;
	size_t done = 0;
	while (done < size) {
		const ssize_t n =
		    pread(fFd, static_cast<char*>(buffer) + done, size - done, position + off_t(done));
		if (n < 0 && errno == EINTR)
			continue;
		// An error after some bytes were read gives the short count, so those bytes are not lost.
		if (n < 0)
			return done > 0 ? ssize_t(done) : ssize_t(kit_status_from_errno(errno));
		if (n == 0)
			break;
		done += size_t(n);
	}
	return ssize_t(done);
}

ssize_t DescriptorIO::WriteAt(off_t, const void*, size_t)
{
	return B_NOT_ALLOWED;
}

off_t DescriptorIO::Seek(off_t position, uint32 seekMode)
{
	off_t base = 0;
	switch (seekMode) {
	case SEEK_SET:
		break;
	case SEEK_CUR:
		base = fPosition;
		break;
	case SEEK_END:
		if (GetSize(&base) != B_OK)
			return B_ERROR;
		break;
	default:
		return B_BAD_VALUE;
	}
	// Tested before adding, so the sum cannot overflow: base 10 with position INT64_MAX compares
	// 10 > 0 and is refused. Targets past the end are accepted.
	if ((position > 0 && base > INT64_MAX - position) || base + position < 0)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

status_t DescriptorIO::SetSize(off_t)
{
	return B_NOT_ALLOWED;
}

status_t DescriptorIO::GetSize(off_t* size) const
{
	struct stat st;
	if (fstat(fFd, &st) != 0)
		return kit_status_from_errno(errno);
	*size = st.st_size;
	return B_OK;
}

} // namespace decoder

/*
 * Makes the sealed in-memory files that carry image data between the viewer and a decoder.
 * SharedPixels::Create makes one that stays writable and maps it, while SealedCopy fills one with
 * given bytes and freezes them. Both go through SealedMemfd, which sizes, fills and then seals. On
 * success the descriptor belongs to the caller, and the mapping to the SharedPixels object.
 */
#include "SharedPixels.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace decoder
{

namespace
{

// A memfd of `size` bytes with `seals` added; -1 with *status set.
int SealedMemfd(const char* name, size_t size, int seals, const void* contents, status_t* status)
{
	const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (fd < 0) {
		*status = kit_status_from_errno(errno);
		return -1;
	}
	bool ok = ftruncate(fd, off_t(size)) == 0;
	for (size_t done = 0; ok && contents != nullptr && done < size;) {
		const ssize_t n =
		    pwrite(fd, static_cast<const uint8*>(contents) + done, size - done, off_t(done));
		if (n < 0 && errno == EINTR)
			continue;
		ok = n > 0;
		if (ok)
			done += size_t(n);
	}
	// Seals come last: F_SEAL_GROW would refuse the ftruncate above, and F_SEAL_WRITE the pwrite
	// calls.
	ok = ok && fcntl(fd, F_ADD_SEALS, seals) == 0;
	if (!ok) {
		*status = errno != 0 ? kit_status_from_errno(errno) : B_IO_ERROR;
		close(fd);
		return -1;
	}
	*status = B_OK;
	return fd;
}

} // namespace

std::unique_ptr<SharedPixels> SharedPixels::Create(const PixelShape& shape, int* memfd,
                                                   status_t* status)
{
	*memfd = -1;
	// The casts widen before multiplying: 50000 bytes per row times 50000 rows is 2500000000, past
	// the range of int32.
	if (shape.bufferBytes == 0 ||
	    shape.bufferBytes < shape.offset + size_t(shape.bytesPerRow) * size_t(shape.height)) {
		*status = B_BAD_VALUE;
		return nullptr;
	}
	// F_SEAL_WRITE is left out because the decoder still has to write its rows.
	const int fd = SealedMemfd("pictra-pixels", shape.bufferBytes,
	                           F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL, nullptr, status);
	if (fd < 0)
		return nullptr;
	void* mapping = mmap(nullptr, shape.bufferBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (mapping == MAP_FAILED) {
		*status = kit_status_from_errno(errno);
		close(fd);
		return nullptr;
	}
	std::unique_ptr<SharedPixels> pixels(new (std::nothrow) SharedPixels(shape, mapping));
	if (pixels == nullptr) {
		munmap(mapping, shape.bufferBytes);
		close(fd);
		*status = B_NO_MEMORY;
		return nullptr;
	}
	*memfd = fd;
	*status = B_OK;
	return pixels;
}

SharedPixels::~SharedPixels()
{
	if (fMapping != nullptr)
		munmap(fMapping, fShape.bufferBytes);
}

int SealedCopy(const void* data, size_t size, status_t* status)
{
	if (data == nullptr && size > 0) {
		*status = B_BAD_VALUE;
		return -1;
	}
	return SealedMemfd("pictra-image", size,
	                   F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL, data, status);
}

} // namespace decoder

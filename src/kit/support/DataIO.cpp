/*
 * Supplies the default behaviour of the stream classes and two memory-backed streams. On a
 * seekable stream, sequential Read and Write are built from Position, ReadAt or WriteAt, and Seek,
 * so a subclass provides positioned access and a cursor and inherits the rest. ReadExactly and
 * WriteExactly loop over the virtual Read and Write and so serve every kind of stream. The memory
 * streams keep the cursor apart from the data length: ReadAt and WriteAt leave it alone, and Seek
 * may place it past the end. There is no locking, so threads sharing a stream must exclude each
 * other themselves.
 */
#include "DataIO.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

ssize_t BDataIO::Read(void*, size_t)
{
	return B_NOT_ALLOWED;
}
ssize_t BDataIO::Write(const void*, size_t)
{
	return B_NOT_ALLOWED;
}

// Short reads are continued at the first unfilled byte: if 10 bytes are wanted and 4 arrive, the
// next Read gets buffer + 4 and size 6. A size of 0 succeeds without calling Read.
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	size_t total = 0;
	while (total < size) {
		ssize_t n = Read(static_cast<char*>(buffer) + total, size - total);
		// The count is reported on failure too, so the caller knows how much of the buffer was
		// filled.
		if (n < 0) {
			if (bytesRead)
				*bytesRead = total;
			return status_t(n);
		}
		// Zero means the end of the data; trying again could loop forever.
		if (n == 0)
			break;
		total += size_t(n);
	}
	if (bytesRead)
		*bytesRead = total;
	return total == size ? B_OK : B_IO_ERROR;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	size_t total = 0;
	while (total < size) {
		ssize_t n = Write(static_cast<const char*>(buffer) + total, size - total);
		if (n < 0) {
			if (bytesWritten)
				*bytesWritten = total;
			return status_t(n);
		}
		// BMemoryIO returns 0 once its buffer is full, which ends up as B_IO_ERROR below.
		if (n == 0)
			break;
		total += size_t(n);
	}
	if (bytesWritten)
		*bytesWritten = total;
	return total == size ? B_OK : B_IO_ERROR;
}

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t pos = Position();
	ssize_t n = ReadAt(pos, buffer, size);
	// The cursor moves by what was really read and stays put on an error or at the end.
	if (n > 0)
		Seek(pos + n, SEEK_SET);
	return n;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t pos = Position();
	ssize_t n = WriteAt(pos, buffer, size);
	if (n > 0)
		Seek(pos + n, SEEK_SET);
	return n;
}

status_t BPositionIO::SetSize(off_t)
{
	return B_ERROR;
}

// Finds the size by seeking to the end and back, so the cursor moves briefly although the method
// is const.
status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	auto* self = const_cast<BPositionIO*>(this);
	off_t current = self->Position();
	off_t end = self->Seek(0, SEEK_END);
	// Restored before the result is checked, so a failed seek to the end does not skip it.
	self->Seek(current, SEEK_SET);
	if (end < 0)
		return status_t(end);
	*size = end;
	return B_OK;
}

// ---- BMemoryIO --------------------------------------------------------------------------------

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fReadOnly(false), fBuffer(static_cast<char*>(data)), fLength(length), fBufferSize(length)
{
}

// The const is cast away to share one pointer field; fReadOnly makes WriteAt and SetSize refuse
// before they change anything.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fReadOnly(true), fBuffer(const_cast<char*>(static_cast<const char*>(data))), fLength(length),
      fBufferSize(length)
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (size_t(position) >= fLength)
		return 0;
	size_t n = std::min(size, fLength - size_t(position));
	std::memcpy(buffer, fBuffer + position, n);
	return ssize_t(n);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (size_t(position) >= fBufferSize)
		return 0;
	// A write is cut to the room left: 8 bytes at position 12 of a 16-byte buffer store 4 and
	// return 4.
	size_t n = std::min(size, fBufferSize - size_t(position));
	std::memcpy(fBuffer + position, buffer, n);
	fLength = std::max(fLength, size_t(position) + n);
	return ssize_t(n);
}

off_t BMemoryIO::Seek(off_t position, uint32 mode)
{
	off_t base = mode == SEEK_CUR ? fPosition : mode == SEEK_END ? off_t(fLength) : 0;
	if (mode != SEEK_SET && mode != SEEK_CUR && mode != SEEK_END)
		return B_BAD_VALUE;
	if (base + position < 0)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

// Moves the logical end within the fixed buffer. Bytes exposed by growing keep their old contents,
// whereas BMallocIO zeroes them.
status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || size_t(size) > fBufferSize)
		return B_BAD_VALUE;
	fLength = size_t(size);
	return B_OK;
}

// ---- BMallocIO --------------------------------------------------------------------------------

BMallocIO::BMallocIO() = default;

BMallocIO::~BMallocIO()
{
	std::free(fData);
}

// Grows by half or to the request, whichever is more, then rounds up to whole blocks: with 256
// bytes allocated and 300 wanted, grown is 384 and rounded is 512.
status_t BMallocIO::Reserve(size_t size)
{
	if (size <= fMallocSize)
		return B_OK;
	size_t grown = std::max(size, fMallocSize + fMallocSize / 2);
	size_t rounded = (grown + fBlockSize - 1) / fBlockSize * fBlockSize;
	// Near the top of size_t the rounding sum wraps and comes out smaller than the request.
	if (rounded < size)
		return B_NO_MEMORY;
	char* data = static_cast<char*>(std::realloc(fData, rounded));
	// A failed realloc leaves the old block valid, so fData is replaced only on success.
	if (data == nullptr)
		return B_NO_MEMORY;
	fData = data;
	fMallocSize = rounded;
	return B_OK;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (size_t(position) >= fLength)
		return 0;
	size_t n = std::min(size, fLength - size_t(position));
	std::memcpy(buffer, fData + position, n);
	return ssize_t(n);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	if (size > std::numeric_limits<size_t>::max() - size_t(position))
		return B_NO_MEMORY;
	size_t end = size_t(position) + size;
	if (status_t err = Reserve(end); err != B_OK)
		return err;
	// Writing past the end leaves a gap that must read as zeros: with length 10 and position 20,
	// bytes 10 to 19 are cleared.
	if (size_t(position) > fLength)
		std::memset(fData + fLength, 0, size_t(position) - fLength);
	std::memcpy(fData + position, buffer, size);
	fLength = std::max(fLength, end);
	return ssize_t(size);
}

off_t BMallocIO::Seek(off_t position, uint32 mode)
{
	if (mode != SEEK_SET && mode != SEEK_CUR && mode != SEEK_END)
		return B_BAD_VALUE;
	off_t base = mode == SEEK_CUR ? fPosition : mode == SEEK_END ? off_t(fLength) : 0;
	if (base + position < 0)
		return B_BAD_VALUE;
	fPosition = base + position;
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0)
		return B_BAD_VALUE;
	if (size_t(size) > fLength) {
		if (status_t err = Reserve(size_t(size)); err != B_OK)
			return err;
		// The new bytes may hold data from before an earlier shrink, because shrinking keeps the
		// memory.
		std::memset(fData + fLength, 0, size_t(size) - fLength);
	}
	fLength = size_t(size);
	return B_OK;
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
	// Reserve divides by the block size, so 0 becomes 1.
	fBlockSize = blockSize > 0 ? blockSize : 1;
}

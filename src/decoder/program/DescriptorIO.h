// DescriptorIO: the image as the decoder sees it, a read-only BPositionIO over the descriptor the
// viewer sent. Reads go through pread, so the offset of the open file, which the viewer shares,
// is never moved.
//
// Invariants: never writes; Seek and Position are this object's own; GetSize asks the file each
// time (it is the user's file, which may change while it is read).
#pragma once

#include "DataIO.h"

namespace decoder
{

class DescriptorIO : public BPositionIO
{
public:
	explicit DescriptorIO(int fd) : fFd(fd) {}

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override { return fPosition; }
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

private:
	const int fFd;
	off_t fPosition = 0;
};

} // namespace decoder

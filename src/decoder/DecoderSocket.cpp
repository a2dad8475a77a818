#include "DecoderSocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DecoderProtocol.h"

namespace decoder
{

static_assert(sizeof(Packet::bytes) == kMaxMessageBytes);

size_t PixelBufferBytes(int32 bytesPerRow, int32 height, uint32 offset)
{
	const long page = sysconf(_SC_PAGESIZE);
	if (bytesPerRow <= 0 || height <= 0 || page <= 0)
		return 0;
	const uint64 rows = uint64(uint32(bytesPerRow)) * uint64(uint32(height));
	const uint64 total = rows + offset;
	const uint64 pages = (total + uint64(page) - 1) / uint64(page);
	if (pages > SIZE_MAX / uint64(page))
		return 0;
	return size_t(pages * uint64(page));
}

status_t SendPacket(int socket, const void* data, size_t size, int descriptor)
{
	iovec vector{const_cast<void*>(data), size};
	msghdr header{};
	header.msg_iov = &vector;
	header.msg_iovlen = 1;
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	if (descriptor >= 0) {
		header.msg_control = control;
		header.msg_controllen = sizeof(control);
		cmsghdr* message = CMSG_FIRSTHDR(&header);
		message->cmsg_level = SOL_SOCKET;
		message->cmsg_type = SCM_RIGHTS;
		message->cmsg_len = CMSG_LEN(sizeof(int));
		std::memcpy(CMSG_DATA(message), &descriptor, sizeof(int));
	}
	for (;;) {
		const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
		if (sent == ssize_t(size))
			return B_OK;
		if (sent >= 0)
			return B_IO_ERROR; // a packet socket sends whole packets or nothing
		if (errno == EINTR)
			continue;
		return errno == EPIPE || errno == ECONNRESET ? B_BUSTED_PIPE : kit_status_from_errno(errno);
	}
}

namespace
{

// Takes the descriptors out of the control data: *kept the first SCM_RIGHTS one, the rest closed.
// Whether there was nothing but that one descriptor.
bool TakeDescriptors(msghdr* header, int* kept)
{
	bool clean = (header->msg_flags & MSG_CTRUNC) == 0;
	for (cmsghdr* c = CMSG_FIRSTHDR(header); c != nullptr; c = CMSG_NXTHDR(header, c)) {
		if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) {
			clean = false;
			continue;
		}
		const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
		for (size_t i = 0; i < count; i++) {
			int fd;
			std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
			if (*kept < 0)
				*kept = fd;
			else {
				close(fd);
				clean = false;
			}
		}
	}
	return clean;
}

} // namespace

status_t ReceivePacket(int socket, Packet* packet, int timeoutMs)
{
	packet->size = 0;
	packet->descriptor = -1;
	for (;;) {
		pollfd wait{socket, POLLIN, 0};
		const int ready = timeoutMs < 0 ? 1 : poll(&wait, 1, timeoutMs);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready < 0)
			return kit_status_from_errno(errno);
		if (ready == 0)
			return B_TIMED_OUT;
		// A packet larger than the largest message shows as MSG_TRUNC.
		iovec vector{packet->bytes, sizeof(packet->bytes)};
		msghdr header{};
		header.msg_iov = &vector;
		header.msg_iovlen = 1;
		// Room for two descriptors: a second one shows as a broken packet instead of being
		// dropped silently by the kernel.
		alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
		header.msg_control = control;
		header.msg_controllen = sizeof(control);
		const ssize_t got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return errno == ECONNRESET ? B_BUSTED_PIPE : kit_status_from_errno(errno);
		int descriptor = -1;
		const bool clean = TakeDescriptors(&header, &descriptor);
		// The peer closed its end (or sent an empty packet, which no message is: the caller ends
		// that conversation either way).
		if (got == 0 && descriptor < 0 && clean)
			return B_BUSTED_PIPE;
		if (!clean || (header.msg_flags & MSG_TRUNC) != 0) {
			CloseDescriptor(&descriptor);
			return B_BAD_DATA;
		}
		packet->size = size_t(got);
		packet->descriptor = descriptor;
		return B_OK;
	}
}

void CloseDescriptor(int* descriptor)
{
	if (*descriptor >= 0)
		close(*descriptor);
	*descriptor = -1;
}

} // namespace decoder

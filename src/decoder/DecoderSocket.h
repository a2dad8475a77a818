// DecoderSocket: one packet at a time over the SOCK_SEQPACKET socket of DecoderProtocol.h, with
// at most one descriptor, for both ends.
//
// Invariants: a received packet is whole or an error (one larger than the caller's buffer is
// B_BAD_DATA, never cut short silently); every descriptor that arrives is either handed to the
// caller (one, with O_CLOEXEC) or closed; control data of any other kind is B_BAD_DATA. Sending
// never raises SIGPIPE.
#pragma once

#include <cstddef>

#include "SupportDefs.h"

namespace decoder
{

// Sends `size` bytes as one packet, with `descriptor` when it is not -1. B_OK, or an error (the
// peer is gone: B_BUSTED_PIPE).
status_t SendPacket(int socket, const void* data, size_t size, int descriptor = -1);

template <typename T> status_t SendMessage(int socket, const T& message, int descriptor = -1)
{
	return SendPacket(socket, &message, sizeof(message), descriptor);
}

struct Packet {
	alignas(8) uint8 bytes[256];
	size_t size = 0;
	int descriptor = -1; // owned by whoever received the packet
};

// Waits at most `timeoutMs` milliseconds (-1: forever) for one packet. B_OK with the packet;
// B_BUSTED_PIPE when the peer closed its end; B_TIMED_OUT; B_BAD_DATA for a packet larger than
// Packet::bytes, more than one descriptor or other control data; another error of the socket.
status_t ReceivePacket(int socket, Packet* packet, int timeoutMs = -1);

// Closes `descriptor` if it is one, and sets it to -1.
void CloseDescriptor(int* descriptor);

} // namespace decoder

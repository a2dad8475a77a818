/*
 * Carries one conversation with a decoder: Follow receives packets, the checker judges each one,
 * and Handle turns the resulting step into listener calls, the shared pixel buffer or the end.
 * Finish then kills the process and settles the status that later calls return. Cancel may come
 * from another thread while Run is reading, so fLock guards the kill, cancel and reap state.
 * Killing and reaping are separate steps, and fEnding.reaped marks the pid as no longer to be
 * signalled.
 */
#include "DecoderProcess.h"

#include "ProcessKeeper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder
{

DecoderProcess::DecoderProcess(int socket, pid_t pid, std::shared_ptr<ProcessKeeper> keeper,
                               const DecodeRequest& request, size_t decodeLimit, int idleTimeoutMs)
    : fSocket(socket), fIdleTimeoutMs(idleTimeoutMs), fChecker(request, decodeLimit), fPid(pid),
      fKeeper(std::move(keeper))
{
}

DecoderProcess::~DecoderProcess()
{
	{
		std::lock_guard<std::mutex> locked(fLock);
		if (fPid > 0 && !fEnding.reaped) {
			fEnding.reaped = true;
			if (fKeeper != nullptr) {
				fKeeper->Reap(fPid);
			} else {
				Kill();
				WaitForProcess(fPid);
			}
		}
	}
	if (fSocket >= 0)
		close(fSocket);
}

std::unique_ptr<DecoderProcess> DecoderProcess::OverSocketForTesting(int socket,
                                                                     const DecodeRequest& request,
                                                                     size_t decodeLimit,
                                                                     int idleTimeoutMs)
{
	return std::unique_ptr<DecoderProcess>(
	    new DecoderProcess(socket, -1, nullptr, request, decodeLimit, idleTimeoutMs));
}

status_t DecoderProcess::Run(DecodeListener* listener)
{
	if (fFinished)
		return fStatus;
	// After RunUntilDescribed this goes on with the packet after Described, as the checker keeps
	// its place; a listener given only now does not hear the earlier Described.
	Follow(listener, false);
	return Finish();
}

status_t DecoderProcess::RunUntilDescribed(DecodeListener* listener)
{
	if (fFinished)
		return fStatus;
	// An earlier Described answers at once; reading on here would consume packets meant for Run.
	if (fDescribed || Follow(listener, true))
		return B_OK;
	return Finish();
}

status_t DecoderProcess::Receive(Packet* packet, DecodeListener* listener)
{
	if (listener == nullptr)
		return ReceivePacket(fSocket, packet, fIdleTimeoutMs);
	// Waits in slices so that Cancelled is asked between them. The count starts at zero for each
	// packet, so the idle limit bounds the gap between replies, not the whole decode. With a limit
	// of 120000 and 119990 already waited, the last slice is at most 10.
	for (int waited = 0;;) {
		if (listener->Cancelled()) {
			Cancel();
			return B_CANCELED;
		}
		int slice = kCancelPollMs;
		if (fIdleTimeoutMs >= 0)
			slice = std::min(slice, fIdleTimeoutMs - waited);
		const status_t status = ReceivePacket(fSocket, packet, std::max(slice, 0));
		if (status != B_TIMED_OUT)
			return status;
		waited += slice;
		if (fIdleTimeoutMs >= 0 && waited >= fIdleTimeoutMs)
			return B_TIMED_OUT;
	}
}

// True only when it stopped at Described as asked, with the conversation still open; after false
// the caller must go on to Finish.
bool DecoderProcess::Follow(DecodeListener* listener, bool untilDescribed)
{
	if (fSocket < 0)
		fChecker.Break("no decoder process");
	while (!fChecker.Broken()) {
		Packet packet;
		const status_t received = Receive(&packet, listener);
		if (received != B_OK) {
			fChecker.Break(received == B_TIMED_OUT     ? "no reply in time"
			               : received == B_CANCELED    ? "cancelled"
			               : received == B_BUSTED_PIPE ? "the decoder ended without its reply"
			               : received == B_BAD_DATA    ? "a packet that is no message"
			                                           : "the socket failed");
			return false;
		}
		const ReplyChecker::Step step = fChecker.Accept(packet);
		// Closed once Accept has seen the packet: nothing later uses a descriptor from the
		// decoder, and one left open would leak.
		CloseDescriptor(&packet.descriptor);
		if (!Handle(step, listener))
			return false;
		if (step == ReplyChecker::Step::kDescribed && untilDescribed)
			return true;
	}
	return false;
}

status_t DecoderProcess::Finish()
{
	fFinished = true;
	bool cancelled;
	{
		// One process per image: whatever it does after its last report does not matter.
		std::lock_guard<std::mutex> locked(fLock);
		Kill();
		cancelled = fCancelled;
	}
	// Tested first because a cancel can also break the conversation, which would otherwise be
	// reported as B_ERROR.
	if (cancelled)
		fStatus = B_CANCELED;
	else if (fChecker.Broken())
		fStatus = B_ERROR;
	else
		fStatus = fChecker.Status();
	return fStatus;
}

bool DecoderProcess::Handle(ReplyChecker::Step step, DecodeListener* listener)
{
	switch (step) {
	case ReplyChecker::Step::kContinue:
	case ReplyChecker::Step::kHello:
		return true;
	case ReplyChecker::Step::kDescribed:
		fDescribed = true;
		if (listener != nullptr)
			listener->Described(fChecker.Description());
		return true;
	case ReplyChecker::Step::kNeedBuffer:
		SendBuffer();
		if (fChecker.Broken())
			return false;
		if (listener != nullptr)
			listener->Began(fPixels.get());
		return true;
	case ReplyChecker::Step::kRows:
		fRowsReady.store(fChecker.Rows(), std::memory_order_release);
		if (listener != nullptr)
			listener->RowsDone(fChecker.Rows());
		MapRows(fChecker.Rows());
		return true;
	case ReplyChecker::Step::kFinished:
		// A failed decode keeps the rows it finished, as in process.
		fRowsReady.store(fChecker.Rows(), std::memory_order_release);
		if (listener != nullptr && fChecker.Rows() > 0)
			listener->RowsDone(fChecker.Rows());
		return false;
	case ReplyChecker::Step::kBroken:
		return false;
	}
	return false;
}

void DecoderProcess::SendBuffer()
{
	int memfd = -1;
	status_t status = B_OK;
	fPixels = SharedPixels::Create(fChecker.Shape(), &memfd, &status);
	if (fPixels == nullptr) {
		fChecker.Break("no memory for the pixels");
		return;
	}
	BufferMessage message = MakeMessage<BufferMessage>(kBuffer);
	message.bytes = fPixels->MappingBytes();
	status = SendMessage(fSocket, message, memfd);
	// The mapping and the reference sent to the decoder keep the memory alive without this
	// descriptor.
	CloseDescriptor(&memfd);
	if (status != B_OK) {
		fChecker.Break("the decoder ended before taking its buffer");
		return;
	}
	fChecker.BufferSent();
	// Kept apart from fPixels because the listener may take those away in Began, while MapRows
	// needs the address for later rows.
	fMapping = static_cast<uint8*>(fPixels->Mapping());
	fMapped = 0;
}

void DecoderProcess::MapRows(int32 rows)
{
	// The decoder has written these pages: mapping them here, on the reading thread while the
	// decoder goes on, spares whoever shows them a page fault every few pages.
	const PixelShape& shape = fChecker.Shape();
	const size_t page = size_t(sysconf(_SC_PAGESIZE));
	// Rounded down to whole pages, as the last one may still be filling. With 4096-byte pages,
	// offset 0 and 4000 bytes per row, 3 rows make 12000 bytes and give 8192.
	const size_t end = (shape.offset + size_t(rows) * size_t(shape.bytesPerRow)) / page * page;
	if (fMapping == nullptr || end <= fMapped)
		return;
	if (madvise(fMapping + fMapped, end - fMapped, MADV_POPULATE_READ) != 0)
		fMapping = nullptr; // a kernel without it (before 5.14): the reads fault the pages in
	fMapped = end;
}

void DecoderProcess::Cancel()
{
	std::lock_guard<std::mutex> locked(fLock);
	if (fEnding.reaped)
		return;
	fCancelled = true;
	Kill();
	// Wakes Run at once, whether or not a process is there to die.
	shutdown(fSocket, SHUT_RDWR);
}

// Callers hold fLock. A repeated call sends nothing, and the process still has to be reaped.
void DecoderProcess::Kill()
{
	// The pid stays ours until the process is reaped, so the signal cannot reach another one.
	if (fPid > 0 && !fKilled && !fEnding.reaped)
		kill(fPid, SIGKILL);
	fKilled = true;
}

DecoderProcess::Ending DecoderProcess::HowItEnded()
{
	// The kill comes before the wait so that a decoder still running cannot hold it up. One that
	// had already exited keeps its own exit code; otherwise the signal is reported, which after
	// Finish may be the SIGKILL sent there. Later calls return the stored result.
	std::lock_guard<std::mutex> locked(fLock);
	if (fEnding.reaped || fPid <= 0)
		return fEnding;
	Kill();
	fEnding.reaped = true;
	const int status = WaitForProcess(fPid);
	if (status >= 0 && WIFEXITED(status)) {
		fEnding.exited = true;
		fEnding.exitCode = WEXITSTATUS(status);
	} else if (status >= 0 && WIFSIGNALED(status)) {
		fEnding.signal = WTERMSIG(status);
	}
	return fEnding;
}

} // namespace decoder

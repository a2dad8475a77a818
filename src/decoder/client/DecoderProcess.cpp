#include "DecoderProcess.h"

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace decoder
{

DecoderProcess::DecoderProcess(int socket, pid_t pid, const DecodeRequest& request,
                               size_t decodeLimit, int idleTimeoutMs)
    : fSocket(socket), fIdleTimeoutMs(idleTimeoutMs), fChecker(request, decodeLimit), fPid(pid)
{
}

DecoderProcess::~DecoderProcess()
{
	KillAndReap();
	if (fSocket >= 0)
		close(fSocket);
}

std::unique_ptr<DecoderProcess> DecoderProcess::OverSocketForTesting(int socket,
                                                                     const DecodeRequest& request,
                                                                     size_t decodeLimit,
                                                                     int idleTimeoutMs)
{
	return std::unique_ptr<DecoderProcess>(
	    new DecoderProcess(socket, -1, request, decodeLimit, idleTimeoutMs));
}

status_t DecoderProcess::Run(DecodeListener* listener)
{
	if (fRan)
		return fStatus;
	fRan = true;
	if (fSocket < 0)
		fChecker.Break("no decoder process");
	while (!fChecker.Broken()) {
		Packet packet;
		const status_t received = ReceivePacket(fSocket, &packet, fIdleTimeoutMs);
		if (received != B_OK) {
			fChecker.Break(received == B_TIMED_OUT     ? "no reply in time"
			               : received == B_BUSTED_PIPE ? "the decoder ended without its reply"
			               : received == B_BAD_DATA    ? "a packet that is no message"
			                                           : "the socket failed");
			break;
		}
		const ReplyChecker::Step step = fChecker.Accept(packet);
		CloseDescriptor(&packet.descriptor);
		if (!Handle(step, listener))
			break;
	}
	KillAndReap();
	bool cancelled;
	{
		std::lock_guard<std::mutex> locked(fLock);
		cancelled = fCancelled;
	}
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
	CloseDescriptor(&memfd);
	if (status != B_OK) {
		fChecker.Break("the decoder ended before taking its buffer");
		return;
	}
	fChecker.BufferSent();
}

void DecoderProcess::Cancel()
{
	std::lock_guard<std::mutex> locked(fLock);
	if (fEnding.reaped)
		return;
	fCancelled = true;
	if (fPid > 0)
		kill(fPid, SIGKILL);
	// Wakes Run at once, whether or not a process is there to die.
	shutdown(fSocket, SHUT_RDWR);
}

void DecoderProcess::KillAndReap()
{
	std::lock_guard<std::mutex> locked(fLock);
	if (fEnding.reaped)
		return;
	fEnding.reaped = true;
	if (fPid <= 0)
		return;
	// Killed whatever it is doing: one process per image, and nothing it does after its last
	// report matters. The pid stays ours until the wait below, so the signal cannot reach
	// another process.
	kill(fPid, SIGKILL);
	int status = 0;
	pid_t waited;
	do {
		waited = waitpid(fPid, &status, 0);
	} while (waited < 0 && errno == EINTR);
	if (waited != fPid)
		return; // reaped by someone else (SIGCHLD ignored): nothing to tell
	if (WIFEXITED(status)) {
		fEnding.exited = true;
		fEnding.exitCode = WEXITSTATUS(status);
	} else if (WIFSIGNALED(status)) {
		fEnding.signal = WTERMSIG(status);
	}
}

DecoderProcess::Ending DecoderProcess::HowItEnded() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fEnding;
}

} // namespace decoder

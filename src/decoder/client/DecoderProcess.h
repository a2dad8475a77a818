// DecoderProcess: one pictra-decoder process decoding one image for the viewer, from the request
// it was sent (DecoderClient::Start) to its end: the viewer's side of the conversation of
// DecoderProtocol.h, every packet checked by a ReplyChecker.
//
// Run reads the decoder's replies on the calling thread (a loader's worker) until the decode
// ends, telling a DecodeListener of the description, the bitmap's pixels once the decoder has
// allocated them and the rows as they become final, like a DecodeObserver in process. Whatever
// ends the conversation early (the decoder crashed, was killed, passed its limits, said anything
// that does not fit, or said nothing for IdleTimeout) makes Run return B_ERROR, exactly as a
// failed translation: nothing else of the viewer is touched.
//
// Threads: Run, the accessors and TakePixels on one thread; Cancel from any thread at any time.
// RowsReady may be read from any thread (acquire: rows [0, RowsReady()) of Pixels() are final).
//
// Invariants: the process is killed (SIGKILL) when Run ends, by Cancel, or at the latest when the
// object is destroyed, so it never outlives its object; it is reaped exactly once, by HowItEnded
// or, once the object is destroyed, by the client's ProcessKeeper (nobody waits for a dying
// process on the way to the pixels). The pixels are the viewer's alone once the process is reaped;
// until then a killed decoder can at most go on writing them for the moment SIGKILL takes to stop
// it. Run returns B_OK only after the whole bitmap (as requested) was decoded; B_CANCELED only
// after Cancel.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

#include "ReplyChecker.h"
#include "SharedPixels.h"

namespace decoder
{

class DecodeListener
{
public:
	virtual ~DecodeListener() = default;
	virtual void Described(const DecodeDescription& description) {}
	// The decoder allocated its bitmap: its rows go to `pixels` (the process's until TakePixels).
	virtual void Began(SharedPixels* pixels) {}
	// Rows [0, rows) of the pixels are final.
	virtual void RowsDone(int32 rows) {}
	// Asked between replies, at least every kCancelPollMs while the decoder is silent: once it
	// says true, the decode is cancelled as by Cancel. Cheap (an atomic read) and, once true, true.
	virtual bool Cancelled() const { return false; }
};

class DecoderProcess
{
public:
	// How the process ended, once reaped.
	struct Ending {
		bool reaped = false;
		bool exited = false; // with exitCode; else killed by `signal`
		int exitCode = 0;
		int signal = 0;
	};

	// How often a silent decoder's listener is asked whether to cancel.
	static constexpr int kCancelPollMs = 10;

	~DecoderProcess();

	// Reads the replies until the decode ends; see above. A call after the end returns its
	// status.
	status_t Run(DecodeListener* listener = nullptr);
	// Reads the replies until the page is described (B_OK: Description() is filled, and the
	// decoder goes on decoding; Run follows the rest) or the conversation ends before (its
	// status, as Run's).
	status_t RunUntilDescribed(DecodeListener* listener = nullptr);
	bool IsDescribed() const { return fDescribed; }
	// Kills the decoder; Run then returns B_CANCELED (unless it has already returned).
	void Cancel();

	pid_t Pid() const { return fPid; }
	int32 RowsReady() const { return fRowsReady.load(std::memory_order_acquire); }
	const DecodeDescription& Description() const { return fChecker.Description(); }
	// The pixels after Began (NULL before), the process's until taken.
	SharedPixels* Pixels() const { return fPixels.get(); }
	std::unique_ptr<SharedPixels> TakePixels() { return std::move(fPixels); }

	// Diagnostics, for tests and for whoever reports a failed load.
	uint32 Confinement() const { return fChecker.Confinement(); }
	int32 LandlockAbi() const { return fChecker.LandlockAbi(); }
	// Why the conversation broke ("" when it did not).
	const char* Problem() const { return fChecker.Problem(); }
	// Waits for the process to end (killing it first) and says how it did.
	Ending HowItEnded();
	const std::vector<uint32>& RefusedCalls() const { return fChecker.RefusedCalls(); }

	// Tests and the fuzz target: the viewer's side of a conversation over `socket` (taken) with
	// no process behind it; whatever writes the other end plays the decoder.
	static std::unique_ptr<DecoderProcess> OverSocketForTesting(int socket,
	                                                            const DecodeRequest& request,
	                                                            size_t decodeLimit,
	                                                            int idleTimeoutMs = -1);

private:
	friend class DecoderClient;

	DecoderProcess(int socket, pid_t pid, std::shared_ptr<class ProcessKeeper> keeper,
	               const DecodeRequest& request, size_t decodeLimit, int idleTimeoutMs);
	DecoderProcess(const DecoderProcess&) = delete;
	DecoderProcess& operator=(const DecoderProcess&) = delete;

	// Follows the replies until the conversation is over (false), or, with `untilDescribed`,
	// until the page is described (true).
	bool Follow(DecodeListener* listener, bool untilDescribed);
	// Ends the conversation: kills the decoder and settles the status.
	status_t Finish();
	// One packet within the idle timeout, asking the listener about cancelling meanwhile.
	status_t Receive(Packet* packet, DecodeListener* listener);
	// Whether the step went through; false when the conversation is over.
	bool Handle(ReplyChecker::Step step, DecodeListener* listener);
	void SendBuffer();
	// Maps the pages of rows [0, rows) into this process ahead of their readers.
	void MapRows(int32 rows);
	// With fLock held.
	void Kill();

	const int fSocket;
	const int fIdleTimeoutMs;
	ReplyChecker fChecker;
	std::unique_ptr<SharedPixels> fPixels;
	std::atomic<int32> fRowsReady{0};
	uint8* fMapping = nullptr; // the pixels' mapping while Run may map their pages
	size_t fMapped = 0;        // bytes of it mapped so far
	bool fFinished = false;
	bool fDescribed = false;
	status_t fStatus = B_ERROR;

	mutable std::mutex fLock; // guards what Cancel and HowItEnded touch
	const pid_t fPid;         // -1: no process (tests)
	const std::shared_ptr<class ProcessKeeper> fKeeper;
	bool fKilled = false;
	bool fCancelled = false;
	Ending fEnding;
};

} // namespace decoder

// Kit-internal parts of the messaging layer: the shared core of a looper (its queue and its lock),
// the reply channel of a synchronous send, and access to a message's delivery state.
//
// Lock order: a looper's lock (BLocker) may be held while a queue mutex is taken; a queue mutex is
// a leaf (nothing else is locked under it, no user code runs under it). The registry mutex is
// also a leaf. Messages are destroyed outside every queue mutex, because destroying an unanswered
// message answers its sender.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "Locker.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"

class BLooper;

namespace kit
{

// Where the reply to a synchronous send goes. Exactly one reply is accepted; a sender that gave
// up (timeout) abandons the channel and later replies are refused.
struct ReplyChannel {
	std::mutex mutex;
	std::condition_variable arrived;
	std::unique_ptr<BMessage> reply;
	bool answered = false;
	bool abandoned = false;

	// B_OK, B_DUPLICATE_REPLY after a reply, B_BAD_PORT_ID when the sender has given up.
	status_t Deliver(std::unique_ptr<BMessage> message);
	// Waits until answered or `timeout` (B_INFINITE_TIMEOUT: forever); abandons on timeout.
	status_t Wait(bigtime_t timeout, std::unique_ptr<BMessage>* out);
	bool IsWaiting();
};

class LooperCore
{
public:
	LooperCore(BLooper* looper, int32 token);

	int32 Token() const { return fToken; }
	BLocker& Lock() { return fLock; }

	// Queues a message; B_BAD_PORT_ID once the looper has quit.
	status_t Post(std::unique_ptr<BMessage> message, bool atFront = false);
	// The next message, or NULL when `deadline` passes (system_time units; B_INFINITE_TIMEOUT waits
	// for ever) or the queue is closed. A due pulse comes as a B_PULSE message.
	std::unique_ptr<BMessage> Next(bigtime_t deadline);
	// The first queued message that `accept` approves; waits at most 10 ms (and not past
	// `deadline`) so that the caller can re-check what it is waiting for.
	std::unique_ptr<BMessage> NextMatching(bool (*accept)(const BMessage*, void*), void* cookie,
	                                       bigtime_t deadline);
	bool HasMessages();
	// Shows `visit` every queued message, oldest first, under the queue mutex: it may only read
	// them (no posting, locking or waiting).
	void VisitQueued(const std::function<void(const BMessage&)>& visit);
	void Wake();

	// Refuses further posts and hands back what is still queued.
	std::deque<std::unique_ptr<BMessage>> Close();
	bool IsClosed();

	void SetPulseInterval(bigtime_t interval);
	bigtime_t PulseInterval();

	// Handler tokens that belong to the looper (messenger validity).
	void AddHandlerToken(int32 token);
	void RemoveHandlerToken(int32 token);
	bool HasHandlerToken(int32 token);

	// The looper object; NULL once it is destroyed. Only dereferenced with the looper locked.
	BLooper* Looper();
	void DetachLooper();
	// The thread that runs the looper's loop (-1 before it runs). Kept here, not read through
	// Looper(), so that any thread may ask while the looper object is being destroyed.
	thread_id Thread() const { return fThread.load(std::memory_order_acquire); }
	void SetThread(thread_id thread) { fThread.store(thread, std::memory_order_release); }

	// Called by the looper's thread when it has finished (after the object is gone).
	void MarkExited();
	void WaitForExit();
	bool HasExited();

private:
	bool PulseDue(bigtime_t now) const;

	const int32 fToken;
	BLocker fLock;
	std::mutex fMutex;
	std::condition_variable fChanged;
	std::deque<std::unique_ptr<BMessage>> fQueue;
	std::set<int32> fHandlers;
	BLooper* fLooper;
	std::atomic<thread_id> fThread{-1};
	bool fClosed = false;
	bool fExited = false;
	bigtime_t fPulseInterval = 0;
	bigtime_t fNextPulse = 0;
};

// The threads of loopers, kept for joining (kit::KeepForJoining) so that the end of a looper is
// ordered before whatever comes after it: its last accesses to shared objects (Qt's per-thread
// data and caches included, destroyed as the thread ends) before their destruction by another
// thread. BLooper::Run keeps each thread it starts; Quit() from another thread joins it; a looper
// that quits on its own thread is joined later by JoinEndedLoopers, which BLooper::Run calls (not
// waiting, so ended threads do not pile up), BApplication::Run after the application's loop, a
// display server before it destroys its application object, and the process as it exits.
void KeepLooperThread(thread_id thread, const std::shared_ptr<LooperCore>& core);
// How long the kit waits for a looper whose loop has ended to finish its thread.
constexpr bigtime_t kLooperEndTimeout = 5000000;
// Joins the kept thread of a looper, waiting up to `timeout` for it to end.
status_t JoinLooperThread(thread_id thread, bigtime_t timeout);
// Joins the threads of every looper that takes no more messages (its queue closed: its loop has
// ended or is ending), waiting up to `timeout` in all; loopers still running are left alone, and
// so is the calling thread.
void JoinEndedLoopers(bigtime_t timeout);

// Process-wide looper registry, for messengers rebuilt from tokens.
void RegisterLooper(const std::shared_ptr<LooperCore>& core);
void UnregisterLooper(int32 token);
std::shared_ptr<LooperCore> FindLooper(int32 token);
int32 NewHandlerToken();

// The delivery state of a message, set by the sending side.
struct MessageAccess {
	static void SetTarget(BMessage* m, int32 handlerToken, bool preferred)
	{
		m->fTargetToken = handlerToken;
		m->fPreferred = preferred;
	}
	static int32 TargetToken(const BMessage* m) { return m->fTargetToken; }
	static bool TargetsPreferred(const BMessage* m) { return m->fPreferred; }
	static void SetReplyChannel(BMessage* m, std::shared_ptr<ReplyChannel> channel)
	{
		m->fReplyChannel = std::move(channel);
	}
	static void SetReplyTo(BMessage* m, const BMessenger& replyTo);
	static void SetDelivered(BMessage* m) { m->fDelivered = true; }
	static void SetIsReply(BMessage* m, const BMessage* original);
	static void SetDropped(BMessage* m, BPoint point, BPoint offset)
	{
		m->fDropped = true;
		m->fDropPoint = point;
		m->fDropOffset = offset;
	}
	static void SetRemote(BMessage* m, bool remote) { m->fRemote = remote; }
};

} // namespace kit

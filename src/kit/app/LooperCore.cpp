/*
 * Passes messages from senders to looper threads and keeps track of those threads until they are
 * joined. A core is found by its token in a registry of weak pointers; Post fills its queue, and
 * Next empties it and also produces the pulses, until Close ends the queue. One mutex guards a
 * core's queue, pulse times, handler tokens and flags, and one condition variable announces
 * changes to them. Joining uses a separate map: KeepLooperThread adds a thread, JoinLooperThread
 * takes it out, and JoinEndedLoopers goes through those whose core is closed.
 */
#include "LooperCore.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

#include "AppDefs.h"
#include "OS.h"

namespace kit
{

namespace
{

// Never destroyed: looper threads may still unregister while the process exits.
std::mutex& gRegistryLock = *new std::mutex;
std::map<int32, std::weak_ptr<LooperCore>>& gLoopers =
    *new std::map<int32, std::weak_ptr<LooperCore>>;
std::atomic<int32> gNextToken{1};
// Looper threads not joined yet, with their loopers' cores (leaf lock).
std::mutex& gThreadsLock = *new std::mutex;
std::map<thread_id, std::shared_ptr<LooperCore>>& gThreads =
    *new std::map<thread_id, std::shared_ptr<LooperCore>>;

// condition_variable::wait_until with a system_time() deadline.
template <typename Predicate>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, bigtime_t deadline,
               Predicate ready)
{
	if (deadline == B_INFINITE_TIMEOUT) {
		cv.wait(lock, ready);
		return true;
	}
	// The remaining time is worked out again after each wakeup, so early or spurious wakeups do
	// not lengthen the wait: with 1000000 us allowed and a wakeup after 400000, the next wait is
	// 600000.
	while (!ready()) {
		bigtime_t left = deadline - system_time();
		if (left <= 0)
			return ready();
		cv.wait_for(lock, std::chrono::microseconds(left));
	}
	return true;
}

} // namespace

// ---- ReplyChannel -----------------------------------------------------------------------------

status_t ReplyChannel::Deliver(std::unique_ptr<BMessage> message)
{
	{
		std::lock_guard<std::mutex> l(mutex);
		if (abandoned)
			return B_BAD_PORT_ID;
		if (answered)
			return B_DUPLICATE_REPLY;
		reply = std::move(message);
		answered = true;
	}
	arrived.notify_all();
	return B_OK;
}

status_t ReplyChannel::Wait(bigtime_t timeout, std::unique_ptr<BMessage>* out)
{
	std::unique_lock<std::mutex> l(mutex);
	// A negative timeout counts as 0, which checks once for a reply that is already there.
	bigtime_t deadline = timeout == B_INFINITE_TIMEOUT
	                         ? B_INFINITE_TIMEOUT
	                         : system_time() + std::max<bigtime_t>(timeout, 0);
	if (!WaitUntil(arrived, l, deadline, [&] { return answered; })) {
		// Set under the mutex that Deliver takes, so a reply racing with the timeout is either
		// returned here or refused there.
		abandoned = true;
		return B_TIMED_OUT;
	}
	*out = std::move(reply);
	return B_OK;
}

bool ReplyChannel::IsWaiting()
{
	std::lock_guard<std::mutex> l(mutex);
	return !answered && !abandoned;
}

// ---- LooperCore -------------------------------------------------------------------------------

LooperCore::LooperCore(BLooper* looper, int32 token)
    : fToken(token), fLock("looper"), fLooper(looper)
{
}

status_t LooperCore::Post(std::unique_ptr<BMessage> message, bool atFront)
{
	{
		std::lock_guard<std::mutex> l(fMutex);
		if (!fClosed) {
			if (atFront)
				fQueue.push_front(std::move(message));
			else
				fQueue.push_back(std::move(message));
			// All waiters are woken because WaitForExit sleeps on the same condition variable;
			// waking just one could miss the thread that reads the queue.
			fChanged.notify_all();
			return B_OK;
		}
	}
	// Refused: the message is destroyed here, outside the mutex (it may answer a sender).
	return B_BAD_PORT_ID;
}

bool LooperCore::PulseDue(bigtime_t now) const
{
	return fPulseInterval > 0 && now >= fNextPulse;
}

std::unique_ptr<BMessage> LooperCore::Next(bigtime_t deadline)
{
	std::unique_lock<std::mutex> l(fMutex);
	for (;;) {
		if (fClosed && fQueue.empty())
			return nullptr;
		bigtime_t now = system_time();
		if (!fClosed && PulseDue(now)) {
			// A due pulse goes before what is queued, so a looper that never empties its queue
			// still pulses at its rate. Catch up without a burst: the next pulse is one interval
			// after this one, or after now when the looper fell behind.
			fNextPulse += fPulseInterval;
			// With an interval of 100 and a pulse due at 1000, taking it at 1030 sets the next to
			// 1100; taking it at 1250 sets it to 1350.
			if (fNextPulse <= now)
				fNextPulse = now + fPulseInterval;
			return std::make_unique<BMessage>(B_PULSE);
		}
		// Looked at before the deadline, so a deadline already past still yields a queued message
		// and works as a poll.
		if (!fQueue.empty()) {
			auto message = std::move(fQueue.front());
			fQueue.pop_front();
			return message;
		}
		// Here the queue is empty and the core open, so sleep until the deadline or the next
		// pulse, whichever comes first.
		bigtime_t wake = deadline;
		if (fPulseInterval > 0 && (wake == B_INFINITE_TIMEOUT || fNextPulse < wake))
			wake = fNextPulse;
		if (wake != B_INFINITE_TIMEOUT && now >= wake) {
			if (wake == deadline)
				return nullptr;
			continue;
		}
		if (wake == B_INFINITE_TIMEOUT)
			fChanged.wait(l);
		else
			fChanged.wait_for(l, std::chrono::microseconds(wake - now));
		// A message or pulse that arrived just as the deadline passed is still handed out by
		// another round.
		if (deadline != B_INFINITE_TIMEOUT && system_time() >= deadline && fQueue.empty() &&
		    !PulseDue(system_time()))
			return nullptr;
	}
}

std::unique_ptr<BMessage> LooperCore::NextMatching(bool (*accept)(const BMessage*, void*),
                                                   void* cookie, bigtime_t deadline)
{
	// Runs with fMutex held, so `accept` must not call back into this core: the mutex is not
	// recursive.
	auto takeMatching = [&]() -> std::unique_ptr<BMessage> {
		for (auto it = fQueue.begin(); it != fQueue.end(); ++it) {
			if (accept(it->get(), cookie)) {
				auto message = std::move(*it);
				fQueue.erase(it);
				return message;
			}
		}
		return nullptr;
	};
	std::unique_lock<std::mutex> l(fMutex);
	if (auto message = takeMatching())
		return message;
	if (fClosed)
		return nullptr;
	bigtime_t wait = 10000;
	// With 4 ms left the wait is 4000 us; once the deadline has passed it is not positive and the
	// queue is just searched again.
	if (deadline != B_INFINITE_TIMEOUT)
		wait = std::min(wait, deadline - system_time());
	if (wait > 0)
		fChanged.wait_for(l, std::chrono::microseconds(wait));
	return takeMatching();
}

bool LooperCore::HasMessages()
{
	std::lock_guard<std::mutex> l(fMutex);
	return !fQueue.empty();
}

void LooperCore::VisitQueued(const std::function<void(const BMessage&)>& visit)
{
	std::lock_guard<std::mutex> l(fMutex);
	for (const std::unique_ptr<BMessage>& message : fQueue)
		visit(*message);
}

void LooperCore::Wake()
{
	std::lock_guard<std::mutex> l(fMutex);
	fChanged.notify_all();
}

// The queued messages move to the caller, so they are destroyed after the mutex is released. The
// notification makes a blocked Next return NULL.
std::deque<std::unique_ptr<BMessage>> LooperCore::Close()
{
	std::lock_guard<std::mutex> l(fMutex);
	fClosed = true;
	fChanged.notify_all();
	return std::move(fQueue);
}

bool LooperCore::IsClosed()
{
	std::lock_guard<std::mutex> l(fMutex);
	return fClosed;
}

void LooperCore::SetPulseInterval(bigtime_t interval)
{
	std::lock_guard<std::mutex> l(fMutex);
	fPulseInterval = interval > 0 ? interval : 0;
	fNextPulse = system_time() + fPulseInterval;
	// A sleeping Next must work out its wake time again, since it chose it from the old interval.
	fChanged.notify_all();
}

bigtime_t LooperCore::PulseInterval()
{
	std::lock_guard<std::mutex> l(fMutex);
	return fPulseInterval;
}

void LooperCore::AddHandlerToken(int32 token)
{
	std::lock_guard<std::mutex> l(fMutex);
	fHandlers.insert(token);
}

void LooperCore::RemoveHandlerToken(int32 token)
{
	std::lock_guard<std::mutex> l(fMutex);
	fHandlers.erase(token);
}

bool LooperCore::HasHandlerToken(int32 token)
{
	std::lock_guard<std::mutex> l(fMutex);
	return fHandlers.count(token) != 0;
}

BLooper* LooperCore::Looper()
{
	std::lock_guard<std::mutex> l(fMutex);
	return fLooper;
}

// Dropping the handler tokens too makes HasHandlerToken fail for every handler of the destroyed
// looper.
void LooperCore::DetachLooper()
{
	std::lock_guard<std::mutex> l(fMutex);
	fLooper = nullptr;
	fHandlers.clear();
}

void LooperCore::MarkExited()
{
	std::lock_guard<std::mutex> l(fMutex);
	fExited = true;
	fChanged.notify_all();
}

void LooperCore::WaitForExit()
{
	std::unique_lock<std::mutex> l(fMutex);
	fChanged.wait(l, [&] { return fExited; });
}

bool LooperCore::HasExited()
{
	std::lock_guard<std::mutex> l(fMutex);
	return fExited;
}

// ---- looper threads ---------------------------------------------------------------------------

void KeepLooperThread(thread_id thread, const std::shared_ptr<LooperCore>& core)
{
	// Loopers that ended and were never joined otherwise are joined as the process exits.
	static std::once_flag atExit;
	std::call_once(atExit, [] { std::atexit([] { JoinEndedLoopers(kLooperEndTimeout); }); });
	std::lock_guard<std::mutex> l(gThreadsLock);
	gThreads[thread] = core;
}

status_t JoinLooperThread(thread_id thread, bigtime_t timeout)
{
	std::shared_ptr<LooperCore> core;
	{
		// Taken out while it is joined, so that no other caller joins it too.
		std::lock_guard<std::mutex> l(gThreadsLock);
		// While the entry is out of the map, a second caller for the same thread gets
		// B_BAD_THREAD_ID.
		auto it = gThreads.find(thread);
		if (it == gThreads.end())
			return B_BAD_THREAD_ID;
		core = std::move(it->second);
		gThreads.erase(it);
	}
	status_t status = JoinThread(thread, timeout);
	// With these two results the thread goes back into the map for a later attempt; after any
	// other result it stays out.
	if (status == B_TIMED_OUT || status == B_DONT_DO_THAT) {
		std::lock_guard<std::mutex> l(gThreadsLock);
		gThreads[thread] = std::move(core);
	}
	return status;
}

void JoinEndedLoopers(bigtime_t timeout)
{
	// The timeout is shared by all joins: of 5000000 us, a first join taking 3000000 leaves
	// 2000000. A deadline of 0 means no waiting at all.
	bigtime_t deadline = timeout == B_INFINITE_TIMEOUT ? B_INFINITE_TIMEOUT
	                     : timeout <= 0                ? 0
	                                                   : system_time() + timeout;
	std::map<thread_id, std::shared_ptr<LooperCore>> kept;
	{
		std::lock_guard<std::mutex> l(gThreadsLock);
		// Works on a copy, because JoinLooperThread takes the same lock and changes the map.
		kept = gThreads;
	}
	for (const auto& [thread, core] : kept) {
		if (thread == find_thread(nullptr) || !core->IsClosed())
			continue;
		bigtime_t left = 0;
		if (deadline == B_INFINITE_TIMEOUT)
			left = B_INFINITE_TIMEOUT;
		else if (deadline > 0)
			left = std::max<bigtime_t>(deadline - system_time(), 0);
		JoinLooperThread(thread, left);
	}
}

// ---- registry ---------------------------------------------------------------------------------

void RegisterLooper(const std::shared_ptr<LooperCore>& core)
{
	std::lock_guard<std::mutex> l(gRegistryLock);
	gLoopers[core->Token()] = core;
}

void UnregisterLooper(int32 token)
{
	std::lock_guard<std::mutex> l(gRegistryLock);
	gLoopers.erase(token);
}

std::shared_ptr<LooperCore> FindLooper(int32 token)
{
	std::lock_guard<std::mutex> l(gRegistryLock);
	auto it = gLoopers.find(token);
	// A core that is already gone but still registered gives NULL, like an unknown token.
	return it == gLoopers.end() ? nullptr : it->second.lock();
}

int32 NewHandlerToken()
{
	return gNextToken++;
}

void MessageAccess::SetReplyTo(BMessage* m, const BMessenger& replyTo)
{
	m->fReplyTo = std::make_unique<BMessenger>(replyTo);
}

void MessageAccess::SetIsReply(BMessage* m, const BMessage* original)
{
	m->fIsReply = true;
	// The copy holds the original's code and fields but not its delivery state, as BMessage's copy
	// constructor leaves that out.
	if (original != nullptr)
		m->fOriginal = std::make_unique<BMessage>(*original);
}

} // namespace kit

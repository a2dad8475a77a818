/*
 * Builds the recursive lock from a mutex that is held only briefly, guarding the owner, the count
 * and the waiters. A blocked thread sleeps on fFree until the count is 0 and then makes itself the
 * owner.
 */
#include "Locker.h"

#include <chrono>

#include "OS.h"

BLocker::BLocker() : fName("some BLocker") {}
// The pointer is kept, not the text, so the name must outlive the lock.
BLocker::BLocker(const char* name) : fName(name != nullptr ? name : "some BLocker") {}
BLocker::BLocker(const char* name, bool) : BLocker(name) {}
BLocker::~BLocker() = default;

bool BLocker::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
	std::thread::id self = std::this_thread::get_id();
	std::unique_lock<std::mutex> l(fMutex);
	// The owner only raises the count; waiting here would block it on itself.
	if (fCount > 0 && fOwner == self) {
		fCount++;
		return B_OK;
	}
	auto isFree = [&] { return fCount == 0; };
	if (!isFree()) {
		fWaiters++;
		// Wakes WaitForLockWaiters, which watches fWaiters.
		fWaitersChanged.notify_all();
		bool got = true;
		if (timeout == B_INFINITE_TIMEOUT)
			fFree.wait(l, isFree);
		else
			got = fFree.wait_for(l, std::chrono::microseconds(timeout > 0 ? timeout : 0), isFree);
		fWaiters--;
		if (!got)
			return B_TIMED_OUT;
	}
	fOwner = self;
	fOwnerId = find_thread(nullptr);
	fCount = 1;
	return B_OK;
}

void BLocker::Unlock()
{
	std::unique_lock<std::mutex> l(fMutex);
	if (fCount == 0 || fOwner != std::this_thread::get_id())
		return;
	if (--fCount == 0) {
		fOwner = std::thread::id();
		fOwnerId = -1;
		// Released first so that the woken thread need not wait for the mutex.
		l.unlock();
		fFree.notify_one();
	}
}

bool BLocker::IsLocked() const
{
	std::lock_guard<std::mutex> l(fMutex);
	return fCount > 0 && fOwner == std::this_thread::get_id();
}

thread_id BLocker::LockingThread() const
{
	std::lock_guard<std::mutex> l(fMutex);
	// Tells who holds the lock at this moment; the answer may be outdated on return unless the
	// caller is the holder.
	return fCount > 0 ? fOwnerId : -1;
}

int32 BLocker::CountLocks() const
{
	std::lock_guard<std::mutex> l(fMutex);
	return fCount;
}

bool kit_testing::WaitForLockWaiters(const BLocker& lock, int32 count, bigtime_t timeout)
{
	std::unique_lock<std::mutex> l(lock.fMutex);
	return lock.fWaitersChanged.wait_for(l, std::chrono::microseconds(timeout),
	                                     [&] { return lock.fWaiters >= count; });
}

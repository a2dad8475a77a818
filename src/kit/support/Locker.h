// BLocker: a recursive lock. The thread that holds it may lock it again; it is free once every
// Lock() has been matched by Unlock(). LockWithTimeout gives up after the timeout with B_TIMED_OUT.
// Unlocking a lock the calling thread does not hold is ignored.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "SupportDefs.h"

class BLocker;

// A hook for tests that must act while a thread waits for a lock.
namespace kit_testing
{
// Waits until at least `count` threads are blocked in Lock()/LockWithTimeout() on `lock`; false
// when `timeout` (microseconds) passes first.
bool WaitForLockWaiters(const BLocker& lock, int32 count, bigtime_t timeout);
} // namespace kit_testing

class BLocker
{
public:
	BLocker();
	explicit BLocker(const char* name);
	BLocker(const char* name, bool benaphoreStyle);
	~BLocker();

	status_t InitCheck() const { return B_OK; }

	bool Lock();
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();

	bool IsLocked() const;           // held by the calling thread
	thread_id LockingThread() const; // -1 when free
	int32 CountLocks() const;
	const char* Name() const { return fName; }

private:
	BLocker(const BLocker&) = delete;
	BLocker& operator=(const BLocker&) = delete;
	friend bool kit_testing::WaitForLockWaiters(const BLocker&, int32, bigtime_t);

	const char* fName;
	mutable std::mutex fMutex;
	std::condition_variable fFree;
	std::thread::id fOwner;
	thread_id fOwnerId = -1;
	int32 fCount = 0;
	int32 fWaiters = 0; // threads blocked in LockWithTimeout
	mutable std::condition_variable fWaitersChanged;
};

// Scoped locking of anything with Lock()/Unlock().
template <typename T> class BAutolock
{
public:
	explicit BAutolock(T* lockable) : fLockable(lockable), fLocked(lockable && lockable->Lock()) {}
	explicit BAutolock(T& lockable) : BAutolock(&lockable) {}
	~BAutolock()
	{
		if (fLocked)
			fLockable->Unlock();
	}
	bool IsLocked() const { return fLocked; }

private:
	T* fLockable;
	bool fLocked;
};

// FakeClock: a clock for FrameSource (and what drives one) that moves only when the test moves
// it; whoever waits on it is woken then. It starts at one second.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

#include "FrameSource.h"

namespace pictra_test
{

class FakeClock : public FrameSource::Clock
{
public:
	bigtime_t Now() override
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fNow;
	}
	void WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
	               bigtime_t deadline) override
	{
		const Waiter waiter{&condition, lock.mutex()};
		{
			std::lock_guard<std::mutex> hold(fLock);
			fWaiters.insert(waiter);
			if (fNow >= deadline) {
				fWaiters.erase(fWaiters.find(waiter));
				return;
			}
		}
		condition.wait(lock);
		std::lock_guard<std::mutex> hold(fLock);
		fWaiters.erase(fWaiters.find(waiter));
	}
	// Moves the clock to `time` and wakes every waiter. Waiters' sources must outlive the call.
	void Set(bigtime_t time)
	{
		std::multiset<Waiter> waiters;
		{
			std::lock_guard<std::mutex> hold(fLock);
			fNow = time;
			waiters = fWaiters;
		}
		for (const Waiter& w : waiters) {
			std::lock_guard<std::mutex> hold(*w.mutex);
			w.condition->notify_all();
		}
	}

private:
	struct Waiter {
		std::condition_variable* condition;
		std::mutex* mutex;
		bool operator<(const Waiter& o) const { return condition < o.condition; }
	};
	std::mutex fLock;
	bigtime_t fNow = 1000000;
	std::multiset<Waiter> fWaiters;
};

} // namespace pictra_test

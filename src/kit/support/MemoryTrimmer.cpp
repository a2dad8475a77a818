/*
 * Runs a trim function on a thread of its own after enough memory has been freed. Freed adds up
 * bytes and, at the threshold, marks a trim as due and wakes Run, which holds off until the frees
 * pause. fLock guards the shared counters; fChanged wakes both the worker and the Wait functions.
 */
#include "MemoryTrimmer.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <pthread.h>
#include <utility>

#include "OS.h"

namespace kit
{

// Run uses the other members at once, so fThread must be initialised last, which the declaration
// order decides.
MemoryTrimmer::MemoryTrimmer(const Options& options, std::function<void()> trim)
    : fOptions(options), fTrim(std::move(trim)), fThread([this] { Run(); })
{
}

MemoryTrimmer::~MemoryTrimmer()
{
	{
		std::lock_guard<std::mutex> locked(fLock);
		// Set under the lock so that Run cannot miss it between its check and its wait; a trim
		// still waiting is dropped.
		fStopping = true;
	}
	fChanged.notify_all();
	fThread.join();
}

MemoryTrimmer& MemoryTrimmer::Default()
{
	// Never destroyed: bitmaps are freed until the very end of the process (static destructors
	// included), and each one may report here. Its thread ends with the process.
	static MemoryTrimmer* trimmer = new MemoryTrimmer(Options(), [] { malloc_trim(0); });
	return *trimmer;
}

void MemoryTrimmer::Freed(size_t bytes)
{
	bool wake = false;
	{
		std::lock_guard<std::mutex> locked(fLock);
		fPending += bytes;
		fLastFreed = system_time();
		// Later frees only move fLastFreed, which Run rereads when its wait ends.
		if (fDueSince < 0 && fPending >= fOptions.threshold) {
			fDueSince = fLastFreed;
			wake = true;
		}
	}
	if (wake)
		fChanged.notify_all();
}

size_t MemoryTrimmer::PendingBytes() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fPending;
}

bool MemoryTrimmer::TrimDue() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fDueSince >= 0;
}

int64 MemoryTrimmer::Trims() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fTrims;
}

bool MemoryTrimmer::WaitForTrims(int64 count, bigtime_t timeout) const
{
	std::unique_lock<std::mutex> locked(fLock);
	return fChanged.wait_for(locked, std::chrono::microseconds(timeout),
	                         [&] { return fTrims >= count; });
}

bool MemoryTrimmer::WaitUntilIdle(bigtime_t timeout) const
{
	std::unique_lock<std::mutex> locked(fLock);
	return fChanged.wait_for(locked, std::chrono::microseconds(timeout),
	                         [&] { return fDueSince < 0 && !fTrimming; });
}

void MemoryTrimmer::Run()
{
	pthread_setname_np(pthread_self(), "memory trim");
	std::unique_lock<std::mutex> locked(fLock);
	while (!fStopping) {
		if (fDueSince < 0) {
			fChanged.wait(locked);
			continue;
		}
		// With quiet 2, longest 10, due since 0 and a last free at 9, min(11, 10) gives 10.
		const bigtime_t due = std::min(fLastFreed + fOptions.quiet, fDueSince + fOptions.longest);
		const bigtime_t now = system_time();
		if (now < due) {
			fChanged.wait_for(locked, std::chrono::microseconds(due - now));
			continue;
		}
		// Reset before unlocking, so bytes freed during the trim count towards the next; fTrimming
		// keeps WaitUntilIdle waiting meanwhile.
		fPending = 0;
		fDueSince = -1;
		fTrimming = true;
		locked.unlock();
		fTrim();
		locked.lock();
		fTrimming = false;
		fTrims++;
		fChanged.notify_all();
	}
}

} // namespace kit

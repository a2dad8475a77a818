// MemoryTrimmer: hands the C allocator's free memory back to the system after large frees.
//
// What a window, a decode or an image leaves in the allocator's arenas when it goes (a back
// buffer, a codec's working rows, Qt's images) stays resident as free chunks until the same
// thread's arena reuses it; a process that has closed many windows or browsed many images would
// keep the most it ever used. malloc_trim gives back every free page of every arena, but it
// walks all of them under their locks, so it is done here, on the trimmer's own thread, once
// freeing has quietened down: Freed() adds up what was freed, and once the sum reaches
// Options::threshold one trim follows, `quiet` after the last Freed() call and at most `longest`
// after the sum reached the threshold. Bursts (two hundred windows closing) make few trims.
//
// Invariants: the trim function runs only on the trimmer's thread, one call at a time; Freed()
// never waits for a trim. PendingBytes() counts what was freed since the last trim began. The
// destructor stops the thread (a pending trim is dropped). Default() lives until the process ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include "SupportDefs.h"

namespace kit
{

class MemoryTrimmer
{
public:
	struct Options {
		size_t threshold = size_t(8) << 20;
		bigtime_t quiet = 200000;    // microseconds
		bigtime_t longest = 2000000; // microseconds
	};

	// `trim` hands free memory back (malloc_trim for Default()).
	MemoryTrimmer(const Options& options, std::function<void()> trim);
	~MemoryTrimmer();
	MemoryTrimmer(const MemoryTrimmer&) = delete;
	MemoryTrimmer& operator=(const MemoryTrimmer&) = delete;

	// The process's trimmer, over malloc_trim; started by its first use.
	static MemoryTrimmer& Default();

	// `bytes` were freed (any thread).
	void Freed(size_t bytes);

	size_t PendingBytes() const;
	// Whether a trim is due (the threshold was reached and the trim has not begun).
	bool TrimDue() const;
	int64 Trims() const;
	// Blocks until at least `count` trims have finished, or `timeout` (microseconds) passes.
	bool WaitForTrims(int64 count, bigtime_t timeout) const;
	// Blocks until no trim is due or running, or `timeout` (microseconds) passes.
	bool WaitUntilIdle(bigtime_t timeout) const;

private:
	void Run();

	const Options fOptions;
	const std::function<void()> fTrim;
	mutable std::mutex fLock;
	mutable std::condition_variable fChanged;
	size_t fPending = 0;
	bigtime_t fDueSince = -1; // when the threshold was reached; -1: no trim due
	bigtime_t fLastFreed = 0;
	int64 fTrims = 0;
	bool fTrimming = false;
	bool fStopping = false;
	std::thread fThread; // last: started once the rest is built
};

} // namespace kit

// The memory trimmer's rule, with a trim function of the test's own: nothing below the threshold,
// one trim on the trimmer's thread once it is reached, one for a burst of frees, one within the
// longest delay while frees go on, frees during a trim never waiting for it, and a due trim
// dropped when the trimmer goes.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "MemoryTrimmer.h"
#include "OS.h"

using kit::MemoryTrimmer;

namespace
{

constexpr bigtime_t kPatience = 30000000; // a bound on events that come at once

// Counts the trims and remembers the thread they ran on; a trim can be held at a gate.
struct Trims {
	std::mutex lock;
	std::condition_variable changed;
	int calls = 0;
	std::thread::id thread;
	bool held = false;
	bool inside = false;

	std::function<void()> Function()
	{
		return [this] {
			std::unique_lock<std::mutex> locked(lock);
			calls++;
			thread = std::this_thread::get_id();
			inside = true;
			changed.notify_all();
			changed.wait(locked, [&] { return !held; });
			inside = false;
		};
	}
	int Calls()
	{
		std::lock_guard<std::mutex> locked(lock);
		return calls;
	}
};

MemoryTrimmer::Options Rule(size_t threshold, bigtime_t quiet, bigtime_t longest)
{
	MemoryTrimmer::Options options;
	options.threshold = threshold;
	options.quiet = quiet;
	options.longest = longest;
	return options;
}

} // namespace

TEST(MemoryTrimmer, TrimsOnItsOwnThreadOnceTheThresholdIsReached)
{
	Trims trims;
	MemoryTrimmer trimmer(Rule(1000, 0, 0), trims.Function());
	trimmer.Freed(600);
	trimmer.Freed(399);
	EXPECT_FALSE(trimmer.TrimDue());
	EXPECT_EQ(trimmer.PendingBytes(), 999u);
	trimmer.Freed(1);
	ASSERT_TRUE(trimmer.WaitForTrims(1, kPatience));
	EXPECT_TRUE(trimmer.WaitUntilIdle(kPatience));
	EXPECT_EQ(trims.Calls(), 1);
	EXPECT_NE(trims.thread, std::this_thread::get_id());
	EXPECT_EQ(trimmer.PendingBytes(), 0u);
	EXPECT_FALSE(trimmer.TrimDue());
}

TEST(MemoryTrimmer, ABurstOfFreesMakesOneTrimOnceItIsOver)
{
	Trims trims;
	// The burst takes far less than the quiet time unless the machine holds this thread up for
	// seconds; then each quiet time inside the burst may have made one trim more, never more.
	const bigtime_t quiet = 2000000;
	MemoryTrimmer trimmer(Rule(1000, quiet, 600000000), trims.Function());
	const bigtime_t start = system_time();
	for (int i = 0; i < 1000; i++)
		trimmer.Freed(1000);
	const int most = int((system_time() - start) / quiet) + 1;
	EXPECT_TRUE(most > 1 || trimmer.TrimDue());
	ASSERT_TRUE(trimmer.WaitForTrims(1, kPatience));
	ASSERT_TRUE(trimmer.WaitUntilIdle(kPatience));
	EXPECT_GE(trims.Calls(), 1);
	EXPECT_LE(trims.Calls(), most) << "more trims than quiet times in the burst";
	EXPECT_EQ(trimmer.Trims(), trims.Calls());
}

TEST(MemoryTrimmer, FreesThatGoOnAreTrimmedWithinTheLongestDelay)
{
	Trims trims;
	// A quiet moment never comes: only the longest delay can start the trim.
	MemoryTrimmer trimmer(Rule(1000, 600000000, 100000), trims.Function());
	std::atomic<bool> stop{false};
	std::thread freeing([&] {
		while (!stop.load()) {
			trimmer.Freed(1000);
			std::this_thread::yield();
		}
	});
	const bool trimmed = trimmer.WaitForTrims(1, kPatience);
	stop = true;
	freeing.join();
	EXPECT_TRUE(trimmed);
}

TEST(MemoryTrimmer, FreesDuringATrimNeitherWaitNorGetLost)
{
	Trims trims;
	trims.held = true;
	MemoryTrimmer trimmer(Rule(1000, 0, 0), trims.Function());
	trimmer.Freed(1000);
	{
		std::unique_lock<std::mutex> locked(trims.lock);
		ASSERT_TRUE(trims.changed.wait_for(locked, std::chrono::microseconds(kPatience),
		                                   [&] { return trims.inside; }));
	}
	// The trim is held inside: these return at once and make the next one due.
	trimmer.Freed(500);
	trimmer.Freed(500);
	EXPECT_EQ(trimmer.PendingBytes(), 1000u);
	EXPECT_TRUE(trimmer.TrimDue());
	{
		std::lock_guard<std::mutex> locked(trims.lock);
		trims.held = false;
		trims.changed.notify_all();
	}
	ASSERT_TRUE(trimmer.WaitForTrims(2, kPatience));
	EXPECT_EQ(trims.Calls(), 2);
}

TEST(MemoryTrimmer, ATrimStillDueIsDroppedWhenTheTrimmerGoes)
{
	Trims trims;
	auto trimmer =
	    std::make_unique<MemoryTrimmer>(Rule(1000, 600000000, 600000000), trims.Function());
	trimmer->Freed(5000);
	EXPECT_TRUE(trimmer->TrimDue());
	trimmer.reset(); // returns without waiting for the quiet time
	EXPECT_EQ(trims.Calls(), 0);
}

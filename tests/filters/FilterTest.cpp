// The filter framework: worker counts, the run's life cycle, the completion message and the
// failure paths, with a probe filter that records what its workers do.
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <string>
#include <thread>

#include "Filter.h"
#include "FilterTestSupport.h"

using namespace filter_test;

namespace
{

// The code handed to Filter for its completion message. It has to differ from the sentinel that
// Receiver::Drain posts, or the counts would mix the two.
constexpr uint32 kDone = 'done';

// The overrides run on the filter's workers while the test reads the results from its own thread,
// which is why the recorded fields are atomic. The two switches, holdUntilStopped and gate, must
// be set before Start to be sure of catching every worker.
class ProbeFilter : public Filter
{
public:
	ProbeFilter(BBitmap* source, int32 units, const BMessenger& target = BMessenger(),
	            bool failDest = false)
	    : Filter(source, target, kDone), fUnits(units), fFailDest(failDest)
	{
	}

	BBitmap* CreateDestImage(BBitmap* srcImage) override
	{
		// Counted before the failure is decided, so a test can see that a failed creation is not
		// tried again.
		createCalls++;
		createThread = find_thread(nullptr);
		if (fFailDest)
			return nullptr;
		return new BBitmap(BRect(0, 0, 3, 3), B_RGB32);
	}
	int32 GetNumberOfUnits() override { return fUnits; }
	void Run(int32 i, int32 n) override
	{
		inside++;
		char name[32] = "";
		// In a run that is not asynchronous worker 0 is the caller's own thread, which has another
		// name, so unnamedWorkers says something only for asynchronous runs.
		pthread_getname_np(pthread_self(), name, sizeof(name));
		if (std::string(name) != "filter")
			unnamedWorkers++;
		if (i == 0)
			workerZeroThread = find_thread(nullptr);
		bandCount = n;
		// Holds the worker until Stop makes KeepRunning() false, so that a test can stop a run
		// that is surely under way.
		while (holdUntilStopped.load() && KeepRunning())
			snooze(200);
		// Unlike the loop above, this one ignores Stop. A test that closes the gate must open it
		// again, or Wait never returns.
		while (gate.load())
			snooze(200);
		bandsRun++;
		// One bit for each band. With bandsRun it shows that each band ran once: four runs and
		// mask 0xf leave no room for a band skipped or repeated.
		bandMask |= 1u << i;
		// The last step, so that Completed() finds a count above zero if it is called while a
		// worker is still in Run.
		inside--;
	}
	void Completed() override
	{
		completedCalls++;
		completedWithWorkersInside = inside.load();
	}
	// Gives tests the semaphore that Wait blocks on, so they can interrupt it or watch for
	// waiters.
	sem_id Semaphore() const { return DoneSemaphore(); }

	std::atomic<int> createCalls{0};
	std::atomic<thread_id> createThread{-1};
	std::atomic<thread_id> workerZeroThread{-1};
	std::atomic<int> inside{0};
	std::atomic<int> bandsRun{0};
	std::atomic<uint32> bandMask{0};
	std::atomic<int> bandCount{0};
	std::atomic<int> unnamedWorkers{0};
	std::atomic<int> completedCalls{0};
	// Starts at -1 so that 0 can only mean that Completed() ran and found no worker inside.
	std::atomic<int> completedWithWorkersInside{-1};
	std::atomic<bool> holdUntilStopped{false};
	std::atomic<bool> gate{false};

private:
	int32 fUnits;
	bool fFailDest;
};

BBitmap* SmallSource()
{
	return new BBitmap(BRect(0, 0, 3, 3), B_RGB32);
}

} // namespace

TEST(FilterThreads, WorkerCountFollowsUnitsAndCpus)
{
	// One worker for each full 32 units, but no more than the CPUs and at least one: 63 units give
	// 1, 64 give 2 on two CPUs, and 1000 give 31 even on 64 CPUs.
	struct Case {
		int32 units, cpus, workers;
	} cases[] = {
	    {0, 2, 1},    {31, 1, 1},   {31, 2, 1},     {63, 2, 1},   {64, 1, 1}, {64, 2, 2},
	    {1000, 1, 1}, {1000, 2, 2}, {1000, 64, 31}, {1000, 0, 1}, // no CPU reported: one worker
	};
	std::unique_ptr<BBitmap> source(SmallSource());
	for (const Case& c : cases) {
		// Set before the filter is made, so the filter sees this count whenever it asks for it.
		CpuCount cpus(c.cpus);
		ProbeFilter filter(source.get(), c.units);
		EXPECT_EQ(filter.NumberOfThreads(), c.workers)
		    << c.units << " units, " << c.cpus << " CPUs";
		EXPECT_EQ(filter.NumberOfActiveCPUs(), c.cpus > 0 ? c.cpus : 1);
	}
}

TEST(FilterThreads, EveryBandRunsOnceOnNamedWorkers)
{
	for (bool async : {true, false}) {
		CpuCount cpus(4);
		std::unique_ptr<BBitmap> source(SmallSource());
		// 128 units are enough for four workers, matching the four CPUs, so four bands are
		// expected.
		ProbeFilter filter(source.get(), 32 * 4);
		filter.Start(async);
		filter.Wait();
		EXPECT_EQ(filter.bandCount.load(), 4);
		EXPECT_EQ(filter.bandsRun.load(), 4);
		EXPECT_EQ(filter.bandMask.load(), 0xfu);
		EXPECT_EQ(filter.completedCalls.load(), 1);
		EXPECT_EQ(filter.completedWithWorkersInside.load(), 0);
		EXPECT_FALSE(filter.IsRunning());
		if (async) {
			EXPECT_EQ(filter.unnamedWorkers.load(), 0);
			// Worker 0 makes the destination on its own thread.
			EXPECT_NE(filter.createThread.load(), find_thread(nullptr));
		} else {
			EXPECT_EQ(filter.workerZeroThread.load(), find_thread(nullptr));
		}
	}
}

TEST(FilterLifecycle, StartWithoutSourceDoesNothing)
{
	ProbeFilter filter(nullptr, 100);
	filter.Start(true);
	EXPECT_FALSE(filter.IsRunning());
	filter.Wait();
	filter.Stop();
	filter.Start(false);
	EXPECT_EQ(filter.createCalls.load(), 0);
	EXPECT_EQ(filter.bandsRun.load(), 0);
	EXPECT_EQ(filter.completedCalls.load(), 0);
}

TEST(FilterLifecycle, StopBeforeStartOnlyClearsTheFlag)
{
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 10);
	filter.Stop();
	EXPECT_FALSE(filter.IsRunning());
	EXPECT_EQ(filter.completedCalls.load(), 0);
	// The filter can still run afterwards.
	filter.Start(false);
	EXPECT_EQ(filter.bandsRun.load(), 1);
}

TEST(FilterLifecycle, SecondStartBeforeWaitDoesNothing)
{
	CpuCount cpus(2);
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 64);
	// Closed before the first Start, so that run cannot end before the other two calls are made. A
	// second run would show as more than two bands.
	filter.gate = true;
	filter.Start(true);
	filter.Start(true);
	filter.Start(false); // would block forever if it ran worker 0 here
	filter.gate = false;
	filter.Wait();
	EXPECT_EQ(filter.bandsRun.load(), 2);
	EXPECT_EQ(filter.completedCalls.load(), 1);
}

TEST(FilterLifecycle, RestartReusesTheDestination)
{
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 10);
	// Asking for the bitmap before any run creates it on the caller's thread. Both runs must then
	// draw into that same bitmap, so createCalls stays at 1.
	BBitmap* dest = filter.GetBitmap();
	EXPECT_EQ(filter.createThread.load(), find_thread(nullptr));
	filter.Start(true);
	filter.Wait();
	filter.Start(true);
	filter.Wait();
	EXPECT_EQ(filter.createCalls.load(), 1);
	EXPECT_EQ(filter.GetBitmap(), dest);
	EXPECT_EQ(filter.bandsRun.load(), 2);
}

TEST(FilterMessages, OneMessageAfterCompletedWithTheFlagCleared)
{
	CpuCount cpus(3);
	RunningReceiver receiver;
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 96, BMessenger(receiver.looper));
	std::atomic<int> runningOnArrival{-1}, completedOnArrival{-1}, fields{-1};
	// Set before Start, so the handler is in place before a message can come. It samples the
	// filter's state on the looper's thread at the moment of arrival, and -1 would mean that
	// nothing arrived.
	receiver->onMessage = [&](BMessage* message) {
		if (message->what != kDone)
			return;
		runningOnArrival = filter.IsRunning() ? 1 : 0;
		completedOnArrival = filter.completedCalls.load();
		fields = message->CountNames(B_ANY_TYPE);
	};
	filter.Start(true);
	ASSERT_TRUE(receiver->WaitFor(kDone));
	filter.Wait();
	// The sentinel queues behind whatever was already sent, so a second completion message would
	// have been counted by now.
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kDone), 1);
	EXPECT_EQ(runningOnArrival.load(), 0);
	EXPECT_EQ(completedOnArrival.load(), 1);
	EXPECT_EQ(fields.load(), 0);
	EXPECT_EQ(filter.bandsRun.load(), 3);
}

TEST(FilterMessages, StopDuringARunSendsNothingAndWaitsForEveryWorker)
{
	CpuCount cpus(4);
	RunningReceiver receiver;
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 128, BMessenger(receiver.looper));
	filter.holdUntilStopped = true;
	filter.Start(true);
	// Waits until all four workers are in Run; an earlier Stop could come before some of them had
	// started.
	while (filter.inside.load() < 4)
		snooze(100);
	filter.Stop();
	EXPECT_EQ(filter.inside.load(), 0);
	EXPECT_EQ(filter.bandsRun.load(), 4);
	// Completed() also runs for a stopped run. Only the message is left out.
	EXPECT_EQ(filter.completedCalls.load(), 1);
	EXPECT_FALSE(filter.IsRunning());
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kDone), 0);
}

TEST(FilterMessages, WaitRetriesWhenInterrupted)
{
	CpuCount cpus(2);
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 64);
	// Keeps both workers busy, so Wait has to block and cannot get through on a run that is
	// already over.
	filter.gate = true;
	filter.Start(true);
	kit_testing::InterruptNextAcquires(filter.Semaphore(), 3);
	// The gate opens once Wait blocks on the semaphore: after the three interrupted acquires.
	std::atomic<bool> waited{false};
	std::thread opener([&] {
		// The gate is opened even if the time limit passes without a waiter, so a failure shows in
		// `waited` and does not hang the test.
		waited = kit_testing::WaitForSemWaiters(filter.Semaphore(), 1, 30000000);
		filter.gate = false;
	});
	filter.Wait();
	EXPECT_TRUE(waited.load()) << "Wait never blocked on the semaphore";
	EXPECT_EQ(filter.bandsRun.load(), 2);
	EXPECT_EQ(filter.inside.load(), 0);
	opener.join();
}

TEST(FilterFailures, DestinationCreationFails)
{
	for (bool async : {true, false}) {
		CpuCount cpus(2);
		RunningReceiver receiver;
		std::unique_ptr<BBitmap> source(SmallSource());
		ProbeFilter filter(source.get(), 64, BMessenger(receiver.looper), true);
		filter.Start(async);
		filter.Wait();
		filter.Stop();
		EXPECT_FALSE(filter.IsRunning());
		EXPECT_EQ(filter.bandsRun.load(), 0);
		// A failed creation still ends the run through Completed(), but no band runs and no
		// message is sent.
		EXPECT_EQ(filter.completedCalls.load(), 1);
		EXPECT_EQ(filter.GetBitmap(), nullptr);
		EXPECT_EQ(filter.DetachBitmap(), nullptr);
		EXPECT_EQ(filter.createCalls.load(), 1); // not retried
		receiver->Drain();
		EXPECT_EQ(receiver->Count(kDone), 0);
	}
}

TEST(FilterFailures, OtherWorkerCannotBeSpawned)
{
	CpuCount cpus(3);
	RunningReceiver receiver;
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 96, BMessenger(receiver.looper));
	// Worker 0 runs here; the first worker it launches fails, the second runs.
	kit_testing::FailNextSpawns(1, "filter");
	filter.Start(false);
	// Bands 0 and 2 set bits 1 and 4, which make 0x5. Band 1 is lost with its worker, and yet the
	// run completes and sends its message.
	EXPECT_EQ(filter.bandMask.load(), 0x5u);
	EXPECT_EQ(filter.completedCalls.load(), 1);
	EXPECT_FALSE(filter.IsRunning());
	ASSERT_TRUE(receiver->WaitFor(kDone));
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kDone), 1);
}

TEST(FilterFailures, WorkerZeroCannotBeSpawned)
{
	CpuCount cpus(2);
	RunningReceiver receiver;
	std::unique_ptr<BBitmap> source(SmallSource());
	ProbeFilter filter(source.get(), 64, BMessenger(receiver.looper));
	// Worker 0 makes the destination and launches the others, so without it no band runs.
	// Completed() is still called once, and Wait must not block on workers that never came to be.
	kit_testing::FailNextSpawns(1, "filter");
	filter.Start(true);
	filter.Wait();
	EXPECT_FALSE(filter.IsRunning());
	EXPECT_EQ(filter.bandsRun.load(), 0);
	EXPECT_EQ(filter.completedCalls.load(), 1);
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kDone), 0);
	filter.Stop(); // returns at once
}

TEST(FilterOwnership, DetachedImageOutlivesTheFilter)
{
	std::unique_ptr<BBitmap> source(SmallSource());
	BBitmap* detached;
	{
		ProbeFilter filter(source.get(), 4);
		filter.Start(false);
		// Hands the bitmap over to the caller: the filter forgets it, both getters return null,
		// and the test has to delete it.
		detached = filter.DetachBitmap();
		EXPECT_EQ(filter.GetBitmap(), nullptr);
		EXPECT_EQ(filter.GetDestImage(), nullptr);
	}
	ASSERT_NE(detached, nullptr);
	std::memset(detached->Bits(), 0x5a, detached->BitsLength64()); // still ours (ASan checks)
	delete detached;
	{
		// Not detached: the filter frees it (the leak checker would complain otherwise).
		ProbeFilter filter(source.get(), 4);
		filter.Start(false);
		EXPECT_NE(filter.GetDestImage(), nullptr);
	}
}

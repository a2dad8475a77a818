// Kernel services: suspended threads, counting semaphores, atomics and the test hooks that the
// filter framework's failure paths depend on.
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <thread>
#include <vector>

#include "Locker.h"
#include "OS.h"

TEST(Threads, StartSuspendedAndCarryTheirName)
{
	struct Data {
		// Atomic because the test reads it while the thread may be running. The thread sets it
		// after filling in the name, so once it reads true the name is complete.
		std::atomic<bool> ran{false};
		char name[16] = {};
	} data;
	thread_id id = spawn_thread(
	    [](void* p) -> int32 {
		    auto* d = static_cast<Data*>(p);
		    // Read from inside the new thread, so the name compared at the end is the one the OS
		    // thread itself carries.
		    pthread_getname_np(pthread_self(), d->name, sizeof(d->name));
		    d->ran = true;
		    return 7;
	    },
	    "filter", suggest_thread_priority(B_STATUS_RENDERING, 0, 0, 0), &data);
	ASSERT_GE(id, 0);
	// Its OS thread runs and waits: had it been started at once, its function would have run.
	EXPECT_TRUE(kit_testing::WaitForSuspendedThread(id, 10000000))
	    << "a spawned thread waits for resume_thread";
	EXPECT_FALSE(data.ran.load()) << "a spawned thread waits for resume_thread";
	ASSERT_EQ(resume_thread(id), B_OK);
	EXPECT_NE(resume_thread(id), B_OK) << "a running or finished thread cannot be resumed";
	// Starts as an error, so the 7 checked below can only be the thread function's return value.
	// It is checked only if the wait still found the thread.
	status_t result = B_ERROR;
	status_t waited = wait_for_thread(id, &result);
	EXPECT_TRUE(waited == B_OK || waited == B_BAD_THREAD_ID); // it may already be gone
	if (waited == B_OK) {
		EXPECT_EQ(result, 7);
	}
	EXPECT_TRUE(data.ran.load());
	EXPECT_STREQ(data.name, "filter");

	// A thread that is never resumed can be discarded without running.
	std::atomic<bool> ran{false};
	thread_id idle = spawn_thread(
	    [](void* p) -> int32 {
		    *static_cast<std::atomic<bool>*>(p) = true;
		    return 0;
	    },
	    "idle", B_NORMAL_PRIORITY, &ran);
	ASSERT_GE(idle, 0);
	EXPECT_TRUE(kit_testing::WaitForSuspendedThread(idle, 10000000));
	EXPECT_EQ(kill_thread(idle), B_OK);
	EXPECT_FALSE(ran.load());
}

TEST(Threads, InjectedSpawnFailures)
{
	auto noop = [](void*) -> int32 { return 0; };
	// The failure is tied to the name: the spawn of "other" neither fails nor uses it up, the
	// first "filter" takes it, and the second "filter" succeeds.
	kit_testing::FailNextSpawns(1, "filter");
	EXPECT_GE(spawn_thread(noop, "other", B_NORMAL_PRIORITY, nullptr), 0) << "other names spawn";
	EXPECT_LT(spawn_thread(noop, "filter", B_NORMAL_PRIORITY, nullptr), 0);
	thread_id ok = spawn_thread(noop, "filter", B_NORMAL_PRIORITY, nullptr);
	EXPECT_GE(ok, 0) << "only the next one failed";
	resume_thread(ok);
	wait_for_thread(ok, nullptr);
}

TEST(Semaphores, AcquireManyCountsAtOnce)
{
	sem_id sem = create_sem(0, "wait_for_threads");
	ASSERT_GE(sem, 0);
	std::atomic<bool> acquired{false};
	release_sem(sem);
	release_sem(sem);
	// The waiter starts with two counts there: once it blocks, two of three were not enough.
	std::thread waiter([&] {
		EXPECT_EQ(acquire_sem_etc(sem, 3, 0, 0), B_OK);
		acquired = true;
	});
	EXPECT_TRUE(kit_testing::WaitForSemWaiters(sem, 1, 10000000));
	EXPECT_FALSE(acquired.load()) << "two counts of three are not enough";
	int32 left = -1;
	EXPECT_EQ(get_sem_count(sem, &left), B_OK);
	EXPECT_EQ(left, 2) << "a blocked acquire takes none";
	// The third count completes the request: 2 + 1 = 3. The waiter takes all three together, which
	// leaves 0.
	release_sem(sem);
	waiter.join();
	EXPECT_TRUE(acquired.load());
	int32 count = -1;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	EXPECT_EQ(count, 0);

	// From 0 the count goes to 2, one short of the 3 asked for. A timeout that runs out and a
	// timeout of zero give different errors, and taking 2 at once afterwards works only if neither
	// failure kept a count.
	release_sem_etc(sem, 2, 0);
	EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 10000), B_TIMED_OUT);
	EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
	EXPECT_EQ(acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 0), B_OK) << "a failed acquire took none";

	// The interruptions come even though a count is available. The third acquire still finds that
	// count, and taking it brings the semaphore back to 0, which the blocking acquire below relies
	// on.
	kit_testing::InterruptNextAcquires(sem, 2);
	release_sem(sem);
	EXPECT_EQ(acquire_sem_etc(sem, 1, 0, 0), B_INTERRUPTED);
	EXPECT_EQ(acquire_sem_etc(sem, 1, 0, 0), B_INTERRUPTED);
	EXPECT_EQ(acquire_sem_etc(sem, 1, 0, 0), B_OK);

	// Deleting the semaphore wakes its waiters with an error.
	std::atomic<status_t> result{B_OK};
	std::thread blocked([&] { result = acquire_sem(sem); });
	// Deleting only once the thread is blocked makes the error come from a waiter being woken, not
	// from an acquire that began after the deletion.
	EXPECT_TRUE(kit_testing::WaitForSemWaiters(sem, 1, 10000000));
	EXPECT_EQ(delete_sem(sem), B_OK);
	blocked.join();
	EXPECT_EQ(result.load(), B_BAD_SEM_ID);
	EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
}

TEST(Atomics, AddReturnsThePreviousValueExactlyOnce)
{
	// One count for each of the eight threads. The values returned are 8 down to 1 in some order,
	// so a single thread sees 1, the one that brings the value to 0.
	int32 value = 8;
	std::atomic<int> sawOne{0};
	std::vector<std::thread> threads;
	for (int i = 0; i < 8; i++)
		threads.emplace_back([&] {
			if (atomic_add(&value, -1) == 1)
				sawOne++;
		});
	for (auto& t : threads)
		t.join();
	EXPECT_EQ(value, 0);
	EXPECT_EQ(sawOne.load(), 1);
}

TEST(SystemInfo, CpuCountAndItsOverride)
{
	system_info info;
	ASSERT_EQ(get_system_info(&info), B_OK);
	EXPECT_GE(info.cpu_count, 1u);
	EXPECT_GT(info.max_pages * info.page_size, 0u);
	EXPECT_NE(_kget_cpu_state_(0), 0);
	// CPU indexes start at 0, so the count itself is the first index past the last CPU.
	EXPECT_EQ(_kget_cpu_state_(int32(info.cpu_count)), 0);
	kit_testing::SetCpuCount(2);
	get_system_info(&info);
	EXPECT_EQ(info.cpu_count, 2u);
	// Zero is an override like any other, with even CPU 0 reported as off; going back to the real
	// count takes the separate reset call.
	kit_testing::SetCpuCount(0);
	get_system_info(&info);
	EXPECT_EQ(info.cpu_count, 0u);
	EXPECT_EQ(_kget_cpu_state_(0), 0);
	kit_testing::ResetCpuCount();
	get_system_info(&info);
	EXPECT_GE(info.cpu_count, 1u);
}

TEST(Locker, RecursiveWithOwnerAndTimeout)
{
	BLocker lock("test");
	EXPECT_EQ(lock.LockingThread(), -1);
	ASSERT_TRUE(lock.Lock());
	ASSERT_TRUE(lock.Lock());
	EXPECT_EQ(lock.CountLocks(), 2);
	EXPECT_EQ(lock.LockingThread(), find_thread(nullptr));
	std::atomic<status_t> other{B_OK};
	// Joined at once, so the attempt runs out while this thread still holds both locks.
	std::thread([&] { other = lock.LockWithTimeout(10000); }).join();
	EXPECT_EQ(other.load(), B_TIMED_OUT);
	lock.Unlock();
	lock.Unlock();
	// `other` still holds B_TIMED_OUT here, so B_OK must come from this second attempt. The thread
	// that got the lock also releases it, before the locker goes out of scope.
	std::thread([&] {
		other = lock.LockWithTimeout(10000);
		if (other == B_OK)
			lock.Unlock();
	}).join();
	EXPECT_EQ(other.load(), B_OK);
}

/*
 * Keeps threads and semaphores as shared records in process-wide tables keyed by id. A call finds
 * its record under the table's lock, lets that lock go, and then works under the record's own lock
 * and condition variable, so a record outlives its table entry while someone still uses it. Each
 * spawned OS thread parks in ThreadEntry until its state leaves kSuspended, and takes itself out
 * of the table once its function returns. The hooks at the end set state that spawn_thread,
 * acquire_sem_etc, snooze and get_system_info consult.
 */
#include "OS.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{

// ---- threads ----------------------------------------------------------------------------------

struct ThreadRecord {
	thread_id id = -1;
	std::string name;
	thread_func func = nullptr;
	void* data = nullptr;
	std::mutex lock;
	std::condition_variable changed;
	// Moves from kSuspended to kRunning to kDone, or from kSuspended to kKilled, and never back.
	enum State { kSuspended, kRunning, kDone, kKilled } state = kSuspended;
	status_t result = B_OK;
	pthread_t handle{};
	bool kept = false;    // joined by kit::JoinThread, never detached
	bool joining = false; // a JoinThread call is waiting for it
	// Set by kill_thread as well as JoinThread, so that the handle is joined only once.
	bool joined = false;
	bool awaitingResume = false; // its OS thread has started and blocks until resume_thread
};

// Process-lifetime tables, never destroyed: detached threads may still use them during exit.
std::mutex& gThreadsLock = *new std::mutex;
std::map<thread_id, std::shared_ptr<ThreadRecord>>& gThreads =
    *new std::map<thread_id, std::shared_ptr<ThreadRecord>>;
std::map<thread_id, std::shared_ptr<ThreadRecord>>& gKeptThreads =
    *new std::map<thread_id, std::shared_ptr<ThreadRecord>>; // ended, not yet joined
// Also numbers the threads that find_thread meets for the first time, so their ids never collide
// with those of spawned threads.
std::atomic<int32> gNextThreadId{100};
thread_local thread_id tCurrentThread = -1;
thread_local std::string tCurrentName;

// Guards the three gFailSpawn variables.
std::mutex& gHookLock = *new std::mutex;
int32 gFailSpawns = 0;
std::string& gFailSpawnName = *new std::string;
bool gFailSpawnAnyName = true;
// 0 reports the real count, a positive value is reported as it is, and a negative one reports no
// CPU.
std::atomic<int32> gCpuOverride{0};

// Takes over `arg`, the heap-allocated reference made by spawn_thread, and frees it; its own copy
// keeps the record alive after the table entry has gone.
void* ThreadEntry(void* arg)
{
	auto* holder = static_cast<std::shared_ptr<ThreadRecord>*>(arg);
	std::shared_ptr<ThreadRecord> record = *holder;
	delete holder;
	{
		std::unique_lock<std::mutex> l(record->lock);
		record->awaitingResume = true;
		record->changed.notify_all();
		// The predicate looks at the state, so a resume or kill that came before this thread got
		// here is not missed.
		record->changed.wait(l, [&] { return record->state != ThreadRecord::kSuspended; });
		record->awaitingResume = false;
		// The table is left alone here: kill_thread joins this thread and then erases the entry
		// itself.
		if (record->state == ThreadRecord::kKilled)
			return nullptr;
	}
	tCurrentThread = record->id;
	tCurrentName = record->name;
	status_t result = record->func(record->data);
	{
		std::lock_guard<std::mutex> l(record->lock);
		record->result = result;
		record->state = ThreadRecord::kDone;
	}
	record->changed.notify_all();
	// A finished thread leaves the table; wait_for_thread holds its own reference. One kept for
	// joining waits for JoinThread in the table of kept threads.
	std::lock_guard<std::mutex> g(gThreadsLock);
	// Both tables change under one hold of the lock, and JoinThread searches both under one hold,
	// so it cannot miss a kept thread on its way between them.
	gThreads.erase(record->id);
	if (record->kept && !record->joined)
		gKeptThreads[record->id] = record;
	return nullptr;
}

std::shared_ptr<ThreadRecord> FindThread(thread_id id)
{
	std::lock_guard<std::mutex> l(gThreadsLock);
	auto it = gThreads.find(id);
	return it == gThreads.end() ? nullptr : it->second;
}

// ---- semaphores -------------------------------------------------------------------------------

struct Semaphore {
	std::mutex lock;
	std::condition_variable changed;
	int64 count = 0;
	// Tells threads that already hold the record that delete_sem has taken its id out of the
	// table.
	bool deleted = false;
	int32 interrupts = 0;
	int32 waiters = 0; // threads blocked in acquire_sem_etc
	std::string name;
};

// Counts a thread as a waiter of `sem` while it blocks; the semaphore's lock is held throughout.
class SemWaiter
{
public:
	explicit SemWaiter(Semaphore& sem) : fSem(sem)
	{
		fSem.waiters++;
		// Wakes WaitForSemWaiters, which sleeps on the same condition variable; blocked acquirers
		// wake too, check their count again and go back to sleep.
		fSem.changed.notify_all();
	}
	~SemWaiter() { fSem.waiters--; }
	SemWaiter(const SemWaiter&) = delete;
	SemWaiter& operator=(const SemWaiter&) = delete;

private:
	Semaphore& fSem;
};

std::mutex& gSemsLock = *new std::mutex;
std::map<sem_id, std::shared_ptr<Semaphore>>& gSems =
    *new std::map<sem_id, std::shared_ptr<Semaphore>>;
std::atomic<int32> gNextSemId{1};

std::shared_ptr<Semaphore> FindSem(sem_id id)
{
	std::lock_guard<std::mutex> l(gSemsLock);
	auto it = gSems.find(id);
	return it == gSems.end() ? nullptr : it->second;
}

} // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data)
{
	if (func == nullptr)
		return B_BAD_VALUE;
	std::string threadName = name != nullptr ? name : "unnamed thread";
	{
		std::lock_guard<std::mutex> l(gHookLock);
		// Only a matching call uses up a failure: after a request for 2 failures of one name,
		// spawns under other names succeed and leave the 2 untouched.
		if (gFailSpawns > 0 && (gFailSpawnAnyName || gFailSpawnName == threadName)) {
			gFailSpawns--;
			return B_NO_MORE_THREADS;
		}
	}
	auto record = std::make_shared<ThreadRecord>();
	record->id = gNextThreadId++;
	record->name = threadName;
	record->func = func;
	record->data = data;

	auto* holder = new std::shared_ptr<ThreadRecord>(record);
	std::lock_guard<std::mutex> l(gThreadsLock);
	if (pthread_create(&record->handle, nullptr, ThreadEntry, holder) != 0) {
		delete holder;
		return B_NO_MORE_THREADS;
	}
	// Linux limits thread names to 15 characters.
	pthread_setname_np(record->handle, threadName.substr(0, 15).c_str());
	// The record is entered only after pthread_create has set its handle, so whoever finds it can
	// detach or join the thread.
	gThreads[record->id] = record;
	return record->id;
}

status_t resume_thread(thread_id thread)
{
	auto record = FindThread(thread);
	if (!record)
		return B_BAD_THREAD_ID;
	{
		std::lock_guard<std::mutex> l(record->lock);
		if (record->state != ThreadRecord::kSuspended)
			return B_BAD_THREAD_STATE;
		// From here `kept` is fixed, as KeepForJoining accepts only suspended threads, so it can
		// be read below without the lock. Only the call that makes this change, here or in
		// wait_for_thread, detaches the thread, so that happens at most once.
		record->state = ThreadRecord::kRunning;
	}
	record->changed.notify_all();
	// Nobody has to join a thread that is never waited for: detach now, wait_for_thread uses
	// the record's state instead of pthread_join. A thread kept for joining stays joinable.
	if (!record->kept)
		pthread_detach(record->handle);
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* returnValue)
{
	auto record = FindThread(thread);
	if (!record)
		return B_BAD_THREAD_ID; // never existed or already gone
	// A thread waiting for itself would never reach kDone.
	if (thread == tCurrentThread)
		return B_DONT_DO_THAT;
	std::unique_lock<std::mutex> l(record->lock);
	if (record->state == ThreadRecord::kSuspended) {
		// Waiting for a suspended thread starts it, as the platform does.
		record->state = ThreadRecord::kRunning;
		record->changed.notify_all();
		if (!record->kept) {
			l.unlock();
			pthread_detach(record->handle);
			l.lock();
		}
	}
	// The thread may have finished while the lock was released for the detach; the predicate then
	// holds at once.
	record->changed.wait(l, [&] {
		return record->state == ThreadRecord::kDone || record->state == ThreadRecord::kKilled;
	});
	if (returnValue != nullptr)
		*returnValue = record->result;
	bool kept = record->kept;
	// JoinThread takes this same lock, which is not recursive, so it must be released first.
	l.unlock();
	// A kept thread is joined here unless someone else joins it: its end is complete too.
	if (kept)
		kit::JoinThread(thread, B_INFINITE_TIMEOUT);
	return B_OK;
}

status_t kill_thread(thread_id thread)
{
	auto record = FindThread(thread);
	if (!record)
		return B_BAD_THREAD_ID;
	{
		std::lock_guard<std::mutex> l(record->lock);
		if (record->state != ThreadRecord::kSuspended)
			return B_NOT_ALLOWED;
		record->state = ThreadRecord::kKilled;
		// Claimed before the lock is released, so that a JoinThread call for a kept thread is
		// turned away instead of joining the same handle.
		record->joined = true;
	}
	record->changed.notify_all();
	pthread_join(record->handle, nullptr);
	std::lock_guard<std::mutex> g(gThreadsLock);
	gThreads.erase(thread);
	return B_OK;
}

namespace kit
{

status_t KeepForJoining(thread_id thread)
{
	auto record = FindThread(thread);
	if (!record)
		return B_BAD_THREAD_ID;
	std::lock_guard<std::mutex> l(record->lock);
	// Once resumed, a thread that is not kept is detached and can no longer be joined.
	if (record->state != ThreadRecord::kSuspended)
		return B_BAD_THREAD_STATE;
	record->kept = true;
	return B_OK;
}

status_t JoinThread(thread_id thread, bigtime_t timeout)
{
	if (thread == tCurrentThread)
		return B_DONT_DO_THAT;
	std::shared_ptr<ThreadRecord> record;
	{
		std::lock_guard<std::mutex> g(gThreadsLock);
		auto it = gThreads.find(thread);
		if (it != gThreads.end()) {
			record = it->second;
		} else {
			auto kept = gKeptThreads.find(thread);
			if (kept != gKeptThreads.end())
				record = kept->second;
		}
	}
	if (!record)
		return B_BAD_THREAD_ID;
	{
		std::lock_guard<std::mutex> l(record->lock);
		if (!record->kept || record->joined)
			return B_BAD_THREAD_ID;
		if (record->joining)
			return B_BUSY;
		if (record->state == ThreadRecord::kSuspended)
			return B_BAD_THREAD_STATE;
		// Claims the join, because two threads must not join one handle at once. The wait itself
		// runs without the lock: ThreadEntry needs it to store its result, and would otherwise
		// never end.
		record->joining = true;
	}
	int result;
	if (timeout == B_INFINITE_TIMEOUT) {
		result = pthread_join(record->handle, nullptr);
	} else if (timeout <= 0) {
		result = pthread_tryjoin_np(record->handle, nullptr);
	} else {
		timespec until;
		clock_gettime(CLOCK_REALTIME, &until);
		// pthread_timedjoin_np wants an absolute wall-clock time, with the nanoseconds below one
		// second. With a timeout of 2500000 and tv_nsec at 700000000, ns is 1200000000, so tv_sec
		// grows by 2 + 1 and tv_nsec becomes 200000000.
		int64 ns = int64(until.tv_nsec) + (timeout % 1000000) * 1000;
		until.tv_sec += time_t(timeout / 1000000 + ns / 1000000000);
		until.tv_nsec = long(ns % 1000000000);
		result = pthread_timedjoin_np(record->handle, nullptr, &until);
	}
	{
		std::lock_guard<std::mutex> l(record->lock);
		// After a timeout the claim is lifted and `joined` stays false, so a later call can try
		// again.
		record->joining = false;
		record->joined = result == 0;
	}
	if (result != 0)
		return result == EBUSY || result == ETIMEDOUT ? B_TIMED_OUT : B_ERROR;
	std::lock_guard<std::mutex> g(gThreadsLock);
	gThreads.erase(thread);
	gKeptThreads.erase(thread);
	return B_OK;
}

} // namespace kit

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		if (tCurrentThread < 0) {
			// A thread the kit did not spawn (main, Qt's): give it an id on first use.
			tCurrentThread = gNextThreadId++;
		}
		return tCurrentThread;
	}
	// The table is ordered by id, so among threads sharing a name the lowest id wins; suspended
	// threads are found too.
	std::lock_guard<std::mutex> l(gThreadsLock);
	for (auto& [id, record] : gThreads)
		if (record->name == name)
			return id;
	return B_NAME_NOT_FOUND;
}

status_t rename_thread(thread_id thread, const char* name)
{
	auto record = FindThread(thread);
	if (!record || name == nullptr)
		return B_BAD_THREAD_ID;
	// Names are changed under the table's lock because find_thread compares them under it.
	std::lock_guard<std::mutex> l(gThreadsLock);
	record->name = name;
	pthread_setname_np(record->handle, record->name.substr(0, 15).c_str());
	return B_OK;
}

int32 suggest_thread_priority(uint32 what, int32 period, bigtime_t jitter, bigtime_t length)
{
	// The first match decides: B_USER_INPUT_HANDLING together with B_OFFLINE_PROCESSING gives
	// B_DISPLAY_PRIORITY.
	if (what & B_USER_INPUT_HANDLING)
		return B_DISPLAY_PRIORITY;
	if (what & B_STATUS_RENDERING)
		return B_NORMAL_PRIORITY;
	if (what & B_OFFLINE_PROCESSING)
		return B_LOW_PRIORITY;
	return B_NORMAL_PRIORITY;
}

sem_id create_sem(int32 count, const char* name)
{
	if (count < 0)
		return B_BAD_VALUE;
	auto sem = std::make_shared<Semaphore>();
	sem->count = count;
	sem->name = name != nullptr ? name : "";
	sem_id id = gNextSemId++;
	std::lock_guard<std::mutex> l(gSemsLock);
	gSems[id] = sem;
	return id;
}

status_t delete_sem(sem_id id)
{
	std::shared_ptr<Semaphore> sem;
	{
		std::lock_guard<std::mutex> l(gSemsLock);
		auto it = gSems.find(id);
		if (it == gSems.end())
			return B_BAD_SEM_ID;
		sem = it->second;
		// Erasing the id first makes new calls fail, and a second delete_sem as well; the flag set
		// next reaches those already waiting.
		gSems.erase(it);
	}
	{
		std::lock_guard<std::mutex> l(sem->lock);
		sem->deleted = true;
	}
	sem->changed.notify_all();
	return B_OK;
}

status_t acquire_sem(sem_id sem)
{
	return acquire_sem_etc(sem, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
	if (count < 1)
		return B_BAD_VALUE;
	auto sem = FindSem(id);
	if (!sem)
		return B_BAD_SEM_ID;
	std::unique_lock<std::mutex> l(sem->lock);
	// Comes before the count is looked at, so a forced interruption happens even when the
	// semaphore could be taken at once.
	if (sem->interrupts > 0) {
		sem->interrupts--;
		return B_INTERRUPTED;
	}
	auto ready = [&] { return sem->deleted || sem->count >= count; };
	if (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) {
		// Fixed once, so that wakeups which do not satisfy this caller cannot lengthen its wait.
		bigtime_t deadline = (flags & B_ABSOLUTE_TIMEOUT) ? timeout : system_time() + timeout;
		// Counts that are available are taken even when the timeout is zero or the deadline has
		// passed.
		if (!ready()) {
			if ((flags & B_RELATIVE_TIMEOUT) && timeout <= 0)
				return B_WOULD_BLOCK;
			SemWaiter waiting(*sem);
			while (!ready()) {
				bigtime_t left = deadline - system_time();
				if (left <= 0)
					return B_TIMED_OUT;
				sem->changed.wait_for(l, std::chrono::microseconds(left));
			}
		}
	} else if (!ready()) {
		SemWaiter waiting(*sem);
		sem->changed.wait(l, ready);
	}
	// Deletion wins even if enough counts are left.
	if (sem->deleted)
		return B_BAD_SEM_ID;
	sem->count -= count;
	return B_OK;
}

status_t release_sem(sem_id sem)
{
	return release_sem_etc(sem, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags)
{
	if (count < 0)
		return B_BAD_VALUE;
	auto sem = FindSem(id);
	if (!sem)
		return B_BAD_SEM_ID;
	{
		std::lock_guard<std::mutex> l(sem->lock);
		sem->count += count;
	}
	// Wakes all waiters, since they may want different amounts: with one count released, waking
	// only a thread that needs 3 would leave one that needs 1 asleep.
	sem->changed.notify_all();
	return B_OK;
}

status_t get_sem_count(sem_id id, int32* count)
{
	auto sem = FindSem(id);
	if (!sem || count == nullptr)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> l(sem->lock);
	*count = int32(sem->count);
	return B_OK;
}

// NOLINTNEXTLINE(readability-non-const-parameter): written through atomic_ref
int32 atomic_add(int32* value, int32 addValue)
{
	return std::atomic_ref<int32>(*value).fetch_add(addValue);
}

// NOLINTNEXTLINE(readability-non-const-parameter): written through atomic_ref
int32 atomic_get(int32* value)
{
	return std::atomic_ref<int32>(*value).load();
}

// NOLINTNEXTLINE(readability-non-const-parameter): written through atomic_ref
void atomic_set(int32* value, int32 newValue)
{
	std::atomic_ref<int32>(*value).store(newValue);
}

status_t get_system_info(system_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	// Fields not filled in below, such as boot_time, read 0.
	std::memset(info, 0, sizeof(*info));
	int32 override = gCpuOverride.load();
	if (override > 0)
		info->cpu_count = uint32(override);
	else if (override < 0)
		info->cpu_count = 0;
	else {
		long n = sysconf(_SC_NPROCESSORS_ONLN);
		info->cpu_count = n > 0 ? uint32(n) : 1;
	}
	long pages = sysconf(_SC_PHYS_PAGES);
	long pageSize = sysconf(_SC_PAGESIZE);
	info->max_pages = pages > 0 ? uint64(pages) : 0;
	info->page_size = pageSize > 0 ? uint64(pageSize) : 4096;
	long avail = sysconf(_SC_AVPHYS_PAGES);
	info->used_pages = (pages > 0 && avail >= 0) ? uint64(pages - avail) : 0;
	return B_OK;
}

int32 _kget_cpu_state_(int32 cpu)
{
	system_info info;
	get_system_info(&info);
	// CPUs count from 0, so with a cpu_count of 4, CPU 3 gives 1 and CPU 4 gives 0; SetCpuCount
	// applies here too.
	return cpu >= 0 && uint32(cpu) < info.cpu_count ? 1 : 0;
}

bigtime_t system_time()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	// Drops the part below a microsecond: 12 s and 345678900 ns give 12345678.
	return bigtime_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

namespace
{
std::atomic<thread_id> gSnoozeWatched{-1};
std::atomic<int32> gSnoozeCount{0};
} // namespace

status_t snooze(bigtime_t microseconds)
{
	const thread_id watched = gSnoozeWatched.load(std::memory_order_relaxed);
	// Counted before sleeping, so a test sees the wait begin. Checking `watched` first keeps
	// find_thread from giving out ids when nobody is watched.
	if (watched >= 0 && watched == find_thread(nullptr))
		gSnoozeCount.fetch_add(1);
	if (microseconds > 0)
		std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
	return B_OK;
}

namespace kit_testing
{

void FailNextSpawns(int32 count, const char* name)
{
	std::lock_guard<std::mutex> l(gHookLock);
	// Replaces what was left of an earlier request; a count of 0 cancels it.
	gFailSpawns = count;
	gFailSpawnAnyName = name == nullptr;
	gFailSpawnName = name != nullptr ? name : "";
}

void InterruptNextAcquires(sem_id id, int32 count)
{
	auto sem = FindSem(id);
	if (!sem)
		return;
	std::lock_guard<std::mutex> l(sem->lock);
	sem->interrupts = count;
}

bool WaitForSemWaiters(sem_id id, int32 count, bigtime_t timeout)
{
	auto sem = FindSem(id);
	if (!sem)
		return false;
	std::unique_lock<std::mutex> l(sem->lock);
	// Deletion ends the wait early, and the check after it turns that into false.
	return sem->changed.wait_for(l, std::chrono::microseconds(timeout), [&] {
		return sem->deleted || sem->waiters >= count;
	}) && !sem->deleted;
}

bool WaitForSuspendedThread(thread_id thread, bigtime_t timeout)
{
	auto record = FindThread(thread);
	if (!record)
		return false;
	std::unique_lock<std::mutex> l(record->lock);
	return record->changed.wait_for(l, std::chrono::microseconds(timeout), [&] {
		// Both are needed: awaitingResume stays true after a resume until the thread wakes.
		return record->awaitingResume && record->state == ThreadRecord::kSuspended;
	});
}

void CountSnoozes(thread_id thread)
{
	// Cleared before the new thread is watched, so none of its snoozes are wiped out.
	gSnoozeCount.store(0);
	gSnoozeWatched.store(thread);
}

int32 SnoozeCount()
{
	return gSnoozeCount.load();
}

void SetCpuCount(int32 count)
{
	// Stored as -1, since 0 in gCpuOverride means no override.
	gCpuOverride = count == 0 ? -1 : count;
}
void ResetCpuCount()
{
	gCpuOverride = 0;
}

} // namespace kit_testing

// Kernel services on POSIX threads: threads that start suspended, counting semaphores, atomic
// add, CPU count, time and sleeping.
//
// Invariants:
// - A thread from spawn_thread does not run until resume_thread; a thread that is never resumed
//   is released (and its function never called) by kill_thread or when the process ends.
// - A semaphore's count never goes negative; acquire_sem_etc(sem, n, ...) takes n counts at once or
//   none. delete_sem wakes every waiter with B_BAD_SEM_ID.
// - Ids are never reused within a process run.
// - A thread is released when it ends, unless the kit keeps it for joining (kit::KeepForJoining);
//   a kept thread is released by kit::JoinThread, once.
#pragma once

#include <atomic>

#include "SupportDefs.h"

typedef int32 (*thread_func)(void*);

enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

// Task flags for suggest_thread_priority.
enum {
	B_DEFAULT_MEDIA_PRIORITY = 0,
	B_OFFLINE_PROCESSING = 1,
	B_STATUS_RENDERING = 2,
	B_USER_INPUT_HANDLING = 4,
	B_LIVE_VIDEO_MANIPULATION = 8,
};

// Flags of acquire_sem_etc / release_sem_etc.
enum {
	B_CAN_INTERRUPT = 0x01,
	B_DO_NOT_RESCHEDULE = 0x02,
	B_RELATIVE_TIMEOUT = 0x08,
	B_ABSOLUTE_TIMEOUT = 0x10,
};

#define B_OS_NAME_LENGTH 32

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for the thread to end; its return value goes to *returnValue. A thread kept for joining
// is joined (its thread-local objects destroyed) before this returns.
status_t wait_for_thread(thread_id thread, status_t* returnValue);
// A thread that was spawned but never resumed is discarded; a running thread cannot be killed here
// (B_NOT_ALLOWED).
status_t kill_thread(thread_id thread);
thread_id find_thread(const char* name); // NULL name: the calling thread's id
status_t rename_thread(thread_id thread, const char* name);
int32 suggest_thread_priority(uint32 what, int32 period, bigtime_t jitter, bigtime_t length);

sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id id);
status_t acquire_sem(sem_id sem);
// Waits for `count` counts. With B_RELATIVE_TIMEOUT (or B_ABSOLUTE_TIMEOUT, in system_time units)
// gives up with B_TIMED_OUT, or B_WOULD_BLOCK for a zero relative timeout.
status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id id, int32 count, uint32 flags);
status_t get_sem_count(sem_id id, int32* count);

// Returns the value before the addition.
int32 atomic_add(int32* value, int32 addValue);
int32 atomic_get(int32* value);
void atomic_set(int32* value, int32 newValue);

struct system_info {
	bigtime_t boot_time;
	uint32 cpu_count;
	uint64 max_pages;
	uint64 used_pages;
	uint64 page_size;
};
status_t get_system_info(system_info* info);
// Non-zero when the CPU is enabled; every online processor counts as enabled.
int32 _kget_cpu_state_(int32 cpu);

bigtime_t system_time(); // microseconds of a monotonic clock
status_t snooze(bigtime_t microseconds);

namespace kit
{
// Threads the kit joins (its loopers'): the thread is not released when it ends but waits for
// JoinThread, so that whoever joins it is ordered after everything the thread did, the
// destruction of its thread-local objects included. Called before resume_thread.
status_t KeepForJoining(thread_id thread);
// Waits up to `timeout` (0: not at all, B_INFINITE_TIMEOUT: for ever) until a kept thread has
// ended completely, then releases it: B_OK; B_TIMED_OUT when it is still running (it stays kept),
// B_BUSY while another call joins it, B_BAD_THREAD_ID when it is not kept or already joined.
status_t JoinThread(thread_id thread, bigtime_t timeout);
} // namespace kit

// Hooks that let tests reach the failure paths of the calls above. They affect the whole process.
namespace kit_testing
{
// The next `count` spawn_thread calls whose name equals `name` (any name when NULL) fail with
// B_NO_MORE_THREADS.
void FailNextSpawns(int32 count, const char* name);
// The next `count` acquire_sem_etc calls on semaphore `id` return B_INTERRUPTED before waiting.
void InterruptNextAcquires(sem_id id, int32 count);
// Waits until at least `count` threads are blocked in acquire_sem_etc on semaphore `id`; false when
// the semaphore is gone or `timeout` (microseconds) passes first.
bool WaitForSemWaiters(sem_id id, int32 count, bigtime_t timeout);
// Waits until spawned thread `thread` has started on its OS thread and blocks there until
// resume_thread (its function not called); false when it is not that or `timeout` passes first.
bool WaitForSuspendedThread(thread_id thread, bigtime_t timeout);
// Counts from now on the snooze calls made by `thread` (-1: by nobody); SnoozeCount tells how
// many there were. A test sees this way that a thread has begun to wait in a polling loop.
void CountSnoozes(thread_id thread);
int32 SnoozeCount();
// Overrides the CPU count that get_system_info reports (0 makes it report no CPU at all);
// ResetCpuCount restores the real count.
void SetCpuCount(int32 count);
void ResetCpuCount();
} // namespace kit_testing

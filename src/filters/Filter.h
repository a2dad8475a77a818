// Filter: the base of every bitmap operation that runs on several CPUs at once. It takes a source
// bitmap, lazily creates a destination, splits the work into units (rows) and runs one contiguous
// band of units per worker thread. When the last worker finishes it calls Completed() and posts a
// field-less completion message to the messenger given at construction.
//
// FilterThread carries one worker's share (which filter, which band of how many) into its thread;
// destroying the record is how a worker reports that it has finished.
//
// Invariants:
// - fThreadsLeft <= fThreadCount, and fThreadsLeft is changed with atomic_add only.
// - fDoneSem receives exactly fThreadCount counts per run: one per finished worker, or all of them
//   at once when the run is abandoned (destination creation failed, worker 0 could not be spawned).
// - fRunning (atomic) is true only between Start and the end or cancellation of a run; it is
//   cleared before the completion message goes out, and the message is sent at most once per run.
// - Only worker 0 creates the destination (unless the owner called GetBitmap() first), and it does
//   so before any other worker exists.
// - If worker 0's thread cannot be spawned, the run is abandoned like a failed destination
//   creation: no band runs, Completed() runs, no message is sent, Wait()/Stop() return at once.
#pragma once

#include <atomic>

#include "Messenger.h"
#include "OS.h"
#include "SupportDefs.h"

class BBitmap;

class Filter
{
public:
	Filter(BBitmap* image, const BMessenger& listener, uint32 what);
	virtual ~Filter();

	// Makes the destination image for the given source, or returns NULL.
	virtual BBitmap* CreateDestImage(BBitmap* srcImage) = 0;
	// Number of work units (rows).
	virtual int32 GetNumberOfUnits() = 0;
	// Processes worker i's band out of n bands.
	virtual void Run(int32 i, int32 n) = 0;
	// Called once when a run ends, on the last worker's thread, before the completion message.
	virtual void Completed();

	// Launches a run. With async false, worker 0 runs on the calling thread and Start returns
	// after every worker has finished.
	void Start(bool async = true);
	// Blocks until every worker of the current run has finished.
	void Wait();
	// Cancels the current run (no completion message) and waits for every worker to leave.
	void Stop();
	bool IsRunning() const { return fRunning.load(std::memory_order_acquire); }

	// Creates the destination on the first call (not retried after a failure); returns it.
	BBitmap* GetBitmap();
	// Hands the destination to the caller, who owns it from then on.
	BBitmap* DetachBitmap();
	BBitmap* GetSrcImage() const { return fSource; }
	BBitmap* GetDestImage() const { return fDest; }

	// GetNumberOfUnits() / 32 bounded by the CPU count, at least 1.
	int32 NumberOfThreads();
	// Enabled CPUs, at least 1.
	int32 NumberOfActiveCPUs() const;
	// Not NULL, InitCheck() B_OK and IsValid().
	bool IsBitmapValid(BBitmap* bitmap) const;

	// Called by workers only.
	void FilterThreadDone();
	void FilterThreadInitFailed();

protected:
	// For the subclasses' row loops: false once the run was cancelled.
	bool KeepRunning() const { return fRunning.load(std::memory_order_relaxed); }
	// The semaphore the workers' counts go to (for tests that interrupt Wait()).
	sem_id DoneSemaphore() const { return fDoneSem; }

private:
	friend class FilterThread;
	Filter(const Filter&) = delete;
	Filter& operator=(const Filter&) = delete;

	BMessenger fTarget;
	uint32 fDoneCode;
	int32 fCpuCount;
	bool fStarted;
	sem_id fDoneSem;
	int32 fThreadCount;
	int32 fThreadsLeft;
	std::atomic<bool> fRunning;
	BBitmap* fSource;
	bool fDestCreated;
	BBitmap* fDest;
};

class FilterThread
{
public:
	// Stores the worker's share; Launch() or Run() puts it to work.
	FilterThread(Filter* filter, int32 i, int32 n);
	// Reports the worker as finished (Filter::FilterThreadDone) unless the run was abandoned.
	~FilterThread();

	// Allocates the record for worker i of n and starts a "filter" thread for it. When the thread
	// cannot be spawned, the record is destroyed at once (the worker counts as finished); for
	// worker 0 the whole run is abandoned instead, since nobody else would launch workers 1..n-1.
	static void Launch(Filter* filter, int32 i, int32 n);
	static int32 worker_thread(void* data);

	// Processes the band and destroys the record. B_ERROR when worker 0 could not create the
	// destination (the record is then destroyed without reporting).
	status_t Run();

private:
	Filter* fOwner; // NULL once the report has been made some other way
	int32 fIndex;
	int32 fCount;
};

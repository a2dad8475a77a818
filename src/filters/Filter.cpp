#include "Filter.h"

#include "Bitmap.h"

Filter::Filter(BBitmap* image, const BMessenger& listener, uint32 what)
    : fTarget(listener), fDoneCode(what), fCpuCount(1), fStarted(false), fDoneSem(-1),
      fThreadCount(0), fThreadsLeft(0), fRunning(false), fSource(image), fDestCreated(false),
      fDest(nullptr)
{
	fCpuCount = NumberOfActiveCPUs();
	fDoneSem = create_sem(0, "wait_for_threads");
}

Filter::~Filter()
{
	delete fDest;
	delete_sem(fDoneSem);
}

void Filter::Completed() {}

void Filter::Start(bool async)
{
	if (fStarted || fSource == nullptr)
		return;
	int32 n = NumberOfThreads();
	fThreadCount = n;
	// No worker of an earlier run is left (Wait/Stop took all its counts), so this cannot race.
	atomic_add(&fThreadsLeft, n - atomic_get(&fThreadsLeft));
	fRunning.store(true, std::memory_order_release);
	fStarted = true;
	if (async)
		FilterThread::Launch(this, 0, n);
	else {
		(new FilterThread(this, 0, n))->Run();
		Wait();
	}
}

void Filter::Wait()
{
	if (!fStarted)
		return;
	status_t status;
	do {
		status = acquire_sem_etc(fDoneSem, fThreadCount, 0, 0);
	} while (status == B_INTERRUPTED);
	fStarted = false;
}

void Filter::Stop()
{
	fRunning.store(false, std::memory_order_release);
	Wait();
}

BBitmap* Filter::GetBitmap()
{
	if (!fDestCreated) {
		fDestCreated = true;
		fDest = CreateDestImage(fSource);
	}
	return fDest;
}

BBitmap* Filter::DetachBitmap()
{
	BBitmap* bitmap = fDest;
	fDest = nullptr;
	return bitmap;
}

int32 Filter::NumberOfThreads()
{
	int32 t = GetNumberOfUnits() / 32;
	if (t > fCpuCount)
		return fCpuCount;
	return t >= 1 ? t : 1;
}

int32 Filter::NumberOfActiveCPUs() const
{
	system_info info;
	int32 count = 0;
	if (get_system_info(&info) == B_OK) {
		for (int32 cpu = 0; cpu < int32(info.cpu_count); cpu++) {
			if (_kget_cpu_state_(cpu) != 0)
				count++;
		}
	}
	return count > 0 ? count : 1;
}

bool Filter::IsBitmapValid(BBitmap* bitmap) const
{
	return bitmap != nullptr && bitmap->InitCheck() == B_OK && bitmap->IsValid();
}

void Filter::FilterThreadDone()
{
	if (atomic_add(&fThreadsLeft, -1) == 1) {
		Completed();
		// Cleared before the message goes out: the receiver tests IsRunning() on arrival.
		// exchange() makes the test and the clearing one step against a concurrent Stop().
		if (fRunning.exchange(false, std::memory_order_acq_rel))
			fTarget.SendMessage(fDoneCode, static_cast<BHandler*>(nullptr));
	}
	// Last touch of the filter: once the counts are in, Wait() may return and the owner may
	// delete it.
	release_sem(fDoneSem);
}

void Filter::FilterThreadInitFailed()
{
	// Only worker 0 exists at this point.
	atomic_add(&fThreadsLeft, -atomic_get(&fThreadsLeft));
	Completed();
	fRunning.store(false, std::memory_order_release);
	release_sem_etc(fDoneSem, fThreadCount, 0);
}

// ---- FilterThread -------------------------------------------------------------------------------

FilterThread::FilterThread(Filter* filter, int32 i, int32 n) : fOwner(filter), fIndex(i), fCount(n)
{
}

FilterThread::~FilterThread()
{
	if (fOwner != nullptr)
		fOwner->FilterThreadDone();
}

void FilterThread::Launch(Filter* filter, int32 i, int32 n)
{
	FilterThread* record = new FilterThread(filter, i, n);
	thread_id thread = spawn_thread(worker_thread, "filter",
	                                suggest_thread_priority(B_STATUS_RENDERING, 0, 0, 0), record);
	if (thread >= 0 && resume_thread(thread) != B_OK) {
		kill_thread(thread); // never ran: the record is still ours
		thread = B_ERROR;
	}
	if (thread >= 0)
		return;
	if (i == 0) {
		// Nobody else would launch workers 1..n-1: end the whole run here, without a message.
		record->fOwner = nullptr;
		delete record;
		filter->FilterThreadInitFailed();
	} else {
		// Counts as finished without processing its band.
		delete record;
	}
}

int32 FilterThread::worker_thread(void* data)
{
	return static_cast<FilterThread*>(data)->Run();
}

status_t FilterThread::Run()
{
	Filter* owner = fOwner;
	if (fIndex == 0) {
		if (owner->GetBitmap() == nullptr) {
			fOwner = nullptr;
			delete this;
			owner->FilterThreadInitFailed();
			return B_ERROR;
		}
		for (int32 i = 1; i < fCount; i++)
			Launch(owner, i, fCount);
	}
	if (owner->GetBitmap() != nullptr)
		owner->Run(fIndex, fCount);
	delete this;
	return B_OK;
}

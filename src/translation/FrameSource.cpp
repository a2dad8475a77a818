#include "FrameSource.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <pthread.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "DecodeObserver.h"
#include "Message.h"
#include "OS.h"
#include "TranslatorRoster.h"

namespace
{

class SystemClockImpl : public FrameSource::Clock
{
public:
	bigtime_t Now() override { return system_time(); }
	void WaitUntil(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
	               bigtime_t deadline) override
	{
		if (deadline == B_INFINITE_TIMEOUT) {
			condition.wait(lock);
			return;
		}
		const bigtime_t left = deadline - system_time();
		if (left > 0)
			condition.wait_for(lock, std::chrono::microseconds(left));
	}
};

// Microseconds of processor time the calling thread has used.
bigtime_t ThreadTime()
{
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return bigtime_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

} // namespace

FrameSource::Clock& FrameSource::SystemClock()
{
	static SystemClockImpl clock;
	return clock;
}

// What a frame's decode hears of the source: whether to stop. A bitmap abandoned by a failed
// decode is nobody else's, so it goes at once.
class FrameSource::Observer : public DecodeObserver
{
public:
	explicit Observer(const std::atomic<bool>& cancel) : fCancel(cancel) {}
	void Began(BBitmap*) override {}
	void RowsDone(int32) override {}
	void Abandoned(BBitmap* bitmap) override { delete bitmap; }
	bool Cancelled() const override { return fCancel.load(std::memory_order_relaxed); }

private:
	const std::atomic<bool>& fCancel;
};

FrameSource::FrameSource(std::unique_ptr<BPositionIO> stream, const translator_info& info,
                         const AnimationTiming& timing, int32 shown, Listener* listener,
                         Clock* clock)
    : fStream(std::move(stream)), fStart(fStream != nullptr ? fStream->Position() : 0), fInfo(info),
      fInitialTiming(timing), fListener(listener),
      fClock(clock != nullptr ? *clock : SystemClock()), fTiming(timing),
      fShownStep(std::clamp(shown, int32(0), std::max(timing.FrameCount() - 1, int32(0))))
{
	if (fStream == nullptr || fTiming.FrameCount() < 1) {
		fStopped = true;
		return;
	}
	const bigtime_t now = fClock.Now();
	fTiming.Start(now, int32(fShownStep));
	fTiming.Pause(now);
	fThread = std::thread([this] { Run(); });
}

FrameSource::~FrameSource()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fQuit = true;
		fCancel.store(true, std::memory_order_relaxed);
	}
	fWake.notify_all();
	if (fThread.joinable())
		fThread.join();
}

void FrameSource::Play()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fTiming.Resume(fClock.Now());
	}
	fWake.notify_all();
}

void FrameSource::Pause()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fTiming.Pause(fClock.Now());
		// A frame that was due stays unseen; it is due again as soon as playback goes on.
		fReadyDue = false;
	}
	fWake.notify_all();
}

void FrameSource::Show(int32 frame)
{
	if (frame < 0 || frame >= fInitialTiming.FrameCount())
		return;
	std::unique_ptr<BBitmap> dropped;
	{
		std::lock_guard<std::mutex> lock(fLock);
		const bigtime_t now = fClock.Now();
		fTiming.Pause(now);
		fTiming.Seek(now, frame);
		fShownStep = fTiming.At(now).step;
		dropped = std::move(fReady);
		fReadyStep = -1;
		fReadyDue = false;
		fGeneration++;
		// After the last play, playback may go on from the frame shown to its end again.
		if (fEnded)
			fStopped = fEnded = false;
	}
	fWake.notify_all();
}

status_t FrameSource::TakeFrame(std::unique_ptr<BBitmap>* shown, int32* frame)
{
	std::unique_ptr<BBitmap> dropped;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fReady == nullptr || !fReadyDue)
			return B_WOULD_BLOCK;
		// The caller's frame becomes the one the next is decoded into, before the thread can
		// decode it.
		if (*shown != nullptr) {
			dropped = std::move(fSpare);
			fSpare = std::move(*shown);
		}
		*shown = std::move(fReady);
		*frame = fTiming.FrameOf(fReadyStep);
		fShownStep = fReadyStep;
		fReadyStep = -1;
		fReadyDue = false;
		fFigures.taken++;
	}
	fWake.notify_all();
	return B_OK;
}

void FrameSource::Recycle(std::unique_ptr<BBitmap> frame)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fSpare == nullptr)
		fSpare = std::move(frame);
}

bool FrameSource::Playing() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return !fStopped && !fTiming.Paused();
}

int32 FrameSource::ShownFrame() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fTiming.FrameCount() > 0 ? fTiming.FrameOf(fShownStep) : 0;
}

FrameSource::Figures FrameSource::GetFigures() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fFigures;
}

void FrameSource::Notify(const Due* due, const status_t* stopped)
{
	if (fListener == nullptr)
		return;
	if (due != nullptr)
		fListener->FrameDue(*due);
	if (stopped != nullptr)
		fListener->Stopped(*stopped);
}

status_t FrameSource::Decode(int32 frame, std::unique_ptr<BBitmap>* bitmap)
{
	if (fStream->Seek(fStart, SEEK_SET) != fStart)
		return B_IO_ERROR;
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, frame + 1);
	Observer observer(fCancel);
	BBitmapStream out;
	out.SetObserver(&observer);
	{
		std::lock_guard<std::mutex> lock(fLock);
		kit::BitmapStreamAccess::SetSpare(&out, std::move(fSpare));
	}
	status_t status;
	{
		const AnimationCache::Session::Scope scope(fSession);
		status = BTranslatorRoster::Default()->Translate(fStream.get(), &fInfo, &extension, &out,
		                                                 B_TRANSLATOR_BITMAP);
	}
	out.SetObserver(nullptr);
	if (status != B_OK)
		return status;
	BBitmap* decoded = nullptr;
	if (out.DetachBitmap(&decoded) != B_OK || decoded == nullptr)
		return B_ERROR;
	bitmap->reset(decoded);
	return B_OK;
}

void FrameSource::Run()
{
	pthread_setname_np(pthread_self(), "frames");
	std::unique_lock<std::mutex> lock(fLock);
	while (!fQuit) {
		if (fStopped || fTiming.Paused()) {
			fClock.WaitUntil(fWake, lock, B_INFINITE_TIMEOUT);
			continue;
		}
		const bigtime_t now = fClock.Now();
		if (fReady != nullptr) {
			if (fReadyDue) {
				// Handed over when the caller takes it.
				fClock.WaitUntil(fWake, lock, B_INFINITE_TIMEOUT);
				continue;
			}
			const bigtime_t due = fTiming.StepStart(fReadyStep);
			if (now < due) {
				fClock.WaitUntil(fWake, lock, due);
				continue;
			}
			fReadyDue = true;
			const Due told{fTiming.FrameOf(fReadyStep), fReadyStep, due};
			lock.unlock();
			Notify(&told, nullptr);
			lock.lock();
			continue;
		}
		// The last frame of the last play is shown: playback is over once its time is.
		const int64 steps = fTiming.StepCount();
		if (fShownStep + 1 >= steps) {
			const bigtime_t end = fTiming.End();
			if (now < end) {
				fClock.WaitUntil(fWake, lock, end);
				continue;
			}
			fStopped = fEnded = true;
			const status_t over = B_OK;
			lock.unlock();
			Notify(nullptr, &over);
			lock.lock();
			continue;
		}
		// The rest after a decode is real time, whatever clock the schedule runs on.
		if (const bigtime_t rest = fRestUntil - system_time(); rest > 0) {
			fWake.wait_for(lock, std::chrono::microseconds(rest));
			continue;
		}
		// The frame after the one shown, or the one due now when that is later: a late frame
		// is passed over rather than the schedule stretched. While catching up, a frame on the
		// way to it.
		const int64 step = std::min(std::max(fShownStep + 1, fTiming.At(now).step), steps - 1);
		int32 frame = fTiming.FrameOf(step);
		const bool passing = fCatchUp >= 0 && fCatchUp < frame;
		if (passing)
			frame = fCatchUp;
		const int64 generation = fGeneration;
		lock.unlock();
		std::unique_ptr<BBitmap> bitmap;
		const bigtime_t cpu = ThreadTime();
		const status_t status = Decode(frame, &bitmap);
		const bigtime_t spent = ThreadTime() - cpu;
		lock.lock();
		// Rest as long as the decode took the processor: decoding takes at most half of it.
		fRestUntil = system_time() + spent;
		fFigures.decoded++;
		fFigures.sessionBytes = fSession.CanvasBytes();
		if (fQuit)
			break;
		if (generation != fGeneration)
			continue; // the caller showed another frame meanwhile
		// A frame whose decode from the last canvas would pass its work bound (the canvas kept
		// was of a later frame, after Show went back) is reached from the first frame, a few
		// frames a decode.
		if (status == B_DECODE_WORK_LIMIT && !passing && fCatchUp < 0 && frame > 0) {
			fCatchUp = 0;
			continue;
		}
		if (passing && status == B_OK) {
			fCatchUp = frame + kCatchUpFrames;
			continue;
		}
		fCatchUp = -1;
		fFigures.skipped += step - (fShownStep + 1);
		if (status != B_OK) {
			fStopped = true;
			lock.unlock();
			Notify(nullptr, &status);
			lock.lock();
			continue;
		}
		fReady = std::move(bitmap);
		fReadyStep = step;
		fReadyDue = false;
	}
	// The session's canvas goes with the thread that used it.
	lock.unlock();
	fSession.Clear();
}

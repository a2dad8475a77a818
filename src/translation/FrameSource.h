// FrameSource: plays an animation for a caller that shows it. It decodes each frame just before
// it is due, on a thread of its own, through the translator's page decode (so a frame is
// composited exactly as that page is: the same disposal and blending, the same decode budget
// and the same bounds on hostile files), and hands it over when its time comes (AnimationTiming:
// drift-free, each delay of 10 ms or less shown for 100 ms, looping as the file says).
//
// How a caller drives it: build it paused, with the file (its own stream), the translator and
// the timing that Identify reported, and the frame the caller shows now; Play. When the listener
// hears FrameDue (on the source's thread: it only posts a message), the caller calls TakeFrame on
// its own thread, which swaps the bitmap it shows for the new frame, and redraws. Pause holds the
// frame shown (a hidden window, a page command, an edit); Show tells that the caller now shows
// another frame it got elsewhere (a page it loaded); Play goes on from the frame shown. Stopped
// says that playback is over: the last play ended (B_OK), or a frame could not be decoded.
//
// Memory: the source holds at most two canvases: the next frame, decoded ahead and waiting for
// its time (the "ring" is that one frame and the one the caller shows), and the translator's
// canvas ready for the frame after it (an AnimationCache::Session, so that each frame costs one
// frame's decoding and reading, and no other decode can take that canvas away). TakeFrame
// takes the caller's previous frame back, and the next frame is decoded into its memory, so
// playback costs the caller's frame plus those two, with no new pages a frame. A frame is never
// decoded more than one ahead of the one shown.
//
// CPU: a frame is decoded only when the one before it has been taken; a late frame is skipped
// (the schedule is kept, not stretched); after each decode the thread rests, in real time, at
// least as long as the decode took the processor, so decoding takes at most half of one core
// whatever the file (frame floods,
// zero delays, giant canvases, endless loops). A frame whose decode passes the page decode's
// work bound (after Show went back in an animation without key frames) is reached again from
// the first frame, kCatchUpFrames frames a decode, none of them shown on the way.
//
// Threads and ownership: the caller's calls may come from any thread and never wait for a
// decode (they take a short lock). The listener is called on the source's thread with no lock
// held; it must not block and must not delete the source. The source owns the stream, the frame
// waiting and its session; a frame handed over by TakeFrame is the caller's, for as long as it
// likes. The destructor cancels a running decode (it stops within one band of rows) and joins
// the thread; the listener hears nothing after it returns.
//
// Invariants: frames are handed over in the order of the schedule, each at or after its due time
// and never one that is not due; the index of the frame the caller shows only moves through
// TakeFrame and Show; after Stopped nothing more is decoded or told (unless Show follows the end
// of the last play).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "AnimationTiming.h"
#include "DataIO.h"
#include "TranslatorFormats.h"
#include "translators/AnimationCache.h"

class BBitmap;

class FrameSource
{
public:
	// Where the source reads the time and waits for it (tests use a clock they move by hand).
	class Clock
	{
	public:
		virtual ~Clock() = default;
		// Microseconds of a monotonic clock.
		virtual bigtime_t Now() = 0;
		// With `lock` held on entry and on return: waits until `condition` is notified or
		// Now() reaches `deadline` (B_INFINITE_TIMEOUT: the notification only); may return
		// early.
		virtual void WaitUntil(std::condition_variable& condition,
		                       std::unique_lock<std::mutex>& lock, bigtime_t deadline) = 0;
	};
	// system_time() and the condition's own timed wait.
	static Clock& SystemClock();

	struct Due {
		int32 frame = 0;    // 0-based
		int64 step = 0;     // its place in the schedule (AnimationTiming)
		bigtime_t time = 0; // when the schedule has it begin, on the source's clock
	};

	class Listener
	{
	public:
		virtual ~Listener() = default;
		// A frame is due: TakeFrame hands it over.
		virtual void FrameDue(const Due& due) = 0;
		// Playback is over: B_OK when the last play ended, else why a frame failed to decode.
		virtual void Stopped(status_t status) = 0;
	};

	// What the source has done so far.
	struct Figures {
		int64 decoded = 0; // frames decoded
		int64 taken = 0;   // frames handed over
		int64 skipped = 0; // steps of the schedule passed over because they came late
		size_t sessionBytes = 0;
	};

	// `stream` is read from its position now, `info` names its translator, `timing` is the one
	// its Identify reported (AnimationTiming::FromExtension) and `shown` the frame (0-based) the
	// caller shows now. The source starts paused; `clock` NULL means SystemClock(); `listener`
	// may be NULL.
	FrameSource(std::unique_ptr<BPositionIO> stream, const translator_info& info,
	            const AnimationTiming& timing, int32 shown, Listener* listener,
	            Clock* clock = nullptr);
	~FrameSource();
	FrameSource(const FrameSource&) = delete;
	FrameSource& operator=(const FrameSource&) = delete;

	// Plays on from the frame shown: the rest of its delay, then the next frames.
	void Play();
	// Holds the frame shown; a frame decoded ahead stays until it is due again after Play.
	void Pause();
	// The caller shows frame `frame` (0-based) now, which it got elsewhere: the source pauses,
	// drops what it decoded ahead, and Play goes on with that frame's whole delay (also after the
	// last play ended: to the end of that play).
	void Show(int32 frame);

	// When a frame is due: takes what *shown holds (the frame the caller showed, which the next
	// frame is decoded into when it has its shape, so that playing allocates no new pages), puts
	// the frame there, sets *frame to its index and returns B_OK. B_WOULD_BLOCK when none is
	// due; nothing changes then.
	status_t TakeFrame(std::unique_ptr<BBitmap>* shown, int32* frame);
	// Takes `frame` (one the caller no longer shows) to decode the next frame into, as TakeFrame
	// takes the frame it held; one already waiting to be reused is deleted instead.
	void Recycle(std::unique_ptr<BBitmap> frame);

	bool Playing() const;
	int32 ShownFrame() const;
	const AnimationTiming& Timing() const { return fInitialTiming; }
	Figures GetFigures() const;

private:
	class Observer;

	void Run();
	// Decodes frame `frame` into *bitmap (on the source's thread, no lock held).
	status_t Decode(int32 frame, std::unique_ptr<BBitmap>* bitmap);
	void Notify(const Due* due, const status_t* stopped);

	std::unique_ptr<BPositionIO> fStream;
	off_t fStart;
	translator_info fInfo;
	const AnimationTiming fInitialTiming;
	Listener* fListener;
	Clock& fClock;
	AnimationCache::Session fSession; // the source's thread's only

	mutable std::mutex fLock;
	std::condition_variable fWake;
	AnimationTiming fTiming;
	int64 fShownStep;
	std::unique_ptr<BBitmap> fReady;
	std::unique_ptr<BBitmap> fSpare; // the caller's last frame, for the next decode
	int64 fReadyStep = -1;
	bool fReadyDue = false;
	int64 fGeneration = 0;    // changes when what was decoded ahead no longer fits
	bigtime_t fRestUntil = 0; // system_time() until which the thread decodes nothing
	// While a frame is reached from the first one after its own decode passed its work bound:
	// the frame to decode next on the way (kCatchUpFrames further each time); -1 otherwise.
	static constexpr int32 kCatchUpFrames = 8;
	int32 fCatchUp = -1;
	bool fStopped = false;
	bool fEnded = false; // stopped because the last play ended
	bool fQuit = false;
	Figures fFigures;
	std::atomic<bool> fCancel{false};

	std::thread fThread;
};

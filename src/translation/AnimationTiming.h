// AnimationTiming: when each frame of an animation is shown. Given the frames' delays and the
// number of plays (as Identify reports them, TranslatorFormats.h) and the times a caller passes
// in (a clock of its own: tests pass a fake one), it tells which frame is due and when the next
// change comes, across pauses, resumptions and jumps to a frame.
//
// Rules, the same for every format:
// - A delay of kShortestDelay milliseconds or less counts as kDefaultDelay (as browsers show
//   them); every other delay is the file's.
// - A file that does not say how many times it plays plays for ever (as 0 says).
// - The schedule is fixed from the start of play 0: step s (frame s % FrameCount() of play
//   s / FrameCount()) begins at the start plus s / FrameCount() loops plus the delays of the
//   frames before it in its loop, in whole microseconds. Nothing is measured from when a frame
//   was actually drawn, so lateness never adds up: a frame drawn late does not move the next.
//   Pausing moves the start by the time spent paused; Seek moves it so that a frame begins now.
// - With a finite number of plays the last frame stays once the last play is over.
//
// Invariants: FrameCount() is at least 1 for an animation (0 for a default-constructed timing,
// which never changes); every effective delay is at least 11 ms, so LoopDuration() > 0 and a
// step lasts at least 11 ms. Times are microseconds of the caller's clock (bigtime_t).
#pragma once

#include <cstdint>
#include <vector>

#include "SupportDefs.h"

class BMessage;

class AnimationTiming
{
public:
	static constexpr int32 kShortestDelay = 10;  // milliseconds
	static constexpr int32 kDefaultDelay = 100;  // milliseconds
	static constexpr int64 kForever = INT64_MAX; // the step count of an endless animation

	// How long a frame the file gives `milliseconds` is shown, in microseconds.
	static bigtime_t EffectiveDelay(int32 milliseconds);

	AnimationTiming() = default;
	// `delays` in milliseconds as the file gives them; `plays` 0 for ever, -1 when the file does
	// not say.
	AnimationTiming(const std::vector<int32>& delays, int32 plays);
	// The timing an Identify's extension message reports ("/frameDelay", "/loopCount"); false
	// (and *timing left alone) when it reports no animation.
	static bool FromExtension(const BMessage& extension, AnimationTiming* timing);

	int32 FrameCount() const { return int32(fDelays.size()); }
	// 0 for ever.
	int32 Plays() const { return fPlays; }
	bigtime_t FrameDuration(int32 frame) const { return fDelays[size_t(frame)]; }
	// One play of every frame.
	bigtime_t LoopDuration() const { return fStarts.empty() ? 0 : fStarts.back(); }
	// The steps of every play, kForever when it plays for ever.
	int64 StepCount() const;
	int32 FrameOf(int64 step) const { return int32(step % int64(fDelays.size())); }

	// Playback of frame `frame` (of the first play) begins at `now`.
	void Start(bigtime_t now, int32 frame = 0);
	// Holds the frame due at `now` until Resume; a second Pause changes nothing.
	void Pause(bigtime_t now);
	// Goes on from where Pause held it, as if the time between had not passed.
	void Resume(bigtime_t now);
	bool Paused() const { return fPaused; }
	// Frame `frame` of the play due at `now` begins at `now` (paused or not).
	void Seek(bigtime_t now, int32 frame);

	struct Due {
		int64 step = 0;  // the step due (its frame: FrameOf(step))
		int32 frame = 0; // FrameOf(step)
		// When the next step begins; B_INFINITE_TIMEOUT while paused and once the last play is
		// over.
		bigtime_t next = 0;
		bool ended = false; // the last play is over
	};
	// What is due at `now`.
	Due At(bigtime_t now) const;
	// When `step` begins (on the clock of the calls above, from the start as it now stands).
	bigtime_t StepStart(int64 step) const;
	// When the last play ends (B_INFINITE_TIMEOUT for ever, and while paused).
	bigtime_t End() const;

private:
	// The step showing `elapsed` microseconds after the start of play 0.
	int64 StepAfter(bigtime_t elapsed) const;

	std::vector<bigtime_t> fDelays; // effective, microseconds
	std::vector<bigtime_t> fStarts; // fStarts[i]: the start of frame i within a loop; then the
	                                // loop's length
	int32 fPlays = 0;
	bigtime_t fOrigin = 0; // when play 0 began, on the caller's clock
	bool fPaused = false;
	bigtime_t fPausedAt = 0;
};

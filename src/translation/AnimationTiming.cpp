/*
 * Turns frame delays into a table of start times once, at construction, and answers later
 * questions by arithmetic on that table and one origin time. Start, Resume and Seek move the
 * origin, while At, StepStart and End only read it. At finds the step from the elapsed time
 * through StepAfter, then asks StepStart when the following one begins. Start, Seek and At need a
 * timing with at least one frame, because they index the table or divide by the frame count.
 */
#include "AnimationTiming.h"

#include <algorithm>

#include "Message.h"
#include "TranslatorFormats.h"

namespace
{

// a * b + c for non-negative a, b and c, at most INT64_MAX.
int64 MulAdd(int64 a, int64 b, int64 c)
{
	// Dividing tests for overflow without causing it, and a != 0 guards the division.
	if (a != 0 && b > (INT64_MAX - c) / a)
		return INT64_MAX;
	return a * b + c;
}

} // namespace

bigtime_t AnimationTiming::EffectiveDelay(int32 milliseconds)
{
	// 10 ms becomes 100000 microseconds, 11 ms becomes 11000. Widening comes before the
	// multiplication, so a large int32 cannot overflow.
	return bigtime_t(milliseconds <= kShortestDelay ? kDefaultDelay : milliseconds) * 1000;
}

AnimationTiming::AnimationTiming(const std::vector<int32>& delays, int32 plays)
    : fPlays(std::max(plays, int32(0)))
{
	fDelays.reserve(delays.size());
	fStarts.reserve(delays.size() + 1);
	bigtime_t start = 0;
	for (const int32 delay : delays) {
		fStarts.push_back(start);
		fDelays.push_back(EffectiveDelay(delay));
		start += fDelays.back();
	}
	// The extra entry is the loop length: delays 50, 0, 200 give starts 0, 50000, 150000 and then
	// 350000.
	if (!fDelays.empty())
		fStarts.push_back(start);
}

bool AnimationTiming::FromExtension(const BMessage& extension, AnimationTiming* timing)
{
	type_code type = 0;
	int32 count = 0;
	if (extension.GetInfo(B_TRANSLATOR_EXT_FRAME_DELAY, &type, &count) != B_OK ||
	    type != B_INT32_TYPE || count < 2)
		return false;
	count = std::min<int32>(count, B_TRANSLATOR_MAX_DOCUMENT_COUNT);
	std::vector<int32> delays(size_t(count), 0);
	for (int32 i = 0; i < count; i++)
		extension.FindInt32(B_TRANSLATOR_EXT_FRAME_DELAY, i, &delays[size_t(i)]);
	// A file that does not say how many times it plays plays for ever.
	int32 plays = 0;
	if (extension.FindInt32(B_TRANSLATOR_EXT_LOOP_COUNT, &plays) != B_OK)
		plays = 0;
	*timing = AnimationTiming(delays, plays);
	return true;
}

int64 AnimationTiming::StepCount() const
{
	return fPlays == 0 ? kForever : int64(fPlays) * int64(fDelays.size());
}

void AnimationTiming::Start(bigtime_t now, int32 frame)
{
	fOrigin = now - fStarts[size_t(frame)];
	fPaused = false;
}

void AnimationTiming::Pause(bigtime_t now)
{
	if (fPaused)
		return;
	fPaused = true;
	fPausedAt = now;
}

void AnimationTiming::Resume(bigtime_t now)
{
	if (!fPaused)
		return;
	// Paused at 400 and resumed at 1000, an origin of 0 becomes 600, so elapsed time is 400 again.
	fOrigin += now - fPausedAt;
	fPaused = false;
}

void AnimationTiming::Seek(bigtime_t now, int32 frame)
{
	const int64 frames = int64(fDelays.size());
	// StepAfter clamps to the last step, so seeking after the end replays from that frame in the
	// last play.
	const int64 play = StepAfter((fPaused ? fPausedAt : now) - fOrigin) / frames;
	fOrigin = now - MulAdd(play, LoopDuration(), fStarts[size_t(frame)]);
	if (fPaused)
		fPausedAt = now;
}

int64 AnimationTiming::StepAfter(bigtime_t elapsed) const
{
	const int64 frames = int64(fDelays.size());
	if (elapsed <= 0)
		return 0;
	const bigtime_t loop = LoopDuration();
	const int64 play = elapsed / loop;
	if (fPlays != 0 && play >= fPlays)
		return StepCount() - 1;
	const bigtime_t within = elapsed % loop;
	// The frame showing is the one before the first start greater than `within`. With starts 0,
	// 50000, 150000, exactly 50000 gives frame 1.
	const int64 frame =
	    std::upper_bound(fStarts.begin(), fStarts.begin() + frames, within) - fStarts.begin() - 1;
	return MulAdd(play, frames, frame);
}

AnimationTiming::Due AnimationTiming::At(bigtime_t now) const
{
	Due due;
	const bigtime_t elapsed = (fPaused ? fPausedAt : now) - fOrigin;
	due.step = StepAfter(elapsed);
	due.frame = FrameOf(due.step);
	due.ended = fPlays != 0 && elapsed >= MulAdd(fPlays, LoopDuration(), 0);
	// During the last step this is the end of the last play, since step + 1 then equals
	// StepCount().
	due.next = fPaused || due.ended ? B_INFINITE_TIMEOUT : StepStart(due.step + 1);
	return due;
}

bigtime_t AnimationTiming::StepStart(int64 step) const
{
	const int64 frames = int64(fDelays.size());
	const bigtime_t since = MulAdd(step / frames, LoopDuration(), fStarts[size_t(step % frames)]);
	// Only a positive origin can overflow the sum, so a negative one counts as 0 in the test.
	return since > INT64_MAX - std::max<bigtime_t>(fOrigin, 0) ? B_INFINITE_TIMEOUT
	                                                           : fOrigin + since;
}

bigtime_t AnimationTiming::End() const
{
	if (fPlays == 0 || fPaused)
		return B_INFINITE_TIMEOUT;
	const bigtime_t length = MulAdd(fPlays, LoopDuration(), 0);
	return length > INT64_MAX - std::max<bigtime_t>(fOrigin, 0) ? B_INFINITE_TIMEOUT
	                                                            : fOrigin + length;
}

// The timing rules of animations, on a clock the tests move by hand: each frame is due for its
// own delay (a delay of 10 ms or less for 100 ms), the animation plays as many times as it says
// (for ever when it says 0 or nothing) and then keeps its last frame, pauses hold the frame due,
// and frame times are fixed from the start, so a player that wakes late never adds lateness up.
#include <random>

#include <gtest/gtest.h>

#include "AnimationTiming.h"
#include "Message.h"
#include "TranslatorFormats.h"

namespace
{

constexpr bigtime_t kMs = 1000;

TEST(AnimationTiming, ShortDelaysCountAsATenthOfASecond)
{
	struct Case {
		int32 file;
		bigtime_t shown;
	};
	const Case cases[] = {
	    {-5, 100 * kMs}, {0, 100 * kMs}, {1, 100 * kMs},     {10, 100 * kMs},        {11, 11 * kMs},
	    {20, 20 * kMs},  {40, 40 * kMs}, {1000, 1000 * kMs}, {655350, 655350 * kMs},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.file);
		EXPECT_EQ(AnimationTiming::EffectiveDelay(c.file), c.shown);
		const AnimationTiming timing({c.file, 50}, 0);
		EXPECT_EQ(timing.FrameDuration(0), c.shown);
		EXPECT_EQ(timing.LoopDuration(), c.shown + 50 * kMs);
	}
}

// Walking the clock through two loops: at every millisecond the frame due is the one whose
// span holds it, and the next change is where that span ends.
TEST(AnimationTiming, EachFrameIsDueForItsOwnDelay)
{
	const std::vector<int32> delays = {30, 0, 10, 11, 250, 20};
	AnimationTiming timing(delays, 0);
	const bigtime_t origin = 5000 * kMs;
	timing.Start(origin);
	std::vector<bigtime_t> ends;
	bigtime_t at = 0;
	for (int play = 0; play < 2; play++)
		for (const int32 d : delays)
			ends.push_back(at += AnimationTiming::EffectiveDelay(d));
	size_t span = 0;
	for (bigtime_t t = 0; t < ends.back(); t += kMs) {
		while (t >= ends[span])
			span++;
		const AnimationTiming::Due due = timing.At(origin + t);
		ASSERT_EQ(due.step, int64(span)) << "at " << t / kMs << " ms";
		EXPECT_EQ(due.frame, int32(span % delays.size()));
		EXPECT_EQ(due.next, origin + ends[span]);
		EXPECT_FALSE(due.ended);
		EXPECT_EQ(timing.StepStart(int64(span)), origin + (span == 0 ? 0 : ends[span - 1]));
	}
	// Before the start, the first frame.
	EXPECT_EQ(timing.At(origin - 7 * kMs).step, 0);
}

TEST(AnimationTiming, PlaysAsManyTimesAsTheFileSays)
{
	const std::vector<int32> delays = {100, 200, 300};
	const bigtime_t loop = 600 * kMs;
	struct Case {
		int32 plays; // as reported: 0 for ever, -1 when the file says nothing
		int64 steps; // every step of every play
	};
	const Case cases[] = {
	    {1, 3}, {2, 6}, {7, 21}, {0, AnimationTiming::kForever}, {-1, AnimationTiming::kForever},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.plays);
		AnimationTiming timing(delays, c.plays);
		timing.Start(0);
		EXPECT_EQ(timing.StepCount(), c.steps);
		if (c.steps == AnimationTiming::kForever) {
			EXPECT_EQ(timing.Plays(), 0);
			EXPECT_EQ(timing.End(), B_INFINITE_TIMEOUT);
			const AnimationTiming::Due late = timing.At(1000 * loop + 150 * kMs);
			EXPECT_EQ(late.step, 3000 + 1);
			EXPECT_FALSE(late.ended);
			EXPECT_EQ(late.next, 1000 * loop + 300 * kMs);
			continue;
		}
		const bigtime_t end = c.plays * loop;
		EXPECT_EQ(timing.End(), end);
		// The last frame of the last play, up to the end and after it.
		const AnimationTiming::Due last = timing.At(end - 1);
		EXPECT_EQ(last.step, c.steps - 1);
		EXPECT_EQ(last.frame, 2);
		EXPECT_FALSE(last.ended);
		EXPECT_EQ(last.next, end);
		for (const bigtime_t after : {end, end + 1, 50 * end}) {
			const AnimationTiming::Due over = timing.At(after);
			EXPECT_EQ(over.step, c.steps - 1);
			EXPECT_EQ(over.frame, 2);
			EXPECT_TRUE(over.ended);
			EXPECT_EQ(over.next, B_INFINITE_TIMEOUT);
		}
	}
}

// Loop bombs and the longest delays a file can give: the schedule saturates instead of
// overflowing, so the frame due stays the right one and nothing ends early.
TEST(AnimationTiming, ExtremeLoopsAndDelaysDoNotOverflow)
{
	const std::vector<int32> longest(10000, INT32_MAX);
	struct Case {
		const char* name;
		std::vector<int32> delays;
		int32 plays;
	};
	const Case cases[] = {
	    {"the most plays of the shortest frames", {0, 0}, INT32_MAX},
	    {"the most plays of the longest frames", longest, INT32_MAX},
	    {"for ever, the longest frames", longest, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		AnimationTiming timing(c.delays, c.plays);
		const bigtime_t origin = 1000;
		timing.Start(origin);
		const bigtime_t frame = timing.FrameDuration(0);
		EXPECT_GT(timing.StepCount(), int64(c.delays.size()));
		EXPECT_EQ(timing.At(origin + frame).step, 1);
		// Far into the schedule: a frame of the file; the end only once it has come.
		for (const bigtime_t later : {INT64_MAX / 4, INT64_MAX - origin - 1}) {
			const AnimationTiming::Due due = timing.At(origin + later);
			EXPECT_GE(due.frame, 0);
			EXPECT_LT(due.frame, timing.FrameCount());
			EXPECT_EQ(due.ended,
			          timing.End() != B_INFINITE_TIMEOUT && origin + later >= timing.End());
			EXPECT_GE(due.step, timing.At(origin + frame).step);
		}
		EXPECT_EQ(timing.End(), c.plays == INT32_MAX && c.delays.size() == 2
		                            ? origin + bigtime_t(INT32_MAX) * 2 * 100000
		                            : B_INFINITE_TIMEOUT);
		EXPECT_GT(timing.StepStart(timing.StepCount() - 1), timing.StepStart(1));
	}
}

TEST(AnimationTiming, PausingHoldsTheFrameAndItsRemainingTime)
{
	AnimationTiming timing({100, 100, 100}, 0);
	timing.Start(0);
	timing.Pause(150 * kMs); // 50 ms into frame 1
	EXPECT_TRUE(timing.Paused());
	for (const bigtime_t t : {150 * kMs, 400 * kMs, 90000 * kMs}) {
		const AnimationTiming::Due held = timing.At(t);
		EXPECT_EQ(held.step, 1);
		EXPECT_EQ(held.next, B_INFINITE_TIMEOUT);
	}
	timing.Pause(500 * kMs); // a second pause changes nothing
	timing.Resume(1000 * kMs);
	EXPECT_FALSE(timing.Paused());
	EXPECT_EQ(timing.At(1000 * kMs).step, 1);
	EXPECT_EQ(timing.At(1000 * kMs).next, 1050 * kMs);
	EXPECT_EQ(timing.At(1050 * kMs).step, 2);
	timing.Resume(2000 * kMs); // not paused: nothing moves
	EXPECT_EQ(timing.At(1150 * kMs).step, 3);
}

TEST(AnimationTiming, SeekingStartsAFrameNowInThePlayDue)
{
	AnimationTiming timing({100, 200, 300}, 2);
	timing.Start(0);
	// In the second play, 100 ms into frame 1.
	timing.Seek(800 * kMs, 0);
	EXPECT_EQ(timing.At(800 * kMs).step, 3);
	EXPECT_EQ(timing.At(800 * kMs).next, 900 * kMs);
	EXPECT_EQ(timing.End(), 800 * kMs + 600 * kMs);
	// Seeking while paused holds the new frame, with its whole delay left.
	timing.Pause(850 * kMs);
	timing.Seek(860 * kMs, 2);
	EXPECT_EQ(timing.At(5000 * kMs).step, 5);
	timing.Resume(6000 * kMs);
	EXPECT_EQ(timing.At(6000 * kMs).next, 6300 * kMs);
	EXPECT_TRUE(timing.At(6300 * kMs).ended);
	// Starting at a frame: it begins now.
	timing.Start(10000 * kMs, 1);
	EXPECT_EQ(timing.At(10000 * kMs).step, 1);
	EXPECT_EQ(timing.At(10000 * kMs).next, 10200 * kMs);
}

// A player that draws each frame when it wakes, up to 4 ms late, and sets its next wake-up from
// what is due then: over 1000 frames it is never more than its own wake-up lateness behind,
// where one that waited each frame's delay after drawing it would be seconds behind.
TEST(AnimationTiming, LatenessDoesNotAddUpOverAThousandFrames)
{
	std::vector<int32> delays;
	for (int i = 0; i < 1000; i++)
		delays.push_back(i % 3 == 0 ? 40 : i % 3 == 1 ? 20 : 7);
	AnimationTiming timing(delays, 1);
	std::mt19937 random(23);
	std::uniform_int_distribution<bigtime_t> lateness(0, 4 * kMs);
	const bigtime_t origin = 123456;
	timing.Start(origin);
	bigtime_t now = origin;
	bigtime_t naive = origin; // the player that waits a delay after each drawing
	bigtime_t ideal = 0;      // the sum of the delays before the frame
	int64 expected = 0;
	bigtime_t worst = 0;
	while (expected < 1000) {
		const AnimationTiming::Due due = timing.At(now);
		ASSERT_EQ(due.step, expected);
		worst = std::max(worst, now - (origin + ideal));
		ideal += AnimationTiming::EffectiveDelay(delays[size_t(expected)]);
		expected++;
		if (due.ended || due.next == B_INFINITE_TIMEOUT)
			break;
		ASSERT_EQ(due.next, origin + ideal);
		const bigtime_t late = lateness(random);
		now = due.next + late;
		naive += AnimationTiming::EffectiveDelay(delays[size_t(expected - 1)]) + late;
	}
	EXPECT_EQ(expected, 1000);
	EXPECT_LE(worst, 4 * kMs);
	EXPECT_GT(naive - (origin + ideal), 500 * kMs);
}

TEST(AnimationTiming, ReadFromTheExtensionMessage)
{
	struct Case {
		const char* name;
		std::vector<int32> delays;
		int32 loop; // -2: no field
		bool animation;
		int32 plays;
	};
	const Case cases[] = {
	    {"no delays", {}, 3, false, 0},
	    {"one frame", {50}, 3, false, 0},
	    {"two frames, three plays", {50, 0}, 3, true, 3},
	    {"for ever", {50, 70, 90}, 0, true, 0},
	    {"the file says nothing: for ever", {50, 70}, -2, true, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BMessage extension;
		for (const int32 d : c.delays)
			extension.AddInt32(B_TRANSLATOR_EXT_FRAME_DELAY, d);
		if (c.loop != -2)
			extension.AddInt32(B_TRANSLATOR_EXT_LOOP_COUNT, c.loop);
		AnimationTiming timing({1, 2, 3, 4}, 9);
		EXPECT_EQ(AnimationTiming::FromExtension(extension, &timing), c.animation);
		if (!c.animation) {
			EXPECT_EQ(timing.FrameCount(), 4); // left alone
			continue;
		}
		EXPECT_EQ(timing.FrameCount(), int32(c.delays.size()));
		EXPECT_EQ(timing.Plays(), c.plays);
		for (size_t i = 0; i < c.delays.size(); i++)
			EXPECT_EQ(timing.FrameDuration(int32(i)), AnimationTiming::EffectiveDelay(c.delays[i]));
	}
	// A field of another type is no animation.
	BMessage odd;
	odd.AddString(B_TRANSLATOR_EXT_FRAME_DELAY, "50");
	odd.AddString(B_TRANSLATOR_EXT_FRAME_DELAY, "60");
	AnimationTiming timing;
	EXPECT_FALSE(AnimationTiming::FromExtension(odd, &timing));
}

} // namespace

// Playing animations through the frame source, on a clock the tests move by hand: every frame
// it hands over is byte for byte the page the page path decodes (GIF frames restored to the
// background and to the previous canvas, transparent and interlaced; WebP frames blended and
// not, disposed, lossy and lossless, with a colour profile; frames reached after a late taker,
// after a jump back and across loops), at its time and never before; pausing holds the frame;
// the memory of a thousand frames stays that of a few canvases; a frame flood of zero delays
// plays at ten frames a second decoding one frame ahead; a damaged frame stops playback; and
// destroying the source stops a long decode at once.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <lcms2.h>
#include <mutex>
#include <set>
#include <webp/mux.h>

#include <gtest/gtest.h>

#include "../../bench/AnimationFiles.h"
#include "../../bench/FloodFiles.h"
#include "../../fuzz/AllocationCounter.h"
#include "AnimationTiming.h"
#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "FakeFrameClock.h"
#include "FileBuilders.h"
#include "FrameSource.h"
#include "Message.h"
#include "PixelMemory.h"
#include "ProcessMemory.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"
#include "translators/AnimationCache.h"

namespace
{

using animation_files::Bytes;
constexpr bigtime_t kGenerous = 60 * 1000000; // microseconds: a bound on waiting for an event
using pictra_test::FakeClock;

// What the source told, in order.
class Events : public FrameSource::Listener
{
public:
	void FrameDue(const FrameSource::Due& due) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fDue.push_back(due);
		fChanged.notify_all();
	}
	void Stopped(status_t status) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fStopped.push_back(status);
		fChanged.notify_all();
	}
	// Waits until `count` frames in all were told due; false after kGenerous, or once playback
	// was told to have stopped more than `stops` times.
	bool WaitForDue(size_t count, size_t stops)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(kGenerous), [&] {
			return fDue.size() >= count || fStopped.size() > stops;
		}) && fDue.size() >= count;
	}
	// Waits until playback was told to have stopped `count` times; false after kGenerous.
	bool WaitForStopped(size_t count = 1)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::microseconds(kGenerous),
		                         [&] { return fStopped.size() >= count; });
	}
	std::vector<FrameSource::Due> Due() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fDue;
	}
	std::vector<status_t> Stops() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fStopped;
	}

private:
	mutable std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<FrameSource::Due> fDue;
	std::vector<status_t> fStopped;
};

// A bitmap's colour space, size and pixels, row by row without padding.
struct Pixels {
	color_space space = B_NO_COLOR_SPACE;
	int32 width = 0, height = 0;
	std::vector<uint8_t> bytes;
	bool operator==(const Pixels&) const = default;
};

Pixels Of(const BBitmap& bitmap)
{
	Pixels p;
	p.space = bitmap.ColorSpace();
	p.width = bitmap.Width();
	p.height = bitmap.Height();
	const size_t row = size_t(p.width) * 4;
	for (int32 y = 0; y < p.height; y++) {
		const auto* bits =
		    static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow());
		p.bytes.insert(p.bytes.end(), bits, bits + row);
	}
	return p;
}

// Page `page` of `file` through the page path.
Pixels Page(const Bytes& file, int32 page)
{
	BMemoryIO io(file.data(), file.size());
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
	BBitmapStream out;
	EXPECT_EQ(BTranslatorRoster::Default()->Translate(&io, nullptr, &extension, &out,
	                                                  B_TRANSLATOR_BITMAP),
	          B_OK);
	BBitmap* bitmap = nullptr;
	if (out.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr)
		return {};
	const std::unique_ptr<BBitmap> owned(bitmap);
	return Of(*owned);
}

// Every page, in order, through the page path (paging forward as a viewer does).
std::vector<Pixels> Pages(const Bytes& file, int32 count)
{
	AnimationCache::Clear();
	std::vector<Pixels> pages;
	for (int32 page = 1; page <= count; page++)
		pages.push_back(Page(file, page));
	return pages;
}

// A file identified as an animation: its translator and timing.
struct Animation {
	const Bytes* file = nullptr;
	translator_info info{};
	AnimationTiming timing;
	bool ok = false;
};

Animation Identify(const Bytes& file)
{
	Animation a;
	a.file = &file;
	BMemoryIO io(file.data(), file.size());
	BMessage extension;
	a.ok = BTranslatorRoster::Default()->Identify(&io, &extension, &a.info, 0, nullptr,
	                                              B_TRANSLATOR_BITMAP) == B_OK &&
	       AnimationTiming::FromExtension(extension, &a.timing);
	return a;
}

// A source playing `animation` on `clock` from frame `shown`, with the time that every step
// begins as the test moves the clock (the clock stands still between construction and Play).
class Player
{
public:
	Player(const Animation& animation, FakeClock& clock, int32 shown = 0,
	       std::unique_ptr<BPositionIO> stream = nullptr)
	    : fAnimation(animation), fClock(clock), fStart(clock.Now())
	{
		if (stream == nullptr)
			stream = std::make_unique<BMemoryIO>(animation.file->data(), animation.file->size());
		fSource = std::make_unique<FrameSource>(std::move(stream), animation.info, animation.timing,
		                                        shown, &fEvents, &clock);
		fStart -= Begins(shown) - fStart;
	}

	// When step `step` begins.
	bigtime_t Begins(int64 step) const
	{
		const AnimationTiming& t = fAnimation.timing;
		bigtime_t at = fStart + (step / t.FrameCount()) * t.LoopDuration();
		for (int32 i = 0; i < t.FrameOf(step); i++)
			at += t.FrameDuration(i);
		return at;
	}

	// Moves the clock to `time` and waits for the next frame told due, which must be step
	// `step`.
	::testing::AssertionResult DueAt(bigtime_t time, int64 step)
	{
		const size_t stops = fEvents.Stops().size();
		fClock.Set(time);
		if (!fEvents.WaitForDue(++fTold, stops))
			return ::testing::AssertionFailure() << "no frame came due, wanted step " << step;
		const FrameSource::Due due = fEvents.Due().back();
		if (due.step != step || due.time != Begins(step))
			return ::testing::AssertionFailure()
			       << "step " << due.step << " due at " << due.time << ", wanted step " << step
			       << " at " << Begins(step);
		return ::testing::AssertionSuccess();
	}
	// Takes the frame due.
	::testing::AssertionResult TakeDue(int32* frame)
	{
		if (fSource->TakeFrame(&fShown, frame) != B_OK)
			return ::testing::AssertionFailure() << "nothing to take";
		return ::testing::AssertionSuccess();
	}
	// Both, when `step` begins.
	::testing::AssertionResult Take(int64 step, int32* frame)
	{
		const ::testing::AssertionResult due = DueAt(Begins(step), step);
		return due ? TakeDue(frame) : due;
	}

	FrameSource& Source() { return *fSource; }
	Events& Told() { return fEvents; }
	const BBitmap* Shown() const { return fShown.get(); }
	// Step `step` begins at `now` from now on.
	void Restart(bigtime_t now, int64 step) { fStart = now - (Begins(step) - fStart); }
	// Every step begins `by` later.
	void Shift(bigtime_t by) { fStart += by; }

private:
	const Animation& fAnimation;
	FakeClock& fClock;
	bigtime_t fStart;
	size_t fTold = 0;
	Events fEvents;
	std::unique_ptr<BBitmap> fShown;
	std::unique_ptr<FrameSource> fSource;
};

// Plays `file` from frame 0 through `plays` loops; every frame taken is the page path's page.
void ExpectPlaysAsPaged(const Bytes& file, int plays)
{
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	const int32 frames = animation.timing.FrameCount();
	const std::vector<Pixels> pages = Pages(file, frames);
	FakeClock clock;
	Player player(animation, clock);
	player.Source().Play();
	const int64 steps = std::min(int64(plays) * frames, animation.timing.StepCount());
	for (int64 step = 1; step < steps; step++) {
		SCOPED_TRACE("step " + std::to_string(step));
		int32 frame = -1;
		ASSERT_TRUE(player.Take(step, &frame));
		ASSERT_EQ(frame, animation.timing.FrameOf(step));
		ASSERT_NE(player.Shown(), nullptr);
		EXPECT_TRUE(Of(*player.Shown()) == pages[size_t(frame)]) << "frame " << frame;
	}
	EXPECT_TRUE(player.Told().Stops().empty());
}

animation_files::GifFrame Rect(int left, int top, int width, int height, int disposal,
                               int transparent, int seed)
{
	animation_files::GifFrame f;
	f.left = left;
	f.top = top;
	f.width = width;
	f.height = height;
	f.delay = 4;
	f.disposal = disposal;
	f.transparent = transparent;
	f.seed = seed;
	return f;
}

TEST(FrameSource, GIFFramesAreThePagesWithEveryDisposal)
{
	struct Case {
		const char* name;
		animation_files::GifAnimation gif;
	};
	animation_files::GifAnimation covered;
	covered.width = 64;
	covered.height = 48;
	covered.frames = {
	    Rect(0, 0, 64, 48, 1, -1, 0),  // opaque, the whole canvas
	    Rect(5, 5, 20, 15, 2, 3, 1),   // restored to the background
	    Rect(10, 8, 30, 20, 3, 5, 2),  // restored to the previous canvas
	    Rect(2, 2, 40, 30, 0, -1, 3),  // drawn over that
	    Rect(0, 0, 64, 48, 3, 0, 4),   // the whole canvas, transparent, undone after
	    Rect(0, 0, 64, 48, 2, -1, 5),  // opaque, then cleared: the next starts afresh
	    Rect(0, 0, 10, 10, 3, -1, 6),  // on a cleared canvas, undone after
	    Rect(30, 20, 34, 28, 2, 7, 7), // to the canvas's corner, cleared after
	    Rect(12, 3, 17, 40, 1, -1, 8), // left in place
	};
	covered.frames[3].interlaced = true;
	covered.frames[2].localPalette = true;
	covered.frames[6].localPalette = true;
	animation_files::GifAnimation open = covered; // the first frame leaves the canvas showing
	open.frames[0] = Rect(8, 8, 30, 30, 0, -1, 0);
	open.repetitions = 0;
	const Case cases[] = {{"first frame covers the canvas", covered},
	                      {"first frame leaves it showing", open}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes file = animation_files::BuildGif(c.gif);
		ASSERT_FALSE(file.empty());
		ExpectPlaysAsPaged(file, 3);
	}
}

// The profile of an RGB space of gamma 1.8 with sRGB's primaries, as an ICC file's bytes.
Bytes Gamma18Profile()
{
	cmsCIExyY white = {0.3127, 0.3290, 1};
	cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
	cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	cmsFreeToneCurve(curve);
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	Bytes bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

// `webp` with an ICCP chunk of `profile`, put in by libwebpmux.
Bytes WithProfile(const Bytes& webp, const Bytes& profile)
{
	WebPData data{webp.data(), webp.size()};
	WebPMux* mux = WebPMuxCreate(&data, 1);
	WebPData icc{profile.data(), profile.size()};
	WebPData out;
	WebPDataInit(&out);
	Bytes result;
	if (mux != nullptr && WebPMuxSetChunk(mux, "ICCP", &icc, 1) == WEBP_MUX_OK &&
	    WebPMuxAssemble(mux, &out) == WEBP_MUX_OK)
		result.assign(out.bytes, out.bytes + out.size);
	WebPDataClear(&out);
	WebPMuxDelete(mux);
	return result;
}

TEST(FrameSource, WebPFramesAreThePagesBlendedOrNot)
{
	using translation_test::TestPicture;
	using translation_test::WebPBitstream;
	const int width = 120, height = 80;
	std::vector<translation_test::WebPFrame> frames;
	auto add = [&](int x, int y, int w, int h, bool lossless, bool blend, bool dispose) {
		translation_test::WebPFrame f;
		f.x = x;
		f.y = y;
		f.width = w;
		f.height = h;
		f.blend = blend;
		f.disposeToBackground = dispose;
		f.bitstream = WebPBitstream(TestPicture(w, h, true), lossless);
		frames.push_back(f);
	};
	add(0, 0, width, height, false, true, false); // key frame
	add(10, 12, 50, 40, false, true, false);      // lossy with alpha, blended
	add(40, 20, 60, 40, true, false, true);       // replaces its rectangle, then cleared
	add(36, 16, 70, 50, true, true, false);       // blended, but not where the last was cleared
	add(0, 0, width, height, false, true, false); // the whole canvas, blended
	add(0, 0, width, height, false, false, true); // replaces the whole canvas: a key frame
	add(20, 20, 40, 30, false, true, false);      // blended after a full disposal: a key frame
	add(60, 40, 30, 20, true, false, false);      // not blended, kept
	const Bytes handBuilt = translation_test::BuildAnimatedWebP(width, height, true, frames);

	std::vector<std::vector<uint8_t>> pictures;
	for (int i = 0; i < 6; i++) {
		translation_test::RgbaImage p = TestPicture(width, height, i % 2 == 1);
		for (int y = 10 + i * 5; y < 30 + i * 5; y++) // a moving band on a still picture
			for (int x = 0; x < width; x++)
				p.rgba[(size_t(y) * width + size_t(x)) * 4 + 1] = uint8_t(40 * i);
		pictures.push_back(p.rgba);
	}
	const std::vector<int> durations = {40, 40, 40, 40, 40, 40};
	const Bytes encodedLossy =
	    animation_files::BuildWebPAnimation(width, height, pictures, durations, 0, false);
	const Bytes encodedLossless =
	    animation_files::BuildWebPAnimation(width, height, pictures, durations, 2, true);
	const Bytes withProfile = WithProfile(handBuilt, Gamma18Profile());
	struct Case {
		const char* name;
		const Bytes& file;
	};
	const Case cases[] = {
	    {"built by hand: blended and not, disposed and kept", handBuilt},
	    {"libwebp's animation encoder, lossy", encodedLossy},
	    {"libwebp's animation encoder, lossless", encodedLossless},
	    {"with a colour profile", withProfile},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.file.empty());
		ExpectPlaysAsPaged(c.file, 3);
	}
}

// Sequences made by the formats' own encoders play as their pages: JPEG XL animations (lossless
// with alpha, lossy, with a layer of no duration composited into the frame after it) and AVIF
// image sequences (lossless with alpha and a single key frame, lossy with key frames between).
TEST(FrameSource, EncodedSequencesAreThePages)
{
	using translation_test::TestPicture;
	std::vector<translation_test::RgbaImage> pictures;
	for (int i = 0; i < 5; i++) {
		translation_test::RgbaImage p = TestPicture(40, 30, i % 2 == 0);
		for (int y = 4 * i; y < 4 * i + 6; y++)
			for (int x = 0; x < 40; x++)
				p.rgba[(size_t(y) * 40 + size_t(x)) * 4] = uint8_t(50 * i);
		pictures.push_back(p);
	}
	translation_test::JXLOptions lossless;
	lossless.alpha = true;
	lossless.durations = {1, 2, 1, 3, 1};
	translation_test::JXLOptions lossy;
	lossy.distance = 2;
	lossy.durations = {1, 0, 2, 1, 1};
	lossy.loops = 2;
	translation_test::AVIFSequenceOptions avifLossless;
	avifLossless.alpha = true;
	avifLossless.durations = {100, 40, 250, 40, 40};
	translation_test::AVIFSequenceOptions avifLossy;
	avifLossy.lossless = false;
	avifLossy.keyframes = 2;
	avifLossy.timescale = 30;
	struct Case {
		const char* name;
		Bytes file;
	};
	const Case cases[] = {
	    {"JPEG XL, lossless with alpha", translation_test::BuildJXL(pictures, lossless)},
	    {"JPEG XL, lossy, a layer of no duration", translation_test::BuildJXL(pictures, lossy)},
	    {"AVIF, lossless with alpha, one key frame",
	     translation_test::BuildAVIFSequence(pictures, avifLossless)},
	    {"AVIF, lossy, a key frame every second frame",
	     translation_test::BuildAVIFSequence(pictures, avifLossy)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.file.empty());
		ExpectPlaysAsPaged(c.file, 3);
	}
}

// A taker that comes late gets the frame due when it comes: the schedule is kept, the frames in
// between are passed over, and the one handed over is still the page.
TEST(FrameSource, ALateTakerGetsTheFrameDueThen)
{
	animation_files::GifAnimation gif;
	gif.width = gif.height = 40;
	for (int i = 0; i < 12; i++)
		gif.frames.push_back(Rect((i * 3) % 30, (i * 7) % 30, 10, 10, i % 4 == 2 ? 3 : 1, 2, i));
	gif.frames[0] = Rect(0, 0, 40, 40, 1, -1, 0);
	const Bytes file = animation_files::BuildGif(gif);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	const std::vector<Pixels> pages = Pages(file, 12);
	FakeClock clock;
	Player player(animation, clock);
	player.Source().Play();
	int32 frame = -1;
	ASSERT_TRUE(player.Take(1, &frame));
	ASSERT_TRUE(player.Take(2, &frame));
	// Frame 3 comes due but is not taken until frame 6's time: the taker gets frame 3, and then
	// at once frame 6, the one due by then; frames 4 and 5 are passed over.
	ASSERT_TRUE(player.DueAt(player.Begins(3), 3));
	clock.Set(player.Begins(6));
	ASSERT_TRUE(player.TakeDue(&frame));
	EXPECT_EQ(frame, 3);
	ASSERT_TRUE(player.DueAt(player.Begins(6), 6));
	ASSERT_TRUE(player.TakeDue(&frame));
	EXPECT_EQ(frame, 6);
	EXPECT_TRUE(Of(*player.Shown()) == pages[6]);
	EXPECT_EQ(player.Source().GetFigures().skipped, 2);
	// Late across the loop's end: frame 3 of the second play after frame 8 of the first.
	ASSERT_TRUE(player.Take(7, &frame));
	ASSERT_TRUE(player.DueAt(player.Begins(8), 8));
	clock.Set(player.Begins(15));
	ASSERT_TRUE(player.TakeDue(&frame));
	ASSERT_TRUE(player.DueAt(player.Begins(15), 15));
	ASSERT_TRUE(player.TakeDue(&frame));
	EXPECT_EQ(frame, 3);
	EXPECT_TRUE(Of(*player.Shown()) == pages[3]);
	EXPECT_EQ(player.Source().GetFigures().skipped, 8);
	ASSERT_TRUE(player.Take(16, &frame));
	EXPECT_TRUE(Of(*player.Shown()) == pages[4]);
}

// Frames are handed over at their time, not before it, each held for its own delay (10 ms or
// less held for 100 ms); after the last play the last frame stays and the source says so.
TEST(FrameSource, FramesComeAtTheirTimeAndTheLastPlayEnds)
{
	animation_files::GifAnimation gif;
	gif.width = gif.height = 8;
	gif.repetitions = 1; // two plays
	for (const int delay : {0, 1, 2, 25})
		gif.frames.push_back(Rect(0, 0, 8, 8, 1, -1, delay));
	gif.frames[1].delay = 1;
	gif.frames[2].delay = 2;
	gif.frames[3].delay = 25;
	gif.frames[0].delay = 0;
	const Bytes file = animation_files::BuildGif(gif);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	ASSERT_EQ(animation.timing.Plays(), 2);
	const std::vector<bigtime_t> held = {100000, 100000, 20000, 250000};
	FakeClock clock;
	Player player(animation, clock);
	player.Source().Play();
	std::unique_ptr<BBitmap> none;
	for (int64 step = 1; step < 8; step++) {
		SCOPED_TRACE(step);
		EXPECT_EQ(player.Begins(step) - player.Begins(step - 1), held[size_t((step - 1) % 4)]);
		clock.Set(player.Begins(step) - 1);
		int32 early = -1;
		EXPECT_EQ(player.Source().TakeFrame(&none, &early), B_WOULD_BLOCK);
		int32 frame = -1;
		ASSERT_TRUE(player.Take(step, &frame));
	}
	EXPECT_TRUE(player.Told().Stops().empty());
	clock.Set(player.Begins(8) - 1);
	clock.Set(player.Begins(8));
	ASSERT_TRUE(player.Told().WaitForStopped());
	EXPECT_EQ(player.Told().Stops(), std::vector<status_t>{B_OK});
	EXPECT_FALSE(player.Source().Playing());
	EXPECT_EQ(player.Source().ShownFrame(), 3);
	int32 frame = -1;
	EXPECT_EQ(player.Source().TakeFrame(&none, &frame), B_WOULD_BLOCK);
	// Frame 1 shown after the end: the last play goes on from there to its end once more.
	player.Source().Show(1);
	const bigtime_t now = clock.Now();
	player.Source().Play();
	player.Restart(now, 1 + 4); // frame 1 of the last play begins now
	EXPECT_TRUE(player.Source().Playing());
	ASSERT_TRUE(player.DueAt(player.Begins(2 + 4), 2 + 4));
	ASSERT_TRUE(player.TakeDue(&frame));
	EXPECT_EQ(frame, 2);
	ASSERT_TRUE(player.DueAt(player.Begins(3 + 4), 3 + 4));
	ASSERT_TRUE(player.TakeDue(&frame));
	EXPECT_TRUE(player.Told().Stops().size() == 1);
	clock.Set(player.Begins(8));
	ASSERT_TRUE(player.Told().WaitForStopped(2));
	EXPECT_EQ(player.Told().Stops(), (std::vector<status_t>{B_OK, B_OK}));
}

// Pausing holds the frame shown however long it lasts; Play goes on with the rest of its delay.
// Show tells of a frame shown from elsewhere: playback goes on after it, with the page path's
// pixels, also when that is a jump back.
TEST(FrameSource, PauseHoldsAndShowMovesTheFrameShown)
{
	animation_files::GifAnimation gif;
	gif.width = gif.height = 24;
	for (int i = 0; i < 10; i++)
		gif.frames.push_back(Rect(i, i, 12, 12, 1, 1, i));
	gif.frames[0] = Rect(0, 0, 24, 24, 1, -1, 0);
	const Bytes file = animation_files::BuildGif(gif);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	const std::vector<Pixels> pages = Pages(file, 10);
	FakeClock clock;
	Player player(animation, clock);
	player.Source().Play();
	int32 frame = -1;
	ASSERT_TRUE(player.Take(1, &frame));
	ASSERT_TRUE(player.Take(2, &frame));
	// Paused 10 ms into frame 2, for a long time.
	const bigtime_t pausedAt = player.Begins(2) + 10000;
	clock.Set(pausedAt);
	player.Source().Pause();
	EXPECT_FALSE(player.Source().Playing());
	std::unique_ptr<BBitmap> none;
	for (const bigtime_t later : {player.Begins(3), player.Begins(9), player.Begins(40)}) {
		clock.Set(later);
		EXPECT_EQ(player.Source().TakeFrame(&none, &frame), B_WOULD_BLOCK);
	}
	EXPECT_EQ(player.Source().ShownFrame(), 2);
	// Played again: frame 3 comes 30 ms later, the rest of frame 2's delay.
	const bigtime_t resumedAt = player.Begins(40);
	player.Source().Play();
	player.Shift(resumedAt - pausedAt);
	ASSERT_TRUE(player.Take(3, &frame));
	EXPECT_EQ(frame, 3);
	EXPECT_TRUE(Of(*player.Shown()) == pages[3]);

	// Frame 8 shown from elsewhere, then frame 1: each time the next frame is the page after.
	for (const int32 shown : {8, 1}) {
		SCOPED_TRACE(shown);
		player.Source().Show(shown);
		EXPECT_EQ(player.Source().ShownFrame(), shown);
		const bigtime_t now = clock.Now();
		player.Source().Play();
		player.Restart(now, shown);
		ASSERT_TRUE(player.Take(shown + 1, &frame));
		EXPECT_EQ(frame, shown + 1);
		EXPECT_TRUE(Of(*player.Shown()) == pages[size_t(shown + 1)]);
	}
}

// After a jump back in an animation that has no key frame (every frame transparent over the
// last), the next frame is further from the first than one page decode may composite: the
// source reaches it from the first frame a few frames a decode, and it is still the page.
TEST(FrameSource, AFrameOutOfOneDecodesReachIsReachedInSteps)
{
	animation_files::GifAnimation gif;
	gif.width = gif.height = 1024;
	const int frames = 80; // 80 canvases of work: past one decode's bound of 65
	for (int i = 0; i < frames; i++) {
		animation_files::GifFrame f = Rect(0, 0, 1024, 1024, 1, 0, i);
		f.pixel = [i](int x, int y) { return (x / 16 + y / 64 + i) % 16; };
		gif.frames.push_back(f);
	}
	const Bytes file = animation_files::BuildGif(gif);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	const int32 target = 72;
	AnimationCache::Clear();
	Pixels expected;
	for (int32 page = 1; page <= target + 1; page++)
		expected = Page(file, page);
	{
		// Decoded at once, the page is past the bound.
		AnimationCache::Clear();
		BMemoryIO io(file.data(), file.size());
		BMessage extension;
		extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, target + 1);
		BBitmapStream out;
		ASSERT_EQ(BTranslatorRoster::Default()->Translate(&io, nullptr, &extension, &out,
		                                                  B_TRANSLATOR_BITMAP),
		          B_DECODE_WORK_LIMIT);
	}
	FakeClock clock;
	Player player(animation, clock, target - 1);
	player.Source().Play();
	int32 frame = -1;
	ASSERT_TRUE(player.Take(target, &frame));
	EXPECT_EQ(frame, target);
	EXPECT_TRUE(Of(*player.Shown()) == expected);
	EXPECT_GT(player.Source().GetFigures().decoded, target / 8);
}

// A thousand frames played cost the frame the taker holds and two canvases of the source's:
// never more than one frame decoded ahead, one canvas kept between frames.
TEST(FrameSource, AThousandFramesKeepARingOfTwoCanvases)
{
	const int width = 1024, height = 768;
	const size_t canvas = size_t(width) * height * 4;
	animation_files::GifAnimation gif;
	gif.width = width;
	gif.height = height;
	gif.frames.push_back(Rect(0, 0, width, height, 1, -1, 0));
	for (int i = 1; i < 1000; i++)
		gif.frames.push_back(Rect((i * 37) % (width - 64), (i * 23) % (height - 64), 64, 64,
		                          i % 5 == 0 ? 2 : 1, -1, i));
	const Bytes file = animation_files::BuildGif(gif);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	FakeClock clock;
	Player player(animation, clock);
	// Every allocation is counted where the allocation hooks see the pixels too (AddressSanitizer,
	// where pixels come from calloc); where they do not (ThreadSanitizer, whose shadow memory also
	// blurs the resident figures) the peak is only printed; elsewhere the kernel's high-water
	// mark measures it.
#ifdef KIT_PIXELS_FROM_CALLOC
	const bool counted = allocation_counter::Available();
#else
	const bool counted = false;
#endif
	const bool measured = counted || !allocation_counter::Available();
	size_t baseline = 0;
	if (counted) {
		allocation_counter::Start();
	} else {
		std::ofstream("/proc/self/clear_refs") << "5";
		baseline = size_t(kit::ProcessMemory::Now().residentKiB);
	}
	player.Source().Play();
	for (int64 step = 1; step < 1000; step++) {
		int32 frame = -1;
		ASSERT_TRUE(player.Take(step, &frame)) << step;
		const FrameSource::Figures figures = player.Source().GetFigures();
		ASSERT_LE(figures.decoded, figures.taken + 1);
		ASSERT_EQ(figures.sessionBytes, canvas);
	}
	const size_t high = size_t(kit::ProcessMemory::Now().peakKiB);
	const size_t peak =
	    counted ? allocation_counter::Peak() : (high > baseline ? high - baseline : 0) * 1024;
	std::printf("[ ring     ] 1000 frames of %d x %d: peak %.1f MB (%s), canvas %.1f MB\n", width,
	            height, double(peak) / (1 << 20), counted ? "allocations" : "resident",
	            double(canvas) / (1 << 20));
	// The frame held, the one decoded ahead, the canvas kept, and a little for the decodes.
	const size_t slack = counted ? size_t(1) << 20 : size_t(12) << 20;
	if (measured) {
		EXPECT_LE(peak, 3 * canvas + slack);
	}
}

// Ten thousand frames of no delay: each is shown for a tenth of a second, and the source
// decodes one frame ahead of the one shown, never more.
TEST(FrameSource, AFloodOfZeroDelaysPlaysAtTenFramesASecond)
{
	const Bytes file = flood_files::GIFFrames(10000);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	ASSERT_EQ(animation.timing.FrameCount(), 10000);
	FakeClock clock;
	Player player(animation, clock);
	player.Source().Play();
	std::unique_ptr<BBitmap> none;
	for (int64 step = 1; step <= 30; step++) {
		EXPECT_EQ(player.Begins(step) - player.Begins(step - 1), 100000);
		clock.Set(player.Begins(step) - 50000);
		int32 frame = -1;
		EXPECT_EQ(player.Source().TakeFrame(&none, &frame), B_WOULD_BLOCK);
		ASSERT_TRUE(player.Take(step, &frame));
		const FrameSource::Figures figures = player.Source().GetFigures();
		EXPECT_LE(figures.decoded, figures.taken + 1);
	}
}

// A frame that cannot be decoded stops playback with the reason; the frame shown stays, and
// nothing more is decoded.
TEST(FrameSource, ADamagedFrameStopsPlayback)
{
	Bytes file = flood_files::WebPFrames(6, 64);
	// Frame 4's VP8L signature, after its ANMF header, its frame header and its chunk header.
	const uint8_t tag[] = {'A', 'N', 'M', 'F'};
	auto at = file.begin();
	for (int frame = 0; frame < 4; frame++)
		at = std::search(at + (frame > 0 ? 4 : 0), file.end(), tag, tag + 4);
	ASSERT_NE(at, file.end());
	ASSERT_EQ(at[8 + 16 + 8], 0x2f);
	at[8 + 16 + 8] = 0;
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	FakeClock clock;
	Player player(animation, clock);
	player.Source().Play();
	int32 frame = -1;
	ASSERT_TRUE(player.Take(1, &frame));
	ASSERT_TRUE(player.Take(2, &frame));
	clock.Set(player.Begins(3));
	ASSERT_TRUE(player.Told().WaitForStopped());
	EXPECT_EQ(player.Told().Stops(), std::vector<status_t>{B_ILLEGAL_DATA});
	EXPECT_EQ(player.Source().ShownFrame(), 2);
	EXPECT_FALSE(player.Source().Playing());
	const int64 decoded = player.Source().GetFigures().decoded;
	clock.Set(player.Begins(5));
	std::unique_ptr<BBitmap> none;
	EXPECT_EQ(player.Source().TakeFrame(&none, &frame), B_WOULD_BLOCK);
	EXPECT_EQ(player.Source().GetFigures().decoded, decoded);
}

// A canvas too large for the decode limit with small frames: the first frame played fails as its
// page does, before a canvas is allocated, and playback stops with that reason.
TEST(FrameSource, AGiantCanvasStopsAsItsPageFails)
{
	animation_files::GifAnimation gif;
	gif.width = gif.height = 65535;
	gif.frames = {Rect(0, 0, 8, 8, 1, -1, 0), Rect(8, 8, 8, 8, 1, -1, 1),
	              Rect(0, 8, 8, 8, 1, -1, 2)};
	const Bytes file = animation_files::BuildGif(gif);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	const status_t paged = translation_test::RosterDecodeBytes(file, 2).status;
	ASSERT_NE(paged, B_OK);
	FakeClock clock;
	Player player(animation, clock);
	player.Source().Play();
	clock.Set(player.Begins(1));
	ASSERT_TRUE(player.Told().WaitForStopped());
	EXPECT_EQ(player.Told().Stops(), std::vector<status_t>{paged});
	EXPECT_TRUE(player.Told().Due().empty());
	EXPECT_EQ(player.Source().GetFigures().sessionBytes, 0u);
}

// How much of a stream was read, and a mark whose passing a test waits for.
class ReadMark
{
public:
	explicit ReadMark(uint64_t mark) : fMark(mark) {}
	void Add(uint64_t bytes)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fRead += bytes;
		if (fRead >= fMark)
			fPassed.notify_all();
	}
	bool WaitForMark()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fPassed.wait_for(lock, std::chrono::microseconds(kGenerous),
		                        [&] { return fRead >= fMark; });
	}
	uint64_t Read() const
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fRead;
	}

private:
	uint64_t fMark;
	mutable std::mutex fLock;
	std::condition_variable fPassed;
	uint64_t fRead = 0;
};

// A stream over bytes in memory that counts what is read of it.
class MarkedIO : public BPositionIO
{
public:
	MarkedIO(const Bytes& bytes, ReadMark& mark) : fIO(bytes.data(), bytes.size()), fMark(mark) {}
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		const ssize_t n = fIO.ReadAt(position, buffer, size);
		if (n > 0)
			fMark.Add(uint64_t(n));
		return n;
	}
	ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
	off_t Seek(off_t position, uint32 mode) override { return fIO.Seek(position, mode); }
	off_t Position() const override { return fIO.Position(); }

private:
	BMemoryIO fIO;
	ReadMark& fMark;
};

// Destroying the source while it decodes a large frame stops that decode within a band of rows:
// the frame's data is read only in part.
TEST(FrameSource, DestroyingTheSourceCancelsItsDecode)
{
	const int side = 2048;
	animation_files::GifAnimation gif;
	gif.width = gif.height = side;
	gif.colors = 256;
	gif.frames.push_back(Rect(0, 0, 8, 8, 1, -1, 0));
	animation_files::GifFrame big = Rect(0, 0, side, side, 1, -1, 1);
	big.pixel = [](int x, int y) { return (x * 7 + y * 13 + (x * y) / 5) % 251; };
	gif.frames.push_back(big);
	const Bytes file = animation_files::BuildGif(gif);
	ASSERT_GT(file.size(), size_t(1) << 20);
	const Animation animation = Identify(file);
	ASSERT_TRUE(animation.ok);
	// The decode reads the file once to count its frames, then again to draw them: the mark is
	// an eighth of the way into drawing the large frame.
	ReadMark mark(file.size() + file.size() / 8);
	FakeClock clock;
	auto player =
	    std::make_unique<Player>(animation, clock, 0, std::make_unique<MarkedIO>(file, mark));
	player->Source().Play();
	ASSERT_TRUE(mark.WaitForMark());
	const auto start = std::chrono::steady_clock::now();
	player.reset();
	const double seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	std::printf("[ cancel   ] the decode of a %d x %d frame stopped %.1f ms after the source "
	            "was destroyed, %.0f%% of its data read\n",
	            side, side, seconds * 1000,
	            100.0 * double(mark.Read() - file.size()) / double(file.size()));
	EXPECT_LT(mark.Read(), 2 * file.size() - file.size() / 4);
}

} // namespace

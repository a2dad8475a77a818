// What Identify and Describe report of an animation's timing ("/frameDelay", "/loopCount"):
// GIF delays from the graphics control blocks and the looping extension's count as plays, WebP
// durations from the frame headers and the ANIM chunk's count; nothing for stills, multi-page
// files that are no animations, or a message reused after an animation; at most one delay per
// page within the cap.
#include <gtest/gtest.h>

#include "../../bench/AnimationFiles.h"
#include "../../bench/FloodFiles.h"
#include "DataIO.h"
#include "FileBuilders.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"
#include "translators/Translator.h"

namespace
{

using animation_files::Bytes;

struct Reported {
	status_t status = B_ERROR;
	bool animation = false;
	std::vector<int32> delays;
	bool hasLoop = false;
	int32 loop = 0;
};

Reported Identify(const Bytes& file, BMessage* reuse = nullptr)
{
	BMessage own;
	BMessage& extension = reuse != nullptr ? *reuse : own;
	BMemoryIO io(file.data(), file.size());
	translator_info info{};
	Reported r;
	r.status = BTranslatorRoster::Default()->Identify(&io, &extension, &info, 0, nullptr,
	                                                  B_TRANSLATOR_BITMAP);
	type_code type = 0;
	int32 count = 0;
	r.animation = extension.GetInfo(B_TRANSLATOR_EXT_FRAME_DELAY, &type, &count) == B_OK;
	for (int32 i = 0; r.animation && i < count; i++) {
		int32 delay = -1;
		EXPECT_EQ(extension.FindInt32(B_TRANSLATOR_EXT_FRAME_DELAY, i, &delay), B_OK);
		r.delays.push_back(delay);
	}
	r.hasLoop = extension.FindInt32(B_TRANSLATOR_EXT_LOOP_COUNT, &r.loop) == B_OK;
	return r;
}

animation_files::GifAnimation Gif(const std::vector<int>& delays, int repetitions)
{
	animation_files::GifAnimation gif;
	gif.width = 8;
	gif.height = 6;
	gif.repetitions = repetitions;
	for (const int d : delays) {
		animation_files::GifFrame f;
		f.width = 8;
		f.height = 6;
		f.delay = d;
		gif.frames.push_back(f);
	}
	return gif;
}

std::vector<std::vector<uint8_t>> Pictures(int count, int width, int height)
{
	std::vector<std::vector<uint8_t>> frames;
	for (int i = 0; i < count; i++)
		frames.push_back(translation_test::TestPicture(width, height + i, false).rgba);
	for (auto& f : frames)
		f.resize(size_t(width) * height * 4);
	return frames;
}

TEST(TimingFields, GIFDelaysAndLoops)
{
	struct Case {
		const char* name;
		Bytes file;
		std::vector<int32> delays; // milliseconds; empty: no animation
		int32 loop;                // -1: no "/loopCount"
	};
	animation_files::GifAnimation animexts = Gif({5, 5}, 3);
	animexts.animexts = true;
	const Case cases[] = {
	    {"delays, no looping extension: the file says nothing",
	     animation_files::BuildGif(Gif({10, 0, 1, 250}, -1)),
	     {100, 0, 10, 2500},
	     -1},
	    {"looping for ever", animation_files::BuildGif(Gif({4, 4}, 0)), {40, 40}, 0},
	    {"one repetition: two plays", animation_files::BuildGif(Gif({4, 4}, 1)), {40, 40}, 2},
	    {"65535 repetitions", animation_files::BuildGif(Gif({4, 4}, 65535)), {40, 40}, 65536},
	    {"the looping extension under its other name",
	     animation_files::BuildGif(animexts),
	     {50, 50},
	     4},
	    {"a frame without a graphics control block",
	     animation_files::BuildGif(Gif({7, -1, 3}, 0)),
	     {70, 0, 30},
	     0},
	    {"one frame: a still", animation_files::BuildGif(Gif({20}, 0)), {}, -1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.file.empty());
		const Reported r = Identify(c.file);
		ASSERT_EQ(r.status, B_OK);
		EXPECT_EQ(r.animation, !c.delays.empty());
		EXPECT_EQ(r.delays, c.delays);
		EXPECT_EQ(r.hasLoop, c.loop >= 0);
		if (c.loop >= 0) {
			EXPECT_EQ(r.loop, c.loop);
		}
	}
}

TEST(TimingFields, WebPDurationsAndLoops)
{
	struct Case {
		const char* name;
		Bytes file;
		std::vector<int32> delays;
		int32 loop;
	};
	const auto frames = Pictures(3, 24, 16);
	const Case cases[] = {
	    {"lossless, for ever",
	     animation_files::BuildWebPAnimation(24, 16, frames, {30, 70, 1000}, 0, true),
	     {30, 70, 1000},
	     0},
	    {"lossy, three plays",
	     animation_files::BuildWebPAnimation(24, 16, frames, {5, 0, 120}, 3, false),
	     {5, 0, 120},
	     3},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.file.empty());
		const Reported r = Identify(c.file);
		ASSERT_EQ(r.status, B_OK);
		EXPECT_TRUE(r.animation);
		EXPECT_EQ(r.delays, c.delays);
		EXPECT_TRUE(r.hasLoop);
		EXPECT_EQ(r.loop, c.loop);
	}
	// A still WebP, and an animated one of one frame, are no animations.
	const Bytes still =
	    translation_test::BuildWebP(translation_test::TestPicture(9, 7, false), false, {});
	const Bytes single =
	    animation_files::BuildWebPAnimation(24, 16, Pictures(1, 24, 16), {50}, 0, true);
	for (const Bytes* file : {&still, &single}) {
		const Reported r = Identify(*file);
		ASSERT_EQ(r.status, B_OK);
		EXPECT_FALSE(r.animation);
		EXPECT_FALSE(r.hasLoop);
	}
}

// JPEG XL durations in ticks of the file's own rate, made milliseconds (rounded down), and the
// basic information's loop count; a still image reports nothing.
TEST(TimingFields, JXLDurationsAndLoops)
{
	struct Case {
		const char* name;
		std::vector<uint32_t> ticks;
		uint32_t numerator, denominator, loops;
		std::vector<int32> delays; // of the frames shown
	};
	// A frame of duration 0 is a layer of the next one shown, not a frame of its own.
	const Case cases[] = {
	    {"ten ticks a second, for ever", {1, 3, 20}, 10, 1, 0, {100, 300, 2000}},
	    {"1000/1001 ticks a second, twice", {1, 2, 0, 7}, 1000, 1001, 2, {1001, 2002, 7007}},
	    {"three ticks a second, rounded down", {1, 2}, 3, 1, 5, {333, 666}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		translation_test::JXLOptions options;
		options.durations = c.ticks;
		options.ticksNumerator = c.numerator;
		options.ticksDenominator = c.denominator;
		options.loops = c.loops;
		std::vector<translation_test::RgbaImage> frames;
		for (size_t i = 0; i < c.ticks.size(); i++)
			frames.push_back(translation_test::TestPicture(12, 8, i % 2 == 0));
		const Bytes file = translation_test::BuildJXL(frames, options);
		ASSERT_FALSE(file.empty());
		const Reported r = Identify(file);
		ASSERT_EQ(r.status, B_OK);
		EXPECT_TRUE(r.animation);
		EXPECT_EQ(r.delays, c.delays);
		EXPECT_TRUE(r.hasLoop);
		EXPECT_EQ(r.loop, int32(c.loops));
	}
	const Bytes still =
	    translation_test::BuildJXL({translation_test::TestPicture(9, 7, false)}, {});
	const Reported r = Identify(still);
	ASSERT_EQ(r.status, B_OK);
	EXPECT_FALSE(r.animation);
	EXPECT_FALSE(r.hasLoop);
}

// AVIF sequence durations in the track's timescale, made milliseconds (rounded down); libavif
// 0.11 reads no loop count, so none is reported. A sequence's frames are its pages, also where
// the file has a still image (its first frame) beside the track; a still AVIF is no animation.
TEST(TimingFields, AVIFSequenceDurations)
{
	struct Case {
		const char* name;
		std::vector<uint64_t> durations;
		uint64_t timescale;
		std::vector<int32> delays;
	};
	const Case cases[] = {
	    {"milliseconds", {200, 300, 5}, 1000, {200, 300, 5}},
	    {"thirty a second", {1, 2, 3, 30}, 30, {33, 66, 100, 1000}},
	    {"a 90 kHz clock", {9000, 4500}, 90000, {100, 50}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		translation_test::AVIFSequenceOptions options;
		options.durations = c.durations;
		options.timescale = c.timescale;
		std::vector<translation_test::RgbaImage> frames;
		for (size_t i = 0; i < c.durations.size(); i++)
			frames.push_back(translation_test::TestPicture(16, 12, false));
		const Bytes file = translation_test::BuildAVIFSequence(frames, options);
		ASSERT_FALSE(file.empty());
		const Reported r = Identify(file);
		ASSERT_EQ(r.status, B_OK);
		EXPECT_TRUE(r.animation);
		EXPECT_EQ(r.delays, c.delays);
		EXPECT_FALSE(r.hasLoop);
		EXPECT_EQ(translation_test::RosterDecodeBytes(file, int32(c.durations.size())).status,
		          B_OK);
		EXPECT_NE(translation_test::RosterDecodeBytes(file, int32(c.durations.size()) + 1).status,
		          B_OK);
	}
	const Bytes still = translation_test::BuildAVIFSequence(
	    {translation_test::TestPicture(16, 12, false)}, translation_test::AVIFSequenceOptions());
	ASSERT_FALSE(still.empty());
	const Reported r = Identify(still);
	ASSERT_EQ(r.status, B_OK);
	EXPECT_FALSE(r.animation);
}

// The data of frame `frame`'s pixels (the sub-blocks after its image descriptor) overwritten with
// codes no GIF encoder writes; the blocks themselves stay whole.
Bytes WithGarbledPixels(Bytes gif, int frame)
{
	size_t at = 13;
	if (gif[10] & 0x80)
		at += 3 * (size_t(2) << (gif[10] & 7));
	auto skipBlocks = [&] {
		while (at < gif.size() && gif[at] != 0)
			at += size_t(gif[at]) + 1;
		at++;
	};
	for (int image = 0; at < gif.size() && gif[at] != ';';) {
		if (gif[at] == '!') {
			at += 2;
			skipBlocks();
			continue;
		}
		const uint8_t flags = gif[at + 9];
		at += 10;
		if (flags & 0x80)
			at += 3 * (size_t(2) << (flags & 7));
		at++; // the code size
		if (image++ == frame) {
			for (size_t i = 1; i <= gif[at]; i++)
				gif[at + i] = 0xff;
			break;
		}
		skipBlocks();
	}
	return gif;
}

// Identify reads the timing without decoding a frame: a frame that cannot be decoded is still
// counted, with its delay.
TEST(TimingFields, IdentifyDecodesNoFrame)
{
	const Bytes file = WithGarbledPixels(animation_files::BuildGif(Gif({3, 6, 9}, 0)), 1);
	const Reported r = Identify(file);
	ASSERT_EQ(r.status, B_OK);
	EXPECT_EQ(r.delays, (std::vector<int32>{30, 60, 90}));
	EXPECT_EQ(translation_test::RosterDecodeBytes(file, 1).status, B_OK);
	EXPECT_NE(translation_test::RosterDecodeBytes(file, 2).status, B_OK);
}

// Pages that are no frames, and a message reused after an animation: nothing of the animation
// stays.
TEST(TimingFields, OnlyAnimationsReportTiming)
{
	const Bytes animation = animation_files::BuildGif(Gif({4, 8, 12}, 2));
	const Bytes tiff = flood_files::TIFFChain(3);
	const Bytes png = translation_test::BuildPNG(translation_test::TestPicture(5, 5, false), {});
	BMessage reused;
	ASSERT_TRUE(Identify(animation, &reused).animation);
	for (const Bytes* file : {&tiff, &png}) {
		const Reported r = Identify(*file, &reused);
		ASSERT_EQ(r.status, B_OK);
		EXPECT_FALSE(r.animation);
		EXPECT_FALSE(r.hasLoop);
	}
}

// A file of more frames than the cap reports a delay for each page within it, and Describe the
// delay of the page asked for.
TEST(TimingFields, DelaysStopAtThePageCap)
{
	constexpr int32 kCap = B_TRANSLATOR_MAX_DOCUMENT_COUNT;
	for (const Bytes& file :
	     {flood_files::GIFFrames(kCap + 5), flood_files::WebPFrames(kCap + 5, 8)}) {
		const Reported r = Identify(file);
		ASSERT_EQ(r.status, B_OK);
		EXPECT_EQ(r.delays.size(), size_t(kCap));
	}
	const Bytes gif = animation_files::BuildGif(Gif({4, 8, 12}, 2));
	for (int32 page = 1; page <= 3; page++) {
		SCOPED_TRACE(page);
		BMemoryIO io(gif.data(), gif.size());
		BMessage extension;
		extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
		translator_info info{};
		image_description description{};
		ASSERT_EQ(kit::RosterAccess::Describe(BTranslatorRoster::Default(), &io, &extension, &info,
		                                      &description),
		          B_OK);
		EXPECT_TRUE(description.animated);
		EXPECT_EQ(description.frameDelay, 40 * page);
		EXPECT_EQ(description.loopCount, 3);
	}
	const Bytes png = translation_test::BuildPNG(translation_test::TestPicture(5, 5, false), {});
	BMemoryIO io(png.data(), png.size());
	BMessage extension;
	translator_info info{};
	image_description description{};
	ASSERT_EQ(kit::RosterAccess::Describe(BTranslatorRoster::Default(), &io, &extension, &info,
	                                      &description),
	          B_OK);
	EXPECT_FALSE(description.animated);
	EXPECT_EQ(description.frameDelay, 0);
}

} // namespace

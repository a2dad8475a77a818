// The animation player on a clock the test moves: frames are told to the view's looper and taken
// in order as pages, holds keep them back (a hidden window gets none, a stopped player none until
// it resumes from the page shown), a message of an earlier file is refused, and a file that is no
// animation does not play.
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "../../bench/AnimationFiles.h"
#include "AnimationPlayer.h"
#include "Bitmap.h"
#include "Entry.h"
#include "FakeFrameClock.h"
#include "File.h"
#include "Looper.h"
#include "Message.h"
#include "TestUtil.h"
#include "TranslatorRoster.h"

namespace
{

using pictra_test::FakeClock;
constexpr auto kGenerous = std::chrono::seconds(60);

// The view's looper: keeps the frame messages it gets.
class Target : public BLooper
{
public:
	Target() : BLooper("target") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgAnimationFrame) {
			BLooper::MessageReceived(message);
			return;
		}
		std::lock_guard<std::mutex> lock(fLock);
		fMessages.push_back(*message);
		fChanged.notify_all();
	}
	// Waits for the `count`-th message; false after kGenerous.
	bool WaitFor(size_t count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, kGenerous, [&] { return fMessages.size() >= count; });
	}
	BMessage At(size_t index)
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages.at(index);
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fMessages.size();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<BMessage> fMessages;
};

// A GIF of `frames` frames of `delay` hundredths each, each frame one colour of its own.
std::filesystem::path WriteGif(const std::filesystem::path& dir, int frames, int delay)
{
	animation_files::GifAnimation gif;
	gif.width = gif.height = 8;
	for (int i = 0; i < frames; i++) {
		animation_files::GifFrame f;
		f.width = f.height = 8;
		f.delay = delay;
		f.pixel = [i](int, int) { return i + 1; };
		gif.frames.push_back(f);
	}
	auto path = dir / "frames.gif";
	pictra_test::WriteFileBytes(path, animation_files::BuildGif(gif));
	return path;
}

struct Identified {
	entry_ref ref;
	translator_info info{};
	AnimationTiming timing;
};

Identified Identify(const std::filesystem::path& path)
{
	Identified id;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &id.ref), B_OK);
	BFile file(&id.ref, B_READ_ONLY);
	BMessage extension;
	EXPECT_EQ(BTranslatorRoster::Default()->Identify(&file, &extension, &id.info, 0, nullptr,
	                                                 B_TRANSLATOR_BITMAP),
	          B_OK);
	AnimationTiming::FromExtension(extension, &id.timing);
	return id;
}

class AnimationPlayerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fTarget = new Target();
		fTarget->Run();
		fPlayer = std::make_unique<AnimationPlayer>(BMessenger(fTarget), &fClock);
	}
	void TearDown() override
	{
		fPlayer.reset();
		fTarget->Lock();
		fTarget->Quit();
	}

	// Moves the clock by `by` and waits for the `count`-th frame message.
	bool Advance(bigtime_t by, size_t count)
	{
		fClock.Set(fClock.Now() + by);
		return fTarget->WaitFor(count);
	}

	FakeClock fClock;
	Target* fTarget = nullptr;
	std::unique_ptr<AnimationPlayer> fPlayer;
	std::unique_ptr<BBitmap> fShown;
};

TEST_F(AnimationPlayerTest, FramesAreToldAndTakenAsPages)
{
	const Identified id = Identify(WriteGif(pictra_test::MakeScratchDir("player"), 3, 20));
	ASSERT_EQ(id.timing.FrameCount(), 3);
	ASSERT_TRUE(fPlayer->Start(id.ref, id.info, id.timing, 1));
	EXPECT_TRUE(fPlayer->Playing());
	EXPECT_EQ(fPlayer->LoopDuration(), 600000);
	int32 page = 0;
	uint32 previous = 0;
	for (size_t i = 1; i <= 4; i++) {
		ASSERT_TRUE(Advance(200000, i));
		const BMessage message = fTarget->At(i - 1);
		ASSERT_EQ(fPlayer->TakeFrame(&message, &fShown, &page), B_OK);
		EXPECT_EQ(page, int32(i % 3) + 1);
		ASSERT_NE(fShown, nullptr);
		ASSERT_EQ(fShown->Bounds(), BRect(0, 0, 7, 7));
		// Each frame is a colour of its own.
		const uint32 pixel = *static_cast<const uint32*>(fShown->Bits());
		EXPECT_NE(pixel, previous) << "frame " << i;
		previous = pixel;
	}
	// A message taken once hands over nothing again.
	const BMessage last = fTarget->At(3);
	EXPECT_EQ(fPlayer->TakeFrame(&last, &fShown, &page), B_WOULD_BLOCK);
}

TEST_F(AnimationPlayerTest, HoldsKeepFramesBack)
{
	const Identified id = Identify(WriteGif(pictra_test::MakeScratchDir("player"), 4, 10));
	ASSERT_TRUE(fPlayer->Start(id.ref, id.info, id.timing, 1));
	ASSERT_TRUE(Advance(100000, 1));
	const BMessage first = fTarget->At(0);
	// Hidden: the frame due is not handed over, and no other comes however long it lasts.
	fPlayer->SetHold(AnimationPlayer::kHidden, true);
	EXPECT_FALSE(fPlayer->Playing());
	int32 page = 0;
	EXPECT_EQ(fPlayer->TakeFrame(&first, &fShown, &page), B_WOULD_BLOCK);
	fClock.Set(fClock.Now() + 10 * 1000000);
	// Shown again: the frame held back is due again at once.
	fPlayer->SetHold(AnimationPlayer::kHidden, false);
	ASSERT_TRUE(fTarget->WaitFor(2));
	const BMessage again = fTarget->At(1);
	ASSERT_EQ(fPlayer->TakeFrame(&again, &fShown, &page), B_OK);
	EXPECT_EQ(page, 2);
	// A page command stops it on that page: no frame until it resumes, then the next page's.
	fPlayer->ShowPage(4);
	EXPECT_TRUE(fPlayer->Held(AnimationPlayer::kStopped));
	fClock.Set(fClock.Now() + 10 * 1000000);
	const size_t told = fTarget->Count();
	fPlayer->SetHold(AnimationPlayer::kHidden, true);
	fPlayer->SetHold(AnimationPlayer::kHidden, false);
	EXPECT_FALSE(fPlayer->Playing());
	fPlayer->Resume();
	ASSERT_TRUE(Advance(100000, told + 1));
	const BMessage next = fTarget->At(told);
	ASSERT_EQ(fPlayer->TakeFrame(&next, &fShown, &page), B_OK);
	EXPECT_EQ(page, 1);
}

TEST_F(AnimationPlayerTest, AnEarlierFilesMessageIsRefused)
{
	const Identified id = Identify(WriteGif(pictra_test::MakeScratchDir("player"), 2, 10));
	ASSERT_TRUE(fPlayer->Start(id.ref, id.info, id.timing, 1));
	ASSERT_TRUE(Advance(100000, 1));
	const BMessage old = fTarget->At(0);
	ASSERT_TRUE(fPlayer->Start(id.ref, id.info, id.timing, 1));
	int32 page = 0;
	EXPECT_EQ(fPlayer->TakeFrame(&old, &fShown, &page), B_WOULD_BLOCK);
	fPlayer->Stop();
	EXPECT_FALSE(fPlayer->Active());
	EXPECT_EQ(fPlayer->TakeFrame(&old, &fShown, &page), B_WOULD_BLOCK);
	// A still image (no timing) and a page past the frames do not play.
	EXPECT_FALSE(fPlayer->Start(id.ref, id.info, AnimationTiming(), 1));
	EXPECT_FALSE(fPlayer->Start(id.ref, id.info, id.timing, 3));
	EXPECT_FALSE(fPlayer->Active());
}

} // namespace

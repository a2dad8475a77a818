// An animated GIF in the view, on a clock the test moves: its frames replace the image as pages
// (the caption and the status name them, the undo record stays); every page command stops it on
// its page, and so does a command on the pixels; with "Play Animations" off it shows as a still
// page, as before; a minimised window draws no frames until it is restored; a slide show gives
// the animation one whole play, within three times its delay.
#include "../../bench/AnimationFiles.h"
#include "BitmapStream.h"
#include "FakeFrameClock.h"
#include "File.h"
#include "PictraMessages.h"
#include "TestUtil.h"
#include "TranslatorRoster.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

constexpr bigtime_t kFrame = 100000; // each frame's delay

bool SameColour(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The colour of page `page` of `path`, as the page path decodes it (its top-left pixel).
rgb_color PageColour(const fs::path& path, int32 page)
{
	BFile file(path.c_str(), B_READ_ONLY);
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
	BBitmapStream out;
	rgb_color colour{0, 0, 0, 0};
	BBitmap* bitmap = nullptr;
	if (BTranslatorRoster::Default()->Translate(&file, nullptr, &extension, &out,
	                                            B_TRANSLATOR_BITMAP) != B_OK ||
	    out.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr)
		return colour;
	const auto* bgra = static_cast<const uint8*>(bitmap->Bits());
	colour = {bgra[2], bgra[1], bgra[0], 255};
	delete bitmap;
	return colour;
}

// A GIF of three frames of one colour each, `delay` hundredths of a second each, looping.
void WriteAnimation(const fs::path& path, int delay = 10)
{
	animation_files::GifAnimation gif;
	gif.width = 40;
	gif.height = 30;
	gif.colors = 4;
	gif.repetitions = 0;
	for (int i = 0; i < 3; i++) {
		animation_files::GifFrame f;
		f.width = 40;
		f.height = 30;
		f.delay = delay;
		f.pixel = [i](int, int) { return i + 1; };
		gif.frames.push_back(f);
	}
	pictra_test::WriteFileBytes(path, animation_files::BuildGif(gif));
}

class AnimationViewTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(120, 100);
		Run([&] { View()->SetAnimationClock(&clock); });
		WriteAnimation(dir / "frames.gif");
		for (int32 page = 1; page <= 3; page++)
			colours[page - 1] = PageColour(dir / "frames.gif", page);
		ASSERT_FALSE(SameColour(colours[0], colours[1]));
		ASSERT_FALSE(SameColour(colours[1], colours[2]));
	}
	void TearDown() override
	{
		// The player (and its thread, which waits on the clock) goes with the view.
		ViewTest::TearDown();
	}

	int32 Page()
	{
		int32 page = 0;
		Run([&] { page = View()->CurrentPage(); });
		return page;
	}
	// Moves the clock one frame on and waits until the view shows page `page` (at a pixel of the
	// image, which lies 17 units in from the view's left-top).
	bool FrameTo(int32 page)
	{
		clock.Set(clock.Now() + kFrame);
		return WaitFor([&] { return Page() == page; }) &&
		       WaitFor([&] { return SameColour(ViewPixel(37, 32), colours[page - 1]); });
	}
	// Moves the clock on by many frames' time and lets the window handle what came: the page
	// shown must stay `page`.
	::testing::AssertionResult Stays(int32 page)
	{
		for (int i = 0; i < 5; i++) {
			clock.Set(clock.Now() + 7 * kFrame);
			Settle();
		}
		Settle();
		if (Page() != page)
			return ::testing::AssertionFailure() << "page " << Page() << ", wanted " << page;
		if (!SameColour(ViewPixel(37, 32), colours[page - 1]))
			return ::testing::AssertionFailure() << "the view does not show frame " << page;
		return ::testing::AssertionSuccess();
	}

	pictra_test::FakeClock clock;
	rgb_color colours[3]; // of the pages of frames.gif
};

} // namespace

TEST_F(AnimationViewTest, FramesReplaceTheImageAsPages)
{
	ASSERT_EQ(Load(dir / "frames.gif"), B_OK);
	EXPECT_EQ(Page(), 1);
	EXPECT_TRUE(SameColour(ViewPixel(37, 32), colours[0]));
	ASSERT_TRUE(FrameTo(2));
	ASSERT_TRUE(FrameTo(3));
	BString caption;
	Run([&] { caption = View()->GetCaption(); });
	EXPECT_NE(caption.FindFirst(", 3/3, "), B_ERROR) << caption.String();
	EXPECT_TRUE(WaitFor([&] {
		const char* status = nullptr;
		return recorder.Last(kMsgUpdateStatus).FindString("status", &status) == B_OK &&
		       BString(status) == "GIF image, 3/3";
	}));
	// Round to the first frame again, the file and the image's place unchanged.
	ASSERT_TRUE(FrameTo(1));
	BString name;
	Run([&] { View()->GetName(&name); });
	EXPECT_EQ(name, "frames.gif");
	bool playing = false;
	Run([&] { playing = View()->IsPlayingAnimation(); });
	EXPECT_TRUE(playing);
}

// A frame that changes part of the picture: that part is drawn anew, the rest stays as it was.
TEST_F(AnimationViewTest, AFrameThatChangesPartOfThePictureIsDrawnWhole)
{
	animation_files::GifAnimation gif;
	gif.width = 40;
	gif.height = 30;
	gif.colors = 4;
	for (int i = 0; i < 3; i++) {
		animation_files::GifFrame f;
		f.width = i == 1 ? 10 : 40;
		f.height = i == 1 ? 8 : 30;
		f.left = i == 1 ? 20 : 0;
		f.top = i == 1 ? 12 : 0;
		f.delay = 10;
		f.pixel = [i](int, int) { return i + 1; };
		gif.frames.push_back(f);
	}
	const fs::path file = dir / "part.gif";
	pictra_test::WriteFileBytes(file, animation_files::BuildGif(gif));
	const rgb_color first = PageColour(file, 1), third = PageColour(file, 3);
	ASSERT_EQ(Load(file), B_OK);
	// Image pixel (x, y) lies at view (17 + x, 17 + y).
	clock.Set(clock.Now() + kFrame);
	ASSERT_TRUE(WaitFor([&] { return Page() == 2; }));
	EXPECT_TRUE(WaitFor([&] {
		return SameColour(ViewPixel(17 + 25, 17 + 15), colours[1]) &&
		       SameColour(ViewPixel(17 + 5, 17 + 5), first) &&
		       SameColour(ViewPixel(17 + 35, 17 + 25), first);
	}));
	clock.Set(clock.Now() + kFrame);
	ASSERT_TRUE(WaitFor([&] { return Page() == 3; }));
	EXPECT_TRUE(WaitFor([&] {
		return SameColour(ViewPixel(17 + 25, 17 + 15), third) &&
		       SameColour(ViewPixel(17 + 5, 17 + 5), third);
	}));
}

TEST_F(AnimationViewTest, EveryPageCommandStopsItOnItsPage)
{
	struct Case {
		const char* name;
		std::function<void(PictraView*)> command;
		int32 page; // the page it stops on, from page 2
	};
	const Case cases[] = {
	    {"Next Page", [](PictraView* v) { v->NextPage(); }, 3},
	    {"Previous Page", [](PictraView* v) { v->PrevPage(); }, 1},
	    {"First Page", [](PictraView* v) { v->FirstPage(); }, 1},
	    {"Last Page", [](PictraView* v) { v->LastPage(); }, 3},
	    {"Go To Page 3", [](PictraView* v) { v->GoToPage(3); }, 3},
	    {"Go To Page 2, the one shown", [](PictraView* v) { v->GoToPage(2); }, 2},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A file of its own: the same file shown again would keep the page shown.
		const fs::path file = dir / (std::string(c.name) + ".gif");
		fs::copy_file(dir / "frames.gif", file);
		ASSERT_EQ(Load(file), B_OK);
		ASSERT_TRUE(FrameTo(2));
		Run([&] { c.command(View()); });
		SettleLoads();
		EXPECT_TRUE(Stays(c.page));
		bool playing = true;
		Run([&] { playing = View()->IsPlayingAnimation(); });
		EXPECT_FALSE(playing);
	}
}

TEST_F(AnimationViewTest, CommandsOnThePixelsStopItFirst)
{
	struct Case {
		const char* name;
		std::function<void(PictraView*)> command;
	};
	const Case cases[] = {
	    {"the whole image taken (save, print, copy)", [](PictraView* v) { v->GetWholeBitmap(); }},
	    {"a turn", [](PictraView* v) { v->Rotate(90); }},
	    {"a copy of the selection",
	     [](PictraView* v) {
		     v->SelectAll();
		     v->CopySelectionToClipboard();
	     }},
	    {"a white rectangle (Clear)",
	     [](PictraView* v) {
		     v->SelectAll();
		     v->ClearSelection();
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// A file of its own: the same file shown again would keep the page shown.
		const fs::path file = dir / (std::string(c.name) + ".gif");
		fs::copy_file(dir / "frames.gif", file);
		ASSERT_EQ(Load(file), B_OK);
		ASSERT_TRUE(FrameTo(2));
		Run([&] { c.command(View()); });
		Settle();
		for (int i = 0; i < 5; i++) {
			clock.Set(clock.Now() + 7 * kFrame);
			Settle();
		}
		EXPECT_EQ(Page(), 2);
	}
}

TEST_F(AnimationViewTest, WithPlayingOffTheFramesArePagesAsBefore)
{
	Run([&] { View()->SetPlayAnimations(false); });
	ASSERT_EQ(Load(dir / "frames.gif"), B_OK);
	EXPECT_TRUE(Stays(1));
	const AnimationPlayer* player = nullptr;
	Run([&] { player = View()->Player(); });
	EXPECT_TRUE(player == nullptr || !player->Active());
	// The pages are there as pages.
	Run([&] { View()->NextPage(); });
	SettleLoads();
	EXPECT_TRUE(Stays(2));
	// On again, it plays from the page shown; off again, it stops there.
	Run([&] { View()->SetPlayAnimations(true); });
	Settle();
	ASSERT_TRUE(FrameTo(3));
	Run([&] { View()->SetPlayAnimations(false); });
	EXPECT_TRUE(Stays(3));
}

TEST_F(AnimationViewTest, AMinimisedWindowDrawsNoFrames)
{
	ASSERT_EQ(Load(dir / "frames.gif"), B_OK);
	ASSERT_TRUE(FrameTo(2));
	Driver().SetMinimized(WindowId(), true);
	Pulse();
	int32 draws = 0;
	Run([&] { draws = host->View()->DrawCount(); });
	EXPECT_TRUE(Stays(2));
	int32 after = 0;
	Run([&] { after = host->View()->DrawCount(); });
	EXPECT_EQ(after, draws);
	// Restored: the frames come again.
	Driver().SetMinimized(WindowId(), false);
	Pulse();
	EXPECT_TRUE(FrameTo(3));
}

TEST_F(AnimationViewTest, ASlideShowWaitsForOnePlayWithinThreeDelays)
{
	struct Case {
		const char* name;
		int delay;    // of each of the three frames, hundredths
		int32 pulses; // the slide show waits
	};
	// The slide show's delay is one second (ten pulses).
	const Case cases[] = {
	    {"shorter than the delay", 10, 10},
	    {"one play of two and a half seconds", 83, 25},
	    {"a play longer than three delays", 200, 30},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const fs::path folder = dir / std::to_string(c.delay);
		fs::create_directories(folder);
		WriteAnimation(folder / "a.gif", c.delay);
		ASSERT_TRUE(WriteImage(folder / "b.png", B_PNG_FORMAT, 10, 10, 1));
		Run([&] {
			View()->SetSlideShowDelay(1.0f);
			View()->StartSlideShow();
		});
		// Shown while the show runs: its wait begins now.
		ASSERT_EQ(Load(folder / "a.gif"), B_OK);
		Pulse(c.pulses - 1);
		BString name;
		Run([&] { View()->GetName(&name); });
		EXPECT_EQ(name, "a.gif");
		Pulse(2);
		Run([&] { View()->GetName(&name); });
		EXPECT_EQ(name, "b.png");
		Run([&] { View()->StopSlideShow(); });
	}
}

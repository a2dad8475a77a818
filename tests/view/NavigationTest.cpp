// Stepping through the image files of a folder as it is now, the slide show and its delay.
#include <functional>

#include "FolderOrder.h"
#include "PictraMessages.h"
#include "TestUtil.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

class NavigationTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(200, 150);
	}
	// a.png, B.png, c.txt and d.jpg: all images but c.txt.
	void MakeFolder()
	{
		ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 10, 10, 1));
		ASSERT_TRUE(WriteImage(dir / "B.png", B_PNG_FORMAT, 11, 10, 2));
		WriteText(dir / "c.txt", "not an image");
		ASSERT_TRUE(WriteImage(dir / "d.jpg", B_JPEG_FORMAT, 12, 10, 3));
	}
	std::string Shown()
	{
		BString name;
		Run([&] { View()->GetName(&name); });
		return name.Std();
	}
	bool Step(bool (PictraView::*step)())
	{
		bool result = false;
		Run([&] { result = (View()->*step)(); });
		Settle();
		return result;
	}
	int32 Delay()
	{
		int32 delay = 0;
		Run([&] { delay = View()->GetSlideShowDelay(); });
		return delay;
	}
};

} // namespace

TEST_F(NavigationTest, NextAndPreviousInCaseInsensitiveOrderSkippingNonImages)
{
	MakeFolder();
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	EXPECT_FALSE(Step(&PictraView::PrevFile));
	EXPECT_EQ(Shown(), "a.png");

	EXPECT_TRUE(Step(&PictraView::NextFile));
	EXPECT_EQ(Shown(), "B.png");
	EXPECT_TRUE(Step(&PictraView::NextFile));
	EXPECT_EQ(Shown(), "d.jpg");
	recorder.Take();
	EXPECT_FALSE(Step(&PictraView::NextFile));
	EXPECT_EQ(Shown(), "d.jpg");
	EXPECT_EQ(recorder.Count(kMsgUpdateStatus), 0u);

	EXPECT_TRUE(Step(&PictraView::PrevFile));
	EXPECT_EQ(Shown(), "B.png");
	EXPECT_TRUE(Step(&PictraView::FirstFile));
	EXPECT_EQ(Shown(), "a.png");
	// Rewinding finds the first image other than the current one.
	EXPECT_TRUE(Step(&PictraView::FirstFile));
	EXPECT_EQ(Shown(), "B.png");
}

TEST_F(NavigationTest, FilesThatIdentifyButDoNotTranslateAreSkipped)
{
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 10, 10));
	ASSERT_TRUE(WriteBrokenPng(dir / "b.png", 10, 10));
	ASSERT_TRUE(WriteBrokenPng(dir / "c.png", 10, 10));
	ASSERT_TRUE(WriteImage(dir / "d.png", B_PNG_FORMAT, 10, 10));
	ASSERT_TRUE(WriteBrokenPng(dir / "e.png", 10, 10));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	EXPECT_TRUE(Step(&PictraView::NextFile));
	EXPECT_EQ(Shown(), "d.png");
	EXPECT_FALSE(Step(&PictraView::NextFile)); // only a broken file is left
	EXPECT_EQ(Shown(), "d.png");
	EXPECT_TRUE(Step(&PictraView::PrevFile));
	EXPECT_EQ(Shown(), "a.png");
}

TEST_F(NavigationTest, ASingleImageHasNoNeighbours)
{
	ASSERT_TRUE(WriteImage(dir / "only.png", B_PNG_FORMAT, 10, 10));
	WriteText(dir / "readme.txt", "text");
	fs::create_directories(dir / "sub");
	ASSERT_TRUE(WriteImage(dir / "sub" / "inner.png", B_PNG_FORMAT, 10, 10));
	ASSERT_EQ(Load(dir / "only.png"), B_OK);
	EXPECT_FALSE(Step(&PictraView::NextFile));
	EXPECT_FALSE(Step(&PictraView::PrevFile));
	EXPECT_FALSE(Step(&PictraView::FirstFile));
	EXPECT_EQ(Shown(), "only.png");
}

TEST_F(NavigationTest, AFileThatLeftItsFolderStillRewinds)
{
	MakeFolder();
	ASSERT_EQ(Load(dir / "B.png"), B_OK);
	fs::remove(dir / "B.png");
	EXPECT_FALSE(Step(&PictraView::NextFile));
	EXPECT_FALSE(Step(&PictraView::PrevFile));
	EXPECT_TRUE(Step(&PictraView::FirstFile));
	EXPECT_EQ(Shown(), "a.png");
}

TEST_F(NavigationTest, TheFoldersOrderFollowsFilesAddedRemovedAndRenamed)
{
	// Each change comes right after a step read the folder, as fast as the test can make it.
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 10, 10, 1));
	ASSERT_TRUE(WriteImage(dir / "c.png", B_PNG_FORMAT, 10, 10, 2));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	struct Case {
		const char* change;
		std::function<void()> make;
		bool (PictraView::*step)();
		const char* shown;
	};
	const Case cases[] = {
	    {"added", [&] { ASSERT_TRUE(WriteImage(dir / "b.png", B_PNG_FORMAT, 10, 10, 3)); },
	     &PictraView::NextFile, "b.png"},
	    {"removed", [&] { fs::remove(dir / "c.png"); }, &PictraView::NextFile, ""},
	    {"renamed", [&] { fs::rename(dir / "a.png", dir / "z.png"); }, &PictraView::NextFile,
	     "z.png"},
	    {"added before", [&] { ASSERT_TRUE(WriteImage(dir / "y.png", B_PNG_FORMAT, 10, 10, 4)); },
	     &PictraView::PrevFile, "y.png"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.change);
		const std::string before = Shown();
		c.make();
		const bool stepped = Step(c.step);
		EXPECT_EQ(stepped, *c.shown != '\0');
		EXPECT_EQ(Shown(), *c.shown != '\0' ? std::string(c.shown) : before);
	}
}

TEST_F(NavigationTest, AFileAddedRightAfterTheFolderWasReadIsListed)
{
	// Both changes within microseconds of the read, inside one tick of the folder's clock.
	FolderOrder order;
	WriteText(dir / "a.txt", "a");
	ASSERT_EQ(order.Entries(dir.string()).size(), 1u);
	WriteText(dir / "b.txt", "b");
	ASSERT_EQ(order.Entries(dir.string()).size(), 2u);
	fs::remove(dir / "a.txt");
	ASSERT_EQ(order.Entries(dir.string()).size(), 1u);
}

TEST_F(NavigationTest, TheNextFileOfAMultiPageDocumentStartsAtItsFirstPage)
{
	ASSERT_TRUE(WriteMultiPageTiff(dir / "a.tif", 3, 20, 10));
	ASSERT_TRUE(WriteMultiPageTiff(dir / "b.tif", 2, 20, 10));
	ASSERT_TRUE(WriteMultiPageTiff(dir / "c.tif", 3, 30, 10));
	ASSERT_EQ(Load(dir / "a.tif"), B_OK);
	Run([&] { View()->GoToPage(3); });
	SettleLoads();
	// b.tif has no page 3, so it is not taken for an image; c.tif is, and shows page 1.
	EXPECT_TRUE(Step(&PictraView::NextFile));
	EXPECT_EQ(Shown(), "c.tif");
	int32 page = 0;
	Run([&] { page = View()->CurrentPage(); });
	EXPECT_EQ(page, 1);
	EXPECT_EQ(View()->GetBitmap()->Bounds().Width(), 30);
}

TEST_F(NavigationTest, SlideShowStepsOnTheDelaysPulseAndWraps)
{
	MakeFolder();
	ASSERT_EQ(Load(dir / "B.png"), B_OK);
	ASSERT_EQ(Delay(), 30);
	Run([&] { View()->StartSlideShow(); });
	Pulse(29);
	EXPECT_EQ(Shown(), "B.png");
	Pulse(1); // the 30th pulse
	EXPECT_EQ(Shown(), "d.jpg");
	Pulse(29);
	EXPECT_EQ(Shown(), "d.jpg");
	Pulse(1); // no further image: back to the first one
	EXPECT_EQ(Shown(), "a.png");
	Pulse(30);
	EXPECT_EQ(Shown(), "B.png");

	Run([&] { View()->StopSlideShow(); });
	Pulse(40);
	EXPECT_EQ(Shown(), "B.png");
	bool running = true;
	Run([&] { running = View()->SlideShowStarted(); });
	EXPECT_FALSE(running);
}

TEST_F(NavigationTest, ChangingTheDelayKeepsThePulsesAlreadyWaited)
{
	MakeFolder();
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	Run([&] { View()->StartSlideShow(); });
	Pulse(10); // countdown 20
	// 3 s → 5 s: 50 - (30 - 20) = 40 pulses left.
	Run([&] { View()->SetSlideShowDelay(5.0f); });
	EXPECT_EQ(Delay(), 50);
	Pulse(39);
	EXPECT_EQ(Shown(), "a.png");
	Pulse(1);
	EXPECT_EQ(Shown(), "B.png");

	Pulse(10); // countdown 40 of 50
	// 5 s → 0.5 s: 5 - (50 - 40) = -5, raised to 1: the next pulse shows the next slide.
	Run([&] { View()->SetSlideShowDelay(0.5f); });
	EXPECT_EQ(Delay(), 5);
	Pulse(1);
	EXPECT_EQ(Shown(), "d.jpg");
	Pulse(4);
	EXPECT_EQ(Shown(), "d.jpg");
	Pulse(1);
	EXPECT_EQ(Shown(), "a.png");
}

TEST_F(NavigationTest, DelayArithmetic)
{
	struct Case {
		float seconds;
		int32 delay;
	};
	// Tenths of a second toward zero; the same delay again changes nothing.
	for (const Case& c : {Case{2.99f, 29}, Case{4.0f, 40}, Case{0.5f, 5}, Case{0.5f, 5},
	                      Case{0.09f, 0}, Case{10.0f, 100}, Case{1e30f, 1000000000}}) {
		Run([&] { View()->SetSlideShowDelay(c.seconds); });
		EXPECT_EQ(Delay(), c.delay) << c.seconds;
	}
	// Not a number is not a delay.
	Run([&] { View()->SetSlideShowDelay(std::numeric_limits<float>::quiet_NaN()); });
	EXPECT_EQ(Delay(), 1000000000);
}

TEST_F(NavigationTest, SlideShowRunsInAnInactiveWindow)
{
	MakeFolder();
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	Driver().SetActive(WindowId(), false);
	Settle();
	Run([&] { View()->SetSlideShowDelay(0.2f); });
	Run([&] { View()->StartSlideShow(); });
	Pulse(2);
	EXPECT_EQ(Shown(), "B.png");
}

namespace
{

// A BMP header that declares `width` x `height` and holds almost no pixels: it identifies, and
// its decode refuses a bitmap that large.
void WriteHugeBmp(const fs::path& path, int32 width, int32 height)
{
	std::vector<uint8_t> bytes(54 + 16, 0);
	auto put32 = [&](size_t at, uint32 v) {
		for (int i = 0; i < 4; i++)
			bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
	};
	bytes[0] = 'B';
	bytes[1] = 'M';
	put32(2, uint32(bytes.size()));
	put32(10, 54);
	put32(14, 40);
	put32(18, uint32(width));
	put32(22, uint32(height));
	bytes[26] = 1;  // planes
	bytes[28] = 24; // bits per pixel
	pictra_test::WriteFileBytes(path, bytes);
}

struct SkipCase {
	const char* name;
	std::vector<std::pair<const char*, char>> files; // 'i' an image, 'b' a broken PNG, 'h' huge
	const char* shown;                               // after Space from the first file
	std::string status;                              // the status line then
};

void PrintTo(const SkipCase& c, std::ostream* os)
{
	*os << c.name;
}

class SkipNoteTest : public NavigationTest, public testing::WithParamInterface<SkipCase>
{
};

const std::string kBroken = "the data is damaged or truncated";
const std::string kTooLarge = "not enough memory, or more than the size limit allows";

} // namespace

// Space passes over files that identify but do not decode; the status line of the image it
// lands on (or of the one that stays) names the first of them and the reason.
TEST_P(SkipNoteTest, TheStatusLineSaysWhichFileWasSkippedAndWhy)
{
	const SkipCase& c = GetParam();
	for (const auto& [name, kind] : c.files) {
		if (kind == 'i')
			ASSERT_TRUE(WriteImage(dir / name, B_PNG_FORMAT, 10, 10));
		else if (kind == 'b')
			ASSERT_TRUE(WriteBrokenPng(dir / name, 10, 10));
		else
			WriteHugeBmp(dir / name, 60000, 60000);
	}
	ASSERT_EQ(Load(dir / c.files.front().first), B_OK);
	recorder.Take();
	Run([&] {
		View()->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                 PictraView::AtEnd::kStop);
	});
	SettleLoads();
	EXPECT_EQ(Shown(), c.shown);
	BMessage status = recorder.Last(kMsgUpdateStatus);
	ASSERT_EQ(status.what, uint32(kMsgUpdateStatus));
	EXPECT_STREQ(status.GetString("status", "(none)"), c.status.c_str());

	// The next step that skips nothing (the bad files gone) names the format again.
	for (const auto& [name, kind] : c.files)
		if (kind != 'i')
			fs::remove(dir / name);
	ASSERT_TRUE(WriteImage(dir / "z.png", B_PNG_FORMAT, 10, 10));
	Run([&] {
		View()->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                 PictraView::AtEnd::kStop);
	});
	SettleLoads();
	EXPECT_STREQ(recorder.Last(kMsgUpdateStatus).GetString("status", "(none)"), "PNG image");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipNoteTest,
    testing::Values(
        SkipCase{"NothingSkipped", {{"a.png", 'i'}, {"b.png", 'i'}}, "b.png", "PNG image"},
        SkipCase{"ABrokenFile",
                 {{"a.png", 'i'}, {"b.png", 'b'}, {"c.png", 'i'}},
                 "c.png",
                 "Skipped b.png: " + kBroken},
        SkipCase{"TwoInARow",
                 {{"a.png", 'i'}, {"b.png", 'b'}, {"c.bmp", 'h'}, {"d.png", 'i'}},
                 "d.png",
                 "Skipped b.png: " + kBroken + " (and 1 more)"},
        SkipCase{"TooLarge",
                 {{"a.png", 'i'}, {"b.bmp", 'h'}, {"c.png", 'i'}},
                 "c.png",
                 "Skipped b.bmp: " + kTooLarge},
        // Nothing after it: the image on screen stays and says so.
        SkipCase{
            "TheLastFile", {{"a.png", 'i'}, {"b.png", 'b'}}, "a.png", "Skipped b.png: " + kBroken}),
    [](const testing::TestParamInfo<SkipCase>& info) { return info.param.name; });

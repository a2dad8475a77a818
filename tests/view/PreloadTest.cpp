// Browsing with the next image decoded ahead: the same images as without it, a file rewritten
// after it was preloaded shown as it is now, the cache within its bound through a long slide show,
// a window that answers at once (and leaks nothing) while a file it steps to is still being
// decoded, slowly, from a source that blocks until the test lets it go on, and steps that find no
// file leaving what is being decoded alone. A window's first image shown before its last row is
// decoded ends as the bitmap the whole-image path makes. The preloads made for a view go when it
// does, and no one else's with them.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "File.h"
#include "GatedFile.h"
#include "ImageLoader.h"
#include "PictraHarness.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;
using pictra_test::Gate;
using pictra_test::GatedFile;

namespace
{

// The bytes of a bitmap's pixels.
std::vector<uint8> Pixels(const BBitmap* bitmap)
{
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	return std::vector<uint8>(bits, bits + bitmap->BitsLength64());
}

// The whole-image path's bitmap of the file.
std::vector<uint8> Decoded(const fs::path& path)
{
	ImageLoader loader;
	LoadedImage image;
	if (loader.Load(RefFor(path), 1, &image) != B_OK)
		return {};
	std::unique_ptr<BBitmap> bitmap(image.bitmap);
	return Pixels(bitmap.get());
}

// A source that waits at `gate` past `after` bytes, for `slow` alone.
pictra_test::WrappingDecoder::Wrap GateFor(const entry_ref& slow, Gate* gate, off_t after)
{
	return [slow, gate, after](const entry_ref& ref, BPositionIO* source,
	                           const DecodeObserver*) -> BPositionIO* {
		return ref == slow ? new GatedFile(source, gate, after) : nullptr;
	};
}

class PreloadTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(200, 150);
	}
	void TearDown() override
	{
		decoder->SetWrap(nullptr);
		ViewTest::TearDown();
	}
	// Lets every job end before the test's files and gates go: the wrapped sources read them.
	void ReleaseSources()
	{
		loader->WaitUntilIdle();
		decoder->SetWrap(nullptr);
	}
	std::string Shown()
	{
		BString name;
		Run([&] { View()->GetName(&name); });
		return name.Std();
	}
	std::vector<uint8> ShownPixels()
	{
		std::vector<uint8> pixels;
		Run([&] { pixels = Pixels(View()->GetBitmap()); });
		return pixels;
	}
	void Step(bool next)
	{
		Run([&] {
			View()->StepFile(next ? PictraView::Direction::kNext : PictraView::Direction::kPrevious,
			                 PictraView::From::kCurrent, PictraView::AtEnd::kStop);
		});
		SettleLoads();
	}
};

} // namespace

TEST_F(PreloadTest, BrowsingForthAndBackShowsTheImagesOfTheFiles)
{
	const char* names[] = {"a.jpg", "b.png", "c.jpg", "d.bmp", "e.png"};
	for (uint32 i = 0; i < 5; i++) {
		const uint32 format = i % 2 == 0 ? B_JPEG_FORMAT : (i == 3 ? B_BMP_FORMAT : B_PNG_FORMAT);
		ASSERT_TRUE(WriteImage(dir / names[i], format, 40 + int32(i), 30, i + 1));
	}
	ASSERT_EQ(Load(dir / "a.jpg"), B_OK);
	SettleLoads();
	const int order[] = {1, 2, 3, 4, 3, 2, 1, 0, 1, 2};
	int at = 0;
	for (int want : order) {
		Step(want > at);
		at = want;
		SCOPED_TRACE(names[want]);
		EXPECT_EQ(Shown(), names[want]);
		EXPECT_EQ(ShownPixels(), Decoded(dir / names[want]));
		// Only the neighbours are kept.
		EXPECT_LE(loader->CachedBytes(), size_t(2 * 44 * 30 * 4));
	}
}

TEST_F(PreloadTest, AFileRewrittenAfterItWasPreloadedIsReadAgain)
{
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 20, 20, 1));
	ASSERT_TRUE(WriteImage(dir / "b.png", B_PNG_FORMAT, 20, 20, 2));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	loader->WaitUntilIdle(); // b.png is preloaded
	const std::vector<uint8> before = Decoded(dir / "b.png");
	// The same size and name, other pixels: in place, and then replaced by another file.
	ASSERT_TRUE(WriteImage(dir / "b.png", B_PNG_FORMAT, 20, 20, 3));
	Step(true);
	EXPECT_EQ(Shown(), "b.png");
	EXPECT_EQ(ShownPixels(), Decoded(dir / "b.png"));
	EXPECT_NE(ShownPixels(), before);

	Step(false);
	loader->WaitUntilIdle();
	ASSERT_TRUE(WriteImage(dir / "new.png", B_PNG_FORMAT, 20, 20, 4));
	fs::rename(dir / "new.png", dir / "b.png");
	Step(true);
	EXPECT_EQ(ShownPixels(), Decoded(dir / "b.png"));
}

TEST_F(PreloadTest, ClosingTheWindowDropsThePreloadsOfItsViewAndNoOneElses)
{
	for (const char* name : {"a.png", "b.png"})
		ASSERT_TRUE(WriteImage(dir / name, B_PNG_FORMAT, 300, 200, 1));
	fs::create_directories(dir / "other");
	ASSERT_TRUE(WriteImage(dir / "other" / "x.png", B_PNG_FORMAT, 100, 50, 2));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	SettleLoads();
	// Kept for another view of the program: nobody this window knows.
	const int otherView = 0;
	loader->Preload(LoadRequest::File(RefFor(dir / "other" / "x.png")), &otherView);
	loader->WaitUntilIdle();
	const size_t other = size_t(100) * 50 * 4;
	ASSERT_EQ(loader->CachedBytes(), size_t(300) * 200 * 4 + other) << "b.png preloaded";

	ASSERT_TRUE(host->Lock());
	host->Quit(); // returns once the window (and its view) are gone
	host = nullptr;
	EXPECT_EQ(loader->CachedBytes(), other);
	EXPECT_EQ(loader->Find(LoadRequest::File(RefFor(dir / "b.png"))), nullptr);
	loader->Forget(&otherView);
	EXPECT_EQ(loader->CachedBytes(), 0u);
	loader->WaitUntilIdle();
}

TEST_F(PreloadTest, APreloadAskedForAgainIsKeptForTheLastToAsk)
{
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 40, 30, 1));
	const entry_ref ref = RefFor(dir / "a.png");
	const int first = 0, second = 0;
	loader->Preload(LoadRequest::File(ref), &first);
	loader->Preload(LoadRequest::File(ref), &second); // the same decode, now the second view's
	loader->WaitUntilIdle();
	const size_t image = size_t(40) * 30 * 4;
	loader->Forget(&first);
	EXPECT_EQ(loader->CachedBytes(), image);
	loader->Forget(nullptr); // nobody's: nothing goes
	EXPECT_EQ(loader->CachedBytes(), image);
	loader->Forget(&second);
	EXPECT_EQ(loader->CachedBytes(), 0u);
}

TEST_F(PreloadTest, ASlideShowOverManyLargeFilesKeepsTheCacheWithinItsBound)
{
	// 500 files of 800 x 600, hard links to 4 pictures.
	for (int32 i = 0; i < 500; i++) {
		char name[32];
		std::snprintf(name, sizeof(name), "img%03d.jpg", int(i));
		if (i < 4) {
			ASSERT_TRUE(WriteImage(dir / name, B_JPEG_FORMAT, 800, 600, uint32(i)));
			continue;
		}
		char first[32];
		std::snprintf(first, sizeof(first), "img%03d.jpg", int(i % 4));
		fs::create_hard_link(dir / first, dir / name);
	}
	ASSERT_EQ(Load(dir / "img000.jpg"), B_OK);
	Run([&] {
		View()->SetSlideShowDelay(0.1f);
		View()->StartSlideShow();
	});
	const size_t image = size_t(800) * 600 * 4;
	size_t most = 0;
	for (int32 i = 1; i < 500; i++) {
		Pulse(1);
		most = std::max(most, loader->CachedBytes());
		ASSERT_LE(loader->CachedBytes(), ImageLoader::kMaxPreloaded * image) << "step " << i;
	}
	EXPECT_EQ(Shown(), "img499.jpg");
	EXPECT_GT(most, 0u) << "nothing was preloaded";
	EXPECT_LE(most, BBitmap::MaxBitsLength());
}

TEST_F(PreloadTest, TheWindowAnswersWhileAFileItStepsToIsStillDecoding)
{
	// The next file decodes slowly: its source stops after its header until the gate opens.
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 20, 20, 1));
	ASSERT_TRUE(WriteImage(dir / "b.jpg", B_JPEG_FORMAT, 600, 400, 2));
	ASSERT_TRUE(WriteImage(dir / "c.png", B_PNG_FORMAT, 30, 20, 3));
	Gate gate;
	const entry_ref slow = RefFor(dir / "b.jpg");
	decoder->SetWrap(GateFor(slow, &gate, 2000));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	Run([&] { View()->MakeFocus(true); });
	Run([&] {
		View()->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                 PictraView::AtEnd::kStop);
	});
	gate.WaitForReader();

	// While b.jpg waits: the window draws and answers, and still shows a.png.
	Settle();
	Run([&] { View()->Invalidate(); });
	Settle();
	EXPECT_EQ(Shown(), "a.png");
	bool stepping = false;
	Run([&] { stepping = View()->IsStepping(); });
	EXPECT_TRUE(stepping);

	// Space goes on past the slow file at once, and c.png shows; b.jpg's decode ends when it
	// can read again, cancelled.
	Driver().KeyDown(WindowId(), " ");
	Settle();
	std::shared_ptr<LoadJob> next;
	Run([&] { next = View()->PendingLoad(); });
	if (next != nullptr) {
		// c.png decodes on another worker, not held up by the gate.
		EXPECT_TRUE(next->Ref() == RefFor(dir / "c.png"));
		next->Wait();
		next = nullptr;
		// The job posts its message after Wait() returned (round trips until it was handled;
		// the loader is not idle while b.jpg waits).
		stepping = true;
		for (int32 i = 0; i < 100000 && stepping; i++) {
			Settle();
			Run([&] { stepping = View()->IsStepping(); });
		}
	}
	EXPECT_EQ(Shown(), "c.png");
	gate.Open();
	loader->WaitUntilIdle();
	SettleLoads();
	EXPECT_EQ(Shown(), "c.png");
	ReleaseSources();
}

TEST_F(PreloadTest, ClosingTheWindowDuringASlowDecodeReturnsAtOnce)
{
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 20, 20, 1));
	ASSERT_TRUE(WriteImage(dir / "b.jpg", B_JPEG_FORMAT, 600, 400, 2));
	Gate gate;
	const entry_ref slow = RefFor(dir / "b.jpg");
	decoder->SetWrap(GateFor(slow, &gate, 2000));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	Run([&] {
		View()->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                 PictraView::AtEnd::kStop);
	});
	gate.WaitForReader();
	// The window quits while its step's decode waits; the view's job is cancelled, not awaited.
	ASSERT_TRUE(host->Lock());
	host->Quit();
	host = nullptr;
	gate.Open();
	ReleaseSources();
}

TEST_F(PreloadTest, AStepThatFindsNoFileLeavesTheShownImageToFinishItsDecode)
{
	// The last file of the folder shows its first rows; the rest of its source waits at the gate.
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 20, 20, 1));
	ASSERT_TRUE(WriteImage(dir / "b.jpg", B_JPEG_FORMAT, 800, 3000, 2));
	Gate gate;
	const entry_ref slow = RefFor(dir / "b.jpg");
	// The decoder reads 64 KiB at a time: the gate stops the read of the file's end.
	const off_t size = off_t(fs::file_size(dir / "b.jpg"));
	ASSERT_GT(size, 3 * 65536);
	decoder->SetWrap(GateFor(slow, &gate, size - 1));
	status_t status = B_ERROR;
	Run([&] { status = View()->BeginImage(&slow, FirstPicture{16, false, BRect()}); });
	ASSERT_EQ(status, B_OK);
	gate.WaitForReader();
	SettleFirstPicture();
	bool loading = false;
	Run([&] { loading = View()->IsLoading(); });
	ASSERT_TRUE(loading) << "b.jpg was decoded whole before the gate";

	// Space finds nothing after the last file: the step to nowhere leaves b.jpg's decode going.
	Run([&] {
		View()->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                 PictraView::AtEnd::kStop);
	});
	gate.Open();
	SettleLoads();
	EXPECT_EQ(Shown(), "b.jpg");
	EXPECT_EQ(ShownPixels(), Decoded(dir / "b.jpg"));
	Run([&] { loading = View()->IsLoading(); });
	EXPECT_FALSE(loading);
	ReleaseSources();
}

TEST_F(PreloadTest, AStepPastTheLastFileWhileAStepDecodesShowsThatStepsFile)
{
	ASSERT_TRUE(WriteImage(dir / "a.png", B_PNG_FORMAT, 20, 20, 1));
	ASSERT_TRUE(WriteImage(dir / "b.jpg", B_JPEG_FORMAT, 600, 400, 2));
	Gate gate;
	const entry_ref slow = RefFor(dir / "b.jpg");
	decoder->SetWrap(GateFor(slow, &gate, 2000));
	ASSERT_EQ(Load(dir / "a.png"), B_OK);
	// Two presses of Space: the second, while b.jpg decodes, finds nothing after it.
	Run([&] {
		View()->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                 PictraView::AtEnd::kStop);
		View()->StepFile(PictraView::Direction::kNext, PictraView::From::kCurrent,
		                 PictraView::AtEnd::kStop);
	});
	gate.Open();
	SettleLoads();
	EXPECT_EQ(Shown(), "b.jpg");
	EXPECT_EQ(ShownPixels(), Decoded(dir / "b.jpg"));
	ReleaseSources();
}

TEST_F(PreloadTest, TheFirstPictureEndsAsTheWholeImagePathsBitmap)
{
	// Shown at 1:1 (its top rows, and for a JPEG the screen's region beside them) and fitted to
	// the window (a reduced JPEG decode first; a fitted PNG is shown decoded whole, no test here);
	// the whole decode waits at the end of its file
	// until the first picture is on screen.
	struct Case {
		const char* name;
		uint32 format;
		bool fitted;
	};
	const Case cases[] = {
	    {"one.jpg", B_JPEG_FORMAT, false},
	    {"two.jpg", B_JPEG_FORMAT, true},
	    {"three.png", B_PNG_FORMAT, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const fs::path path = dir / c.name;
		// Noise, so that the file is larger than the decoders' reads of 64 KiB.
		pictra_test::WriteImage(
		    path, 1200, 1600,
		    [](int32 x, int32 y) {
			    const uint32 h = (uint32(x) * 2654435761u) ^ (uint32(y) * 40503u);
			    return rgb_color{uint8(h >> 8), uint8(h >> 16), uint8(h >> 24), 255};
		    },
		    c.format);
		const off_t size = off_t(fs::file_size(path));
		ASSERT_GT(size, 3 * 65536);
		Gate gate;
		std::atomic<int32> opened{0};
		const entry_ref ref = RefFor(path);
		// Only the first source of the file, the whole decode's, is held.
		decoder->SetWrap([&](const entry_ref& r, BPositionIO* source,
		                     const DecodeObserver* observer) -> BPositionIO* {
			const bool whole =
			    observer != nullptr && !pictra_test::WrappingDecoder::IsSideDecode(observer);
			if (r == ref && whole && opened.fetch_add(1) == 0)
				return new GatedFile(source, &gate, size - 1);
			return nullptr;
		});
		status_t status = B_ERROR;
		Run([&] {
			status = View()->BeginImage(&ref, FirstPicture{100, c.fitted, BRect(0, 0, 299, 199)});
		});
		ASSERT_EQ(status, B_OK);
		SettleFirstPicture();
		bool loading = false;
		Run([&] { loading = View()->IsLoading(); });
		EXPECT_TRUE(loading) << "shown only once decoded whole";
		gate.Open();
		SettleLoads();
		ReleaseSources();
		EXPECT_EQ(Shown(), c.name);
		EXPECT_EQ(ShownPixels(), Decoded(path));
		Run([&] { loading = View()->IsLoading(); });
		EXPECT_FALSE(loading);
	}
}

TEST_F(PreloadTest, AnEditWhileTheFirstPictureDecodesWorksOnTheWholeImage)
{
	// The image is lent to the view while its decode runs: a cut waits for the decode, then cuts
	// the whole image (never the rows decoded so far) and whitens a bitmap of the view's own.
	ASSERT_TRUE(WriteImage(dir / "b.jpg", B_JPEG_FORMAT, 800, 3000, 2));
	Gate gate;
	const entry_ref slow = RefFor(dir / "b.jpg");
	const off_t size = off_t(fs::file_size(dir / "b.jpg"));
	decoder->SetWrap(GateFor(slow, &gate, size - 1));
	status_t status = B_ERROR;
	Run([&] { status = View()->BeginImage(&slow, FirstPicture{16, false, BRect()}); });
	ASSERT_EQ(status, B_OK);
	gate.WaitForReader();
	SettleFirstPicture();
	bool loading = false;
	Run([&] {
		loading = View()->IsLoading();
		gate.Open();
		View()->SelectAll();
		View()->Cut();
	});
	ASSERT_TRUE(loading) << "b.jpg was decoded whole before the gate";
	SettleLoads();

	BMessage clip;
	const std::string bytes = Driver().ClipboardBytes();
	ASSERT_EQ(clip.Unflatten(bytes.data(), bytes.size()), B_OK);
	std::unique_ptr<BBitmap> cut(dynamic_cast<BBitmap*>(BBitmap::Instantiate(&clip)));
	ASSERT_NE(cut, nullptr);
	EXPECT_EQ(Pixels(cut.get()), Decoded(dir / "b.jpg"));
	const std::vector<uint8> shown = ShownPixels();
	ASSERT_EQ(shown.size(), size_t(800) * 3000 * 4);
	for (size_t i = 0; i < shown.size(); i += 4)
		ASSERT_EQ(std::memcmp(&shown[i], "\xff\xff\xff", 3), 0) << "pixel " << i / 4;
	ReleaseSources();
}

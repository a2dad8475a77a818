// Loading: a page of a file becomes the shown image with its caption and the window's status
// report; failures leave everything as it was; pages reload the same file.
#include <filesystem>

#include "PictraMessages.h"
#include "Roster.h"
#include "TestUtil.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

class LoadingTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(200, 150);
	}
	const BBitmap* Shown()
	{
		const BBitmap* bitmap = nullptr;
		Run([&] { bitmap = View()->GetBitmap(); });
		return bitmap;
	}
	std::string Caption()
	{
		std::string caption;
		Run([&] { caption = View()->GetCaption(); });
		return caption;
	}
	int32 Page()
	{
		int32 page = 0;
		Run([&] { page = View()->CurrentPage(); });
		return page;
	}
	// A page change shows its page once it is decoded.
	void RunOnView(void (PictraView::*operation)())
	{
		Run([&] { (View()->*operation)(); });
		SettleLoads();
	}
};

} // namespace

TEST_F(LoadingTest, ShowsTheFileAndTellsTheWindow)
{
	const fs::path path = dir / "picture.png";
	ASSERT_TRUE(WriteImage(path, B_PNG_FORMAT, 30, 20));
	recorder.Take();
	ASSERT_EQ(Load(path), B_OK);

	const BBitmap* bitmap = Shown();
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 29, 19));
	EXPECT_EQ(Caption(), path.string() + ", PNG image");
	int32 pages = 0;
	BString name, fullPath;
	Run([&] {
		pages = View()->PageCount();
		View()->GetName(&name);
		View()->GetPath(&fullPath);
	});
	EXPECT_EQ(pages, 1);
	EXPECT_EQ(Page(), 1);
	EXPECT_STREQ(name.String(), "picture.png");
	EXPECT_EQ(fullPath.Std(), path.string());

	// The undo record is cleared, the selection dropped, then the status goes out.
	EXPECT_EQ(recorder.Codes(),
	          (std::vector<uint32>{kMsgUndoState, kMsgSelectionChanged, kMsgUpdateStatus}));
	BMessage status = recorder.Last(kMsgUpdateStatus);
	EXPECT_STREQ(status.GetString("status", "?"), "PNG image");
	EXPECT_EQ(status.GetInt32("colors", -1), int32(B_RGB32));
	EXPECT_FALSE(recorder.Last(kMsgUndoState).GetBool("can_undo", true));
	EXPECT_FALSE(recorder.Last(kMsgSelectionChanged).GetBool("has_selection", true));
}

TEST_F(LoadingTest, AFileThatDoesNotLoadChangesNothing)
{
	const fs::path good = dir / "good.png";
	ASSERT_TRUE(WriteImage(good, B_PNG_FORMAT, 30, 20));
	ASSERT_EQ(Load(good), B_OK);
	const BBitmap* before = Shown();
	const std::string caption = Caption();

	WriteText(dir / "notes.txt", "not an image\n");
	ASSERT_TRUE(WriteBrokenPng(dir / "broken.png", 40, 40));
	pictra_test::WriteFileBytes(dir / "empty.png", {});
	fs::create_directories(dir / "folder.png");
	for (const char* name : {"notes.txt", "broken.png", "empty.png", "missing.png", "folder.png"}) {
		recorder.Take();
		EXPECT_EQ(Load(dir / name), B_ERROR) << name;
		EXPECT_EQ(Shown(), before) << name;
		EXPECT_EQ(Caption(), caption) << name;
		EXPECT_TRUE(recorder.Codes().empty()) << name;
		BString path;
		Run([&] { View()->GetPath(&path); });
		EXPECT_EQ(path.Std(), good.string()) << name;
	}
}

// Here there is no earlier image to fall back on, so the bitmap stays null and the path comes back
// empty.
TEST_F(LoadingTest, ANewViewThatFailsHasNoImage)
{
	WriteText(dir / "notes.txt", "not an image\n");
	EXPECT_EQ(Load(dir / "notes.txt"), B_ERROR);
	EXPECT_EQ(Shown(), nullptr);
	BString path;
	Run([&] { View()->GetPath(&path); });
	EXPECT_STREQ(path.String(), "");
	Settle(); // drawing without an image draws nothing and does not crash
}

TEST_F(LoadingTest, PagesReloadTheSameFile)
{
	const fs::path tiff = dir / "pages.tif";
	ASSERT_TRUE(WriteMultiPageTiff(tiff, 3, 20, 10)); // page p is 20 + p wide
	ASSERT_EQ(Load(tiff), B_OK);
	EXPECT_EQ(Page(), 1);
	EXPECT_EQ(Shown()->Bounds().Width(), 20);
	EXPECT_EQ(Caption(), tiff.string() + ", 1/3, TIFF image");

	Run([&] { View()->GoToPage(3); });
	SettleLoads();
	EXPECT_EQ(Page(), 3);
	EXPECT_EQ(Shown()->Bounds().Width(), 22);
	EXPECT_EQ(Caption(), tiff.string() + ", 3/3, TIFF image");

	// Reloading (NULL, or the same file again) keeps the page.
	Run([&] { EXPECT_EQ(View()->SetImage(nullptr), B_OK); });
	EXPECT_EQ(Page(), 3);
	entry_ref same = RefFor(tiff);
	Run([&] { EXPECT_EQ(View()->SetImage(&same), B_OK); });
	EXPECT_EQ(Page(), 3);

	struct Step {
		void (PictraView::*operation)();
		int32 page;
	};
	for (const Step& s : {Step{&PictraView::PrevPage, 2}, Step{&PictraView::FirstPage, 1},
	                      Step{&PictraView::PrevPage, 1}, Step{&PictraView::NextPage, 2},
	                      Step{&PictraView::LastPage, 3}, Step{&PictraView::NextPage, 3}}) {
		RunOnView(s.operation);
		EXPECT_EQ(Page(), s.page);
		EXPECT_EQ(Shown()->Bounds().Width(), 19 + s.page);
	}

	// Another file starts at its first page.
	const fs::path other = dir / "other.tif";
	ASSERT_TRUE(WriteMultiPageTiff(other, 2, 30, 10));
	ASSERT_EQ(Load(other), B_OK);
	EXPECT_EQ(Page(), 1);
	EXPECT_EQ(Caption(), other.string() + ", 1/2, TIFF image");
}

TEST_F(LoadingTest, PageChangesOutsideTheDocumentDoNothing)
{
	const fs::path tiff = dir / "pages.tif";
	ASSERT_TRUE(WriteMultiPageTiff(tiff, 3, 20, 10));
	ASSERT_EQ(Load(tiff), B_OK);
	for (int32 page : {0, -1, 4, 1}) {
		recorder.Take();
		Run([&] { View()->GoToPage(page); });
		SettleLoads();
		EXPECT_EQ(Page(), 1) << page;
		EXPECT_EQ(recorder.Count(kMsgUpdateStatus), 0u) << page;
	}
}

// A page that cannot be loaded leaves the page on screen and the index naming it, and the window
// is told so that its page menu marks that page again.
TEST_F(LoadingTest, APageThatFailsToLoadPutsTheIndexBack)
{
	const fs::path tiff = dir / "pages.tif";
	ASSERT_TRUE(WriteMultiPageTiff(tiff, 3, 20, 10));
	ASSERT_EQ(Load(tiff), B_OK);
	Run([&] { View()->GoToPage(2); });
	SettleLoads();
	const BBitmap* shown = Shown();
	ASSERT_EQ(shown->Bounds().Width(), 21);

	// The file now holds one page only: pages 1 and 3 no longer exist.
	ASSERT_TRUE(WriteImage(tiff, B_TIFF_FORMAT, 50, 50));
	for (void (PictraView::*operation)() : {&PictraView::NextPage, &PictraView::LastPage}) {
		recorder.Take();
		RunOnView(operation);
		EXPECT_EQ(Page(), 2);
		EXPECT_EQ(Shown(), shown);
		ASSERT_EQ(recorder.Count(kMsgUpdateStatus), 1u);
		EXPECT_FALSE(recorder.Last(kMsgUpdateStatus).HasString("status"));
	}
	recorder.Take();
	Run([&] { View()->GoToPage(3); });
	SettleLoads();
	EXPECT_EQ(Page(), 2);
	EXPECT_EQ(recorder.Count(kMsgUpdateStatus), 1u);

	// Page 1 still loads from the new file.
	RunOnView(&PictraView::FirstPage);
	EXPECT_EQ(Page(), 1);
	EXPECT_EQ(Shown()->Bounds().Width(), 49);
}

// Stepping to another file that cannot be loaded keeps the page index of the page still shown
// (another file would start at page 1, but it never came).
TEST_F(LoadingTest, AnotherFileThatFailsKeepsThePageIndex)
{
	const fs::path tiff = dir / "a.tif";
	ASSERT_TRUE(WriteMultiPageTiff(tiff, 2, 20, 10));
	ASSERT_TRUE(WriteBrokenPng(dir / "b.png", 30, 30));
	ASSERT_EQ(Load(tiff), B_OK);
	Run([&] { View()->GoToPage(2); });
	SettleLoads();
	bool moved = true;
	Run([&] { moved = View()->NextFile(); });
	EXPECT_FALSE(moved);
	EXPECT_EQ(Page(), 2);
	EXPECT_EQ(Caption(), tiff.string() + ", 2/2, TIFF image");
	Run([&] { View()->PrevPage(); });
	SettleLoads();
	EXPECT_EQ(Page(), 1);
	EXPECT_EQ(Shown()->Bounds().Width(), 20);
}

TEST_F(LoadingTest, APathThatNoLongerResolvesIsEmpty)
{
	fs::create_directories(dir / "gone");
	const fs::path path = dir / "gone" / "picture.png";
	ASSERT_TRUE(WriteImage(path, B_PNG_FORMAT, 10, 10));
	ASSERT_EQ(Load(path), B_OK);
	// Removes the whole folder, so the directory holding the file is gone as well as the file.
	fs::remove_all(dir / "gone");
	// Filled beforehand, so the empty results show that both getters clear the string when the
	// path cannot be resolved.
	BString name("x"), full("x");
	Run([&] {
		View()->GetName(&name);
		View()->GetPath(&full);
	});
	EXPECT_STREQ(name.String(), "");
	EXPECT_STREQ(full.String(), "");
	// The bitmap already loaded outlives its file.
	EXPECT_NE(Shown(), nullptr);
}

TEST_F(LoadingTest, IsImageAsksForTheCurrentPage)
{
	ASSERT_TRUE(WriteMultiPageTiff(dir / "three.tif", 3, 20, 10));
	ASSERT_TRUE(WriteMultiPageTiff(dir / "two.tif", 2, 20, 10));
	ASSERT_TRUE(WriteImage(dir / "one.png", B_PNG_FORMAT, 10, 10));
	WriteText(dir / "notes.txt", "text");
	ASSERT_EQ(Load(dir / "three.tif"), B_OK);
	auto isImage = [&](const char* name) {
		entry_ref ref = RefFor(dir / name);
		bool result = false;
		Run([&] { result = View()->IsImage(&ref); });
		return result;
	};
	EXPECT_TRUE(isImage("two.tif"));
	EXPECT_TRUE(isImage("one.png"));
	EXPECT_FALSE(isImage("notes.txt"));
	EXPECT_FALSE(isImage("missing.png"));
	Run([&] { View()->GoToPage(3); });
	SettleLoads();
	EXPECT_FALSE(isImage("two.tif")); // it has no page 3
	EXPECT_TRUE(isImage("one.png"));  // single-page formats ignore the page
	Run([&] { EXPECT_FALSE(View()->IsImage(nullptr)); });
}

TEST_F(LoadingTest, EveryShownFileBecomesARecentDocument)
{
	ASSERT_TRUE(WriteImage(dir / "first.png", B_PNG_FORMAT, 10, 10));
	ASSERT_TRUE(WriteImage(dir / "second.png", B_PNG_FORMAT, 10, 10));
	WriteText(dir / "notes.txt", "text");
	ASSERT_EQ(Load(dir / "first.png"), B_OK);
	ASSERT_EQ(Load(dir / "second.png"), B_OK);
	ASSERT_EQ(Load(dir / "notes.txt"), B_ERROR);
	BMessage refs;
	// The list comes newest first, so the file loaded last is expected at index 0.
	be_roster->GetRecentDocuments(&refs, 10, nullptr, "application/x-vnd.Kel-Pictra");
	entry_ref newest, older;
	ASSERT_EQ(refs.FindRef("refs", 0, &newest), B_OK);
	ASSERT_EQ(refs.FindRef("refs", 1, &older), B_OK);
	EXPECT_EQ(newest, RefFor(dir / "second.png"));
	EXPECT_EQ(older, RefFor(dir / "first.png"));
	entry_ref ref;
	// Walks the list until `FindRef` runs out of entries, since the file that failed to load must
	// not appear at any position.
	for (int32 i = 0; refs.FindRef("refs", i, &ref) == B_OK; i++)
		EXPECT_NE(ref, RefFor(dir / "notes.txt"));
}

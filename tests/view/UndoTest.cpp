// The undo record: what it keeps, what it owns and what it tells the window.
#include "PictraMessages.h"
#include "PictraUndo.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

// Most records tested here are locals of the tests, separate from the view's own; the host is
// there to receive what they report.
class UndoTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(50, 50);
		// Drops what showing the host sent, so that later checks cover only the record under test.
		recorder.Take();
	}
	// Returns the can_undo values sent since the last call, in order, and empties the recorder.
	// Settle comes first because the reports arrive as messages to the window. A message with
	// another code fails the test but still adds an entry.
	std::vector<bool> Reports()
	{
		Settle();
		std::vector<bool> reports;
		for (const BMessage& m : recorder.Take()) {
			EXPECT_EQ(m.what, uint32(kMsgUndoState));
			reports.push_back(m.GetBool("can_undo", false));
		}
		return reports;
	}
	static BBitmap* Bitmap() { return new BBitmap(BRect(0, 0, 3, 3), B_RGB32); }
};

} // namespace

TEST_F(UndoTest, RecordsAnEditAndReportsIt)
{
	PictraUndo undo;
	EXPECT_EQ(undo.GetState(), kUndoEmpty);
	EXPECT_EQ(undo.GetRect(), BRect(0, 0, -1, -1));
	undo.SetWindow(host);

	BBitmap* restore = Bitmap();
	BBitmap* selection = Bitmap();
	undo.SetTo(BRect(1, 2, 4, 5), restore, selection);
	EXPECT_EQ(undo.GetState(), kUndoEdit);
	EXPECT_EQ(undo.GetRect(), BRect(1, 2, 4, 5));
	EXPECT_EQ(undo.GetRestoreBitmap(), restore);
	EXPECT_EQ(undo.GetSelectionBitmap(), selection);
	EXPECT_EQ(Reports(), std::vector<bool>{true});

	// A second edit replaces (and frees) what the first one kept.
	undo.SetTo(BRect(0, 0, 1, 1), nullptr, Bitmap());
	EXPECT_EQ(undo.GetRestoreBitmap(), nullptr);
	// Undo was already possible, yet the second edit reports it again.
	EXPECT_EQ(Reports(), std::vector<bool>{true});

	undo.Clear();
	EXPECT_EQ(undo.GetState(), kUndoEmpty);
	EXPECT_EQ(undo.GetRestoreBitmap(), nullptr);
	EXPECT_EQ(undo.GetSelectionBitmap(), nullptr);
	EXPECT_EQ(Reports(), std::vector<bool>{false});
}

TEST_F(UndoTest, UndoKeepsTheSelectionTheViewTookOverAndReportsNothing)
{
	PictraUndo undo;
	undo.SetWindow(host);
	BBitmap* taken = Bitmap();
	undo.SetTo(BRect(0, 0, 3, 3), Bitmap(), taken);
	// Called only to discard the report of SetTo.
	Reports();

	// The view now owns `taken`; the record must not free it.
	BBitmap* now = Bitmap();
	undo.Undo(BRect(2, 2, 5, 5), nullptr, now);
	EXPECT_EQ(undo.GetState(), kUndoUndone);
	EXPECT_EQ(undo.GetRect(), BRect(2, 2, 5, 5));
	EXPECT_EQ(undo.GetRestoreBitmap(), nullptr);
	EXPECT_EQ(undo.GetSelectionBitmap(), now);
	EXPECT_TRUE(Reports().empty());
	// The test stands in for the view as owner; a record that had freed taken would make this a
	// double delete.
	delete taken;
}

TEST_F(UndoTest, WithoutAWindowNothingIsReported)
{
	PictraUndo undo;
	undo.SetTo(BRect(0, 0, 3, 3), Bitmap(), Bitmap());
	undo.Clear();
	undo.SetTo(BRect(0, 0, 3, 3), Bitmap(), Bitmap());
	undo.InternalClear();
	EXPECT_EQ(undo.GetState(), kUndoEmpty);
	undo.SetTo(BRect(0, 0, 3, 3), Bitmap(), Bitmap()); // freed by the destructor
	EXPECT_TRUE(Reports().empty());
}

TEST_F(UndoTest, LoadingAndImageOperationsClearTheViewsRecord)
{
	ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, 10, 10));
	ASSERT_EQ(Load(dir / "image.png"), B_OK);
	// Loading may send other messages too, so this code is counted instead of calling Reports,
	// which accepts no other. The fallback of true makes a missing field fail.
	EXPECT_EQ(recorder.Count(kMsgUndoState), 1u);
	EXPECT_FALSE(recorder.Last(kMsgUndoState).GetBool("can_undo", true));
	recorder.Take();
	Run([&] { View()->Mirror(PictraView::MirrorAxis::kHorizontal); });
	Settle();
	EXPECT_EQ(recorder.Count(kMsgUndoState), 1u);
	EXPECT_FALSE(recorder.Last(kMsgUndoState).GetBool("can_undo", true));
}

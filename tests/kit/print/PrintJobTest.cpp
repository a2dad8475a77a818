// BPrintJob on the headless display: the dialogs (what they are given, what confirming and
// cancelling leave), a window that keeps drawing while it waits for one, the pages a view draws
// (placement, scale, resolution, clipping, IsPrinting), and every way a job ends without
// printing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "../interface/Recording.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "PrintJob.h"
#include "PrintSettingsMessage.h"
#include "Region.h"
#include "View.h"

using pictra_test::HeadlessApp;

namespace
{

// A US Letter sheet with quarter-inch margins: printable (18, 18, 593, 773), 576 x 756 points.
kit::PrintSettings Letter(int32 resolution = 72)
{
	// The fields not set here keep the defaults of PrintSettings, so two calls with the same
	// resolution compare equal.
	kit::PrintSettings s;
	s.printer = "Office";
	s.paperWidth = 612;
	s.paperHeight = 792;
	s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 18;
	// At 72 one device pixel is one point, which lets tests count pixels in points.
	s.resolution = resolution;
	return s;
}

kit::PrintDialogResult Confirmed(const kit::PrintSettings& settings)
{
	// Settings count only together with confirmed; the cancel tests build the result with it false
	// instead.
	kit::PrintDialogResult result;
	result.confirmed = true;
	result.settings = settings;
	return result;
}

rgb_color CellColor(int32 x, int32 y)
{
	// The factors keep the products inside a byte over the 10 x 5 grid: the last cell (9, 4) gives
	// (180, 160, 100). No cell comes out as white paper or as the red of the stray square.
	return make_color(uint8(20 * x), uint8(40 * y), 100);
}

// Draws a 10 x 5 grid of one-unit cells, each its own colour, and a red square at (20, 20) that
// lies outside what the tests print; remembers what it saw while drawing.
class GridView : public BView
{
public:
	GridView() : BView(BRect(0, 0, 49, 49), "grid", B_FOLLOW_NONE, B_WILL_DRAW) {}
	void Draw(BRect update) override
	{
		draws++;
		// Sampled inside Draw because the flag is false again once DrawView has returned.
		printing = IsPrinting();
		lastUpdate = update;
		for (int32 y = 0; y < 5; y++)
			for (int32 x = 0; x < 10; x++) {
				SetHighColor(CellColor(x, y));
				// The edges of a BRect are inclusive, so equal corners still cover one whole unit.
				// At scale 2 such a cell becomes 2 x 2 points.
				FillRect(BRect(x, y, x, y));
			}
		SetHighColor(255, 0, 0);
		FillRect(BRect(20, 20, 30, 30));
	}
	// Screen drawing happens on the window's thread while the test thread reads these, hence the
	// atomics.
	std::atomic<int32> draws{0};
	std::atomic<bool> printing{false};
	BRect lastUpdate;
};

rgb_color PixelOf(const kit::PrintImage& image, int32 x, int32 y)
{
	// Rows are bytesPerRow apart, and pixels take four bytes in the order blue, green, red, with
	// the fourth ignored here. The factors are widened before multiplying so that the offset of a
	// large page is not computed in 32 bits.
	const uint8* p = image.bits.data() + size_t(y) * size_t(image.bytesPerRow) + size_t(x) * 4;
	return make_color(p[2], p[1], p[0]);
}

// A shown window holding a GridView, and a job on the test thread that locks it to draw.
class PrintJobTest : public testing::Test
{
protected:
	void SetUp() override
	{
		window = new BWindow(BRect(40, 40, 139, 139), "doc", B_DOCUMENT_WINDOW, 0);
		view = new GridView();
		window->AddChild(view);
		window->Show();
		// Tests compare draw counts from before and after a job, so the window's first drawing on
		// screen has to be over by now.
		HeadlessApp::Settle(window);
	}
	void TearDown() override
	{
		// Quit needs the lock and deletes the window together with its child views, so neither
		// pointer is deleted here.
		if (window->Lock())
			window->Quit();
	}
	// Begins a job with `settings`, draws view's rect at `where` with the view at `scale`, spools
	// and commits it.
	void PrintGrid(BPrintJob& job, BRect rect, BPoint where, float scale)
	{
		job.BeginJob();
		// A failed assertion leaves this helper but not the test that called it, so callers still
		// check the job afterwards.
		ASSERT_TRUE(window->Lock());
		view->SetScale(scale);
		job.DrawView(view, rect, where);
		// The scale goes back before the lock is released, so the window's thread gets no chance
		// to draw the screen at the printing scale.
		view->SetScale(1);
		window->Unlock();
		job.SpoolPage();
		job.CommitJob();
	}
	void Configure(BPrintJob& job, const kit::PrintSettings& settings)
	{
		// The answer has to be queued first, because ConfigJob does not return until its dialog
		// has been answered.
		app.Driver().ScriptPrintDialogAnswer(Confirmed(settings));
		ASSERT_EQ(job.ConfigJob(), B_OK);
	}

	// As a member it is built before SetUp and destroyed after TearDown, so the application
	// outlives the window.
	HeadlessApp app;
	BWindow* window = nullptr;
	GridView* view = nullptr;
};

} // namespace

TEST(PrintSettingsMessage, SurvivesFlatteningAndReportsItsPage)
{
	kit::PrintSettings s = Letter(600);
	s.outputFile = "/tmp/out.pdf";
	s.landscape = true;
	s.copies = 3;
	s.collate = true;
	s.color = false;
	s.firstPage = 2;
	s.lastPage = 4;
	BMessage message;
	kit::WritePrintSettings(s, &message);
	ssize_t size = message.FlattenedSize();
	ASSERT_GT(size, 0);
	std::string bytes(size_t(size), '\0');
	ASSERT_EQ(message.Flatten(bytes.data(), size), B_OK);
	// Reading from a second message, filled from the bytes alone, shows that nothing is carried
	// over by the first object.
	BMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
	EXPECT_EQ(back.what, uint32(kit::kMsgPrintSettings));
	EXPECT_EQ(kit::ReadPrintSettings(back), s);
	// The printable rectangle is stored as a field of its own. Its edges are inclusive: 612 - 18 -
	// 1 = 593 across and 792 - 18 - 1 = 773 down. The landscape flag set above does not turn it.
	BRect printable;
	ASSERT_EQ(back.FindRect("printable_rect", &printable), B_OK);
	EXPECT_EQ(printable, BRect(18, 18, 593, 773));
}

TEST(PrintSettingsMessage, PageRectsAreWholePointsInsideThePaper)
{
	struct Case {
		float width, height, left, top, right, bottom;
		BRect paper, printable;
	} cases[] = {
	    {612, 792, 18, 18, 18, 18, BRect(0, 0, 611, 791), BRect(18, 18, 593, 773)},
	    {612, 792, 0, 0, 0, 0, BRect(0, 0, 611, 791), BRect(0, 0, 611, 791)},
	    // A4 is 595.28 x 841.89 points: fractional margins never reach past the printable area.
	    {595.28f, 841.89f, 28.35f, 28.35f, 28.35f, 28.35f, BRect(0, 0, 594, 841),
	     BRect(29, 29, 565, 812)},
	    {0, 0, 0, 0, 0, 0, BRect(), BRect()},
	};
	// In the A4 row the paper is rounded to the nearest point, 595 x 842, which gives last points
	// 594 and 841. The printable area is rounded inwards: the left edge 28.35 becomes 29, and the
	// right limit 595.28 - 28.35 = 566.93 becomes 566, so its last point is 565.
	for (const Case& c : cases) {
		kit::PrintSettings s;
		s.paperWidth = c.width;
		s.paperHeight = c.height;
		s.marginLeft = c.left;
		s.marginTop = c.top;
		s.marginRight = c.right;
		s.marginBottom = c.bottom;
		s = kit::Sanitized(s);
		EXPECT_EQ(kit::PaperRect(s), c.paper) << c.width << " x " << c.height;
		// Paper of size zero stands for no known paper and has to give the invalid default BRect,
		// not a rectangle one point wide.
		EXPECT_EQ(kit::PrintableRect(s), c.printable) << c.width << " x " << c.height;
	}
}

TEST(PrintSettingsMessage, DamagedMessagesReadAsUsableDefaults)
{
	// NaN compares false with every number, so a check such as width < 0 lets it through.
	const float nan = std::nanf("");
	// Fields that are used together fall back together: a bad paper width also clears the height,
	// a bad top margin also clears the left one, and a backwards range clears both of its ends.
	struct Case {
		const char* what;
		std::function<void(BMessage*)> damage;
		std::function<bool(const kit::PrintSettings&)> expected;
	} cases[] = {
	    {"no fields at all", [](BMessage* m) { m->MakeEmpty(); },
	     [](const kit::PrintSettings& s) { return s == kit::PrintSettings(); }},
	    {"paper not a number", [&](BMessage* m) { m->ReplaceFloat("paper_width", nan); },
	     [](const kit::PrintSettings& s) { return s.paperWidth == 0 && s.paperHeight == 0; }},
	    {"paper of another type",
	     [](BMessage* m) {
		     // A name in a BMessage holds values of one type, so the float has to go before a
		     // string can be added under it.
		     m->RemoveName("paper_height");
		     m->AddString("paper_height", "tall");
	     },
	     [](const kit::PrintSettings& s) { return s.paperWidth == 0 && s.paperHeight == 0; }},
	    {"paper of a mile", [](BMessage* m) { m->ReplaceFloat("paper_width", 4.6e6f); },
	     [](const kit::PrintSettings& s) { return s.paperWidth == 0; }},
	    {"negative margin", [](BMessage* m) { m->ReplaceFloat("margin_top", -5); },
	     [](const kit::PrintSettings& s) { return s.marginLeft == 0 && s.marginTop == 0; }},
	    {"margins wider than the paper", [](BMessage* m) { m->ReplaceFloat("margin_left", 600); },
	     [](const kit::PrintSettings& s) {
		     // 600 + 18 = 618 points of margin do not fit into 612, so the margins are dropped
		     // while the paper size is kept.
		     return s.paperWidth == 612 && s.marginLeft == 0 && s.marginRight == 0;
	     }},
	    {"no copies", [](BMessage* m) { m->ReplaceInt32("copies", 0); },
	     [](const kit::PrintSettings& s) { return s.copies == 1; }},
	    {"range backwards", [](BMessage* m) { m->ReplaceInt32("last_page", 1); },
	     [](const kit::PrintSettings& s) { return s.firstPage == 0 && s.lastPage == 0; }},
	    {"negative resolution", [](BMessage* m) { m->ReplaceInt32("xres", -300); },
	     [](const kit::PrintSettings& s) { return s.resolution == 0; }},
	};
	for (const Case& c : cases) {
		kit::PrintSettings s = Letter();
		// With the range starting at 3, the case that sets last_page to 1 runs backwards; the
		// other fields start out valid.
		s.firstPage = 3;
		s.lastPage = 5;
		BMessage message;
		kit::WritePrintSettings(s, &message);
		// Damaging the message after it was written puts the reader to the test, not the writer.
		c.damage(&message);
		EXPECT_TRUE(c.expected(kit::ReadPrintSettings(message))) << c.what;
	}
}

TEST_F(PrintJobTest, DialogsStartFromTheJobsSettingsAndKeepThemWhenCancelled)
{
	BPrintJob job("holiday.png");
	// A job that has not been configured has neither settings nor a page.
	EXPECT_EQ(job.Settings(), nullptr);
	EXPECT_FALSE(job.PrintableRect().IsValid());

	app.Driver().ScriptPrintDialogAnswer(Confirmed(Letter()));
	EXPECT_EQ(job.ConfigPage(), B_OK);
	// The cancelled answer carries a different paper on purpose: a job that took the settings
	// without looking at confirmed would report A4 below.
	kit::PrintSettings a4 = Letter();
	a4.paperWidth = 595;
	a4.paperHeight = 842;
	app.Driver().ScriptPrintDialogAnswer(kit::PrintDialogResult{false, a4});
	EXPECT_EQ(job.ConfigJob(), B_CANCELED);

	auto dialogs = app.Driver().PrintDialogs();
	ASSERT_EQ(dialogs.size(), 2u);
	EXPECT_EQ(dialogs[0].params.kind, kit::kPageSetupDialog);
	EXPECT_EQ(dialogs[0].params.jobName, "holiday.png");
	EXPECT_FALSE(dialogs[0].params.hasSettings);
	EXPECT_FALSE(dialogs[0].params.owner.IsValid()); // not asked from a window
	EXPECT_EQ(dialogs[1].params.kind, kit::kPrintDialog);
	EXPECT_TRUE(dialogs[1].params.hasSettings);
	EXPECT_EQ(dialogs[1].params.settings, Letter());
	// The cancelled dialog changed nothing.
	EXPECT_EQ(job.PrintableRect(), BRect(18, 18, 593, 773));
	EXPECT_EQ(job.PaperRect(), BRect(0, 0, 611, 791));

	// Settings handed out survive flattening and start another job where this one was.
	std::unique_ptr<BMessage> kept(job.Settings());
	ASSERT_NE(kept, nullptr);
	ssize_t size = kept->FlattenedSize();
	std::string bytes(size_t(size), '\0');
	ASSERT_EQ(kept->Flatten(bytes.data(), size), B_OK);
	// SetSettings takes this message over, so the test does not delete it. The one from Settings()
	// belongs to the caller, which is why it sits in a unique_ptr.
	auto* restored = new BMessage();
	ASSERT_EQ(restored->Unflatten(bytes.data(), bytes.size()), B_OK);
	BPrintJob next("holiday.png");
	next.SetSettings(restored);
	EXPECT_EQ(next.PrintableRect(), BRect(18, 18, 593, 773));
	// A default result is a cancelled one. The dialog is opened just to see which settings it
	// starts from.
	app.Driver().ScriptPrintDialogAnswer(kit::PrintDialogResult{});
	EXPECT_EQ(next.ConfigPage(), B_CANCELED);
	EXPECT_EQ(app.Driver().PrintDialogs().back().params.settings, Letter());
	// Null puts the job back into the state of one that was never configured.
	next.SetSettings(nullptr);
	EXPECT_EQ(next.Settings(), nullptr);
}

TEST(PrintJobWithoutDisplay, DialogsAndJobsFailPlainly)
{
	// This test does not use the fixture, so no HeadlessApp exists and there is nothing to show a
	// dialog on.
	BPrintJob job("x");
	EXPECT_EQ(job.ConfigPage(), B_NO_INIT);
	EXPECT_EQ(job.ConfigJob(), B_NO_INIT);
	// BeginJob returns nothing; CanContinue is how its failure shows.
	job.BeginJob();
	EXPECT_FALSE(job.CanContinue());
}

TEST_F(PrintJobTest, AWindowWaitingForTheDialogKeepsDrawingAndOwnsIt)
{
	Record record;
	auto* doc = new RecordingWindow(&record, BRect(200, 40, 299, 139));
	auto* backdrop = new BView(BRect(0, 0, 99, 99), "backdrop", B_FOLLOW_ALL, 0);
	backdrop->SetViewColor(make_color(255, 255, 255));
	doc->AddChild(backdrop);
	// B_OK is 0 and error codes are negative, so 1 means that ConfigPage has not returned yet.
	std::atomic<status_t> result{1};
	// The hook runs on doc's thread, so ConfigPage holds up that window's message loop and not the
	// test.
	doc->hook = [&](BMessage* message) {
		// Messages turned down here go on to the record, while 'prnt' is consumed. That is why the
		// count below stays at 0 and 'late' comes first.
		if (message->what != 'prnt')
			return false;
		backdrop->SetViewColor(make_color(0, 90, 0)); // drawn while the dialog is open
		BPrintJob job("doc");
		result = job.ConfigPage();
		return true;
	};
	doc->Show();
	int32 id = app.IdOf(doc);
	BMessenger(doc).SendMessage('prnt');
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return !app.Driver().PrintDialogs().empty(); }));
	EXPECT_EQ(app.Driver().PrintDialogs()[0].params.owner, BMessenger(doc));
	EXPECT_TRUE(HeadlessDriver::WaitFor(
	    [&] { return app.Driver().PixelAt(id, 5, 5) == make_color(0, 90, 0); }));
	// Everything else waits for the dialog.
	BMessenger(doc).SendMessage('late');
	// The loop of doc is held up by its dialog, so it is the fixture's window that gets settled.
	HeadlessApp::Settle(window);
	EXPECT_EQ(record.Count(), 0u);
	EXPECT_EQ(result.load(), 1);
	// This answers a dialog that is already open, unlike the scripted answers of the other tests,
	// which are queued ahead of it.
	ASSERT_TRUE(app.Driver().AnswerPrintDialog(Confirmed(Letter())));
	// The loop handles one message at a time, so once 'late' is recorded the 'prnt' handler has
	// returned and result is set.
	ASSERT_TRUE(record.WaitFor(1));
	EXPECT_EQ(result.load(), B_OK);
	EXPECT_EQ(record.At(0).what, uint32('late'));
	// The hook refers to locals of this test, so the window has to be gone before they are.
	doc->Lock();
	doc->Quit();
}

TEST_F(PrintJobTest, TheViewDrawsItsRectAtThePointScaledOnWhitePaper)
{
	BPrintJob job("grid");
	Configure(job, Letter(72));
	// Drawing on screen counts too, so the job is measured against this number.
	int32 drawsBefore = view->draws;
	// Cells 1..8 of rows 1..3 at (100, 200), two points a unit.
	PrintGrid(job, BRect(1, 1, 8, 3), BPoint(100, 200), 2);
	ASSERT_TRUE(job.CanContinue());
	EXPECT_EQ(view->draws, drawsBefore + 1);
	EXPECT_TRUE(view->printing);
	EXPECT_FALSE(view->IsPrinting());
	// The update rectangle arrives in the view's own units, without the scale and without the
	// place on the page.
	EXPECT_EQ(view->lastUpdate, BRect(1, 1, 8, 3));
	EXPECT_EQ(view->Scale(), 1);

	auto jobs = app.Driver().PrintJobs();
	ASSERT_EQ(jobs.size(), 1u);
	EXPECT_EQ(jobs[0]->name, "grid");
	EXPECT_EQ(jobs[0]->settings, Letter(72));
	ASSERT_EQ(jobs[0]->pages.size(), 1u);
	ASSERT_EQ(jobs[0]->pages[0].images.size(), 1u);
	const kit::PrintImage& image = jobs[0]->pages[0].images[0];
	EXPECT_EQ(image.where, BPoint(100, 200));
	// Cells 1 to 8 and 1 to 3 are 8 x 3 units; two points a unit at 72 pixels an inch makes 16 x 6
	// pixels.
	EXPECT_EQ(image.width, 16);
	EXPECT_EQ(image.height, 6);
	EXPECT_FLOAT_EQ(image.widthPoints, 16);
	EXPECT_FLOAT_EQ(image.heightPoints, 6);
	for (int32 y = 0; y < 6; y++)
		for (int32 x = 0; x < 16; x++)
			ASSERT_EQ(PixelOf(image, x, y), CellColor(1 + x / 2, 1 + y / 2)) << x << ", " << y;
	// The window showed none of it.
	HeadlessApp::Settle(window);
	// At scale 1 the red square covers 20 to 30 both ways and so this pixel; at the printing scale
	// it would start at 40.
	EXPECT_EQ(app.Driver().PixelAt(app.IdOf(window), 25, 25), make_color(255, 0, 0));
}

TEST_F(PrintJobTest, PagesAreDrawnAtTheDevicesResolutionUpToTheLimit)
{
	// 600 is brought down to the limit of 300, and a resolution of 0 is drawn at 300 as well.
	struct Case {
		int32 device, drawn;
	} cases[] = {{72, 72}, {150, 150}, {600, 300}, {0, 300}};
	for (const Case& c : cases) {
		BPrintJob job("grid");
		Configure(job, Letter(c.device));
		int32 x = 0, y = 0;
		job.GetResolution(&x, &y);
		EXPECT_EQ(x, c.drawn);
		EXPECT_EQ(y, c.drawn);
		// The driver keeps the jobs of earlier rounds, so the new one is found by counting from
		// here.
		size_t before = app.Driver().PrintJobs().size();
		PrintGrid(job, BRect(0, 0, 9, 4), BPoint(36, 36), 1);
		auto jobs = app.Driver().PrintJobs();
		ASSERT_EQ(jobs.size(), before + 1);
		const kit::PrintImage& image = jobs.back()->pages[0].images[0];
		// At 150 this is 2.083 pixels a point: 36 to 46 points cover pixels 75 to 95.83, rounded
		// out to 96. That makes 21 pixels or 10.08 points, within a pixel of the 10 asked for.
		double perPoint = c.drawn / 72.0;
		// Whole device pixels on a grid from the paper's corner: those that 36 to 46 points touch.
		EXPECT_EQ(image.width, int32(std::ceil(46 * perPoint) - std::floor(36 * perPoint)));
		EXPECT_FLOAT_EQ(image.widthPoints, float(image.width / perPoint)) << c.device;
		EXPECT_NEAR(image.widthPoints, 10, 1 / perPoint) << c.device;
		// The last cell of the first row fills the right edge.
		EXPECT_EQ(PixelOf(image, image.width - 1, 0), CellColor(9, 0)) << c.device;
		// The middle of cell (4, 2) is used because rounding near a cell's edge could land in its
		// neighbour.
		EXPECT_EQ(PixelOf(image, int32(perPoint * 4.5), int32(perPoint * 2.5)), CellColor(4, 2));
	}
}

TEST_F(PrintJobTest, AHugeDrawingIsDrawnCoarserAndWhatLiesOffThePaperIsLeftOut)
{
	BPrintJob job("grid");
	Configure(job, Letter(300));
	// The grid at 100 points a unit reaches far past the paper: only the sheet is drawn.
	job.BeginJob();
	ASSERT_TRUE(window->Lock());
	view->SetScale(100);
	// The grid measures 1000 x 500 points and spans x from -50 to 950 and y from 12 to 512. Cut to
	// the sheet, that leaves 612 x 500 points from (0, 12); the margins do not cut it.
	job.DrawView(view, BRect(0, 0, 9, 4), BPoint(-50, 12));
	view->SetScale(1);
	window->Unlock();
	job.SpoolPage();
	job.CommitJob();
	ASSERT_TRUE(job.CanContinue());
	const kit::PrintImage& image = app.Driver().PrintJobs().back()->pages[0].images[0];
	// The product is taken in 64 bits so that it cannot overflow before it is compared.
	EXPECT_LE(int64(image.width) * image.height, BPrintJob::kMaxPixels);
	EXPECT_NEAR(image.where.x, 0, 0.5);
	EXPECT_NEAR(image.where.y, 12, 0.5);
	EXPECT_NEAR(image.widthPoints, 612, 0.5);
	EXPECT_NEAR(image.heightPoints, 500, 0.5);
	// Paper x = 0 is half a unit into cell 0; x = 100 lies in cell 1; y = 150 in row 1.
	double perPoint = image.width / image.widthPoints;
	EXPECT_EQ(PixelOf(image, 2, 2), CellColor(0, 0));
	// (100 + 50) / 100 = 1.5 lies in column 1 and (150 - 12) / 100 = 1.38 in row 1. Only y is
	// shifted, because the image starts at 12 down the page but at 0 across.
	EXPECT_EQ(PixelOf(image, int32(100 * perPoint), int32((150 - 12) * perPoint)), CellColor(1, 1));
}

TEST_F(PrintJobTest, TheViewsClippingConstraintHoldsOnPaperToo)
{
	// A view that limits itself to its left two columns.
	class Clipped : public GridView
	{
	public:
		void Draw(BRect update) override
		{
			// Inclusive edges again: 0 to 1 is two columns and 0 to 4 is all five rows.
			BRegion left(BRect(0, 0, 1, 4));
			ConstrainClippingRegion(&left);
			GridView::Draw(update);
			// Null lifts the limit, so it does not outlast this call.
			ConstrainClippingRegion(nullptr);
		}
	};
	auto* clipped = new Clipped();
	ASSERT_TRUE(window->Lock());
	window->AddChild(clipped);
	window->Unlock();
	BPrintJob job("grid");
	Configure(job, Letter(72));
	job.BeginJob();
	ASSERT_TRUE(window->Lock());
	job.DrawView(clipped, BRect(0, 0, 9, 4), BPoint(50, 50));
	window->Unlock();
	job.SpoolPage();
	job.CommitJob();
	const kit::PrintImage& image = app.Driver().PrintJobs().back()->pages[0].images[0];
	// At scale 1 and 72 pixels an inch a pixel is a cell. Column 1 is the last one let through;
	// column 2 is the first that stays bare paper.
	EXPECT_EQ(PixelOf(image, 1, 4), CellColor(1, 4));
	EXPECT_EQ(PixelOf(image, 2, 0), make_color(255, 255, 255));
	EXPECT_EQ(PixelOf(image, 9, 4), make_color(255, 255, 255));
}

TEST_F(PrintJobTest, EveryWayOfStoppingPrintsNothing)
{
	struct Case {
		const char* what;
		std::function<void(BPrintJob&)> steps;
	} cases[] = {
	    {"cancelled after BeginJob",
	     [&](BPrintJob& job) {
		     // The calls after CancelJob have to do nothing: the job stays stopped and no page
		     // gets out.
		     job.BeginJob();
		     job.CancelJob();
		     job.SpoolPage();
		     job.CommitJob();
	     }},
	    {"cancelled after a spooled page",
	     [&](BPrintJob& job) {
		     job.BeginJob();
		     ASSERT_TRUE(window->Lock());
		     job.DrawView(view, BRect(0, 0, 9, 4), BPoint(20, 20));
		     window->Unlock();
		     job.SpoolPage();
		     job.CancelJob();
		     job.CommitJob();
	     }},
	    {"destroyed before CommitJob",
	     [&](BPrintJob& job) {
		     job.BeginJob();
		     job.SpoolPage();
	     }},
	    {"committed without a spooled page",
	     [&](BPrintJob& job) {
		     // A job without pages is not handed to the print system as an empty one.
		     job.BeginJob();
		     job.CommitJob();
	     }},
	    {"drawn before BeginJob",
	     [&](BPrintJob& job) {
		     ASSERT_TRUE(window->Lock());
		     // What is drawn before BeginJob is dropped and does not turn up on the first page,
		     // which is then spooled with nothing on it.
		     job.DrawView(view, BRect(0, 0, 9, 4), BPoint(20, 20));
		     window->Unlock();
		     job.BeginJob();
		     job.SpoolPage();
		     job.CommitJob();
	     }},
	    {"begun without settings",
	     [&](BPrintJob& job) {
		     // Takes away the settings that Configure has just given the job.
		     job.SetSettings(nullptr);
		     job.BeginJob();
		     job.SpoolPage();
		     job.CommitJob();
	     }},
	};
	for (const Case& c : cases) {
		{
			// The inner block destroys the job before the driver is asked, so whatever the
			// destructor does is included in the check.
			BPrintJob job("grid");
			Configure(job, Letter());
			c.steps(job);
			// That job is still in good order when its steps end; it is the destructor that has to
			// throw its page away.
			if (std::string(c.what) != "destroyed before CommitJob") {
				EXPECT_FALSE(job.CanContinue()) << c.what;
			}
		}
		EXPECT_TRUE(app.Driver().PrintJobs().empty()) << c.what;
	}
}

TEST_F(PrintJobTest, APrintSystemThatRefusesTheJobFailsIt)
{
	// The refusal comes back at CommitJob, which returns nothing, so it has to show through
	// CanContinue.
	app.Driver().SetPrintResult(B_ERROR);
	BPrintJob job("grid");
	Configure(job, Letter());
	PrintGrid(job, BRect(0, 0, 9, 4), BPoint(20, 20), 1);
	EXPECT_FALSE(job.CanContinue());
	EXPECT_TRUE(app.Driver().PrintJobs().empty());
}

TEST_F(PrintJobTest, TextMovesTheViewsPenOnPaperAsOnScreen)
{
	class Writer : public BView
	{
	public:
		Writer() : BView(BRect(0, 0, 99, 29), "writer", B_FOLLOW_NONE, B_WILL_DRAW) {}
		void Draw(BRect) override
		{
			MovePenTo(2, 20);
			DrawString("Hi");
			// This string has no position of its own, so it starts where the first one left the
			// pen.
			DrawString(" there");
			pen = PenLocation();
		}
		BPoint pen;
	};
	auto* writer = new Writer();
	ASSERT_TRUE(window->Lock());
	window->AddChild(writer);
	window->Unlock();
	HeadlessApp::Settle(window);
	ASSERT_TRUE(window->Lock());
	BPoint onScreen = writer->pen;
	// Cleared so that a job that failed to call Draw could not pass with the position left from
	// the screen.
	writer->pen = BPoint();
	window->Unlock();
	ASSERT_GT(onScreen.x, 2);

	BPrintJob job("text");
	Configure(job, Letter(300));
	job.BeginJob();
	ASSERT_TRUE(window->Lock());
	writer->SetScale(3);
	job.DrawView(writer, writer->Bounds(), BPoint(40, 40));
	writer->SetScale(1);
	// Pen positions are in view units, so neither scale 3 nor 300 pixels an inch may change them.
	// The check comes before the unlock, after which a redraw on screen could overwrite the value.
	EXPECT_EQ(writer->pen, onScreen);
	window->Unlock();
	job.SpoolPage();
	job.CommitJob();
	ASSERT_TRUE(job.CanContinue());
	// Something dark was written on the page.
	const kit::PrintImage& image = app.Driver().PrintJobs().back()->pages[0].images[0];
	bool ink = false;
	for (int32 y = 0; y < image.height && !ink; y++)
		for (int32 x = 0; x < image.width && !ink; x++)
			ink = PixelOf(image, x, y).red < 128;
	EXPECT_TRUE(ink);
}

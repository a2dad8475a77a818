// Printing from a document window on the headless display: the print width of each option, the
// options loaded from and saved into the settings, "Page Setup…" and "Print…" with their dialogs
// answered or cancelled at every step, and the one page that comes out — the image at the
// chosen scale at the printable area's corner.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "Bitmap.h"
#include "DocumentWindowFixture.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "PictraApp.h"
#include "PictraHarness.h"
#include "PictraMessages.h"
#include "PictraSettings.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "PrintOptions.h"

namespace fs = std::filesystem;
using pictra_test::PictraHarness;
using pictra_test::WithLock;

TEST(PrintWidth, EachOptionSizesTheImageOnThePage)
{
	struct Case {
		const char* what;
		BRect bounds;
		int32 option;
		float zoom, dpi, width;
		float expected;
	} cases[] = {
	    // 200 x 100 on a printable (0, 0, 575, 755): min(576, 756 * 200 / 100), scale 2.88.
	    {"fit, wide", BRect(0, 0, 199, 99), kPrintFitToPage, 1, 72, 0, 576},
	    // A tall image is held by the height: 756 * 100 / 200.
	    {"fit, tall", BRect(0, 0, 99, 199), kPrintFitToPage, 1, 72, 0, 378},
	    {"zoom 0.5", BRect(0, 0, 199, 99), kPrintZoom, 0.5f, 144, 0, 100},
	    {"144 dpi", BRect(0, 0, 199, 99), kPrintDpi, 0.5f, 144, 0, 100},
	    {"width 400", BRect(0, 0, 199, 99), kPrintWidth, 1, 72, 400, 400},
	    {"height option, by the width", BRect(0, 0, 199, 99), kPrintHeight, 1, 72, 300, 300},
	    {"unknown option, a pixel a point", BRect(0, 0, 199, 99), 9, 3, 24, 50, 200},
	};
	for (const Case& c : cases) {
		PrintOptions o;
		o.SetBounds(c.bounds);
		o.fOption = c.option;
		o.fZoomFactor = c.zoom;
		o.fDPI = c.dpi;
		o.fWidth = c.width;
		EXPECT_FLOAT_EQ(o.PrintWidth(BRect(0, 0, 575, 755)), c.expected) << c.what;
	}
	PrintOptions fit;
	fit.SetBounds(BRect(0, 0, 199, 99));
	EXPECT_FLOAT_EQ(fit.PrintWidth(BRect(0, 0, 575, 755)) / 200, 2.88f);
}

namespace
{

// Four quadrants of a 200 x 100 image, each its own colour.
rgb_color Quadrant(int32 x, int32 y)
{
	return make_color(x < 100 ? 220 : 30, y < 50 ? 200 : 60, x < 100 ? 40 : 160);
}

// A US Letter sheet with quarter-inch margins, drawn at 72 dpi: printable (18, 18, 593, 773).
kit::PrintSettings Letter()
{
	kit::PrintSettings s;
	s.printer = "Office";
	s.paperWidth = 612;
	s.paperHeight = 792;
	s.marginLeft = s.marginTop = s.marginRight = s.marginBottom = 18;
	s.resolution = 72;
	return s;
}

kit::PrintDialogResult Confirmed(kit::PrintSettings settings = Letter())
{
	return kit::PrintDialogResult{true, std::move(settings)};
}

// True once the window behind `window` is destroyed altogether: a window that quits on its own
// thread reports 'mPRT' and leaves the application's list before it is done with the display.
// While it is being destroyed its thread holds its lock; afterwards the messenger finds no window.
bool Destroyed(const BMessenger& window)
{
	status_t status = window.LockTargetWithTimeout(0);
	if (status == B_OK) {
		BLooper* looper = nullptr;
		window.Target(&looper);
		looper->Unlock();
		return false;
	}
	return status == B_BAD_PORT_ID || status == B_BAD_VALUE;
}

rgb_color PixelOf(const kit::PrintImage& image, int32 x, int32 y)
{
	const uint8* p = image.bits.data() + size_t(y) * size_t(image.bytesPerRow) + size_t(x) * 4;
	return make_color(p[2], p[1], p[0]);
}

class WindowPrintingTest : public pictra_test::DocumentWindowFixture
{
protected:
	void SetUp() override
	{
		DocumentWindowFixture::SetUp();
		pictra_test::WriteImage(folder / "quadrants.png", 200, 100, Quadrant);
	}
	void TearDown() override { harness->Finish(); }
	// Starts Pictra on the image, with settings holding `keys` first.
	void Open(const std::function<void(PictraSettings&)>& keys = nullptr)
	{
		if (keys) {
			PictraSettings settings;
			ASSERT_TRUE(settings.Lock());
			keys(settings);
			settings.Unlock();
		} // written here
		DocumentWindowFixture::Open({folder / "quadrants.png"});
	}
	// The menu item with this command, chosen (the window has handled it when this returns).
	void Choose(uint32 code)
	{
		ASSERT_TRUE(Driver().ChooseMenuItem(id, code));
		Settle();
	}
	// The print options dialog, once it is open and shown; -1 when it does not come.
	int32 OptionsDialog()
	{
		int32 dialog = -1;
		if (!HeadlessDriver::WaitFor(
		        [&] { return (dialog = Driver().FindWindow("Print Options")) >= 0; }, 30000000))
			return -1;
		HeadlessServer::WindowInfo info;
		if (!Driver().GetWindow(dialog, &info))
			return -1;
		dialogMessenger = info.target;
		Settle(dialogMessenger);
		return dialog;
	}
	// Waits until the dialog is destroyed: it reports 'mPRT' before it is done with the display.
	void WaitGone()
	{
		ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return Destroyed(dialogMessenger); }));
	}
	void JobSetup(int32 dialog)
	{
		ASSERT_TRUE(Driver().ClickWidget(dialog, "job setup"));
		// The window has handled 'mPRT' once the dialog has gone and the window answers.
		ASSERT_TRUE(
		    HeadlessDriver::WaitFor([&] { return Driver().FindWindow("Print Options") < 0; }));
		Settle(messenger);
	}
	std::string Text(int32 dialog, const char* name)
	{
		kit::WidgetState state;
		return Driver().FindWidget(dialog, name, &state) ? state.text : "(none)";
	}
	size_t DialogsOf(kit::PrintDialogKind kind)
	{
		size_t n = 0;
		for (const auto& d : Driver().PrintDialogs())
			n += d.params.kind == kind ? 1 : 0;
		return n;
	}
	PrintOptions Options()
	{
		PrintOptions o;
		WithLock(window, [&] { o = window->Options(); });
		return o;
	}
	bool StoredOption(int32* option)
	{
		PictraSettings* settings = harness->App()->Settings();
		if (!settings->Lock())
			return false;
		*option = settings->GetInt32("PO:Option", -1);
		settings->Unlock();
		return *option != -1;
	}

	BMessenger dialogMessenger; // the print options dialog last found
};

} // namespace

TEST_F(WindowPrintingTest, TheStoredResolutionDecidesTheZoomAndTheHeightTheWidth)
{
	Open([](PictraSettings& s) {
		s.SetInt32("PO:Option", kPrintZoom);
		s.SetFloat("PO:ZoomFactor", 2.0f);
		s.SetFloat("PO:DPI", 72.0f);
		s.SetFloat("PO:Width", 400.0f);
		s.SetFloat("PO:Height", 150.0f);
	});
	PrintOptions o = Options();
	EXPECT_EQ(o.fOption, kPrintZoom);
	EXPECT_FLOAT_EQ(o.fZoomFactor, 1.0f);
	EXPECT_FLOAT_EQ(o.fDPI, 72.0f);
	// 1024 x 768 bounds: a height of 150 is a width of 200.
	EXPECT_FLOAT_EQ(o.fHeight, 150.0f);
	EXPECT_FLOAT_EQ(o.fWidth, 200.0f);
}

TEST_F(WindowPrintingTest, PrintWithoutPageSettingsRunsPageSetupFirstAndStopsWhenItIsCancelled)
{
	Open();
	Driver().ScriptPrintDialogAnswer(kit::PrintDialogResult{}); // cancelled
	Choose(kMsgPrepareForPrint);
	auto dialogs = Driver().PrintDialogs();
	ASSERT_EQ(dialogs.size(), 1u);
	EXPECT_EQ(dialogs[0].params.kind, kit::kPageSetupDialog);
	EXPECT_EQ(dialogs[0].params.jobName, "quadrants.png");
	EXPECT_FALSE(dialogs[0].params.hasSettings);
	EXPECT_EQ(dialogs[0].params.owner, messenger);
	// Nothing else opens.
	Settle(messenger);
	EXPECT_LT(Driver().FindWindow("Print Options"), 0);
	EXPECT_EQ(Driver().PrintDialogs().size(), 1u);
	EXPECT_TRUE(Driver().PrintJobs().empty());

	// Confirmed, it leads on to the options, which start from the image's own size.
	Driver().ScriptPrintDialogAnswer(Confirmed());
	Choose(kMsgPrepareForPrint);
	int32 dialog = OptionsDialog();
	ASSERT_GE(dialog, 0);
	EXPECT_EQ(Text(dialog, "width"), "200");
	EXPECT_EQ(Text(dialog, "height"), "100");
	HeadlessServer::WindowInfo info;
	ASSERT_TRUE(Driver().GetWindow(dialog, &info));
	BRect frame;
	WithLock(window, [&] { frame = window->Frame(); });
	EXPECT_EQ(info.frame.LeftTop(), frame.LeftTop() + BPoint(30, 50));
	ASSERT_EQ(info.subsetOwners.size(), 1u);
	EXPECT_EQ(info.subsetOwners[0], messenger);
	// With page settings held, "Print…" goes straight to the options.
	Driver().CloseBox(dialog);
	WaitGone();
	Choose(kMsgPrepareForPrint);
	dialog = OptionsDialog();
	ASSERT_GE(dialog, 0);
	EXPECT_EQ(DialogsOf(kit::kPageSetupDialog), 2u);
	Driver().CloseBox(dialog);
	WaitGone();
}

TEST_F(WindowPrintingTest, APageSetupCancelledKeepsTheSettingsOfTheLastOne)
{
	Open();
	Driver().ScriptPrintDialogAnswer(Confirmed());
	Choose(kMsgPageSetup);
	kit::PrintSettings a4 = Letter();
	a4.paperWidth = 595;
	a4.paperHeight = 842;
	Driver().ScriptPrintDialogAnswer(kit::PrintDialogResult{false, a4});
	Choose(kMsgPageSetup);
	Driver().ScriptPrintDialogAnswer(kit::PrintDialogResult{});
	Choose(kMsgPageSetup);
	auto dialogs = Driver().PrintDialogs();
	ASSERT_EQ(dialogs.size(), 3u);
	EXPECT_TRUE(dialogs[1].params.hasSettings);
	EXPECT_EQ(dialogs[2].params.settings, Letter());
}

TEST_F(WindowPrintingTest, FitToPagePrintsTheImageFillingThePrintableWidth)
{
	Open();
	Driver().ScriptPrintDialogAnswer(Confirmed()); // page setup
	Choose(kMsgPrepareForPrint);
	int32 dialog = OptionsDialog();
	ASSERT_GE(dialog, 0);
	Driver().ScriptPrintDialogAnswer(Confirmed()); // the print dialog
	JobSetup(dialog);

	auto dialogs = Driver().PrintDialogs();
	ASSERT_EQ(dialogs.size(), 2u);
	EXPECT_EQ(dialogs[1].params.kind, kit::kPrintDialog);
	EXPECT_EQ(dialogs[1].params.settings, Letter());
	auto jobs = Driver().PrintJobs();
	ASSERT_EQ(jobs.size(), 1u);
	EXPECT_EQ(jobs[0]->name, "quadrants.png");
	ASSERT_EQ(jobs[0]->pages.size(), 1u);
	ASSERT_EQ(jobs[0]->pages[0].images.size(), 1u);
	const kit::PrintImage& image = jobs[0]->pages[0].images[0];
	// 576 points wide at the printable corner: scale 2.88, a point a pixel at 72 dpi.
	EXPECT_EQ(image.where, BPoint(18, 18));
	EXPECT_EQ(image.width, 576);
	EXPECT_EQ(image.height, 288);
	for (BPoint p : {BPoint(1, 1), BPoint(287, 143), BPoint(289, 145), BPoint(574, 286)}) {
		int32 x = int32(p.x), y = int32(p.y);
		EXPECT_EQ(PixelOf(image, x, y), Quadrant(int32(x / 2.88f), int32(y / 2.88f)))
		    << x << ", " << y;
	}
	// The view is back to its own scale, and the options are in the settings.
	float scale = 0;
	WithLock(window, [&] { scale = window->ImageView()->Scale(); });
	EXPECT_EQ(scale, 1);
	int32 option = -1;
	ASSERT_TRUE(StoredOption(&option));
	EXPECT_EQ(option, kPrintFitToPage);
}

TEST_F(WindowPrintingTest, TheChosenSizePrintsAtItsScaleAndIsSaved)
{
	struct Case {
		const char* radio;
		const char* field;
		const char* typed;
		int32 width, height; // points
	} cases[] = {
	    {"zoom_factor", "zoom_factor_text", "50", 100, 50},
	    {"dpi", "dpi_text", "144", 100, 50},
	    // The dialog opened on the 200 x 100 image; 400 typed as the width is scale 2.
	    {"width_and_height", "width", "400", 400, 200},
	    {"width_and_height", "height", "30", 60, 30},
	};
	Open();
	Driver().ScriptPrintDialogAnswer(Confirmed());
	Choose(kMsgPageSetup);
	for (const Case& c : cases) {
		Choose(kMsgPrepareForPrint);
		int32 dialog = OptionsDialog();
		ASSERT_GE(dialog, 0) << c.typed;
		ASSERT_TRUE(Driver().ClickWidget(dialog, c.radio));
		ASSERT_TRUE(Driver().ReplaceText(dialog, c.field, c.typed));
		Driver().ScriptPrintDialogAnswer(Confirmed());
		JobSetup(dialog);
		auto jobs = Driver().PrintJobs();
		ASSERT_FALSE(jobs.empty()) << c.typed;
		const kit::PrintImage& image = jobs.back()->pages[0].images[0];
		EXPECT_EQ(image.width, c.width) << c.radio << " " << c.typed;
		EXPECT_EQ(image.height, c.height) << c.radio << " " << c.typed;
		EXPECT_EQ(PixelOf(image, c.width - 1, c.height - 1), Quadrant(199, 99)) << c.typed;
	}
	// What the last dialog chose is in the settings, and the next run starts from it.
	harness->Driver().CloseBox(id);
	ASSERT_TRUE(harness->WaitForExit());
	harness->Finish();
	PictraSettings settings;
	ASSERT_TRUE(settings.Lock());
	EXPECT_EQ(settings.GetInt32("PO:Option", -1), kPrintWidth);
	EXPECT_FLOAT_EQ(settings.GetFloat("PO:Width", 0), 60);
	EXPECT_FLOAT_EQ(settings.GetFloat("PO:Height", 0), 30);
	EXPECT_FLOAT_EQ(settings.GetFloat("PO:DPI", 0), 144);
	EXPECT_FLOAT_EQ(settings.GetFloat("PO:ZoomFactor", 0), 0.5f);
	settings.Unlock();
}

TEST_F(WindowPrintingTest, CancellingTheOptionsOrThePrintDialogPrintsNothing)
{
	Open();
	Driver().ScriptPrintDialogAnswer(Confirmed());
	Choose(kMsgPrepareForPrint);
	int32 dialog = OptionsDialog();
	ASSERT_GE(dialog, 0);
	// The options' close box: nothing saved, no print dialog.
	ASSERT_TRUE(Driver().ClickWidget(dialog, "dpi"));
	Driver().CloseBox(dialog);
	WaitGone();
	Settle(messenger);
	int32 option = -1;
	EXPECT_FALSE(StoredOption(&option));
	EXPECT_EQ(DialogsOf(kit::kPrintDialog), 0u);
	EXPECT_EQ(Options().fOption, kPrintFitToPage);

	// The print dialog cancelled: the options are saved, nothing is printed.
	Choose(kMsgPrepareForPrint);
	dialog = OptionsDialog();
	ASSERT_GE(dialog, 0);
	ASSERT_TRUE(Driver().ClickWidget(dialog, "dpi"));
	Driver().ScriptPrintDialogAnswer(kit::PrintDialogResult{});
	JobSetup(dialog);
	EXPECT_EQ(DialogsOf(kit::kPrintDialog), 1u);
	EXPECT_TRUE(Driver().PrintJobs().empty());
	ASSERT_TRUE(StoredOption(&option));
	EXPECT_EQ(option, kPrintDpi);
}

TEST_F(WindowPrintingTest, ASizeOfNothingOnPaperPrintsNothing)
{
	Open();
	Driver().ScriptPrintDialogAnswer(Confirmed());
	Choose(kMsgPrepareForPrint);
	int32 dialog = OptionsDialog();
	ASSERT_GE(dialog, 0);
	ASSERT_TRUE(Driver().ClickWidget(dialog, "zoom_factor"));
	ASSERT_TRUE(Driver().ReplaceText(dialog, "zoom_factor_text", "0"));
	Driver().ScriptPrintDialogAnswer(Confirmed());
	JobSetup(dialog);
	EXPECT_EQ(DialogsOf(kit::kPrintDialog), 1u);
	EXPECT_TRUE(Driver().PrintJobs().empty());
	float scale = 0;
	WithLock(window, [&] { scale = window->ImageView()->Scale(); });
	EXPECT_EQ(scale, 1);
}

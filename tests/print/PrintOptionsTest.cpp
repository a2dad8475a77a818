// The print options and their dialog on the headless display: the coupled values, the dialog's
// window, layout and radio choice, the fields rewriting each other as the user types (and never
// echoing their own rewrite), and the one 'mPRT' however the dialog closes — with the record
// written back only after "Job Setup", and never into a document window that has gone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../kit/interface/Recording.h"
#include "AppDefs.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "PictraMessages.h"
#include "PrintOptions.h"
#include "PrintOptionsWindow.h"

using pictra_test::HeadlessApp;

TEST(PrintOptions, SettersKeepTheCoupledValues)
{
	PrintOptions o;
	EXPECT_EQ(o.fBounds, BRect(0, 0, -1, -1));
	EXPECT_EQ(o.fOption, kPrintFitToPage);
	EXPECT_FLOAT_EQ(o.fWidth, 1024.0f / 72);
	EXPECT_FLOAT_EQ(o.fHeight, 768.0f / 72);

	o.SetZoomFactor(1.5f);
	EXPECT_FLOAT_EQ(o.fDPI, 48);
	o.SetDPI(300);
	EXPECT_FLOAT_EQ(o.fZoomFactor, 0.24f);
	o.SetBounds(BRect(0, 0, 99, 49));
	EXPECT_FLOAT_EQ(o.fWidth, 1024.0f / 72); // bounds alone change nothing
	o.SetWidth(200);
	EXPECT_FLOAT_EQ(o.fHeight, 100);
	o.SetHeight(10);
	EXPECT_FLOAT_EQ(o.fWidth, 20);
	o.SetZoomFactor(0);
	EXPECT_TRUE(std::isinf(o.fDPI));
}

namespace
{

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

// A document window that owns a PrintOptions record, as PictraWindow does, and records the
// dialog's 'mPRT' messages.
class OwnerWindow : public RecordingWindow
{
public:
	explicit OwnerWindow(Record* record) : RecordingWindow(record, BRect(100, 100, 499, 399)) {}
	PrintOptions options;
};

class PrintOptionsWindowTest : public testing::Test
{
protected:
	void SetUp() override
	{
		owner = new OwnerWindow(&record);
		owner->Show();
		ownerMessenger = BMessenger(owner);
		HeadlessApp::Settle(owner);
	}
	void TearDown() override
	{
		// Both windows are quit (from here, which waits for their threads) or gone before the
		// display they talk to goes.
		for (const BMessenger& window : {dialog, ownerMessenger})
			if (window.LockTarget()) {
				BLooper* looper = nullptr;
				window.Target(&looper);
				looper->Quit();
			}
		Gone();
		EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return Destroyed(ownerMessenger); }));
	}
	void ClearRecord()
	{
		std::lock_guard<std::mutex> lock(record.lock);
		record.messages.clear();
		record.threads.clear();
	}
	// Opens the dialog on the owner's record (set up by `prepare` first) at (130, 150).
	void Open(const std::function<void(PrintOptions&)>& prepare = nullptr)
	{
		ASSERT_TRUE(owner->Lock());
		if (prepare)
			prepare(owner->options);
		auto* window = new PrintOptionsWindow(BPoint(130, 150), &owner->options, owner);
		dialog = BMessenger(window);
		owner->Unlock();
		ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return Id() >= 0; }));
		Settle();
	}
	int32 Id() { return app.Driver().WindowFor(dialog); }
	// The dialog sends 'mPRT' from its destructor, before the window is done with the display:
	// the test goes on once it is destroyed.
	void Gone()
	{
		EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return Destroyed(dialog); }));
	}
	// Everything sent to the dialog so far is handled and shown.
	void Settle()
	{
		for (int i = 0; i < 2; i++) {
			BMessage reply;
			dialog.SendMessage('stlp', &reply);
		}
	}
	std::string Text(const char* name)
	{
		kit::WidgetState state;
		return app.Driver().FindWidget(Id(), name, &state) ? state.text : "(none)";
	}
	void Type(const char* name, const char* text)
	{
		ASSERT_TRUE(app.Driver().ReplaceText(Id(), name, text)) << name;
		Settle();
	}
	// Presses "Job Setup" and waits for the one 'mPRT'; returns its status.
	int32 JobSetup()
	{
		EXPECT_TRUE(app.Driver().ClickWidget(Id(), "job setup"));
		return Reported();
	}
	// Waits for the dialog's 'mPRT' and for the dialog to be gone; returns the status.
	int32 Reported()
	{
		EXPECT_TRUE(record.WaitFor(1));
		Gone();
		BMessage message = record.At(0);
		EXPECT_EQ(message.what, uint32(kMsgPrint));
		int32 status = 1;
		EXPECT_EQ(message.FindInt32("status", &status), B_OK);
		return status;
	}
	PrintOptions Options()
	{
		owner->Lock();
		PrintOptions copy = owner->options;
		owner->Unlock();
		return copy;
	}

	HeadlessApp app;
	Record record;
	OwnerWindow* owner = nullptr;
	BMessenger ownerMessenger;
	BMessenger dialog;
};

} // namespace

TEST_F(PrintOptionsWindowTest, IsAModalDialogOfItsDocumentWindowLaidOutAsSpecified)
{
	Open([](PrintOptions& o) {
		o.SetBounds(BRect(0, 0, 1023, 767));
		o.SetWidth(200);
	});
	HeadlessServer::WindowInfo info;
	ASSERT_TRUE(app.Driver().GetWindow(Id(), &info));
	EXPECT_EQ(info.title, "Print Options");
	EXPECT_EQ(info.look, B_TITLED_WINDOW_LOOK);
	EXPECT_EQ(info.feel, B_MODAL_SUBSET_WINDOW_FEEL);
	EXPECT_EQ(info.flags, uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
	ASSERT_EQ(info.subsetOwners.size(), 1u);
	EXPECT_EQ(info.subsetOwners[0], BMessenger(owner));
	EXPECT_TRUE(info.visible);
	EXPECT_EQ(info.frame.LeftTop(), BPoint(130, 150));

	struct Expected {
		const char* name;
		kit::WidgetKind kind;
		const char* label;
		const char* text;
	} expected[] = {
	    {"top_panel", kit::kWidgetBox, "", ""},
	    {"fit_to_page", kit::kWidgetRadioButton, "Fit Image to Page", ""},
	    {"zoom_factor", kit::kWidgetRadioButton, "Zoom Factor in %: ", ""},
	    {"zoom_factor_text", kit::kWidgetTextControl, "", "100"},
	    {"dpi", kit::kWidgetRadioButton, "DPI: ", ""},
	    {"dpi_text", kit::kWidgetTextControl, "", "72"},
	    {"width_and_height", kit::kWidgetRadioButton, "Resize To (in 1/72 Inches):", ""},
	    {"width", kit::kWidgetTextControl, "Width: ", "200"},
	    {"height", kit::kWidgetTextControl, "Height: ", "150"},
	    {"job setup", kit::kWidgetButton, "Job Setup", ""},
	};
	std::map<std::string, kit::WidgetState> widgets;
	for (const Expected& e : expected) {
		kit::WidgetState state;
		ASSERT_TRUE(app.Driver().FindWidget(Id(), e.name, &state)) << e.name;
		EXPECT_EQ(state.kind, e.kind) << e.name;
		EXPECT_EQ(state.label, e.label) << e.name;
		EXPECT_EQ(state.text, e.text) << e.name;
		widgets[e.name] = state;
	}
	EXPECT_EQ(widgets["top_panel"].border, B_PLAIN_BORDER);
	EXPECT_EQ(widgets["zoom_factor_text"].textAlign, B_ALIGN_RIGHT);
	EXPECT_EQ(widgets["width"].divider, 40);
	EXPECT_EQ(widgets["fit_to_page"].frame.LeftTop(), BPoint(5, 5));
	// Each field on its radio button's line; width and height on one line, indented.
	EXPECT_EQ(widgets["zoom_factor_text"].frame.top, widgets["zoom_factor"].frame.top);
	EXPECT_EQ(widgets["zoom_factor_text"].frame.left, widgets["zoom_factor"].frame.Width() + 5);
	EXPECT_EQ(widgets["width"].frame.left, 20);
	EXPECT_EQ(widgets["height"].frame.top, widgets["width"].frame.top);
	EXPECT_EQ(widgets["height"].frame.left, widgets["width"].frame.right + 5);
	// The window ends 5 right of the height field and 5 below the button, which is centred and
	// the default one.
	const kit::WidgetState& button = widgets["job setup"];
	EXPECT_TRUE(button.isDefault);
	EXPECT_EQ(info.frame.Width(), widgets["height"].frame.right + 5);
	EXPECT_EQ(info.frame.Height(), button.frame.bottom + 5);
	EXPECT_FLOAT_EQ(button.frame.left, (info.frame.Width() - button.frame.Width()) * 0.5f);
}

TEST_F(PrintOptionsWindowTest, TheRadioButtonShowsTheOptionAndOnlyTheRadioButtonsChangeIt)
{
	const char* selected[] = {"fit_to_page", "zoom_factor", "dpi", "width_and_height",
	                          "width_and_height"};
	for (int32 option = 0; option < 5; option++) {
		Open([option](PrintOptions& o) { o.fOption = option; });
		for (const char* name : {"fit_to_page", "zoom_factor", "dpi", "width_and_height"}) {
			kit::WidgetState state;
			ASSERT_TRUE(app.Driver().FindWidget(Id(), name, &state));
			EXPECT_EQ(state.value == B_CONTROL_ON, std::string(name) == selected[option])
			    << "option " << option << ", " << name;
		}
		app.Driver().CloseBox(Id());
		EXPECT_EQ(Reported(), B_ERROR);
		ClearRecord();
	}

	Open();
	ASSERT_TRUE(app.Driver().ClickWidget(Id(), "dpi"));
	Type("zoom_factor_text", "50"); // a field alone leaves the choice as it is
	EXPECT_EQ(JobSetup(), B_OK);
	EXPECT_EQ(Options().fOption, kPrintDpi);
	ClearRecord();
	Open();
	ASSERT_TRUE(app.Driver().ClickWidget(Id(), "width_and_height"));
	ASSERT_TRUE(app.Driver().ClickWidget(Id(), "fit_to_page"));
	ASSERT_TRUE(app.Driver().ClickWidget(Id(), "width_and_height"));
	EXPECT_EQ(JobSetup(), B_OK);
	EXPECT_EQ(Options().fOption, kPrintWidth);
}

TEST_F(PrintOptionsWindowTest, TypingInAFieldRewritesItsPartner)
{
	struct Case {
		const char* field;
		const char* typed;
		const char* partner;
		const char* shows;
	} cases[] = {
	    {"zoom_factor_text", "150", "dpi_text", "48"},
	    {"dpi_text", "300", "zoom_factor_text", "24"},
	    {"width", "200", "height", "100"},
	    {"height", "10", "width", "20"},
	    // Zoom 1 % is a factor of 0.01, a hundred times 72 dpi.
	    {"zoom_factor_text", "1", "dpi_text", "7200"},
	    // Not a number reads as 0; the partner becomes infinite, nothing is refused.
	    {"dpi_text", "abc", "zoom_factor_text", "inf"},
	};
	for (const Case& c : cases) {
		Open([](PrintOptions& o) {
			o = PrintOptions();
			o.SetBounds(BRect(0, 0, 99, 49));
		});
		Type(c.field, c.typed);
		EXPECT_EQ(Text(c.partner), c.shows) << c.field << " <- " << c.typed;
		app.Driver().CloseBox(Id());
		EXPECT_EQ(Reported(), B_ERROR);
		ClearRecord();
	}
}

TEST_F(PrintOptionsWindowTest, AFieldAlreadyCurrentLeavesItsPartnerAlone)
{
	Open();
	// Text the user typed stays as typed while its value is current.
	Type("dpi_text", "072");
	Type("zoom_factor_text", "100.0");
	EXPECT_EQ(Text("dpi_text"), "072");
	EXPECT_EQ(Text("zoom_factor_text"), "100.0");
}

TEST_F(PrintOptionsWindowTest, ARewrittenFieldDoesNotReportItselfAsAnEdit)
{
	Open();
	// 7 % is 1028.57 dpi, shown as 1029; read back as an edit, 1029 would change the zoom.
	Type("zoom_factor_text", "7");
	EXPECT_EQ(Text("dpi_text"), "1029");
	EXPECT_EQ(JobSetup(), B_OK);
	PrintOptions o = Options();
	EXPECT_EQ(o.fZoomFactor, 7.0f / 100);
	EXPECT_EQ(o.fDPI, 72 / (7.0f / 100));
}

TEST_F(PrintOptionsWindowTest, JobSetupWritesEveryFieldBackAndReportsOnce)
{
	Open([](PrintOptions& o) {
		o.SetBounds(BRect(0, 0, 199, 99));
		o.SetWidth(200);
	});
	ASSERT_TRUE(app.Driver().ClickWidget(Id(), "width_and_height"));
	Type("width", "400");
	Type("dpi_text", "144");
	EXPECT_EQ(JobSetup(), B_OK);
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return Id() < 0; }));
	PrintOptions o = Options();
	EXPECT_EQ(o.fOption, kPrintWidth);
	EXPECT_EQ(o.fBounds, BRect(0, 0, 199, 99));
	EXPECT_FLOAT_EQ(o.fWidth, 400);
	EXPECT_FLOAT_EQ(o.fHeight, 200);
	EXPECT_FLOAT_EQ(o.fDPI, 144);
	EXPECT_FLOAT_EQ(o.fZoomFactor, 0.5f);
	HeadlessApp::Settle(owner);
	EXPECT_EQ(record.Count(), 1u);
}

TEST_F(PrintOptionsWindowTest, TheCloseBoxLeavesTheRecordAloneAndReportsAnError)
{
	Open([](PrintOptions& o) { o.SetBounds(BRect(0, 0, 99, 49)); });
	PrintOptions before = Options();
	ASSERT_TRUE(app.Driver().ClickWidget(Id(), "zoom_factor"));
	Type("zoom_factor_text", "250");
	Type("width", "500");
	app.Driver().CloseBox(Id());
	EXPECT_EQ(Reported(), B_ERROR);
	PrintOptions after = Options();
	EXPECT_EQ(after.fOption, before.fOption);
	EXPECT_EQ(after.fZoomFactor, before.fZoomFactor);
	EXPECT_EQ(after.fWidth, before.fWidth);
	HeadlessApp::Settle(owner);
	EXPECT_EQ(record.Count(), 1u);
}

TEST_F(PrintOptionsWindowTest, ADocumentWindowThatHasGoneGetsNothingWritten)
{
	Open();
	Type("zoom_factor_text", "250");
	// The document window goes first; its record goes with it (ASan sees any write into it).
	ownerMessenger.SendMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return Destroyed(ownerMessenger); }));
	owner = nullptr;
	ASSERT_TRUE(app.Driver().ClickWidget(Id(), "job setup"));
	Gone();
	EXPECT_EQ(record.Count(), 0u);
}

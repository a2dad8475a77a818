// Scroll bars driving their target both ways, and the controls of a dialog: text fields reporting
// every keystroke (with a modification message that can be taken away and put back), radio
// groups, the default button and boxes, as their models and as the display mirrors them.
#include <gtest/gtest.h>

#include "Box.h"
#include "Button.h"
#include "HeadlessApp.h"
#include "Message.h"
#include "RadioButton.h"
#include "Recording.h"
#include "ScrollBar.h"
#include "ScrollView.h"
#include "TextControl.h"

using pictra_test::HeadlessApp;

namespace
{

// Each test gets its own app and one recording window. A test adds its controls first, then calls
// ShowAndSettle, and only then addresses the window through the driver, because id is -1 until
// that call has run.
class ControlTest : public testing::Test
{
protected:
	void SetUp() override
	{
		app = std::make_unique<HeadlessApp>();
		window = new RecordingWindow(&record, BRect(50, 50, 349, 249));
	}
	// The app goes here and not with the members: these are destroyed in reverse order, so record
	// would die before app while the window had been given its address.
	void TearDown() override { app.reset(); }
	void ShowAndSettle()
	{
		window->Show();
		id = app->IdOf(window);
		HeadlessApp::Settle(window);
	}

	std::unique_ptr<HeadlessApp> app;
	Record record;
	RecordingWindow* window = nullptr;
	int32 id = -1;
};

} // namespace

TEST_F(ControlTest, ScrollBarsAndTheirViewFollowEachOther)
{
	auto* view = new BView(BRect(0, 0, 199, 149), "image", B_FOLLOW_ALL, B_WILL_DRAW);
	auto* scroller =
	    new BScrollView("image_scroller", view, B_FOLLOW_ALL, 0, false, false, B_PLAIN_BORDER);
	// A plain border is one unit, and the view keeps its place in window coordinates.
	EXPECT_EQ(scroller->Frame(), BRect(-1, -1, 200, 150));
	// A frame is in the parent's coordinates. The scroller starts at -1, so the view's 0 becomes 0
	// - (-1) = 1 and its right edge 199 becomes 200, though nothing moved on screen.
	EXPECT_EQ(view->Frame(), BRect(1, 1, 200, 150));
	window->AddChild(scroller);
	auto* h = new BScrollBar(BRect(0, 151, 200, 151 + B_H_SCROLL_BAR_HEIGHT), "hscroll", view, 0,
	                         150, B_HORIZONTAL);
	auto* v = new BScrollBar(BRect(201, 0, 201 + B_V_SCROLL_BAR_WIDTH, 150), "vscroll", view, 0,
	                         150, B_VERTICAL);
	window->AddChild(h);
	window->AddChild(v);
	// No resizing mode was passed, so each bar takes one from its orientation: it stretches along
	// its length and sticks to the edge it lies on.
	EXPECT_EQ(h->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM));
	EXPECT_EQ(v->ResizingMode(), uint32(B_FOLLOW_TOP_BOTTOM | B_FOLLOW_RIGHT));
	EXPECT_EQ(view->ScrollBar(B_HORIZONTAL), h);
	h->SetRange(0, 300);
	h->SetProportion(0.4f);
	h->SetSteps(10, 100);
	ShowAndSettle();

	kit::WidgetState state;
	// Widgets are counted per kind: bar 0 is h and bar 1 is v. The state is a snapshot, so it is
	// fetched again after each change.
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetScrollBar, 0, &state));
	EXPECT_EQ(state.direction, B_HORIZONTAL);
	EXPECT_EQ(state.max, 300);
	EXPECT_FLOAT_EQ(state.proportion, 0.4f);
	EXPECT_EQ(state.bigStep, 100);

	// The user drags the bar: the view scrolls.
	ASSERT_TRUE(app->Driver().SetScrollBarValue(id, 0, 120));
	ASSERT_TRUE(app->Driver().SetScrollBarValue(id, "vscroll", 400));       // clamped to its range
	EXPECT_FALSE(app->Driver().SetScrollBarValue(id, "image_scroller", 1)); // not a scroll bar
	HeadlessApp::Settle(window);
	// The lock guards reads of the view and bars from the test's thread. It is released before the
	// next Settle, since a window cannot handle messages while another thread holds its lock.
	window->Lock();
	// 120 lies inside h's range of 0 to 300 and is kept; the 400 asked of v stops at its maximum,
	// 150.
	EXPECT_EQ(view->Bounds().LeftTop(), BPoint(120, 150));
	EXPECT_EQ(h->Value(), 120);
	// The view scrolls: the bars follow, and the display with them.
	view->ScrollBy(-20, -50);
	// The offsets are relative: 120 - 20 and 150 - 50 both leave 100.
	EXPECT_EQ(h->Value(), 100);
	EXPECT_EQ(v->Value(), 100);
	// A smaller range pulls the value, and the view, back inside.
	h->SetRange(0, 50);
	// The value 100 no longer fits in 0 to 50 and becomes 50. The vertical bar was not touched, so
	// it still shows 100 below.
	EXPECT_EQ(view->Bounds().left, 50);
	window->Unlock();
	HeadlessApp::Settle(window);
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetScrollBar, 0, &state));
	EXPECT_EQ(state.fvalue, 50);
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetScrollBar, 1, &state));
	EXPECT_EQ(state.fvalue, 100);
}

TEST_F(ControlTest, TextFieldReportsEveryKeystroke)
{
	auto* field =
	    new BTextControl(BRect(10, 10, 100, 30), "zoom", "Zoom: ", "", new BMessage('mPO\\'));
	field->SetModificationMessage(new BMessage('mPO\\'));
	field->SetDivider(40);
	field->SetAlignment(B_ALIGN_LEFT, B_ALIGN_RIGHT);
	window->AddChild(field);
	ShowAndSettle();
	ASSERT_TRUE(app->Driver().TypeText(id, 0, "150"));
	// Three characters give three messages. Settling before the exact count also catches a fourth
	// that comes late, which WaitFor(3) alone would let through.
	ASSERT_TRUE(record.WaitFor(3));
	HeadlessApp::Settle(window);
	EXPECT_EQ(record.Count(), 3u);
	window->Lock();
	EXPECT_STREQ(field->Text(), "150");
	window->Unlock();
	kit::WidgetState state;
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetTextControl, 0, &state));
	EXPECT_EQ(state.text, "150");
	EXPECT_EQ(state.divider, 40);
	EXPECT_EQ(state.textAlign, B_ALIGN_RIGHT);
	EXPECT_EQ(state.label, "Zoom: ");

	// Text set from code with the modification message taken away sends nothing; with it, one.
	window->Lock();
	// The control owns the message it returns, and replacing it ends that message's life. A copy
	// is therefore made first, and the control takes the copy when it is put back.
	BMessage* saved = new BMessage(*field->ModificationMessage());
	field->SetModificationMessage(nullptr);
	field->SetText("48");
	field->SetModificationMessage(saved);
	window->Unlock();
	HeadlessApp::Settle(window);
	// Still the three from typing: "48" was set while there was no modification message, and
	// putting the message back does not report that change afterwards.
	EXPECT_EQ(record.Count(), 3u);
	window->Lock();
	field->SetText("49");
	window->Unlock();
	ASSERT_TRUE(record.WaitFor(4));
	HeadlessApp::Settle(window);
	// Records count from zero, so the fourth message, the one for "49", is at index 3.
	EXPECT_EQ(record.At(3).what, uint32('mPO\\'));
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetTextControl, 0, &state));
	EXPECT_EQ(state.text, "49");
}

TEST_F(ControlTest, RadioButtonsFormGroupsByParent)
{
	auto* box = new BBox(BRect(0, 0, 299, 199), "top_panel", B_FOLLOW_ALL,
	                     B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_PLAIN_BORDER);
	const uint32 codes[] = {'mPOX', 'mPOY', 'mPOZ'};
	BRadioButton* radios[3];
	for (int i = 0; i < 3; i++) {
		// Rows are 25 units apart: the tops are 5, 30 and 55, the bottoms 25, 50 and 75. All three
		// share a name, so the driver has to pick them by index.
		radios[i] = new BRadioButton(BRect(5, 5 + 25 * i, 105, 25 + 25 * i), "r", "Choice",
		                             new BMessage(codes[i]));
		box->AddChild(radios[i]);
	}
	// The first button is turned on before the box has a window, so the click below has a lit
	// button to turn off.
	radios[0]->SetValue(B_CONTROL_ON);
	float w, h;
	radios[0]->GetPreferredSize(&w, &h);
	EXPECT_GT(w, radios[0]->StringWidth("Choice"));
	EXPECT_GT(h, 0);
	window->AddChild(box);
	ShowAndSettle();
	ASSERT_TRUE(app->Driver().ClickWidget(id, kit::kWidgetRadioButton, 2));
	ASSERT_TRUE(record.WaitFor(1));
	// Button 2 carries codes[2], so the code received tells which of the three was invoked.
	EXPECT_EQ(record.At(0).what, uint32('mPOZ'));
	window->Lock();
	EXPECT_EQ(radios[0]->Value(), B_CONTROL_OFF);
	EXPECT_EQ(radios[2]->Value(), B_CONTROL_ON);
	// Turning a button on from code clears its siblings just as a click does; the difference is
	// that no message is sent, which the final count checks.
	radios[1]->SetValue(B_CONTROL_ON);
	EXPECT_EQ(radios[2]->Value(), B_CONTROL_OFF);
	window->Unlock();
	HeadlessApp::Settle(window);
	kit::WidgetState state;
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetRadioButton, 1, &state));
	EXPECT_EQ(state.value, B_CONTROL_ON);
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetBox, 0, &state));
	EXPECT_EQ(state.border, B_PLAIN_BORDER);
	EXPECT_EQ(record.Count(), 1u); // setting a value from code invokes nothing
}

TEST_F(ControlTest, DefaultButtonAnswersEnterAndClicks)
{
	auto* button =
	    new BButton(BRect(10, 10, 80, 30), "job setup", "Job Setup", new BMessage('mPO`'));
	window->AddChild(button);
	window->SetDefaultButton(button);
	EXPECT_TRUE(button->IsDefault());
	button->ResizeToPreferred();
	// The frame given was only a starting size; after fitting, the label must have room in the
	// button's own font.
	EXPECT_GE(button->Bounds().Width(), button->StringWidth("Job Setup"));
	ShowAndSettle();
	kit::WidgetState state;
	ASSERT_TRUE(app->Driver().FindWidget(id, kit::kWidgetButton, 0, &state));
	EXPECT_TRUE(state.isDefault);
	app->Driver().KeyDown(id, "\n");
	ASSERT_TRUE(app->Driver().ClickWidget(id, kit::kWidgetButton, 0));
	// Enter and the click send the same code, so the count of two is what shows that both worked.
	// Both are in before the button is disabled, so neither can be lost to that.
	ASSERT_TRUE(record.WaitFor(2));
	EXPECT_EQ(record.At(0).what, uint32('mPO`'));
	EXPECT_EQ(record.At(1).what, uint32('mPO`'));
	window->Lock();
	button->SetEnabled(false);
	window->Unlock();
	// The driver clicks what the display knows, so the disabled state has to get there first; the
	// click is then refused.
	HeadlessApp::Settle(window);
	EXPECT_FALSE(app->Driver().ClickWidget(id, kit::kWidgetButton, 0));
}

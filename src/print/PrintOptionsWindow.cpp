/*
 * Builds a dialog whose controls each report with a message code, and applies those messages to a
 * private copy of the print options. The constructor lays the controls out and shows the window;
 * from then on MessageReceived reads the field that changed, derives its partner's value and
 * writes the partner's text through SetValue. SetValue mutes the field it fills, so two coupled
 * fields do not answer each other in a loop. Accept copies the result back and asks the window to
 * quit, and the destructor reports the outcome.
 */
#include "PrintOptionsWindow.h"

#include <cstdio>
#include <cstdlib>

#include "AppDefs.h"
#include "Box.h"
#include "Button.h"
#include "Catalog.h"
#include "Message.h"
#include "PictraMessages.h"
#include "RadioButton.h"
#include "TextControl.h"

// The 300 by 200 frame is provisional: Setup shrinks the window to its contents. The status starts
// as B_ERROR, so a close that does not go through Accept reports a failure. Show comes last, when
// the controls are in place.
PrintOptionsWindow::PrintOptionsWindow(BPoint at, PrintOptions* options, BWindow* listener)
    : BWindow(BRect(at.x, at.y, at.x + 300, at.y + 200), kit::Translate("Print Options"),
              B_TITLED_WINDOW_LOOK, B_MODAL_SUBSET_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE),
      fResult(options), fEdited(*options), fDocWindow(listener), fStatus(B_ERROR),
      fZoomText(nullptr), fDpiText(nullptr), fWidthText(nullptr), fHeightText(nullptr)
{
	AddToSubset(listener);
	Setup();
	Show();
}

PrintOptionsWindow::~PrintOptionsWindow()
{
	BMessage message(kMsgPrint);
	message.AddInt32("status", fStatus);
	// With no time limit, the send waits for room in the document window's queue rather than
	// dropping the report.
	fDocWindow.SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

// Moves `at` down by the button's height and a gap of 5, so that successive calls stack their
// rows. The height is read after ResizeToPreferred because the 100 by 20 frame is only a starting
// size.
BRadioButton* PrintOptionsWindow::AddRadioButton(BView* panel, BPoint& at, const char* name,
                                                 const char* label, uint32 what, bool selected)
{
	auto* button = new BRadioButton(BRect(0, 0, 100, 20), name, label, new BMessage(what),
	                                B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	button->MoveTo(at);
	panel->AddChild(button);
	button->ResizeToPreferred();
	at.y += button->Frame().Height() + 5;
	button->SetValue(selected ? B_CONTROL_ON : B_CONTROL_OFF);
	return button;
}

BTextControl* PrintOptionsWindow::AddTextControl(BView* panel, BPoint& at, const char* name,
                                                 const char* label, float value, float divider,
                                                 uint32 what)
{
	// The divider is the label's share of the width and 45 is left for the number: 85 in all for a
	// divider of 40, and 45 for a field without a label.
	auto* field =
	    new BTextControl(BRect(0, 0, divider + 45, 20), name, label, "", new BMessage(what),
	                     B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	field->MoveTo(at);
	panel->AddChild(field);
	// Every keystroke reports, with the same code as Enter.
	field->SetModificationMessage(new BMessage(what));
	field->SetDivider(divider);
	field->SetAlignment(B_ALIGN_LEFT, B_ALIGN_RIGHT);
	// The modification message is already installed here; SetValue takes it off while it fills in
	// the start value, so building the dialog reports no edit.
	SetValue(field, value);
	at.y += field->Frame().Height() + 5;
	return field;
}

void PrintOptionsWindow::Setup()
{
	auto* panel = new BBox(Bounds(), "top_panel", B_FOLLOW_ALL,
	                       B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_PLAIN_BORDER);
	AddChild(panel);

	BPoint at(5, 5);
	const int32 option = fEdited.fOption;
	AddRadioButton(panel, at, "fit_to_page", kit::Translate("Fit Image to Page"),
	               kMsgPrintFitToPage, option == kPrintFitToPage);

	BRadioButton* zoom =
	    AddRadioButton(panel, at, "zoom_factor", kit::Translate("Zoom Factor in %: "),
	                   kMsgPrintZoomOption, option == kPrintZoom);
	// A separate point, so that the field's own advance is thrown away and the next row follows
	// from the radio button's height alone. The button starts at x 5, so its width plus 5 is its
	// right edge, where the field begins.
	BPoint beside(zoom->Frame().Width() + 5, zoom->Frame().top);
	fZoomText = AddTextControl(panel, beside, "zoom_factor_text", "", fEdited.fZoomFactor * 100, 0,
	                           kMsgPrintZoomChanged);

	BRadioButton* dpi = AddRadioButton(panel, at, "dpi", kit::Translate("DPI: "),
	                                   kMsgPrintDpiOption, option == kPrintDpi);
	beside = BPoint(dpi->Frame().Width() + 5, dpi->Frame().top);
	fDpiText = AddTextControl(panel, beside, "dpi_text", "", fEdited.fDPI, 0, kMsgPrintDpiChanged);

	AddRadioButton(panel, at, "width_and_height", kit::Translate("Resize To (in 1/72 Inches):"),
	               kMsgPrintSizeOption, option == kPrintWidth || option == kPrintHeight);
	at.x += 15;
	// Kept because AddTextControl moves `at` to the next row, while the height field belongs on
	// the same line as the width field.
	float lineTop = at.y;
	fWidthText = AddTextControl(panel, at, "width", kit::Translate("Width: "), fEdited.fWidth, 40,
	                            kMsgPrintWidthChanged);
	beside = BPoint(fWidthText->Frame().left + fWidthText->Frame().Width() + 5, lineTop);
	fHeightText = AddTextControl(panel, beside, "height", kit::Translate("Height: "),
	                             fEdited.fHeight, 40, kMsgPrintHeightChanged);

	// The separator spans the first window's width, inset by 3.
	at.x = 0;
	auto* separator = new BBox(BRect(3, at.y, 297, at.y + 1), nullptr, B_FOLLOW_LEFT | B_FOLLOW_TOP,
	                           B_WILL_DRAW, B_FANCY_BORDER);
	panel->AddChild(separator);
	at.y += 10;
	auto* button = new BButton(BRect(0, 0, 100, 20), "job setup", kit::Translate("Job Setup"),
	                           new BMessage(kMsgPrintJobSetup), B_FOLLOW_LEFT | B_FOLLOW_TOP,
	                           B_WILL_DRAW | B_NAVIGABLE);
	button->MoveTo(at);
	panel->AddChild(button);
	button->ResizeToPreferred();
	SetDefaultButton(button);

	ResizeTo(fHeightText->Frame().right + 5, button->Frame().bottom + 5);
	// Needs the width that ResizeTo has just set: in a window 210 wide, a button 80 wide goes to x
	// 65.
	button->MoveTo((Bounds().Width() - button->Frame().Width()) * 0.5f, button->Frame().top);
}

// Shows a whole number only, while fEdited keeps the fraction: 110 dpi gives a zoom of about
// 0.6545, shown as 65.
void PrintOptionsWindow::SetValue(BTextControl* field, float value)
{
	char text[64];
	snprintf(text, sizeof(text), "%0.0f", value);
	// Setting the text from here must not report it as the user's edit: the modification message
	// stays away meanwhile. The control deletes a message it lets go of, so a copy goes back.
	BMessage* kept = field->ModificationMessage() != nullptr
	                     ? new BMessage(*field->ModificationMessage())
	                     : nullptr;
	field->SetModificationMessage(nullptr);
	field->SetText(text);
	field->SetModificationMessage(kept);
}

// The result is always true. Text that does not start with a number, an emptied field included,
// reads as 0, and anything after the number is ignored: "12abc" gives 12.
bool PrintOptionsWindow::GetValue(BTextControl* field, float* value)
{
	*value = float(strtod(field->Text(), nullptr));
	return true;
}

// The size button stands for both dimensions and maps to kPrintWidth, so kPrintHeight is never
// chosen here.
int32 PrintOptionsWindow::MsgToOption(uint32 what)
{
	switch (what) {
	case kMsgPrintZoomOption:
		return kPrintZoom;
	case kMsgPrintDpiOption:
		return kPrintDpi;
	case kMsgPrintSizeOption:
		return kPrintWidth;
	default:
		return kPrintFitToPage;
	}
}

void PrintOptionsWindow::Accept()
{
	// The record belongs to the document window: written under its lock, and never once it is
	// gone (a window being deleted holds its lock until it is).
	if (fDocWindow.LockTarget()) {
		*fResult = fEdited;
		// LockTarget leaves the target's looper locked, so the looper itself is fetched to release
		// it.
		BLooper* looper = nullptr;
		fDocWindow.Target(&looper);
		looper->Unlock();
	}
	// Set even when the document window is gone. The quit request goes through the queue, so the
	// window is not torn down inside its own message handler.
	fStatus = B_OK;
	PostMessage(B_QUIT_REQUESTED);
}

void PrintOptionsWindow::MessageReceived(BMessage* message)
{
	float v = 0;
	BRect b = fEdited.fBounds;
	switch (message->what) {
	case kMsgPrintFitToPage:
	case kMsgPrintZoomOption:
	case kMsgPrintDpiOption:
	case kMsgPrintSizeOption:
		fEdited.fOption = MsgToOption(message->what);
		break;
	case kMsgPrintZoomChanged:
		GetValue(fZoomText, &v);
		// Enter sends the same code as a keystroke, so a value already applied ends here without
		// rewriting the partner field.
		if (v / 100 == fEdited.fZoomFactor)
			return;
		fEdited.fZoomFactor = v / 100;
		// Typing 150 gives a zoom of 1.5 and a resolution of 72 / 1.5 = 48.
		fEdited.fDPI = 72 / fEdited.fZoomFactor;
		SetValue(fDpiText, fEdited.fDPI);
		break;
	case kMsgPrintDpiChanged:
		GetValue(fDpiText, &v);
		if (v == fEdited.fDPI)
			return;
		fEdited.fDPI = v;
		// The inverse of the zoom case: 144 dpi gives 72 / 144 = 0.5, shown as 50.
		fEdited.fZoomFactor = 72 / v;
		SetValue(fZoomText, fEdited.fZoomFactor * 100);
		break;
	case kMsgPrintWidthChanged:
		GetValue(fWidthText, &v);
		if (v == fEdited.fWidth)
			return;
		// For bounds of 0 to 639 by 0 to 479 the image is 640 by 480 pixels, so a width of 320
		// gives a height of 480 * 320 / 640 = 240.
		fEdited.fHeight = (b.Height() + 1) * v / (b.Width() + 1);
		fEdited.fWidth = v;
		SetValue(fHeightText, fEdited.fHeight);
		break;
	case kMsgPrintHeightChanged:
		GetValue(fHeightText, &v);
		if (v == fEdited.fHeight)
			return;
		fEdited.fWidth = (b.Width() + 1) * v / (b.Height() + 1);
		fEdited.fHeight = v;
		SetValue(fWidthText, fEdited.fWidth);
		break;
	case kMsgPrintJobSetup:
		Accept();
		break;
	default:
		BWindow::MessageReceived(message);
	}
}

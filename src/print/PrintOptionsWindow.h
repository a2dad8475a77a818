// PrintOptionsWindow: the "Print Options" dialog, modal to the document window that opened it
// only. It edits a copy of that window's PrintOptions with four radio buttons (fit to the page, a
// zoom factor, a resolution, a size in points) and four number fields, each pair kept coupled
// as the user types: zoom and resolution describe one scale, width and height keep the image's
// aspect ratio. Editing a field never changes the chosen radio button.
//
// "Job Setup" writes the copy back into the caller's record and closes the dialog; the close box
// closes it leaving the record untouched. However it closes, its destructor sends the document
// window exactly one 'mPRT' with "status" B_OK (after "Job Setup") or B_ERROR; a document window
// that is gone by then simply gets nothing.
//
// Threads: the dialog is its own window thread. The write-back happens on it, under the
// document window's lock, and only while that window is still there, so the record is never
// written while the document window uses it nor after it is gone.
#pragma once

#include "Messenger.h"
#include "PrintOptions.h"
#include "Window.h"

class BRadioButton;
class BTextControl;
class BView;

enum : uint32 {
	kMsgPrintFitToPage = 'mPOX',
	kMsgPrintZoomOption = 'mPOY',
	kMsgPrintDpiOption = 'mPOZ',
	kMsgPrintSizeOption = 'mPO[',
	kMsgPrintZoomChanged = 'mPO\\',
	kMsgPrintDpiChanged = 'mPO]',
	kMsgPrintWidthChanged = 'mPO^',
	kMsgPrintHeightChanged = 'mPO_',
	kMsgPrintJobSetup = 'mPO`',
};

class PrintOptionsWindow : public BWindow
{
public:
	// Opens at `at`, editing `options`, a record that belongs to `listener`, and shows itself.
	PrintOptionsWindow(BPoint at, PrintOptions* options, BWindow* listener);
	~PrintOptionsWindow() override;

	void MessageReceived(BMessage* message) override;

private:
	void Setup();
	BRadioButton* AddRadioButton(BView* panel, BPoint& at, const char* name, const char* label,
	                             uint32 what, bool selected);
	BTextControl* AddTextControl(BView* panel, BPoint& at, const char* name, const char* label,
	                             float value, float divider, uint32 what);
	void SetValue(BTextControl* field, float value);
	bool GetValue(BTextControl* field, float* value);
	static int32 MsgToOption(uint32 what);
	void Accept();

	PrintOptions* fResult;
	PrintOptions fEdited;
	BMessenger fDocWindow;
	status_t fStatus;
	BTextControl* fZoomText;
	BTextControl* fDpiText;
	BTextControl* fWidthText;
	BTextControl* fHeightText;
};

// PictraWindow's printing: page setup, the print options dialog, the one-page print job, and the
// print options kept in the settings under the "PO:" keys.
#include <cmath>

#include "Bitmap.h"
#include "Message.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "PrintJob.h"
#include "PrintOptionsWindow.h"
#include "String.h"

namespace
{

// The job's name: the image's name, or "" when there is none.
BString JobName(PictraView* view)
{
	BString name;
	view->GetName(&name);
	return name;
}

} // namespace

bool PictraWindow::PageSetup()
{
	BPrintJob job(JobName(fImageView).String());
	if (fPrintSettings != nullptr)
		job.SetSettings(new BMessage(*fPrintSettings));
	if (job.ConfigPage() != B_OK)
		return false;
	delete fPrintSettings;
	fPrintSettings = job.Settings();
	return true;
}

void PictraWindow::PrepareForPrint()
{
	if (fPrintSettings == nullptr && !PageSetup())
		return;
	BBitmap* bitmap = fImageView->GetWholeBitmap();
	if (bitmap == nullptr)
		return; // nothing to print
	// Every opening starts from the image's own size, one pixel a point.
	BRect bounds = bitmap->Bounds();
	fPrintOptions.SetBounds(bounds);
	fPrintOptions.SetWidth(bounds.Width() + 1);
	BRect frame = Frame();
	new PrintOptionsWindow(BPoint(frame.left + 30, frame.top + 50), &fPrintOptions, this);
}

void PictraWindow::Print(BMessage* message)
{
	int32 status = B_ERROR;
	if (message->FindInt32("status", &status) != B_OK || status != B_OK)
		return;
	SavePrintOptions();
	BBitmap* bitmap = fImageView->GetWholeBitmap();
	if (bitmap == nullptr)
		return;
	BRect bounds = bitmap->Bounds();
	fPrintOptions.SetBounds(bounds);

	BPrintJob job(JobName(fImageView).String());
	if (fPrintSettings != nullptr)
		job.SetSettings(new BMessage(*fPrintSettings));
	if (job.ConfigJob() != B_OK)
		return;
	BRect printable = job.PrintableRect();
	float scale = fPrintOptions.PrintWidth(printable) / (bounds.Width() + 1);
	// A zoom or resolution of 0 (or less) has no size on paper: nothing is printed.
	if (!(scale > 0 && std::isfinite(scale))) {
		job.CancelJob();
		return;
	}
	job.BeginJob();
	fImageView->SetScale(scale);
	job.DrawView(fImageView, bounds, printable.LeftTop());
	fImageView->SetScale(1);
	job.SpoolPage();
	job.CommitJob();
}

void PictraWindow::SavePrintOptions()
{
	using namespace preferences;
	fPreferences.Set(kPrintOption, fPrintOptions.fOption);
	fPreferences.Set(kPrintZoomFactor, fPrintOptions.fZoomFactor);
	fPreferences.Set(kPrintDPI, fPrintOptions.fDPI);
	fPreferences.Set(kPrintOptionWidth, fPrintOptions.fWidth);
	fPreferences.Set(kPrintOptionHeight, fPrintOptions.fHeight);
}

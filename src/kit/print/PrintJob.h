// BPrintJob: one print job — page setup, the print dialog, and pages drawn by views, sent to a
// printer (or a PDF file) through the display server.
//
// Coordinates are points (1/72 inch) on the paper as it lies in the chosen orientation, (0, 0) at
// its top-left corner. PaperRect() of a W x H point sheet is (0, 0, W - 1, H - 1) and
// PrintableRect() the whole points inside the margins, so Width() + 1 is the printable width.
//
// Settings: a BMessage of plain fields (printer, paper, margins, resolution, copies, range; see
// PrintSettingsMessage.h) that can be flattened and kept; Settings() hands out a new copy,
// SetSettings() takes one over. Fields that are missing or out of range read as "not known".
//
// Steps: ConfigPage() and ConfigJob() show the dialogs and block the calling thread until they
// close (a window thread keeps drawing its window meanwhile); B_OK when the user confirmed,
// B_CANCELED when not, B_NO_INIT without a display. Then BeginJob(), DrawView() any number of
// times and SpoolPage() for each page, and CommitJob(), which hands the pages to the print
// system and waits until it took them. CancelJob(), a failed step or destroying the job before
// CommitJob prints nothing; CanContinue() tells whether the job is still good. Steps out of order
// (DrawView before BeginJob, CommitJob without a spooled page) fail the job.
//
// Drawing: DrawView(view, rect, where) calls the view's Draw(rect) with IsPrinting() true (the
// view's own drawing; its children are not drawn), mapped so that rect's left-top corner lands on
// `where` and one unit of the view covers Scale() points; nothing outside rect or the paper is
// drawn. The page is rasterised at the device's resolution, at most kMaxResolution dots per inch
// (lower for a drawing that would otherwise exceed kMaxPixels), on white paper.
//
// A job is used by one thread at a time; DrawView needs the view's window locked by it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Rect.h"
#include "SupportDefs.h"

class BMessage;
class BView;

namespace kit
{
struct PrintPage;
struct PrintSettings;
} // namespace kit

class BPrintJob
{
public:
	static constexpr int32 kMaxResolution = 300;
	static constexpr int64 kMaxPixels = 24 * 1024 * 1024;

	explicit BPrintJob(const char* jobName);
	virtual ~BPrintJob();

	status_t ConfigPage();
	status_t ConfigJob();

	void BeginJob();
	void DrawView(BView* view, BRect rect, BPoint where);
	void SpoolPage();
	void CommitJob();
	void CancelJob();
	bool CanContinue() const;

	// A new message the caller owns, NULL while the job has no settings.
	BMessage* Settings() const;
	// Takes `message` over (NULL drops the settings).
	void SetSettings(BMessage* message);

	BRect PaperRect() const;
	BRect PrintableRect() const;
	// The resolution pages are drawn at, dots per inch.
	void GetResolution(int32* xdpi, int32* ydpi) const;
	// The page range chosen in the print dialog, 1-based; every page: 1 to INT32_MAX.
	int32 FirstPage() const;
	int32 LastPage() const;

private:
	enum class Stage { kIdle, kSpooling, kCommitted, kFailed };

	BPrintJob(const BPrintJob&) = delete;
	BPrintJob& operator=(const BPrintJob&) = delete;

	status_t RunDialog(int32 kind);
	void Fail();

	std::string fName;
	std::unique_ptr<kit::PrintSettings> fSettings; // NULL: none yet
	Stage fStage = Stage::kIdle;
	std::vector<kit::PrintPage> fPages;
	std::unique_ptr<kit::PrintPage> fPage; // the page being drawn
};

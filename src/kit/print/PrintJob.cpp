/*
 * Runs a print job as a small state machine. The dialogs or SetSettings() fill fSettings,
 * BeginJob() starts spooling, DrawView() rasterises views into images on fPage, SpoolPage() moves
 * that page to fPages, and CommitJob() hands the pages to the display server. While the stage is
 * kSpooling, fSettings was present at the start and fPage is not null. Dialogs and printing answer
 * through a callback, and the calling thread waits for it on a shared Answer.
 */
#include "PrintJob.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "DisplayServer.h"
#include "Looper.h"
#include "LooperAccess.h"
#include "Message.h"
#include "OS.h"
#include "Painter.h"
#include "PrintSettingsMessage.h"
#include "View.h"
#include "ViewAccess.h"
#include "Window.h"

namespace
{

// Where the display's answer lands; shared with its callback, which may outlive the job.
template <typename T> struct Answer {
	// Guards `done` and `value`, which are set under one lock, so whoever sees `done` also sees
	// the finished value.
	std::mutex mutex;
	std::condition_variable arrived;
	bool done = false;
	T value{};

	void Set(T v)
	{
		{
			std::lock_guard<std::mutex> lock(mutex);
			value = std::move(v);
			done = true;
		}
		// Notified after the lock is released, so the woken thread does not run straight into a
		// held mutex.
		arrived.notify_all();
	}
	static bool IsDone(void* cookie)
	{
		auto* self = static_cast<Answer*>(cookie);
		std::lock_guard<std::mutex> lock(self->mutex);
		return self->done;
	}
	// Blocks until the answer is there. A locked looper calling it keeps handling its own
	// update requests meanwhile, so its window stays drawn behind a dialog.
	T Wait()
	{
		BLooper* caller = BLooper::LooperForThread(find_thread(nullptr));
		if (caller != nullptr && caller->IsLocked()) {
			kit::LooperAccess::DispatchWhileWaiting(
			    caller, [](const BMessage* m, void*) { return m->what == kit::kMsgUpdate; },
			    &IsDone, this, B_INFINITE_TIMEOUT);
		}
		// Needed after the dispatch loop as well as without it. The predicate lets an answer that
		// came early through at once and ignores spurious wake-ups.
		std::unique_lock<std::mutex> lock(mutex);
		arrived.wait(lock, [this] { return done; });
		// Moves the value out, so Wait() is good for one call per answer.
		return std::move(value);
	}
};

// On a thread that does not run a window this gives an empty messenger, and the dialog gets no
// owner.
BMessenger CallingWindow()
{
	BLooper* caller = BLooper::LooperForThread(find_thread(nullptr));
	if (auto* window = dynamic_cast<BWindow*>(caller))
		return BMessenger(window);
	return BMessenger();
}

} // namespace

BPrintJob::BPrintJob(const char* jobName) : fName(jobName != nullptr ? jobName : "") {}

// Defined here because the header only declares PrintSettings and PrintPage, and unique_ptr needs
// the complete types to delete them.
BPrintJob::~BPrintJob() = default;

status_t BPrintJob::RunDialog(int32 kind)
{
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr)
		return B_NO_INIT;
	kit::PrintDialogParams params;
	params.kind = kit::PrintDialogKind(kind);
	params.jobName = fName;
	params.hasSettings = fSettings != nullptr;
	if (fSettings)
		params.settings = *fSettings;
	params.owner = CallingWindow();
	auto answer = std::make_shared<Answer<kit::PrintDialogResult>>();
	server->ShowPrintDialog(
	    params, [answer](const kit::PrintDialogResult& result) { answer->Set(result); });
	kit::PrintDialogResult result = answer->Wait();
	// Cancelling leaves the earlier settings as they were.
	if (!result.confirmed)
		return B_CANCELED;
	fSettings = std::make_unique<kit::PrintSettings>(kit::Sanitized(result.settings));
	return B_OK;
}

status_t BPrintJob::ConfigPage()
{
	return RunDialog(kit::kPageSetupDialog);
}

status_t BPrintJob::ConfigJob()
{
	return RunDialog(kit::kPrintDialog);
}

// Drops the pages but keeps the settings. No method leads out of kFailed, so a failed job cannot
// be started again.
void BPrintJob::Fail()
{
	fStage = Stage::kFailed;
	fPages.clear();
	fPage.reset();
}

void BPrintJob::BeginJob()
{
	// A repeated call is ignored rather than failing the job, and it does not revive one that
	// failed or was committed.
	if (fStage != Stage::kIdle)
		return;
	if (!fSettings || !PaperRect().IsValid() || DisplayServer::Current() == nullptr) {
		Fail();
		return;
	}
	fStage = Stage::kSpooling;
	fPage = std::make_unique<kit::PrintPage>();
}

void BPrintJob::DrawView(BView* view, BRect rect, BPoint where)
{
	if (fStage != Stage::kSpooling) {
		Fail();
		return;
	}
	if (view == nullptr || !rect.IsValid())
		return;
	float scale = view->Scale();
	// The part of the paper the drawing covers, in points.
	BRect paper = PaperRect();
	double left = where.x, top = where.y;
	// BRect edges are inclusive, hence the + 1: a rect from 0 to 99 covers 100 units, which is 50
	// points at a scale of 0.5.
	double right = left + (double(rect.Width()) + 1) * scale;
	double bottom = top + (double(rect.Height()) + 1) * scale;
	double visibleLeft = std::max(left, 0.0), visibleTop = std::max(top, 0.0);
	double visibleRight = std::min(right, double(paper.right) + 1);
	double visibleBottom = std::min(bottom, double(paper.bottom) + 1);
	// Written as a negation so that not-a-number coordinates, for which each comparison is false,
	// also end here.
	if (!(visibleLeft < visibleRight && visibleTop < visibleBottom))
		return;

	// Device pixels lie on a grid anchored at the paper's corner; the image covers the pixels
	// the visible part touches.
	int32 dpi;
	GetResolution(&dpi, nullptr);
	double pixelsPerPoint = dpi / 72.0;
	double area = (visibleRight - visibleLeft) * (visibleBottom - visibleTop) * pixelsPerPoint *
	              pixelsPerPoint;
	// Both axes shrink by the same factor, so the root is taken: four times too many pixels halves
	// the resolution. A 612 x 792 point sheet at 300 dpi needs 8,415,000 pixels and stays as it
	// is.
	if (area > double(kMaxPixels))
		pixelsPerPoint *= std::sqrt(double(kMaxPixels) / area);
	// A scale like 2.88 is not exact in a float: what reaches a thousandth of a pixel into
	// the next one does not take that pixel.
	const double slack = 1e-3;
	// Rounds outwards to whole pixels. At 300 dpi, 10 to 20 points is pixel 41.67 to 83.33, so
	// column0 is 41, the end is 84 and the image is 43 columns wide.
	int64 column0 = int64(std::floor(visibleLeft * pixelsPerPoint + slack));
	int64 row0 = int64(std::floor(visibleTop * pixelsPerPoint + slack));
	int64 columns = int64(std::ceil(visibleRight * pixelsPerPoint - slack)) - column0;
	int64 rows = int64(std::ceil(visibleBottom * pixelsPerPoint - slack)) - row0;
	// The limit on columns keeps bytesPerRow, four times the width, within an int32. The doubled
	// pixel limit leaves room for the outward rounding.
	if (columns <= 0 || rows <= 0 || columns > INT32_MAX / 4 || columns * rows > 2 * kMaxPixels)
		return;

	kit::PrintImage image;
	image.width = int32(columns);
	image.height = int32(rows);
	image.bytesPerRow = image.width * 4;
	image.bits.assign(size_t(image.bytesPerRow) * size_t(image.height), 0xff); // white paper
	// The place of the grid corner, not of the drawing: column 41 at 300 dpi lies at 9.84 points.
	image.where = BPoint(float(column0 / pixelsPerPoint), float(row0 / pixelsPerPoint));
	image.widthPoints = float(columns / pixelsPerPoint);
	image.heightPoints = float(rows / pixelsPerPoint);

	kit::Painter painter(image.bits.data(), image.width, image.height, image.bytesPerRow, B_RGB32);
	// Where the rect's corner falls inside the image, in pixels. It is negative when the drawing
	// starts off the paper: a left of -10 points at 300 dpi gives -41.67.
	BPoint origin(float(left * pixelsPerPoint - double(column0)),
	              float(top * pixelsPerPoint - double(row0)));
	kit::ViewAccess::DrawForPrint(view, &painter, rect, origin, float(pixelsPerPoint));
	fPage->images.push_back(std::move(image));
}

void BPrintJob::SpoolPage()
{
	if (fStage != Stage::kSpooling) {
		Fail();
		return;
	}
	// A page on which nothing was drawn is spooled too, as one without images.
	fPages.push_back(std::move(*fPage));
	fPage = std::make_unique<kit::PrintPage>();
}

void BPrintJob::CommitJob()
{
	if (fStage != Stage::kSpooling || fPages.empty()) {
		Fail();
		return;
	}
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr) {
		Fail();
		return;
	}
	auto job = std::make_shared<kit::PrintJobData>();
	job->name = fName;
	job->settings = *fSettings;
	job->pages = std::move(fPages);
	// A moved-from vector has no guaranteed content, so it is emptied explicitly. What was drawn
	// since the last SpoolPage() is dropped with fPage.
	fPages.clear();
	fPage.reset();
	auto answer = std::make_shared<Answer<status_t>>();
	server->Print(job, [answer](status_t status) { answer->Set(status); });
	// Gives up this thread's share before waiting, so the page pixels can be freed as soon as
	// their last other user lets go.
	job.reset();
	if (answer->Wait() != B_OK) {
		Fail();
		return;
	}
	fStage = Stage::kCommitted;
}

void BPrintJob::CancelJob()
{
	Fail();
}

bool BPrintJob::CanContinue() const
{
	return fStage != Stage::kFailed;
}

BMessage* BPrintJob::Settings() const
{
	if (!fSettings)
		return nullptr;
	auto* message = new BMessage();
	kit::WritePrintSettings(*fSettings, message);
	return message;
}

void BPrintJob::SetSettings(BMessage* message)
{
	// Owns the message from here on, so it is deleted on each way out once its fields have been
	// read.
	std::unique_ptr<BMessage> owned(message);
	if (!owned) {
		fSettings.reset();
		return;
	}
	fSettings = std::make_unique<kit::PrintSettings>(kit::ReadPrintSettings(*owned));
}

BRect BPrintJob::PaperRect() const
{
	return fSettings ? kit::PaperRect(*fSettings) : BRect();
}

BRect BPrintJob::PrintableRect() const
{
	return fSettings ? kit::PrintableRect(*fSettings) : BRect();
}

void BPrintJob::GetResolution(int32* xdpi, int32* ydpi) const
{
	int32 device = fSettings ? fSettings->resolution : 0;
	// No settings or a resolution of 0 gives 300; otherwise the value is held between 72 and 300,
	// so 600 becomes 300 and 50 becomes 72.
	int32 dpi = device <= 0 ? kMaxResolution : std::clamp(device, int32(72), kMaxResolution);
	if (xdpi != nullptr)
		*xdpi = dpi;
	if (ydpi != nullptr)
		*ydpi = dpi;
}

int32 BPrintJob::FirstPage() const
{
	// A stored 0 means no limit, read here as page 1 and in LastPage() as INT32_MAX.
	return fSettings && fSettings->firstPage > 0 ? fSettings->firstPage : 1;
}

int32 BPrintJob::LastPage() const
{
	return fSettings && fSettings->lastPage > 0 ? fSettings->lastPage : INT32_MAX;
}

// Navigation: the next, previous and first image file of the folder in case-insensitive name
// order, the pages of a multi-page file, the slide show and the pulse that drives it. Steps and
// page changes decode off the window's thread (FolderStepper, the loader) and show when ready.
#include <algorithm>
#include <cmath>

#include "Bitmap.h"
#include "Entry.h"
#include "ImageLoader.h"
#include "Messenger.h"
#include "PictraView.h"
#include "Window.h"

namespace
{
// About three years of tenths of a second.
constexpr double kMaxDelay = 1e9;
} // namespace

bool PictraView::NextFile()
{
	return ShowNextImage(Direction::kNext, From::kCurrent);
}

bool PictraView::PrevFile()
{
	return ShowNextImage(Direction::kPrevious, From::kCurrent);
}

bool PictraView::FirstFile()
{
	return ShowNextImage(Direction::kNext, From::kFirst);
}

bool PictraView::ShowNextImage(Direction direction, From from)
{
	entry_ref reference = fDocument.Ref();
	entry_ref candidate;
	if (!FindNextImage(&reference, &candidate, direction, from))
		return false;
	// A file that identifies as an image but does not translate is passed over, in the same
	// direction.
	while (SetImage(&candidate) != B_OK) {
		reference = candidate;
		if (!FindNextImage(&reference, &candidate, direction, From::kCurrent))
			return false;
	}
	return true;
}

bool PictraView::FindNextImage(const entry_ref* current, entry_ref* out, Direction direction,
                               From from)
{
	if (current == nullptr)
		return false;
	for (const entry_ref& candidate : fStepper.Candidates(*current, direction, from)) {
		if (IsImage(&candidate)) {
			*out = candidate;
			return true;
		}
	}
	return false;
}

void PictraView::StepFile(Direction direction, From from, AtEnd atEnd)
{
	// A step taken while the last one still decodes goes on from the file that one is reading,
	// and supersedes it; should it find nothing, the superseded step's files come after its own.
	// A step that has no file to look at leaves everything as it is, the shown image's decode
	// included.
	const FolderStepper::Move* pending = fStepper.Pending();
	const bool stepping = pending != nullptr && pending->kind == FolderStepper::Move::Kind::kStep;
	const entry_ref start = stepping ? pending->job->Ref() : fDocument.Ref();
	LoadRequest request;
	if (!fStepper.StepRequest(start, fDocument.Ref(), direction, from, atEnd, fDocument.Page(),
	                          &request))
		return;
	if (stepping)
		for (std::vector<entry_ref>& files : pending->job->Remaining())
			request.files.push_back(std::move(files));
	// A new step: what the last one passed over is no longer news.
	fStepper.TakeSkippedNote();

	// A preload that has finished shows at once; anything else is decoded at the priority of
	// what is shown.
	std::shared_ptr<LoadJob> job = fLoader.Find(request);
	if (job == nullptr)
		job = fLoader.Start(request);
	fStepper.SetPending({job, FolderStepper::Move::Kind::kStep, direction, atEnd});
	// The target first: a job that finishes after this sends its message; one that finished
	// before is handled now (and its message, if any, then finds no pending job).
	job->SetTarget(BMessenger(this, Window()));
	if (job->Finished())
		PendingFinished();
	else if (job->HasChosen())
		fDocument.CancelDecode();
}

std::shared_ptr<LoadJob> PictraView::PendingLoad() const
{
	const FolderStepper::Move* pending = fStepper.Pending();
	return pending != nullptr ? pending->job : nullptr;
}

void PictraView::PendingFinished()
{
	const FolderStepper::Move move = fStepper.TakePending();
	if (move.job == nullptr)
		return;
	LoadedImage image;
	const status_t status = move.job->TakeResult(&image);
	// The status line tells which files were passed over and why, once the step ends.
	fStepper.NoteSkipped(move.job->FirstSkippedName().c_str(), move.job->FirstSkippedWhy(),
	                     move.job->SkippedCount());
	const bool page = move.kind == FolderStepper::Move::Kind::kPage;
	if (status == B_OK) {
		// The image may have been edited while the move decoded: it is left only if the user
		// agrees now.
		if (MayReplaceImage())
			ApplyImage(move.job->Ref(), page ? move.job->Page() : 1, image);
		else
			delete image.bitmap;
		return;
	}
	delete image.bitmap;
	if (status == B_CANCELED || !fDocument.HasImage())
		return;
	if (page) {
		// The page asked for could not be shown: the window's page menu ('mUPS') marks the page
		// still on screen again.
		Notify(nullptr);
		return;
	}
	if (fDocument.IsUnfinished() && move.job->Ref() != fDocument.Ref()) {
		// Nothing else shows, and the first picture of the image on screen was left unfinished
		// for this step: it is decoded whole after all.
		const LoadRequest again = LoadRequest::File(fDocument.Ref());
		std::shared_ptr<LoadJob> job = fLoader.Start(again);
		fStepper.SetPending({job, FolderStepper::Move::Kind::kStep, move.direction, AtEnd::kStop});
		job->SetTarget(BMessenger(this, Window()));
		if (job->Finished())
			PendingFinished();
		return;
	}
	// Nothing else shows: the image on screen stays, and the line says what was passed over.
	Notify(fStepper.TakeSkippedNote().String());
}

void PictraView::PreloadNeighbours()
{
	if (!fDocument.HasImage())
		return;
	// The next first: browsing goes forward more often than back.
	std::vector<LoadRequest> wanted;
	for (Direction direction : {Direction::kNext, Direction::kPrevious}) {
		LoadRequest request;
		if (fStepper.StepRequest(fDocument.Ref(), fDocument.Ref(), direction, From::kCurrent,
		                         AtEnd::kStop, fDocument.Page(), &request))
			wanted.push_back(std::move(request));
	}
	fLoader.Keep(wanted);
	for (const LoadRequest& request : wanted)
		fLoader.Preload(request, this);
}

int32 PictraView::RequestedPage() const
{
	const FolderStepper::Move* pending = fStepper.Pending();
	if (pending != nullptr && pending->kind == FolderStepper::Move::Kind::kPage)
		return pending->job->Page();
	return fDocument.Page();
}

void PictraView::RequestPage(int32 page)
{
	const LoadRequest request = LoadRequest::File(fDocument.Ref(), page);
	std::shared_ptr<LoadJob> job = fLoader.Find(request);
	if (job == nullptr)
		job = fLoader.Start(request);
	fStepper.SetPending({job, FolderStepper::Move::Kind::kPage, Direction::kNext, AtEnd::kStop});
	job->SetTarget(BMessenger(this, Window()));
	if (job->Finished())
		PendingFinished();
}

void PictraView::GoToPage(int32 page)
{
	if (page < 1 || page > PageCount() || page == RequestedPage())
		return;
	RequestPage(page);
}

void PictraView::PrevPage()
{
	if (RequestedPage() > 1)
		RequestPage(RequestedPage() - 1);
}

void PictraView::NextPage()
{
	if (RequestedPage() < PageCount())
		RequestPage(RequestedPage() + 1);
}

void PictraView::FirstPage()
{
	if (RequestedPage() != 1)
		RequestPage(1);
}

void PictraView::LastPage()
{
	if (RequestedPage() != PageCount())
		RequestPage(PageCount());
}

void PictraView::StartSlideShow()
{
	fSlideShow = true;
	fSlideShowCountDown = fSlideShowDelay;
}

void PictraView::StopSlideShow()
{
	fSlideShow = false;
}

void PictraView::SetSlideShowDelay(float seconds)
{
	// Tenths of a second, toward zero. A value that is no number is no delay; absurd ones are
	// held to a range the countdown arithmetic cannot overflow.
	if (std::isnan(seconds))
		return;
	const int32 delay =
	    int32(std::clamp(std::trunc(double(seconds) * 10.0), -kMaxDelay, kMaxDelay));
	if (delay == fSlideShowDelay)
		return;
	// The pulses already waited still count toward the new delay.
	const int64 countDown = int64(delay) - (int64(fSlideShowDelay) - fSlideShowCountDown);
	fSlideShowCountDown = countDown <= 0 ? 1 : int32(std::min<int64>(countDown, INT32_MAX));
	fSlideShowDelay = delay;
	fPreferences.Set(preferences::kSlideShowDelay, delay);
}

void PictraView::Pulse()
{
	// The marching ants step over what is on screen; nothing is invalidated.
	if (fSelection.Has() && fSelection.Animates() && Window() != nullptr && Window()->IsActive()) {
		RotatePatterns();
		DrawSelectionBox();
	}

	if (fSlideShow) {
		fSlideShowCountDown--;
		// A slide still being decoded is waited for: the next one comes on the first pulse
		// after it showed.
		// An edited image is left only once the user agreed; the prompt holds the show.
		if (fSlideShowCountDown <= 0 && !IsStepping()) {
			fSlideShowCountDown = fSlideShowDelay;
			if (MayReplaceImage())
				StepFile(Direction::kNext, From::kCurrent, AtEnd::kWrap);
		}
	}

	// No scaler reads an image that is still being decoded.
	if (fDocument.HasImage() && !fDocument.IsDecoding() && (fScaleBilinear || fDither) &&
	    fScalingCountDown > 0) {
		fScalingCountDown--;
		if (fScalingCountDown == 0)
			GetScaler(AlignBitmap());
	}
}

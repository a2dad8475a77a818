// Navigation: the next, previous and first image file of the folder in case-insensitive name
// order, the pages of a multi-page file, the slide show and the pulse that drives it.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "Bitmap.h"
#include "Entry.h"
#include "ImageLoader.h"
#include "List.h"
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
	return ShowNextImage(true, false);
}

bool PictraView::PrevFile()
{
	return ShowNextImage(false, false);
}

bool PictraView::FirstFile()
{
	return ShowNextImage(true, true);
}

bool PictraView::ShowNextImage(bool next, bool rewind)
{
	entry_ref reference = fCurrentRef;
	entry_ref candidate;
	if (!FindNextImage(&reference, &candidate, next, rewind))
		return false;
	// A file that identifies as an image but does not translate is passed over, in the same
	// direction.
	while (SetImage(&candidate) != B_OK) {
		reference = candidate;
		if (!FindNextImage(&reference, &candidate, next, false))
			return false;
	}
	return true;
}

bool PictraView::FindNextImage(const entry_ref* current, entry_ref* out, bool next, bool rewind)
{
	if (current == nullptr || current->directory.empty())
		return false;
	// The folder's entries in browsing order, kept until the folder changes. The current file is
	// passed over: the entries after it are the next ones, those before it the previous ones,
	// and a current file that left the folder has neither (only rewinding finds an image).
	const std::vector<entry_ref>& entries = fFolderOrder.Entries(current->directory);
	const auto at = std::find(entries.begin(), entries.end(), *current);
	const int32 index = at == entries.end() ? -1 : int32(at - entries.begin());
	const int32 count = int32(entries.size());
	if (next) {
		for (int32 i = rewind ? 0 : (index < 0 ? count : index + 1); i < count; i++) {
			if (i == index || !IsImage(&entries[size_t(i)]))
				continue;
			*out = entries[size_t(i)];
			return true;
		}
	} else {
		for (int32 i = index - 1; i >= 0; i--) {
			if (!IsImage(&entries[size_t(i)]))
				continue;
			*out = entries[size_t(i)];
			return true;
		}
	}
	return false;
}

void PictraView::StepFile(bool next, bool rewind, bool wrap)
{
	// A step taken while the last one still decodes goes on from the file that one is showing.
	// What was being decoded for it, or for the image shown, is of no more use.
	// A step that finds no file leaves everything as it is, the shown image's decode included.
	const entry_ref from = fPending != nullptr ? fPending->Ref() : fCurrentRef;
	entry_ref candidate;
	bool forward = next;
	if (!FindNextImage(&from, &candidate, next, rewind)) {
		if (!wrap || !FindNextImage(&from, &candidate, true, true))
			return;
		forward = true;
		wrap = false;
	}
	CancelPending();
	if (fLoad != nullptr)
		fLoad->Cancel();
	// A new step: what the last one passed over is no longer news.
	TakeSkippedNote();
	ShowWhenLoaded(candidate, forward, wrap);
}

void PictraView::ShowWhenLoaded(const entry_ref& candidate, bool next, bool wrap)
{
	std::shared_ptr<LoadJob> job = ImageLoader::Find(candidate, 1);
	if (job != nullptr && job->GetOptions().preload && !job->Finished()) {
		// A preload still running runs at the lowest priority, which a busy machine may starve:
		// the file asked for now is decoded at the priority of what is shown.
		job->Cancel();
		job = nullptr;
	}
	if (job == nullptr) {
		LoadJob::Options options;
		options.page = 1;
		job = ImageLoader::Start(candidate, options);
	}
	fPending = job;
	fPendingNext = next;
	fPendingWrap = wrap;
	// The target first: a job that finishes after this sends its message; one that finished
	// before is handled now (and its message, if any, then finds no pending job).
	job->SetTarget(BMessenger(this, Window()));
	if (job->Finished())
		PendingFinished();
}

void PictraView::PendingFinished()
{
	std::shared_ptr<LoadJob> job = std::move(fPending);
	fPending = nullptr;
	if (job == nullptr)
		return;
	LoadedImage image;
	const status_t status = job->TakeResult(&image);
	if (status == B_OK) {
		// The image may have been edited while the step decoded: it is left only if the user
		// agrees now.
		if (MayReplaceImage())
			ApplyImage(job->Ref(), 1, image);
		else
			delete image.bitmap;
		return;
	}
	delete image.bitmap;
	if (status == B_CANCELED)
		return;
	// A file that identifies as an image but does not translate is passed over, in the same
	// direction; past the last one a slide show starts again from the first. The status line
	// tells which file was passed over and why, once the step ends.
	entry_ref candidate;
	const entry_ref failed = job->Ref();
	NoteSkipped(failed, status);
	if (FindNextImage(&failed, &candidate, fPendingNext, false))
		ShowWhenLoaded(candidate, fPendingNext, fPendingWrap);
	else if (fPendingWrap && FindNextImage(&fCurrentRef, &candidate, true, true))
		ShowWhenLoaded(candidate, true, false);
	else if ((fRowsFinal >= 0 || (fLoad != nullptr && fLoad->IsCancelled())) &&
	         failed != fCurrentRef)
		// Nothing else shows, and the first picture of the image on screen was left
		// unfinished for this step: it is decoded whole after all.
		ShowWhenLoaded(fCurrentRef, fPendingNext, false);
	else if (fBitmap != nullptr)
		// Nothing else shows: the image on screen stays, and the line says what was passed over.
		Notify(TakeSkippedNote().String());
}

void PictraView::NoteSkipped(const entry_ref& file, status_t why)
{
	if (fSkippedCount++ == 0) {
		fSkippedName = file.name != nullptr ? file.name : "";
		fSkippedWhy = why;
	}
}

BString PictraView::TakeSkippedNote()
{
	BString note;
	if (fSkippedCount > 0) {
		note << "Skipped " << fSkippedName << ": " << status_text(fSkippedWhy);
		if (fSkippedCount > 1)
			note << " (and " << fSkippedCount - 1 << " more)";
	}
	fSkippedCount = 0;
	fSkippedName = "";
	return note;
}

void PictraView::CancelPending()
{
	if (fPending != nullptr)
		fPending->Cancel();
	fPending = nullptr;
}

void PictraView::PreloadNeighbours()
{
	entry_ref next, previous;
	std::vector<entry_ref> kept;
	const bool hasNext = FindNextImage(&fCurrentRef, &next, true, false);
	const bool hasPrevious = FindNextImage(&fCurrentRef, &previous, false, false);
	if (hasNext)
		kept.push_back(next);
	if (hasPrevious)
		kept.push_back(previous);
	ImageLoader::Keep(kept);
	// The next first: browsing goes forward more often than back.
	if (hasNext)
		ImageLoader::Preload(next, 1, this);
	if (hasPrevious)
		ImageLoader::Preload(previous, 1, this);
}

int PictraView::CompareEntries(const void* a, const void* b)
{
	const entry_ref* left = *static_cast<entry_ref* const*>(a);
	const entry_ref* right = *static_cast<entry_ref* const*>(b);
	return strcasecmp(left->name != nullptr ? left->name : "",
	                  right->name != nullptr ? right->name : "");
}

void PictraView::FreeEntries(BList* entries)
{
	for (int32 i = 0; i < entries->CountItems(); i++)
		delete static_cast<entry_ref*>(entries->ItemAt(i));
	entries->MakeEmpty();
}

void PictraView::ReloadPage(int32 previousPage)
{
	if (SetImage(nullptr) == B_OK)
		return;
	// The page asked for could not be shown: the index, and through 'mUPS' the window's page
	// menu, go back to the page that is still on screen.
	fDocumentIndex = previousPage;
	if (fBitmap != nullptr)
		Notify(nullptr);
}

void PictraView::GoToPage(int32 page)
{
	if (page < 1 || page > fDocumentCount || page == fDocumentIndex)
		return;
	const int32 previous = fDocumentIndex;
	fDocumentIndex = page;
	ReloadPage(previous);
}

void PictraView::PrevPage()
{
	if (fDocumentIndex <= 1)
		return;
	const int32 previous = fDocumentIndex;
	fDocumentIndex--;
	ReloadPage(previous);
}

void PictraView::NextPage()
{
	if (fDocumentIndex >= fDocumentCount)
		return;
	const int32 previous = fDocumentIndex;
	fDocumentIndex++;
	ReloadPage(previous);
}

void PictraView::FirstPage()
{
	if (fDocumentIndex == 1)
		return;
	const int32 previous = fDocumentIndex;
	fDocumentIndex = 1;
	ReloadPage(previous);
}

void PictraView::LastPage()
{
	if (fDocumentIndex == fDocumentCount)
		return;
	const int32 previous = fDocumentIndex;
	fDocumentIndex = fDocumentCount;
	ReloadPage(previous);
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
	if (fHasSelection && fAnimateSelection && Window() != nullptr && Window()->IsActive()) {
		RotatePatterns();
		DrawSelectionBox();
	}

	if (fSlideShow) {
		fSlideShowCountDown--;
		// A slide still being decoded is waited for: the next one comes on the first pulse
		// after it showed.
		// An edited image is left only once the user agreed; the prompt holds the show.
		if (fSlideShowCountDown <= 0 && fPending == nullptr) {
			fSlideShowCountDown = fSlideShowDelay;
			if (MayReplaceImage())
				StepFile(true, false, true);
		}
	}

	// No scaler reads an image that is still being decoded.
	if (fBitmap != nullptr && fLoad == nullptr && (fScaleBilinear || fDither) &&
	    fScalingCountDown > 0) {
		fScalingCountDown--;
		if (fScalingCountDown == 0)
			GetScaler(AlignBitmap());
	}
}

// Navigation: the next, previous and first image file of the folder in case-insensitive name
// order, the pages of a multi-page file, the slide show and the pulse that drives it.
#include <algorithm>
#include <cmath>
#include <strings.h>

#include "Directory.h"
#include "Entry.h"
#include "List.h"
#include "Messenger.h"
#include "PictraSettings.h"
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
	BEntry entry(current, false);
	BDirectory folder;
	if (entry.InitCheck() != B_OK || entry.GetParent(&folder) != B_OK)
		return false;

	// Every entry is a copy owned by the list, except the current file, which is the caller's
	// own pointer; that one is taken out again below and never freed here.
	BList entries(20);
	entry_ref ref;
	while (folder.GetNextRef(&ref) == B_OK) {
		if (ref != *current)
			entries.AddItem(new entry_ref(ref));
		else
			entries.AddItem(const_cast<entry_ref*>(current));
	}
	entries.SortItems(CompareEntries);

	int32 index = entries.IndexOf(const_cast<entry_ref*>(current));
	entries.RemoveItem(const_cast<entry_ref*>(current));
	// The entries after the current one now start at index.

	bool found = false;
	if (next) {
		if (rewind)
			index = 0;
		for (; index >= 0 && entries.ItemAt(index) != nullptr; index++) {
			auto* item = static_cast<entry_ref*>(entries.ItemAt(index));
			if (IsImage(item)) {
				*out = *item;
				found = true;
				break;
			}
		}
	} else {
		for (index--; index >= 0; index--) {
			auto* item = static_cast<entry_ref*>(entries.ItemAt(index));
			if (IsImage(item)) {
				*out = *item;
				found = true;
				break;
			}
		}
	}
	FreeEntries(&entries);
	return found;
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
	if (PictraSettings* settings = Settings(); settings != nullptr && settings->Lock()) {
		settings->SetInt32("SlideShowDelay", delay);
		settings->Unlock();
	}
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
		if (fSlideShowCountDown <= 0) {
			fSlideShowCountDown = fSlideShowDelay;
			if (!NextFile())
				FirstFile();
		}
	}

	if (fBitmap != nullptr && (fScaleBilinear || fDither) && fScalingCountDown > 0) {
		fScalingCountDown--;
		if (fScalingCountDown == 0)
			GetScaler(AlignBitmap());
	}
}

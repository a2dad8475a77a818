/*
 * Works out which files a step through a folder should try and packs them into a load request. It
 * also holds the one move still decoding, cancelling it when another replaces it, and gathers the
 * skipped files into a single status note.
 */
#include "FolderStepper.h"

#include <algorithm>

#include "Errors.h"

// With entries a, b, c, d and c current, next gives d, previous gives b then a, and next from the
// first gives a, b, d.
std::vector<entry_ref> FolderStepper::Candidates(const entry_ref& current, Direction direction,
                                                 From from)
{
	if (current.directory.empty())
		return {};
	// The folder's entries in browsing order, kept until the folder changes. The current file is
	// passed over: the entries after it are the next ones, those before it the previous ones.
	const std::vector<entry_ref>& entries = fFolderOrder.Entries(current.directory);
	const auto at = std::find(entries.begin(), entries.end(), current);
	std::vector<entry_ref> files;
	if (direction == Direction::kNext) {
		// When the current file is not in the list, at is already the end and must not be
		// advanced.
		auto begin = from == From::kFirst ? entries.begin() : (at == entries.end() ? at : at + 1);
		for (auto it = begin; it != entries.end(); ++it)
			if (it != at)
				files.push_back(*it);
	} else if (at != entries.end()) {
		for (auto it = at; it != entries.begin();)
			files.push_back(*--it);
	}
	return files;
}

bool FolderStepper::StepRequest(const entry_ref& from, const entry_ref& current,
                                Direction direction, From start, AtEnd atEnd, int32 identifyPage,
                                LoadRequest* request)
{
	*request = LoadRequest();
	std::vector<entry_ref> files = Candidates(from, direction, start);
	if (!files.empty())
		request->files.push_back(std::move(files));
	if (atEnd == AtEnd::kWrap) {
		// The wrapped group starts over from the first file and may repeat files of the first
		// group: from b in a, b, c the groups are c, then a and c.
		std::vector<entry_ref> again = Candidates(current, Direction::kNext, From::kFirst);
		if (!again.empty())
			request->files.push_back(std::move(again));
	}
	request->identifyPage = identifyPage;
	request->page = 1;
	request->passOver = true;
	return !request->files.empty();
}

void FolderStepper::SetPending(const Move& move)
{
	CancelPending();
	fPending = move;
}

// Hands the job over without cancelling it, unlike CancelPending.
FolderStepper::Move FolderStepper::TakePending()
{
	Move move = fPending;
	fPending = Move();
	return move;
}

void FolderStepper::CancelPending()
{
	if (fPending.job != nullptr)
		fPending.job->Cancel();
	fPending = Move();
}

void FolderStepper::NoteSkipped(const char* name, status_t why, int32 count)
{
	if (count <= 0)
		return;
	// Only the first file's name and reason are kept; later ones just add to the count.
	if (fSkippedCount == 0) {
		fSkippedName = name != nullptr ? name : "";
		fSkippedWhy = why;
	}
	fSkippedCount += count;
}

BString FolderStepper::TakeSkippedNote()
{
	BString note;
	if (fSkippedCount > 0) {
		note << "Skipped " << fSkippedName << ": " << status_text(fSkippedWhy);
		// Three files passed over read as the first one's name "(and 2 more)".
		if (fSkippedCount > 1)
			note << " (and " << fSkippedCount - 1 << " more)";
	}
	fSkippedCount = 0;
	fSkippedName = "";
	return note;
}

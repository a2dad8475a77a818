// FolderStepper: how a view moves to another file of the folder or another page — the folder's
// entries in browsing order (FolderOrder), the files a step looks at (those after or before the
// one shown; from the first with a rewind), the request a step makes of the loader (the first of
// those files that is an image, decoded on the loader's threads, files that fail to decode passed
// over), the one move still decoding (a step or a page change: moving again supersedes it), and
// the files a step passed over, for the status line.
//
// Invariants: at most one move is pending; Pending() is its job until it is taken or cancelled.
// The skipped note counts the files passed over since the last TakeSkippedNote.
//
// Threads: the view's window thread.
#pragma once

#include <memory>
#include <vector>

#include "Entry.h"
#include "FolderOrder.h"
#include "ImageLoader.h"
#include "String.h"

class FolderStepper
{
public:
	enum class Direction { kNext, kPrevious };
	// Where a step starts: after (or before) the current file, or from the folder's first file.
	enum class From { kCurrent, kFirst };
	// Past the last file: stop, or start again from the first (a slide show).
	enum class AtEnd { kStop, kWrap };

	// A move still decoding.
	struct Move {
		enum class Kind { kStep, kPage };
		std::shared_ptr<LoadJob> job;
		Kind kind = Kind::kStep;
		Direction direction = Direction::kNext;
		AtEnd atEnd = AtEnd::kStop;
	};

	// The entries a step from `current` looks at, in the order it looks: those after it (from
	// its folder's first entry with kFirst, passing over `current`), or those before it, nearest
	// first. A current file that left its folder has neither; only kFirst finds entries then.
	std::vector<entry_ref> Candidates(const entry_ref& current, Direction direction, From from);
	// The request of a step from `from`: its candidates, then, with kWrap, every entry from the
	// first but `current`; identified as page `identifyPage`, decoded from page 1, failures passed
	// over. False when there is no file to look at.
	bool StepRequest(const entry_ref& from, const entry_ref& current, Direction direction,
	                 From start, AtEnd atEnd, int32 identifyPage, LoadRequest* request);

	const Move* Pending() const { return fPending.job != nullptr ? &fPending : nullptr; }
	void SetPending(const Move& move);
	// The pending move, no longer pending.
	Move TakePending();
	// Cancels the pending move's decode.
	void CancelPending();

	// A file a step passed over (it identified as an image but did not decode), and why.
	void NoteSkipped(const char* name, status_t why, int32 count = 1);
	// "Skipped NAME: WHY" for the first file passed over since the note was last taken ("(and N
	// more)" when there were more), or "" when none was; the note is cleared.
	BString TakeSkippedNote();

private:
	FolderOrder fFolderOrder;
	Move fPending;
	// The files the current step passed over: how many, the first one's name and why.
	int32 fSkippedCount = 0;
	BString fSkippedName;
	status_t fSkippedWhy = B_OK;
};

// FolderOrder: the entries of one folder in browsing order (case-insensitive name order, as
// PictraView::CompareEntries sorts them), read once and kept until the folder changes, so that a
// step to the next image does not list and sort a large folder again. The folder counts as
// changed when its inode, modification time or status-change time differ from those read with
// the list (any entry added, removed or renamed changes them). Those times tick with the kernel's
// coarse clock, so a list read within the tick of the folder's last change is not kept.
//
// Threads: the owner's (the view's window thread) only. Invariants: Entries() is the sorted
// list of every entry of Folder() as it was when its times were read; an empty list when the
// folder could not be read.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "Entry.h"
#include "SupportDefs.h"

class FolderOrder
{
public:
	// The entries of `folder` (an absolute path), read again when the folder changed.
	const std::vector<entry_ref>& Entries(const std::string& folder);
	// Forgets the list.
	void Clear();

private:
	std::string fFolder;
	uint64 fInode = 0;
	timespec fModified{};
	timespec fChanged{};
	bool fValid = false;
	std::vector<entry_ref> fEntries;
};

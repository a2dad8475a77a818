// BDirectory: an open folder whose entries can be listed.
//
// GetNextRef/GetNextEntry go through every entry of the folder once, in the order the file system
// gives, leaving out "." and "..", and then return B_ENTRY_NOT_FOUND until Rewind(). The refs
// carry the folder's canonical path, so they compare equal to refs of get_ref_for_path for the
// same entries. Links to folders are followed when the folder is set.
#pragma once

#include <dirent.h>

#include "Node.h"

class BEntry;
struct entry_ref;

class BDirectory : public BNode
{
public:
	BDirectory();
	explicit BDirectory(const entry_ref* ref);
	explicit BDirectory(const BEntry* entry);
	explicit BDirectory(const char* path);
	// `path` relative to the folder, or absolute.
	BDirectory(const BDirectory* directory, const char* path);
	~BDirectory() override;

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	status_t SetTo(const BDirectory* directory, const char* path);
	void Unset();

	// The folder's own entry.
	status_t GetEntry(BEntry* entry) const;

	status_t GetNextRef(entry_ref* ref);
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	status_t Rewind();
	// The number of entries ("." and ".." left out), or an error; the listing position is kept.
	int32 CountEntries() const;

private:
	status_t Open(const char* path);

	DIR* fListing = nullptr;
};

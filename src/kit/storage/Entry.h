// BEntry: a named entry of the file system (a file, a folder, a link), which need not exist.
//
// The entry is held as an entry_ref: the canonical path of its folder, which must exist when the
// entry is set, and its leaf name. Without `traverse` a symbolic link is the entry itself; with it
// the chain of links is followed to its end. Nothing is kept open, so the entry follows renames of
// nothing: it names a place, as a path does. Every call on an uninitialised entry returns
// B_NO_INIT (or false).
#pragma once

#include <sys/stat.h>

#include "EntryRef.h"
#include "StorageDefs.h"

class BDirectory;
class BPath;

class BEntry
{
public:
	BEntry();
	explicit BEntry(const entry_ref* ref, bool traverse = false);
	explicit BEntry(const char* path, bool traverse = false);
	BEntry(const BDirectory* directory, const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	BEntry& operator=(const BEntry& other);
	~BEntry();

	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const char* path, bool traverse = false);
	// `path` relative to the folder, or absolute (then the folder is not used).
	status_t SetTo(const BDirectory* directory, const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	bool Exists() const;
	bool IsFile() const;
	bool IsDirectory() const;
	bool IsSymLink() const;
	// lstat() of the entry.
	status_t GetStat(struct stat* result) const;

	status_t GetRef(entry_ref* ref) const;
	status_t GetPath(BPath* path) const;
	// Copies the leaf name into a buffer of B_FILE_NAME_LENGTH bytes; the root is "/".
	status_t GetName(char* buffer) const;
	// The folder holding this entry; B_ENTRY_NOT_FOUND for the root.
	status_t GetParent(BEntry* parent) const;
	status_t GetParent(BDirectory* parent) const;

	bool operator==(const BEntry& other) const;
	bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
	std::string FullPath() const;

	entry_ref fRef;
	status_t fStatus = B_NO_INIT;
};

// A ref for `path` when its folder exists, even when the leaf does not; links are not followed.
status_t get_ref_for_path(const char* path, entry_ref* ref);

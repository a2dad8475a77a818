// BPath: an absolute path name held as a string.
//
// A path is always absolute and clean: no repeated or trailing slashes. A path that is relative
// (taken from the working folder) or has "." or ".." components is resolved against the file
// system, as is any path when `normalize` is asked for: its folder must then exist and symbolic
// links in the folder part are resolved; the leaf is kept as it is. A clean absolute path is taken
// without asking the file system, so it may name something that does not exist. An uninitialised
// path has a NULL Path() and Leaf().
#pragma once

#include <string>

#include "StorageDefs.h"

class BDirectory;
class BEntry;
struct entry_ref;

class BPath
{
public:
	BPath();
	BPath(const BPath& other);
	explicit BPath(const entry_ref* ref);
	explicit BPath(const BEntry* entry);
	BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
	BPath(const BDirectory* directory, const char* leaf, bool normalize = false);
	~BPath();

	status_t InitCheck() const { return fStatus; }

	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	// `leaf`, when given, is a relative path appended to `path`.
	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BDirectory* directory, const char* leaf = nullptr, bool normalize = false);
	void Unset();

	// Appends a relative path; on failure the path is left as it was.
	status_t Append(const char* path, bool normalize = false);

	const char* Path() const;
	// The last component; "" for the root.
	const char* Leaf() const;
	// The folder part; B_ENTRY_NOT_FOUND for the root.
	status_t GetParent(BPath* parent) const;

	BPath& operator=(const BPath& other);
	BPath& operator=(const char* path);
	bool operator==(const BPath& other) const;
	bool operator==(const char* path) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }
	bool operator!=(const char* path) const { return !(*this == path); }

private:
	std::string fPath;
	status_t fStatus = B_NO_INIT;
};

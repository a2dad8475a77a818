// entry_ref: names a file system entry by its folder and its leaf name. The entry itself need not
// exist (a reference to a file about to be created is valid). `directory` is an absolute path
// without a trailing slash ("/" for the root); `name` is a single path component. The root folder
// itself is the ref ("/", "."). Refs made by the storage classes have a canonical `directory`
// (symbolic links resolved), so two refs to one entry compare equal.
#pragma once

#include <string>

#include "SupportDefs.h"

struct entry_ref {
	entry_ref();
	entry_ref(const char* directoryPath, const char* leaf);
	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();

	// Sets the leaf name (NULL clears it).
	status_t set_name(const char* leaf);
	// The full path, directory + "/" + name ("/" for the root); empty for an empty ref.
	std::string path() const;
	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	std::string directory;
	char* name = nullptr;
};

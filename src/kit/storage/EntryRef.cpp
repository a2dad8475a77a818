/*
 * Holds a folder path and a leaf name, the name being a C string that the object owns.
 * Constructors and assignment copy it through set_name(); as they cannot return its status, a
 * failed copy shows only as a NULL `name`.
 */
#include "EntryRef.h"

#include <cstdlib>
#include <cstring>

entry_ref::entry_ref() = default;

entry_ref::entry_ref(const char* directoryPath, const char* leaf)
    : directory(directoryPath != nullptr ? directoryPath : "")
{
	set_name(leaf);
}

entry_ref::entry_ref(const entry_ref& other) : directory(other.directory)
{
	set_name(other.name);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	// set_name() frees the old name before copying, so self-assignment would read freed memory.
	if (this != &other) {
		directory = other.directory;
		set_name(other.name);
	}
	return *this;
}

entry_ref::~entry_ref()
{
	std::free(name);
}

status_t entry_ref::set_name(const char* leaf)
{
	std::free(name);
	name = nullptr;
	if (leaf == nullptr)
		return B_OK;
	name = strdup(leaf);
	return name != nullptr ? B_OK : B_NO_MEMORY;
}

std::string entry_ref::path() const
{
	if (name == nullptr)
		return directory;
	if (directory.empty())
		return name;
	// ("/", ".") gives "/", while ("/", "etc") gives "/etc" below, without a doubled slash.
	if (std::strcmp(name, ".") == 0)
		return directory;
	if (directory == "/")
		return "/" + std::string(name);
	return directory + "/" + name;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	if (directory != other.directory)
		return false;
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return std::strcmp(name, other.name) == 0;
}

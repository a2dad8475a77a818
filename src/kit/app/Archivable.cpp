/*
 * Stores a class name in an archive and compares it before an object is rebuilt, so an archive of
 * another class is refused.
 */
#include "Archivable.h"

#include <cstring>

#include "Message.h"

status_t BArchivable::Archive(BMessage* into, bool deep) const
{
	if (into == nullptr)
		return B_BAD_VALUE;
	return into->AddString("class", ArchiveClassName());
}

bool validate_instantiation(BMessage* archive, const char* className)
{
	if (archive == nullptr || className == nullptr)
		return false;
	const char* name = nullptr;
	return archive->FindString("class", &name) == B_OK && name != nullptr &&
	       std::strcmp(name, className) == 0;
}

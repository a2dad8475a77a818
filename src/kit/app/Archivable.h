// BArchivable: objects that can be stored in a BMessage and rebuilt from one. An archive holds the
// string field "class" naming the class; Instantiate functions check it with
// validate_instantiation and return NULL for anything they cannot rebuild.
#pragma once

#include "SupportDefs.h"

class BMessage;

class BArchivable
{
public:
	BArchivable() = default;
	explicit BArchivable(BMessage* archive) {}
	virtual ~BArchivable() = default;

	// Adds "class" with the class name; subclasses add their own fields after calling it.
	virtual status_t Archive(BMessage* into, bool deep = true) const;
	static BArchivable* Instantiate(BMessage* archive) { return nullptr; }

protected:
	virtual const char* ArchiveClassName() const { return "BArchivable"; }
};

// True when `archive` holds a "class" string equal to `className`.
bool validate_instantiation(BMessage* archive, const char* className);

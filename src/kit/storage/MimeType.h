// BMimeType: a MIME type string, "supertype/subtype" or a supertype alone.
//
// A valid type is shorter than B_MIME_TYPE_LENGTH, has a non-empty supertype and, after a single
// slash, a non-empty subtype; its characters are printable ASCII other than white space and the
// separators ()<>@,;:\"/[]?= (the one slash aside). Types compare without regard to case; Type()
// gives the string as it was set. Setting an invalid type leaves the object uninitialised with
// B_BAD_VALUE.
//
// The desktop's type database (shared-mime-info) answers two questions: which type a file name
// names, and which registered type an alias stands for. Neither reads a file.
#pragma once

#include <string>

#include "StorageDefs.h"

#define B_MIME_TYPE_LENGTH (B_ATTR_NAME_LENGTH - 15)

// The type of data of unknown kind.
extern const char* B_FILE_MIME_TYPE;

class BMimeType
{
public:
	BMimeType();
	explicit BMimeType(const char* type);
	BMimeType(const BMimeType& other);
	BMimeType& operator=(const BMimeType& other);
	~BMimeType();

	status_t SetTo(const char* type);
	void Unset();
	status_t InitCheck() const { return fStatus; }

	// NULL when uninitialised.
	const char* Type() const;
	bool IsValid() const { return fStatus == B_OK; }
	bool IsSupertypeOnly() const;
	// B_BAD_VALUE for a supertype alone.
	status_t GetSupertype(BMimeType* supertype) const;
	// True for the same type, and for a supertype alone and any of its types.
	bool Contains(const BMimeType* type) const;

	bool operator==(const BMimeType& other) const;
	bool operator==(const char* type) const;
	bool operator!=(const BMimeType& other) const { return !(*this == other); }

	// The registered name of this type: an alias resolves to the type it stands for
	// (image/x-bmp to image/bmp) and the case is folded; a type the database does not know is
	// given back as it is. B_NO_INIT for an uninitialised object.
	status_t GetCanonicalType(BMimeType* canonical) const;

	static bool IsValid(const char* type);
	// The type that the database's name patterns (mostly extensions, without regard to case)
	// give `fileName`, a bare name or a path whose last component counts. The file is never
	// opened and need not exist. B_FILE_MIME_TYPE when no pattern matches; B_BAD_VALUE for NULL
	// arguments or an empty name.
	static status_t GuessMimeType(const char* fileName, BMimeType* type);

private:
	std::string fType;
	status_t fStatus = B_NO_INIT;
};

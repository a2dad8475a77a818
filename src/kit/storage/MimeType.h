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
//
// Icons: GetIcon draws the type's icon into a square bitmap of B_MINI_ICON or B_LARGE_ICON
// pixels, in B_RGBA32 (as the theme draws it) or B_CMAP8 (the system palette, pixels less than
// half opaque B_TRANSPARENT_MAGIC_CMAP8). The picture comes from the desktop's icon theme
// (through the display server) under the names shared-mime-info gives the type: its own icon
// name ("image-png"), then its generic icon ("image-x-generic"); a supertype alone is its generic
// icon ("image-x-generic"). Where the theme has neither, the kit's own drawing of a picture (for
// "image" types) or of a document (any other) stands in, so a machine without icon themes still
// shows icons. GetIcon fills a BBitmap and so is part of the interface kit's library, which a
// caller links.
#pragma once

#include <string>

#include "StorageDefs.h"

#define B_MIME_TYPE_LENGTH (B_ATTR_NAME_LENGTH - 15)

class BBitmap;

// The sides of the two icon sizes, in pixels.
enum icon_size { B_LARGE_ICON = 32, B_MINI_ICON = 16 };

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

	// B_OK with `icon` drawn; B_BAD_VALUE for a bitmap that is not `which` pixels square in one
	// of the two colour spaces, B_NO_INIT for an uninitialised type. Never fails otherwise.
	status_t GetIcon(BBitmap* icon, icon_size which) const;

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

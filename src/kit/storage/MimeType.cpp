/*
 * Checks MIME type strings, holds one together with a status, and looks names up in Qt's MIME
 * database. SetTo is the way in for new text: it clears the object, runs the static IsValid over
 * the string, and stores it only if it passes. GetSupertype, GetCanonicalType and GuessMimeType
 * deliver their results through SetTo too, so a database name this class would refuse becomes
 * B_FILE_MIME_TYPE. The other methods test fStatus before they look at fType.
 */
#include "MimeType.h"

#include <QFile>
#include <QMimeDatabase>
#include <QString>
#include <cstring>
#include <strings.h>

const char* B_FILE_MIME_TYPE = "application/octet-stream";

namespace
{

bool IsTypeChar(char c)
{
	// Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
	// unsigned they fail the second. The NUL also stops here, which matters because strchr would
	// find it at the end of its list.
	if (c <= ' ' || c >= 0x7f)
		return false;
	return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// Sets `type` to the database's type `found` when it is one this class accepts, to
// B_FILE_MIME_TYPE otherwise.
status_t SetFromDatabase(const QMimeType& found, BMimeType* type)
{
	const QByteArray name = found.isValid() ? found.name().toUtf8() : QByteArray();
	if (!name.isEmpty() && BMimeType::IsValid(name.constData()))
		return type->SetTo(name.constData());
	return type->SetTo(B_FILE_MIME_TYPE);
}

} // namespace

BMimeType::BMimeType() = default;

BMimeType::BMimeType(const char* type)
{
	SetTo(type);
}

BMimeType::BMimeType(const BMimeType& other) : fType(other.fType), fStatus(other.fStatus) {}

BMimeType& BMimeType::operator=(const BMimeType& other)
{
	fType = other.fType;
	fStatus = other.fStatus;
	return *this;
}

BMimeType::~BMimeType() = default;

bool BMimeType::IsValid(const char* type)
{
	if (type == nullptr)
		return false;
	// The scan is bounded, so an overlong string is never read past the limit; a result equal to
	// the limit means too long.
	size_t length = strnlen(type, B_MIME_TYPE_LENGTH);
	if (length == 0 || length >= B_MIME_TYPE_LENGTH)
		return false;
	const char* slash = nullptr;
	for (size_t i = 0; i < length; i++) {
		if (type[i] == '/') {
			// Refuses a second slash, a leading one and a trailing one: in "image/" the slash is
			// at 5 and 5 + 1 equals the length 6.
			if (slash != nullptr || i == 0 || i + 1 == length)
				return false;
			slash = type + i;
		} else if (!IsTypeChar(type[i])) {
			return false;
		}
	}
	return true;
}

status_t BMimeType::SetTo(const char* type)
{
	Unset();
	if (!IsValid(type))
		return fStatus = B_BAD_VALUE;
	fType = type;
	return fStatus = B_OK;
}

void BMimeType::Unset()
{
	fType.clear();
	fStatus = B_NO_INIT;
}

const char* BMimeType::Type() const
{
	return fStatus == B_OK ? fType.c_str() : nullptr;
}

bool BMimeType::IsSupertypeOnly() const
{
	return fStatus == B_OK && fType.find('/') == std::string::npos;
}

status_t BMimeType::GetSupertype(BMimeType* supertype) const
{
	if (supertype == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	size_t slash = fType.find('/');
	if (slash == std::string::npos)
		return B_BAD_VALUE;
	// substr makes a separate string, so `supertype` may be this object even though SetTo clears
	// fType first.
	return supertype->SetTo(fType.substr(0, slash).c_str());
}

bool BMimeType::Contains(const BMimeType* type) const
{
	if (type == nullptr || fStatus != B_OK || type->fStatus != B_OK)
		return false;
	if (*this == *type)
		return true;
	if (!IsSupertypeOnly())
		return false;
	size_t slash = type->fType.find('/');
	// For "image" and "image/png" the slash is at 5, the length of "image", and the first five
	// characters match. Testing the slash position keeps "image" from containing "imagex/png".
	return slash == fType.size() &&
	       strncasecmp(type->fType.c_str(), fType.c_str(), fType.size()) == 0;
}

bool BMimeType::operator==(const BMimeType& other) const
{
	// Two uninitialised objects are equal even when their error codes differ; one of each kind is
	// unequal.
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return strcasecmp(fType.c_str(), other.fType.c_str()) == 0;
}

bool BMimeType::operator==(const char* type) const
{
	if (fStatus != B_OK || type == nullptr)
		return false;
	return strcasecmp(fType.c_str(), type) == 0;
}

status_t BMimeType::GetCanonicalType(BMimeType* canonical) const
{
	if (canonical == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	const std::string own = fType; // `canonical` may be this object
	// The database's names are lower case and it looks them up as given.
	const QMimeType found =
	    QMimeDatabase().mimeTypeForName(QString::fromLatin1(own.c_str()).toLower());
	// An unknown type keeps the case it was set with; only the lookup used lower case.
	if (!found.isValid())
		return canonical->SetTo(own.c_str());
	return SetFromDatabase(found, canonical);
}

status_t BMimeType::GuessMimeType(const char* fileName, BMimeType* type)
{
	if (fileName == nullptr || type == nullptr || *fileName == '\0')
		return B_BAD_VALUE;
	// MatchExtension consults the name patterns only; decodeName keeps any byte sequence.
	const QMimeType found =
	    QMimeDatabase().mimeTypeForFile(QFile::decodeName(fileName), QMimeDatabase::MatchExtension);
	return SetFromDatabase(found, type);
}

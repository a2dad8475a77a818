#include "MimeType.h"

#include <cstring>
#include <strings.h>

const char* B_FILE_MIME_TYPE = "application/octet-stream";

namespace
{

bool IsTypeChar(char c)
{
	if (c <= ' ' || c >= 0x7f)
		return false;
	return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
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
	size_t length = strnlen(type, B_MIME_TYPE_LENGTH);
	if (length == 0 || length >= B_MIME_TYPE_LENGTH)
		return false;
	const char* slash = nullptr;
	for (size_t i = 0; i < length; i++) {
		if (type[i] == '/') {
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
	return slash == fType.size() &&
	       strncasecmp(type->fType.c_str(), fType.c_str(), fType.size()) == 0;
}

bool BMimeType::operator==(const BMimeType& other) const
{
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

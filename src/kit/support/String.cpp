/*
 * Implements the string's editing, searching, comparing and formatting on top of std::string.
 * Editing calls change the string in place and return it, so they chain; the number operators
 * format first and then go through Append. Null text counts as empty or leaves the string
 * unchanged, except in the searches, which report it as an error.
 */
#include "String.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

BString::BString(const char* s, int32 maxLength)
{
	SetTo(s, maxLength);
}

BString& BString::SetTo(const char* s)
{
	fString = s != nullptr ? s : "";
	return *this;
}

BString& BString::SetTo(const char* s, int32 maxLength)
{
	fString.clear();
	if (s != nullptr && maxLength > 0) {
		size_t n = 0;
		// The length test comes before the read, so s needs no terminator within maxLength bytes;
		// "abcdef" with 3 gives "abc".
		while (n < size_t(maxLength) && s[n] != '\0')
			n++;
		fString.assign(s, n);
	}
	return *this;
}

BString& BString::Append(const char* s)
{
	if (s != nullptr)
		fString += s;
	return *this;
}

BString& BString::Append(const char* s, int32 length)
{
	// Copying into a separate string first applies the length and null checks of SetTo, and lets s
	// point into this string.
	BString part(s, length);
	fString += part.fString;
	return *this;
}

BString& BString::Prepend(const char* s)
{
	if (s != nullptr)
		fString.insert(0, s);
	return *this;
}

BString& BString::Truncate(int32 newLength)
{
	if (newLength >= 0 && size_t(newLength) < fString.size())
		fString.resize(size_t(newLength));
	return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
	// erase stops at the end of the text, so Remove(3, 10) on "abcde" leaves "abc".
	if (from >= 0 && length > 0 && size_t(from) < fString.size())
		fString.erase(size_t(from), size_t(length));
	return *this;
}

BString& BString::ToLower()
{
	for (char& c : fString)
		c = char(std::tolower(uint8(c)));
	return *this;
}

BString& BString::ToUpper()
{
	for (char& c : fString)
		c = char(std::toupper(uint8(c)));
	return *this;
}

void BString::SetToFormat(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	// The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
	// writing pass.
	va_list copy;
	va_copy(copy, args);
	int n = std::vsnprintf(nullptr, 0, format, copy);
	va_end(copy);
	if (n < 0) {
		fString.clear();
	} else {
		// n leaves out the terminator that vsnprintf also writes: "42" gives n = 2, a 3-byte
		// buffer, then a cut back to 2.
		fString.resize(size_t(n) + 1);
		std::vsnprintf(fString.data(), fString.size(), format, args);
		fString.resize(size_t(n));
	}
	va_end(args);
}

int32 BString::FindFirst(const char* s) const
{
	if (s == nullptr)
		return B_BAD_VALUE;
	size_t pos = fString.find(s);
	return pos == std::string::npos ? B_ERROR : int32(pos);
}

int32 BString::FindLast(const char* s) const
{
	if (s == nullptr)
		return B_BAD_VALUE;
	// An empty s matches at the end, giving Length(), whereas FindFirst gives 0.
	size_t pos = fString.rfind(s);
	return pos == std::string::npos ? B_ERROR : int32(pos);
}

int32 BString::FindFirst(char c) const
{
	size_t pos = fString.find(c);
	return pos == std::string::npos ? B_ERROR : int32(pos);
}

int32 BString::FindLast(char c) const
{
	size_t pos = fString.rfind(c);
	return pos == std::string::npos ? B_ERROR : int32(pos);
}

int BString::Compare(const char* s) const
{
	return fString.compare(s != nullptr ? s : "");
}

int BString::ICompare(const char* s) const
{
	return strcasecmp(fString.c_str(), s ? s : "");
}

BString& BString::operator+=(char c)
{
	fString += c;
	return *this;
}

BString& BString::operator<<(int32 value)
{
	return Append(std::to_string(value).c_str());
}
BString& BString::operator<<(uint32 value)
{
	return Append(std::to_string(value).c_str());
}
BString& BString::operator<<(int64 value)
{
	return Append(std::to_string(value).c_str());
}

BString& BString::operator<<(float value)
{
	char buffer[64];
	std::snprintf(buffer, sizeof(buffer), "%.2f", double(value));
	return Append(buffer);
}

int ICompare(const BString& a, const BString& b)
{
	return a.ICompare(b.String());
}

// BString: a byte string (UTF-8 by convention) over std::string.
#pragma once

#include <string>

#include "SupportDefs.h"

// Wraps one std::string so that callers can pass plain C strings, null included, and build text by
// chaining. Most assignment and append operators forward to SetTo and Append, so the null handling
// sits in those two. Lengths and indexes count bytes, not characters, so a cut can split a
// multi-byte UTF-8 character.
class BString
{
public:
	BString() = default;
	BString(const char* s) : fString(s != nullptr ? s : "") {}
	BString(const char* s, int32 maxLength);
	BString(const std::string& s) : fString(s) {}

	// The pointer belongs to this string and may dangle after the next change to it.
	const char* String() const { return fString.c_str(); }
	int32 Length() const { return int32(fString.size()); }
	bool IsEmpty() const { return fString.empty(); }
	const std::string& Std() const { return fString; }

	BString& SetTo(const char* s);
	BString& SetTo(const char* s, int32 maxLength);
	BString& Append(const char* s);
	// Passes through a C string, so copying stops at the first zero byte in s.
	BString& Append(const BString& s) { return Append(s.String()); }
	BString& Append(const char* s, int32 length);
	BString& Prepend(const char* s);
	BString& Truncate(int32 newLength);
	BString& Remove(int32 from, int32 length);
	BString& ToLower();
	BString& ToUpper();
	void SetToFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

	int32 FindFirst(const char* s) const;
	int32 FindLast(const char* s) const;
	int32 FindFirst(char c) const;
	int32 FindLast(char c) const;
	int Compare(const char* s) const;
	int ICompare(const char* s) const;

	BString& operator=(const char* s) { return SetTo(s); }
	BString& operator+=(const char* s) { return Append(s); }
	BString& operator+=(const BString& s) { return Append(s); }
	BString& operator+=(char c);
	BString& operator<<(const char* s) { return Append(s); }
	BString& operator<<(const BString& s) { return Append(s); }
	// Appends the character itself; the integer overloads append decimal digits, so 'A' adds "A"
	// but int32(65) adds "65".
	BString& operator<<(char c) { return *this += c; }
	BString& operator<<(int32 value);
	BString& operator<<(uint32 value);
	BString& operator<<(int64 value);
	BString& operator<<(float value);
	bool operator==(const char* s) const { return fString == (s != nullptr ? s : ""); }
	bool operator==(const BString& s) const { return fString == s.fString; }
	bool operator!=(const char* s) const { return !(*this == s); }
	bool operator!=(const BString& s) const { return !(*this == s); }
	bool operator<(const BString& s) const { return fString < s.fString; }
	// The index is not checked and must lie between 0 and Length(); at Length() the result is the
	// zero terminator.
	char operator[](int32 index) const { return fString[size_t(index)]; }

private:
	std::string fString;
};

int ICompare(const BString& a, const BString& b);

// BMessage fields: typed add/find/replace/has with indexes, type rules, field information,
// removal, convenience getters, nested messages and raw data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "EntryRef.h"
#include "Message.h"
#include "String.h"

namespace
{

// One value type of the API, driven through its Add/Find/Replace/Has calls. `add` and
// `replace` store value number v (0..2); `is` tells whether entry `index` holds value v.
struct TypeCase {
	// Goes into SCOPED_TRACE, so that a failure in the shared loop names the type it belongs to.
	const char* label;
	// The code GetInfo has to report for a field made by `add`. It also decides which pairs of
	// cases are tried against each other.
	type_code type;
	std::function<status_t(BMessage&, const char*, int)> add;
	std::function<status_t(BMessage&, const char*, int32, int)> replace;
	std::function<status_t(const BMessage&, const char*, int32, int)> is;
	std::function<bool(const BMessage&, const char*, int32)> has;
};

// Compares a found value with the expected one: B_OK, the find error, or B_ERROR on a mismatch.
template <typename T> status_t Same(status_t status, const T& found, const T& expected)
{
	// The status is tested before the value, because a failed find may leave the caller's variable
	// at its starting value. Tests can then expect the exact error, such as B_BAD_INDEX.
	if (status != B_OK)
		return status;
	return found == expected ? B_OK : B_ERROR;
}

// The lambdas of the "message" case refer to these globals and hold no copies. AllTypes fills
// them, so it has to run before those lambdas do. Number 2 stays empty to cover a nested message
// without fields.
BMessage gNested0('nst0'), gNested1('nst1'), gNested2('nst2');
// Only the three distinct addresses matter, as pointer values to store; the integers are not read.
const int gPointees[3] = {};
// All folders are absolute and have no trailing slash, since AddRef rejects anything else with
// B_BAD_VALUE. The root folder "/" is the one accepted path that ends in a slash.
const entry_ref gRefs[3] = {entry_ref("/home/user", "a.png"), entry_ref("/", "root.jpg"),
                            entry_ref("/tmp/some folder", "b c.tif")};

std::vector<TypeCase> AllTypes()
{
	// Emptying first makes the function repeatable: without it a second call would give "level"
	// two entries. MakeEmpty keeps the message's `what`, so the codes set at construction survive.
	gNested0.MakeEmpty();
	gNested0.AddInt32("level", 0);
	gNested1.MakeEmpty();
	gNested1.AddString("text", "one");
	// The nested message is stored by value, so gNested0 must have its "level" field before this
	// line.
	gNested1.AddMessage("inner", &gNested0);
	gNested2.MakeEmpty();

	// The tables are static so that the lambdas can use them without a capture and after this
	// function has returned. Each has three entries because value numbers run from 0 to 2, and the
	// integer tables include the limits of their type.
	static const bool bools[] = {true, false, true};
	static const int8 int8s[] = {-128, 0, 127};
	static const uint8 uint8s[] = {0, 200, 255};
	static const int16 int16s[] = {-32768, 1, 32767};
	static const uint16 uint16s[] = {0, 40000, 65535};
	static const int32 int32s[] = {INT32_MIN, -1, INT32_MAX};
	// 0x80000000 has only the top bit set, so it would turn negative if it were read as an int32.
	// The uint64 table does the same with bit 63.
	static const uint32 uint32s[] = {0, 0x80000000u, UINT32_MAX};
	static const int64 int64s[] = {INT64_MIN, 42, INT64_MAX};
	static const uint64 uint64s[] = {0, uint64(1) << 63, UINT64_MAX};
	// Found values are compared with ==, which is fine for numbers that are stored and read back
	// without arithmetic. A NaN could not be listed here, as it never equals itself.
	static const float floats[] = {-0.5f, 1e30f, 3.25f};
	static const double doubles[] = {-1e300, 0.1, 2.5};
	static const BPoint points[] = {BPoint(-1.5f, 2), BPoint(0, 0), BPoint(1e6f, -3)};
	static const BRect rects[] = {BRect(0, 0, 639, 479), BRect(), BRect(-5, 2.5f, 10, 20)};
	// The two escapes are the UTF-8 bytes of one accented letter. The space after them also ends
	// the second escape; a hexadecimal digit in that place would be taken as part of it.
	static const char* strings[] = {"", "hello", "caf\xc3\xa9 / 10%"};
	// The "raw fixed" case stores whole rows of five bytes. "raw variable" takes the first v + 1
	// bytes of row v: {1}, then {0, 0}, then {9, 8, 7}.
	static const uint8 raw[3][5] = {{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, {9, 8, 7, 6, 5}};

	return {
	    {"bool", B_BOOL_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddBool(n, bools[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceBool(n, i, bools[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     // Starts as the opposite of the expected value, so a find that returns B_OK without
		     // writing to x is caught.
		     bool x = !bools[v];
		     return Same(m.FindBool(n, i, &x), x, bools[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasBool(n, i); }},
	    {"int8", B_INT8_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddInt8(n, int8s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceInt8(n, i, int8s[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     // 99 occurs in none of the number tables, so an x that was not written cannot pass
		     // for a match. The other number cases start from it too.
		     int8 x = 99;
		     return Same(m.FindInt8(n, i, &x), x, int8s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasInt8(n, i); }},
	    {"uint8", B_UINT8_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddUInt8(n, uint8s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     // The 8, 16 and 64 bit unsigned cases replace and test their entries through the
		     // generic data calls, with an explicit type code. The last argument is the size in
		     // bytes, which must fit the type: 1 here, then 2 and 8.
		     return m.ReplaceData(n, B_UINT8_TYPE, i, &uint8s[v], 1);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     uint8 x = 99;
		     return Same(m.FindUInt8(n, i, &x), x, uint8s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasData(n, B_UINT8_TYPE, i); }},
	    {"int16", B_INT16_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddInt16(n, int16s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceInt16(n, i, int16s[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     int16 x = 99;
		     return Same(m.FindInt16(n, i, &x), x, int16s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasInt16(n, i); }},
	    {"uint16", B_UINT16_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddUInt16(n, uint16s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplaceData(n, B_UINT16_TYPE, i, &uint16s[v], 2);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     uint16 x = 99;
		     return Same(m.FindUInt16(n, i, &x), x, uint16s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasData(n, B_UINT16_TYPE, i); }},
	    {"int32", B_INT32_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddInt32(n, int32s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceInt32(n, i, int32s[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     int32 x = 99;
		     return Same(m.FindInt32(n, i, &x), x, int32s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasInt32(n, i); }},
	    {"uint32", B_UINT32_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddUInt32(n, uint32s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplaceUInt32(n, i, uint32s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     uint32 x = 99;
		     return Same(m.FindUInt32(n, i, &x), x, uint32s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasUInt32(n, i); }},
	    {"int64", B_INT64_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddInt64(n, int64s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceInt64(n, i, int64s[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     int64 x = 99;
		     return Same(m.FindInt64(n, i, &x), x, int64s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasInt64(n, i); }},
	    {"uint64", B_UINT64_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddUInt64(n, uint64s[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplaceData(n, B_UINT64_TYPE, i, &uint64s[v], 8);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     uint64 x = 99;
		     return Same(m.FindUInt64(n, i, &x), x, uint64s[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasData(n, B_UINT64_TYPE, i); }},
	    {"float", B_FLOAT_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddFloat(n, floats[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceFloat(n, i, floats[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     float x = 99;
		     return Same(m.FindFloat(n, i, &x), x, floats[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasFloat(n, i); }},
	    {"double", B_DOUBLE_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddDouble(n, doubles[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplaceDouble(n, i, doubles[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     double x = 99;
		     return Same(m.FindDouble(n, i, &x), x, doubles[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasDouble(n, i); }},
	    {"point", B_POINT_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddPoint(n, points[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplacePoint(n, i, points[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     BPoint x(99, 99);
		     return Same(m.FindPoint(n, i, &x), x, points[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasPoint(n, i); }},
	    {"rect", B_RECT_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddRect(n, rects[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceRect(n, i, rects[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     BRect x(9, 9, 99, 99);
		     return Same(m.FindRect(n, i, &x), x, rects[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasRect(n, i); }},
	    {"string", B_STRING_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddString(n, strings[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplaceString(n, i, strings[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     const char* x = nullptr;
		     BString s("stale");
		     status_t status = m.FindString(n, i, &x);
		     // The char pointer and BString forms of FindString must give the same status, for
		     // failures as well. A difference becomes B_ERROR, which no caller expects.
		     if (status != m.FindString(n, i, &s))
			     return B_ERROR;
		     if (status == B_OK && s != strings[v])
			     return B_ERROR;
		     // A std::string cannot be built from a null pointer, and x is still null if the find
		     // failed without setting it. The empty text is then only a filler, because Same
		     // returns the error before it compares.
		     return Same(status, std::string(x != nullptr ? x : ""), std::string(strings[v]));
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasString(n, i); }},
	    {"pointer", B_POINTER_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddPointer(n, &gPointees[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplacePointer(n, i, &gPointees[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     void* x = nullptr;
		     status_t status = m.FindPointer(n, i, &x);
		     // Same has a single type parameter for both values, so the found void* and the
		     // address of a const int are both turned into const void*.
		     return Same(status, const_cast<const void*>(x),
		                 static_cast<const void*>(&gPointees[v]));
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasPointer(n, i); }},
	    {"ref", B_REF_TYPE,
	     [](BMessage& m, const char* n, int v) { return m.AddRef(n, &gRefs[v]); },
	     [](BMessage& m, const char* n, int32 i, int v) { return m.ReplaceRef(n, i, &gRefs[v]); },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     entry_ref x("/stale", "stale");
		     return Same(m.FindRef(n, i, &x), x, gRefs[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasRef(n, i); }},
	    {"message", B_MESSAGE_TYPE,
	     [](BMessage& m, const char* n, int v) {
		     const BMessage* nested[] = {&gNested0, &gNested1, &gNested2};
		     return m.AddMessage(n, nested[v]);
	     },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     const BMessage* nested[] = {&gNested0, &gNested1, &gNested2};
		     return m.ReplaceMessage(n, i, nested[v]);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     const BMessage* nested[] = {&gNested0, &gNested1, &gNested2};
		     // The result starts with a different code and a field of its own. FindMessage has to
		     // replace both: a leftover "stale" field would make the comparison below fail.
		     BMessage x('stal');
		     x.AddBool("stale", true);
		     status_t status = m.FindMessage(n, i, &x);
		     if (status != B_OK)
			     return status;
		     // The code is checked on its own, next to the fields. The flags passed to HasSameData
		     // ask for the same field order and for a comparison that goes into nested messages.
		     return x.what == nested[v]->what && x.HasSameData(*nested[v], false, true) ? B_OK
		                                                                                : B_ERROR;
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasMessage(n, i); }},
	    {"raw fixed", 'bits',
	     [](BMessage& m, const char* n, int v) { return m.AddData(n, 'bits', raw[v], 5, true); },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplaceData(n, 'bits', i, raw[v], 5);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     const void* data = nullptr;
		     ssize_t size = 0;
		     status_t status = m.FindData(n, 'bits', i, &data, &size);
		     if (status != B_OK)
			     return status;
		     // The size is tested first, so memcmp does not read beyond a shorter entry.
		     return size == 5 && std::memcmp(data, raw[v], 5) == 0 ? B_OK : B_ERROR;
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasData(n, 'bits', i); }},
	    {"raw variable", B_MIME_TYPE,
	     [](BMessage& m, const char* n, int v) {
		     // Value v is v + 1 bytes long, so the entries of one field differ in length. When the
		     // test below replaces entry 1 with value 2, that entry grows from two bytes to three.
		     return m.AddData(n, B_MIME_TYPE, raw[v], v + 1, false);
	     },
	     [](BMessage& m, const char* n, int32 i, int v) {
		     return m.ReplaceData(n, B_MIME_TYPE, i, raw[v], v + 1);
	     },
	     [](const BMessage& m, const char* n, int32 i, int v) -> status_t {
		     const void* data = nullptr;
		     ssize_t size = 0;
		     status_t status = m.FindData(n, B_MIME_TYPE, i, &data, &size);
		     if (status != B_OK)
			     return status;
		     return size == v + 1 && std::memcmp(data, raw[v], size_t(v + 1)) == 0 ? B_OK : B_ERROR;
	     },
	     [](const BMessage& m, const char* n, int32 i) { return m.HasData(n, B_MIME_TYPE, i); }},
	};
}

} // namespace

TEST(Message, EveryTypeAddFindReplaceHasByIndex)
{
	std::vector<TypeCase> types = AllTypes();
	for (const TypeCase& t : types) {
		SCOPED_TRACE(t.label);
		BMessage m('test');
		// Entry 0 now holds value 0 and entry 1 holds value 1. Value 2 is held back for the
		// replacement, so that a changed entry can be told from both.
		ASSERT_EQ(t.add(m, "f", 0), B_OK);
		ASSERT_EQ(t.add(m, "f", 1), B_OK);
		EXPECT_EQ(t.is(m, "f", 0, 0), B_OK);
		EXPECT_EQ(t.is(m, "f", 1, 1), B_OK);
		EXPECT_TRUE(t.has(m, "f", 0));
		EXPECT_TRUE(t.has(m, "f", 1));
		EXPECT_FALSE(t.has(m, "f", 2));
		EXPECT_FALSE(t.has(m, "f", -1));
		EXPECT_FALSE(t.has(m, "g", 0));
		// The last argument is just a filler in these three calls: the lookup fails, and its error
		// comes back before any value is compared.
		EXPECT_EQ(t.is(m, "f", 2, 0), B_BAD_INDEX);
		EXPECT_EQ(t.is(m, "f", -1, 0), B_BAD_INDEX);
		EXPECT_EQ(t.is(m, "missing", 0, 0), B_NAME_NOT_FOUND);

		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(m.GetInfo("f", &type, &count), B_OK);
		EXPECT_EQ(type, t.type);
		EXPECT_EQ(count, 2);

		// Replacing changes only the addressed entry.
		EXPECT_EQ(t.replace(m, "f", 1, 2), B_OK);
		EXPECT_EQ(t.is(m, "f", 0, 0), B_OK);
		EXPECT_EQ(t.is(m, "f", 1, 2), B_OK);
		EXPECT_EQ(t.replace(m, "f", 2, 0), B_BAD_INDEX);
		EXPECT_EQ(t.replace(m, "missing", 0, 0), B_NAME_NOT_FOUND);

		// Every other type's calls reject this field, and store nothing under its name.
		for (const TypeCase& other : types) {
			// A case must not be tried against its own type, because that add would succeed and
			// give the field a third entry.
			if (other.type == t.type)
				continue;
			SCOPED_TRACE(other.label);
			EXPECT_EQ(other.add(m, "f", 0), B_BAD_TYPE);
			EXPECT_EQ(other.is(m, "f", 0, 0), B_BAD_TYPE);
			EXPECT_FALSE(other.has(m, "f", 0));
			EXPECT_EQ(other.replace(m, "f", 0, 0), B_BAD_TYPE);
		}
		// Looks at the field again after all the rejected calls: a failed add must not raise the
		// count, and a failed replace must not touch the first entry.
		ASSERT_EQ(m.GetInfo("f", &type, &count), B_OK);
		EXPECT_EQ(count, 2);
		EXPECT_EQ(t.is(m, "f", 0, 0), B_OK);
		// CountNames counts fields and not entries, so the two entries under "f" make one.
		EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
	}
}

TEST(Message, ArgumentErrors)
{
	// All cases share this message and run in table order, which matters. "int32 as data" stores
	// "i", so the later "replace with wrong size" fails because of its eight bytes and not because
	// the name is absent.
	BMessage m;
	const entry_ref relative("relative/dir", "x");
	const entry_ref trailingSlash("/tmp/", "x");
	const entry_ref slashInName("/tmp", "a/b");
	const uint8 two = 2;
	const int32 word = 7;
	// Written as single characters because a string literal would bring its own NUL.
	const char noNul[3] = {'a', 'b', 'c'};
	// Ends in a NUL as a string must, but has another one inside, so a check of the last byte
	// alone would let it through.
	const char innerNul[4] = {'a', 0, 'b', 0};
	// With the next line this marks the limit from both sides: a name of 255 bytes is accepted and
	// one of 256 is refused.
	const std::string longName(256, 'n');
	const std::string maxName(255, 'n');
	// Wrapping each call in a function delays it until the loop below. The lambdas capture by
	// reference, so everything they use is declared ahead of the table and lives as long as the
	// test.
	struct Case {
		const char* label;
		std::function<status_t()> call;
		status_t expected;
	} cases[] = {
	    {"null name", [&] { return m.AddInt32(nullptr, 1); }, B_BAD_VALUE},
	    {"name too long", [&] { return m.AddInt32(longName.c_str(), 1); }, B_BAD_VALUE},
	    {"longest name", [&] { return m.AddInt32(maxName.c_str(), 1); }, B_OK},
	    {"null string", [&] { return m.AddString("s", static_cast<const char*>(nullptr)); },
	     B_BAD_VALUE},
	    {"null ref", [&] { return m.AddRef("r", nullptr); }, B_BAD_VALUE},
	    {"relative ref", [&] { return m.AddRef("r", &relative); }, B_BAD_VALUE},
	    {"ref folder with trailing slash", [&] { return m.AddRef("r", &trailingSlash); },
	     B_BAD_VALUE},
	    {"ref name with slash", [&] { return m.AddRef("r", &slashInName); }, B_BAD_VALUE},
	    {"null message", [&] { return m.AddMessage("m", nullptr); }, B_BAD_VALUE},
	    {"any type", [&] { return m.AddData("d", B_ANY_TYPE, &word, 4); }, B_BAD_VALUE},
	    {"negative size", [&] { return m.AddData("d", 'blob', &word, -1); }, B_BAD_VALUE},
	    {"null data", [&] { return m.AddData("d", 'blob', nullptr, 4); }, B_BAD_VALUE},
	    {"empty fixed entry", [&] { return m.AddData("d", 'blob', &word, 0, true); }, B_BAD_VALUE},
	    {"empty variable entry", [&] { return m.AddData("v", 'blob', &word, 0, false); }, B_OK},
	    {"bool byte 2", [&] { return m.AddData("b", B_BOOL_TYPE, &two, 1); }, B_BAD_VALUE},
	    {"int32 of 3 bytes", [&] { return m.AddData("i", B_INT32_TYPE, &word, 3); }, B_BAD_VALUE},
	    {"int32 as data", [&] { return m.AddData("i", B_INT32_TYPE, &word, 4, false); }, B_OK},
	    {"string without NUL", [&] { return m.AddData("s", B_STRING_TYPE, noNul, 3); },
	     B_BAD_VALUE},
	    {"string with inner NUL", [&] { return m.AddData("s", B_STRING_TYPE, innerNul, 4); },
	     B_BAD_VALUE},
	    {"message of garbage", [&] { return m.AddData("m", B_MESSAGE_TYPE, innerNul, 4); },
	     B_BAD_VALUE},
	    {"find into null", [&] { return m.FindInt32("i", static_cast<int32*>(nullptr)); },
	     B_BAD_VALUE},
	    {"find null name",
	     [&] {
		     int32 x;
		     return m.FindInt32(nullptr, &x);
	     },
	     B_BAD_VALUE},
	    {"replace null string", [&] { return m.ReplaceString("s", nullptr); }, B_BAD_VALUE},
	    {"replace with wrong size", [&] { return m.ReplaceData("i", B_INT32_TYPE, &word, 8); },
	     B_BAD_VALUE},
	    {"replace bool with 2",
	     [&] {
		     // The field is made here so that the replacement has an entry to work on. Otherwise
		     // the result would be B_NAME_NOT_FOUND, and the bad byte would not be what is tested.
		     m.AddBool("flag", true);
		     return m.ReplaceData("flag", B_BOOL_TYPE, &two, 1);
	     },
	     B_BAD_VALUE},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.call(), c.expected) << c.label;
	// Only the calls that succeeded stored something; failed ones left no field behind.
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 4);
	// The four fields counted above are the one with the 255-byte name, "v", "i" and "flag".
	EXPECT_TRUE(m.HasInt32("i"));
	EXPECT_FALSE(m.HasString("s"));
	EXPECT_FALSE(m.HasRef("r"));
	// The int32 added as data became a fixed-size int32 field like any other.
	int32 found = 0;
	EXPECT_EQ(m.FindInt32("i", &found), B_OK);
	EXPECT_EQ(found, 7);
	bool fixed = false;
	// AddData was called with false for its fixed-size argument, yet the field reports true: for
	// an int32 the type decides. The type pointer may be null when only the flag is wanted.
	EXPECT_EQ(m.GetInfo("i", nullptr, &fixed), B_OK);
	EXPECT_TRUE(fixed);
}

TEST(Message, FieldInformationAndOrder)
{
	BMessage m;
	// The adds are mixed on purpose. Fields are listed by the first time their name was added,
	// which gives width, title, height, visible, although "title" and "width" each get another
	// entry later.
	m.AddInt32("width", 640);
	m.AddString("title", "a");
	m.AddInt32("height", 480);
	m.AddString("title", "b");
	m.AddBool("visible", true);
	m.AddInt32("width", 800); // a second entry does not move the field

	struct Expected {
		const char* name;
		type_code type;
		int32 count;
	};
	const Expected all[] = {{"width", B_INT32_TYPE, 2},
	                        {"title", B_STRING_TYPE, 2},
	                        {"height", B_INT32_TYPE, 1},
	                        {"visible", B_BOOL_TYPE, 1}};
	// With a type given, GetInfo's index counts only fields of that type. "height" is at index 2
	// among all fields but at index 1 among the int32 ones.
	const Expected ints[] = {{"width", B_INT32_TYPE, 2}, {"height", B_INT32_TYPE, 1}};
	struct Walk {
		type_code requested;
		// May be null when `count` is 0, as in the rect row, because the loop that reads it is
		// then not entered.
		const Expected* expected;
		int32 count;
	} walks[] = {{B_ANY_TYPE, all, 4}, {B_INT32_TYPE, ints, 2}, {B_RECT_TYPE, nullptr, 0}};
	for (const Walk& w : walks) {
		EXPECT_EQ(m.CountNames(w.requested), w.count);
		// Declared outside the loop because its final value is used again: after four fields it is
		// 4, the first index out of range, which has to give B_BAD_INDEX.
		int32 i = 0;
		for (; i < w.count; i++) {
			char* name = nullptr;
			type_code type = 0;
			int32 count = 0;
			ASSERT_EQ(m.GetInfo(w.requested, i, &name, &type, &count), B_OK);
			EXPECT_STREQ(name, w.expected[i].name);
			EXPECT_EQ(type, w.expected[i].type);
			EXPECT_EQ(count, w.expected[i].count);
		}
		char* name;
		type_code type;
		EXPECT_EQ(m.GetInfo(w.requested, i, &name, &type), B_BAD_INDEX);
		EXPECT_EQ(m.GetInfo(w.requested, -1, &name, &type), B_BAD_INDEX);
	}

	type_code type = 0;
	int32 count = -1;
	EXPECT_EQ(m.GetInfo("nothing", &type, &count), B_NAME_NOT_FOUND);
	bool fixed = false;
	// This overload tells whether entries have a fixed size. Strings differ in length, so the flag
	// stays false.
	EXPECT_EQ(m.GetInfo("title", &type, &fixed), B_OK);
	EXPECT_EQ(type, B_STRING_TYPE);
	EXPECT_FALSE(fixed);

	// Rename keeps the field's place and entries; an existing name is not overwritten.
	EXPECT_EQ(m.Rename("title", "caption"), B_OK);
	EXPECT_EQ(m.Rename("nothing", "x"), B_NAME_NOT_FOUND);
	EXPECT_EQ(m.Rename("caption", "width"), B_NAME_IN_USE);
	char* name = nullptr;
	// Index 1 is where "title" stood, so this shows that the renamed field was not moved to the
	// end.
	ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "caption");
	EXPECT_EQ(count, 2);
	EXPECT_STREQ(m.GetString("caption", 1, nullptr), "b");
	EXPECT_FALSE(m.HasString("title"));
}

TEST(Message, Removing)
{
	BMessage m('rmv!');
	m.AddInt32("a", 1);
	m.AddInt32("a", 2);
	m.AddInt32("a", 3);
	m.AddString("b", "x");
	m.AddBool("c", true);

	// Three entries have the indexes 0 to 2, so 3 is the first one that must be refused.
	EXPECT_EQ(m.RemoveData("a", 3), B_BAD_INDEX);
	EXPECT_EQ(m.RemoveData("a", -1), B_BAD_INDEX);
	EXPECT_EQ(m.RemoveData("zz"), B_NAME_NOT_FOUND);
	// Removing from the middle closes the gap: 1, 2, 3 becomes 1, 3. The value 3 moves from index
	// 2 to index 1, and index 2 no longer exists. The default of -1 below is not a stored value,
	// so it would reveal a failed lookup.
	EXPECT_EQ(m.RemoveData("a", 1), B_OK);
	EXPECT_EQ(m.GetInt32("a", 0, -1), 1);
	EXPECT_EQ(m.GetInt32("a", 1, -1), 3);
	EXPECT_FALSE(m.HasInt32("a", 2));

	// Removing the last entry removes the field; the others keep their order.
	EXPECT_EQ(m.RemoveData("b"), B_OK);
	EXPECT_EQ(m.GetInfo("b", nullptr), B_NAME_NOT_FOUND);
	char* name;
	type_code type;
	// With "b" gone, "c" has moved up from index 2 to index 1.
	ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, &type), B_OK);
	EXPECT_STREQ(name, "c");

	EXPECT_EQ(m.RemoveName("zz"), B_NAME_NOT_FOUND);
	// RemoveName drops the field with all its entries, here the remaining 1 and 3, where
	// RemoveData takes out one entry at a time. Only "c" is left.
	EXPECT_EQ(m.RemoveName("a"), B_OK);
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
	// A removed name can be reused with another type.
	EXPECT_EQ(m.AddString("a", "again"), B_OK);

	EXPECT_EQ(m.MakeEmpty(), B_OK);
	EXPECT_TRUE(m.IsEmpty());
	EXPECT_EQ(m.CountNames(B_ANY_TYPE), 0);
	// Emptying a message removes its fields but keeps its code.
	EXPECT_EQ(m.what, uint32('rmv!'));
}

TEST(Message, ConvenienceGettersFallBackToDefaults)
{
	BMessage m;
	m.AddBool("Dither", true);
	m.AddInt32("SlideShowDelay", 50);
	m.AddInt32("SlideShowDelay", 70);
	m.AddInt64("big", INT64_C(1) << 40);
	m.AddFloat("PO:DPI", 300.0f);
	m.AddDouble("ratio", 0.25);
	m.AddString("name", "pictra");
	m.AddPoint("where", BPoint(3, 4));
	m.AddRect("frame", BRect(1, 2, 3, 4));
	m.AddPointer("ptr", &m);
	m.AddInt32("wrongType", 1);

	EXPECT_TRUE(m.GetBool("Dither"));
	EXPECT_TRUE(m.GetBool("Dither", 0, false));
	// The int32 value 1 is not converted to true. A getter falls back on a type mismatch just as
	// it does for a missing name, and GetBool without a given default falls back to false.
	EXPECT_FALSE(m.GetBool("wrongType"));
	EXPECT_TRUE(m.GetBool("missing", true));
	// With three arguments the middle one is an index. "Dither" has no entry 1, so the default
	// comes back.
	EXPECT_TRUE(m.GetBool("Dither", 1, true));
	// With two arguments the number is the default, and entry 0 is read. The three calls in a row
	// give 50 for entry 0, 70 for entry 1, and the default 30 for entry 2, which does not exist.
	EXPECT_EQ(m.GetInt32("SlideShowDelay", 30), 50);
	EXPECT_EQ(m.GetInt32("SlideShowDelay", 1, 30), 70);
	EXPECT_EQ(m.GetInt32("SlideShowDelay", 2, 30), 30);
	EXPECT_EQ(m.GetInt32("Dither", 30), 30);
	EXPECT_EQ(m.GetInt64("big", 0), INT64_C(1) << 40);
	// Getters do not widen either: the stored int32 50 would fit an int64, but the result is the
	// default. The same holds between float and double in both directions, as the next lines show.
	EXPECT_EQ(m.GetInt64("SlideShowDelay", -1), -1);
	EXPECT_EQ(m.GetFloat("PO:DPI", 72.0f), 300.0f);
	EXPECT_EQ(m.GetFloat("ratio", 72.0f), 72.0f);
	EXPECT_EQ(m.GetDouble("ratio", 1.0), 0.25);
	EXPECT_EQ(m.GetDouble("PO:DPI", 1.0), 1.0);
	EXPECT_STREQ(m.GetString("name"), "pictra");
	// Without a given default a missing string yields a null pointer, not an empty text, so
	// callers have to be ready for null.
	EXPECT_EQ(m.GetString("missing"), nullptr);
	EXPECT_STREQ(m.GetString("Dither", "fallback"), "fallback");
	// The field has one entry, so index 1 falls back to the text given here.
	EXPECT_STREQ(m.GetString("name", 1, "second"), "second");
	EXPECT_EQ(m.GetPoint("where", BPoint(0, 0)), BPoint(3, 4));
	EXPECT_EQ(m.GetPoint("frame", BPoint(9, 9)), BPoint(9, 9));
	EXPECT_EQ(m.GetRect("frame", BRect()), BRect(1, 2, 3, 4));
	EXPECT_EQ(m.GetRect("where", BRect(5, 5, 6, 6)), BRect(5, 5, 6, 6));
	EXPECT_EQ(m.GetPointer("ptr"), &m);
	// "name" holds a string, so the pointer returned is the default and not something made from
	// the text.
	EXPECT_EQ(m.GetPointer("name", &m), &m);
}

TEST(Message, FoundStringStaysValidWhileOtherFieldsChange)
{
	BMessage m;
	// The adds in this test go through the std::string, BString and char pointer forms of
	// AddString in turn.
	ASSERT_EQ(m.AddString("key", std::string("value")), B_OK);
	ASSERT_EQ(m.AddString("other", BString("b")), B_OK);
	const char* found = nullptr;
	ASSERT_EQ(m.FindString("key", &found), B_OK);
	// If the text lay inside elements that move when the list grows, `found` would be left
	// pointing at freed memory.
	for (int i = 0; i < 100; i++)
		m.AddInt32(("n" + std::to_string(i)).c_str(), i); // grows the field list
	m.AddString("other", "c");
	m.RemoveName("other");
	EXPECT_STREQ(found, "value");
	// Compares addresses, not text: the string must still be in the same place, not merely have
	// the same contents.
	EXPECT_EQ(found, m.GetString("key"));
}

TEST(Message, NestedMessagesAreStoredByValue)
{
	// The messages are built from the inside out, because each add takes a copy of what its
	// argument holds at that moment.
	BMessage inner('innr');
	inner.AddInt32("n", 1);
	BMessage middle('midl');
	middle.AddMessage("inner", &inner);
	middle.AddString("s", "m");
	BMessage outer('outr');
	ASSERT_EQ(outer.AddMessage("middle", &middle), B_OK);

	// Later changes to the originals do not reach the stored copies.
	inner.ReplaceInt32("n", 99);
	middle.MakeEmpty();

	BMessage found;
	ASSERT_EQ(outer.FindMessage("middle", &found), B_OK);
	EXPECT_EQ(found.what, uint32('midl'));
	EXPECT_STREQ(found.GetString("s"), "m");
	BMessage deepest;
	ASSERT_EQ(found.FindMessage("inner", &deepest), B_OK);
	EXPECT_EQ(deepest.what, uint32('innr'));
	// The value is 1 and not 99, which shows that the copy taken through two levels was not
	// touched by the later replacement. A failed lookup would give -1.
	EXPECT_EQ(deepest.GetInt32("n", -1), 1);

	// A message can be added to itself (its current state is stored) and found into itself.
	BMessage self('self');
	self.AddInt32("v", 5);
	// The stored copy is made from the state before "me" exists, so it contains "v" only and does
	// not nest without end.
	ASSERT_EQ(self.AddMessage("me", &self), B_OK);
	// Source and destination are the same object here. The stored copy has to be read before the
	// old fields are dropped, since they hold the bytes it comes from. Afterwards the message has
	// "v" but no "me".
	ASSERT_EQ(self.FindMessage("me", &self), B_OK);
	EXPECT_EQ(self.what, uint32('self'));
	EXPECT_EQ(self.GetInt32("v", 0), 5);
	EXPECT_FALSE(self.HasMessage("me"));

	EXPECT_EQ(outer.FindMessage("middle", static_cast<BMessage*>(nullptr)), B_BAD_VALUE);
	// "middle" has a single entry, so index 1 is out of range even though the name exists.
	EXPECT_EQ(outer.ReplaceMessage("middle", 1, &inner), B_BAD_INDEX);
	EXPECT_EQ(outer.ReplaceMessage("none", &inner), B_NAME_NOT_FOUND);
}

TEST(Message, RawDataUnderAnyTypeCode)
{
	BMessage m;
	const uint32 words[2] = {0x11223344, 0x55667788};
	const char bytes[] = "variable length payload";

	// Fixed size: every entry has the size of the first.
	ASSERT_EQ(m.AddData("fixed", 'RGBC', &words[0], 4, true), B_OK);
	// The first entry set the size to four bytes, so eight are refused, both when adding and when
	// replacing.
	EXPECT_EQ(m.AddData("fixed", 'RGBC', words, 8, true), B_BAD_VALUE);
	EXPECT_EQ(m.AddData("fixed", 'RGBC', &words[1], 4, true), B_OK);
	EXPECT_EQ(m.ReplaceData("fixed", 'RGBC', 1, words, 8), B_BAD_VALUE);
	// Variable size: any sizes, empty ones included; the field's kind is set by its first entry.
	ASSERT_EQ(m.AddData("var", 'zzzz', bytes, sizeof(bytes), false), B_OK);
	// Passing true has no effect now that the first entry has made the field variable: three bytes
	// are accepted next to the 24 of the first entry, which include its NUL.
	ASSERT_EQ(m.AddData("var", 'zzzz', bytes, 3, true), B_OK);
	ASSERT_EQ(m.AddData("var", 'zzzz', bytes, 0, false), B_OK);
	// Index 2 is the empty entry, which grows from zero to seven bytes; entries of a variable
	// field may change size when replaced.
	EXPECT_EQ(m.ReplaceData("var", 'zzzz', 2, bytes, 7), B_OK);
	// A field has one type code for all its entries, so another code under the same name is
	// refused.
	EXPECT_EQ(m.AddData("var", 'yyyy', bytes, 3, false), B_BAD_TYPE);

	struct Expect {
		const char* name;
		type_code type;
		int32 index;
		const void* data;
		ssize_t size;
	} expected[] = {
	    {"fixed", 'RGBC', 0, &words[0], 4},       {"fixed", 'RGBC', 1, &words[1], 4},
	    {"var", 'zzzz', 0, bytes, sizeof(bytes)}, {"var", 'zzzz', 1, bytes, 3},
	    {"var", B_ANY_TYPE, 2, bytes, 7}, // B_ANY_TYPE finds any field
	};
	for (const Expect& e : expected) {
		const void* data = nullptr;
		ssize_t size = -1;
		ASSERT_EQ(m.FindData(e.name, e.type, e.index, &data, &size), B_OK) << e.name << e.index;
		// Has to stop the test on a mismatch, because the memcmp below reads `size` bytes from
		// both sides.
		ASSERT_EQ(size, e.size);
		EXPECT_EQ(std::memcmp(data, e.data, size_t(size)), 0) << e.name << e.index;
		EXPECT_TRUE(m.HasData(e.name, e.type, e.index));
	}
	EXPECT_FALSE(m.HasData("var", 'RGBC'));
	const void* data;
	EXPECT_EQ(m.FindData("fixed", 'RGBC', 2, &data, nullptr), B_BAD_INDEX);
	bool fixed = false;
	EXPECT_EQ(m.GetInfo("fixed", nullptr, &fixed), B_OK);
	EXPECT_TRUE(fixed);
	// `fixed` is still true from the call before, so the false expected next proves that GetInfo
	// wrote it.
	EXPECT_EQ(m.GetInfo("var", nullptr, &fixed), B_OK);
	EXPECT_FALSE(fixed);
}

TEST(Message, TypedValuesAreKeptLittleEndian)
{
	BMessage m;
	// Four different bytes make any wrong order visible: the lowest byte, 0x04, must come first in
	// the stored data.
	m.AddInt32("i", 0x01020304);
	m.AddFloat("f", 1.0f); // 0x3f800000
	struct Case {
		const char* name;
		std::vector<uint8> bytes;
	} cases[] = {
	    {"i", {0x04, 0x03, 0x02, 0x01}},
	    {"f", {0x00, 0x00, 0x80, 0x3f}},
	};
	for (const Case& c : cases) {
		const void* data;
		ssize_t size;
		// B_ANY_TYPE lets one call read both the int32 and the float, and leaving out the index
		// means entry 0. The pointer leads to the stored bytes, so their order can be checked
		// directly.
		ASSERT_EQ(m.FindData(c.name, B_ANY_TYPE, &data, &size), B_OK);
		const uint8* p = static_cast<const uint8*>(data);
		// Comparing vectors also checks the length, so a value stored in more or fewer than four
		// bytes fails too.
		EXPECT_EQ(std::vector<uint8>(p, p + size), c.bytes) << c.name;
	}
}

TEST(Message, CopiesAreIndependent)
{
	BMessage original('orig');
	original.AddString("s", "one");
	original.AddInt32("n", 1);

	BMessage copy(original);
	EXPECT_EQ(copy.what, uint32('orig'));
	// Passing false means that the order of the fields has to match as well.
	EXPECT_TRUE(copy.HasSameData(original, false));
	copy.ReplaceString("s", "changed");
	// The original is read after the copy was changed; storage shared by the two without a split
	// on writing would show "changed" here.
	EXPECT_STREQ(original.GetString("s"), "one");

	BMessage assigned('othr');
	// A field the source does not have, so that assignment is seen to replace the old contents and
	// not add to them.
	assigned.AddBool("gone", true);
	assigned = original;
	EXPECT_EQ(assigned.what, uint32('orig'));
	EXPECT_FALSE(assigned.HasBool("gone"));
	EXPECT_TRUE(assigned.HasSameData(original, false));
	// This time the source is changed, to test independence in the other direction.
	original.RemoveName("n");
	EXPECT_TRUE(assigned.HasInt32("n"));
	// Assigning through a reference keeps compilers from warning about plain self-assignment. An
	// assignment operator that emptied its target before copying would lose "n" here.
	BMessage& alias = assigned;
	assigned = alias;
	EXPECT_TRUE(assigned.HasInt32("n"));
}

TEST(Message, HasSameData)
{
	BMessage inner('in1');
	inner.AddInt32("x", 1);
	BMessage a;
	a.AddInt32("n", 1);
	a.AddString("s", "t");
	a.AddMessage("m", &inner);
	// Has the same three fields as `a`, but in the order s, m, n in place of n, s, m. Only the
	// flag that ignores field order makes the two equal.
	BMessage reordered;
	reordered.AddString("s", "t");
	reordered.AddMessage("m", &inner);
	reordered.AddInt32("n", 1);

	EXPECT_TRUE(a.HasSameData(reordered, true));
	EXPECT_FALSE(a.HasSameData(reordered, false));
	BMessage more(a);
	// A second entry under a shared name is enough to make the messages differ, even though the
	// field names are the same.
	more.AddInt32("n", 2);
	EXPECT_FALSE(a.HasSameData(more));
	BMessage otherValue(a);
	otherValue.ReplaceString("s", "u");
	EXPECT_FALSE(a.HasSameData(otherValue));
	BMessage otherType;
	// The number is 1 as in `a`, but stored as an int64. Equal values of different types do not
	// count as the same data.
	otherType.AddInt64("n", 1);
	otherType.AddString("s", "t");
	otherType.AddMessage("m", &inner);
	EXPECT_FALSE(a.HasSameData(otherType));

	// Deep comparison looks into nested messages: same contents in another order are equal.
	BMessage inner2('in1');
	inner2.AddInt32("y", 2);
	inner2.AddInt32("x", 1);
	BMessage inner3('in1');
	inner3.AddInt32("x", 1);
	inner3.AddInt32("y", 2);
	BMessage b, c;
	b.AddMessage("m", &inner2);
	c.AddMessage("m", &inner3);
	// Without the deep flag nested messages are not compared field by field, so y, x and x, y
	// differ even though the order of the outer fields is ignored.
	EXPECT_FALSE(b.HasSameData(c, true, false));
	EXPECT_TRUE(b.HasSameData(c, true, true));
	// The order flag reaches into nested messages too: a deep comparison that keeps order still
	// sees a difference.
	EXPECT_FALSE(b.HasSameData(c, false, true));
	BMessage inner4(inner3);
	// The fields stay the same and only the nested code changes. A deep comparison has to take
	// that code into account.
	inner4.what = 'in2';
	BMessage d;
	d.AddMessage("m", &inner4);
	EXPECT_FALSE(c.HasSameData(d, true, true));
}

TEST(Message, IsSystem)
{
	// The rows fit one pattern: a system code is an underscore followed by three capital letters.
	// A small letter, a digit or a second underscore in the last three places makes it false, as
	// in '_QrQ', '_AB1' and '__AB'.
	struct Case {
		uint32 what;
		bool system;
	} cases[] = {{'_QRQ', true},  {'_RRC', true},  {'mUPS', false}, {'_QrQ', false},
	             {'CLCH', false}, {'_AB1', false}, {0, false},      {'__AB', false}};
	for (const Case& c : cases)
		EXPECT_EQ(BMessage(c.what).IsSystem(), c.system) << std::hex << c.what;
}

TEST(Message, RefsKeepFolderAndName)
{
	// The third ref has a folder but a null name, and the last is default constructed. AddRef must
	// accept both, although it refuses relative folders.
	const entry_ref refs[] = {entry_ref("/home/u/Pictures", "holiday 1.jpg"),
	                          entry_ref("/", "at-root.png"), entry_ref("/tmp", nullptr),
	                          entry_ref()};
	BMessage m(B_REFS_RECEIVED);
	for (const entry_ref& ref : refs)
		ASSERT_EQ(m.AddRef("refs", &ref), B_OK);
	type_code type;
	int32 count;
	ASSERT_EQ(m.GetInfo("refs", &type, &count), B_OK);
	EXPECT_EQ(type, B_REF_TYPE);
	// The loop uses the count as an index into `refs`, so a wrong count has to end the test here.
	ASSERT_EQ(count, 4);
	for (int32 i = 0; i < count; i++) {
		// Starts with a folder and a name, so FindRef must also clear the old name when the stored
		// one is null.
		entry_ref found("/stale", "stale");
		ASSERT_EQ(m.FindRef("refs", i, &found), B_OK);
		EXPECT_EQ(found, refs[i]) << refs[i].path();
		// Tests for null separately, so an empty name returned in place of a null one is noticed
		// however == treats the two.
		EXPECT_EQ(found.name == nullptr, refs[i].name == nullptr);
	}
}

TEST(Message, PrintToStreamShowsFields)
{
	BMessage inner('innr');
	inner.AddFloat("zoom", 1.5f);
	BMessage m('mUPS');
	m.AddString("status", "PNG image");
	m.AddInt32("colors", 8);
	m.AddMessage("nested", &inner);
	// PrintToStream writes to standard output, so the test framework redirects it until
	// GetCapturedStdout ends the capture and returns the text.
	testing::internal::CaptureStdout();
	m.PrintToStream();
	std::string out = testing::internal::GetCapturedStdout();
	// Searches for single parts, so spacing and layout may change without breaking the test.
	// 'innr' and "zoom" come from the nested message, whose contents must be printed too.
	for (const char* part :
	     {"'mUPS'", "status", "\"PNG image\"", "colors", "8", "'innr'", "zoom", "1.5"})
		EXPECT_NE(out.find(part), std::string::npos) << part << " in\n" << out;
}

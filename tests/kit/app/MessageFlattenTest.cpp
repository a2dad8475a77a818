// The flattened form of BMessage: byte layout, round trips through buffers and streams, and strict
// rejection of truncated, garbled, inconsistent, oversized and too deeply nested input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "EntryRef.h"
#include "Message.h"
#include "MessageFormat.h"

using kit::MessageFormat;
using Bytes = std::vector<uint8>;

namespace
{

// The bytes are shifted out low one first, so the result doesn't depend on the byte order of the
// machine: 0x0102 is stored as 02 01.
void Put16(Bytes& b, uint16 v)
{
	b.push_back(uint8(v));
	b.push_back(uint8(v >> 8));
}
void Put32(Bytes& b, uint32 v)
{
	for (int i = 0; i < 4; i++)
		b.push_back(uint8(v >> (8 * i)));
}
// Overwrites four bytes in place, low byte first. The bounds aren't checked: the caller must make
// sure that at + 4 bytes exist.
void Set32(Bytes& b, size_t at, uint32 v)
{
	for (int i = 0; i < 4; i++)
		b[at + size_t(i)] = uint8(v >> (8 * i));
}
// Passing false for nul leaves the terminator off, which is how a malformed string entry is made.
Bytes Str(const std::string& s, bool nul = true)
{
	Bytes b(s.begin(), s.end());
	if (nul)
		b.push_back(0);
	return b;
}
// A variable-size data block: each entry with its length in front.
Bytes Entries(const std::vector<Bytes>& entries)
{
	// {"hi", ""} as terminated strings gives 3,0,0,0,'h','i',0 and then 1,0,0,0,0: 12 bytes for
	// two entries.
	Bytes b;
	for (const Bytes& e : entries) {
		Put32(b, uint32(e.size()));
		b.insert(b.end(), e.begin(), e.end());
	}
	return b;
}

// A message written byte by byte, independently of the code under test.
struct RawField {
	type_code type;
	uint8 flags; // 1: fixed size
	// A std::string rather than a C string, so that a test can put a NUL inside the name.
	std::string name;
	// Stated apart from the data, so that the announced count can contradict what the block really
	// holds.
	uint32 count;
	Bytes data;
	uint16 reserved = 0;
};
struct RawMessage {
	uint32 what = 0;
	std::vector<RawField> fields;
	uint16 version = 1;
	uint16 flags = 0;
	// Added to the real number of fields when the header is written: with one field, -1 announces
	// none and 1 announces two.
	int32 fieldCountDelta = 0;
	Bytes trailing; // extra bytes before the checksum
};

// Sets the declared size and the checksum to match the bytes.
void Seal(Bytes& b)
{
	// The size has to go in first, because the checksum covers it along with everything else
	// except the last four bytes. The buffer must already have room for both places.
	Set32(b, 8, uint32(b.size()));
	Set32(b, b.size() - 4, uint32(crc32(0, b.data(), uInt(b.size() - 4))));
}

// Nothing is validated here, so contradictory messages can be written with a correct size and
// checksum. The header takes 20 bytes, a field 16 plus its name and data, and the checksum 4: one
// int32 named "n" gives 20 + 16 + 1 + 4 + 4 = 45 bytes.
Bytes Build(const RawMessage& m)
{
	Bytes b = {'P', 'M', 'S', 'G'};
	Put16(b, m.version);
	Put16(b, m.flags);
	Put32(b, 0); // size, set by Seal
	Put32(b, m.what);
	Put32(b, uint32(int32(m.fields.size()) + m.fieldCountDelta));
	for (const RawField& f : m.fields) {
		Put32(b, f.type);
		b.push_back(f.flags);
		// The name length has a single byte, so a name of more than 255 bytes would be announced
		// with a wrong length.
		b.push_back(uint8(f.name.size()));
		Put16(b, f.reserved);
		Put32(b, f.count);
		Put32(b, uint32(f.data.size()));
		b.insert(b.end(), f.name.begin(), f.name.end());
		b.insert(b.end(), f.data.begin(), f.data.end());
	}
	b.insert(b.end(), m.trailing.begin(), m.trailing.end());
	Put32(b, 0); // checksum, set by Seal
	Seal(b);
	return b;
}

Bytes Flat(const BMessage& m)
{
	Bytes b(size_t(m.FlattenedSize()));
	// An ASSERT can't be used in a function that returns a value, so a failure is recorded here
	// and the buffer is returned anyway.
	EXPECT_EQ(m.Flatten(reinterpret_cast<char*>(b.data()), ssize_t(b.size())), B_OK);
	return b;
}

status_t UnflattenBytes(BMessage& m, const Bytes& b)
{
	return m.Unflatten(reinterpret_cast<const char*>(b.data()), b.size());
}

void ExpectEmpty(const BMessage& m)
{
	EXPECT_EQ(m.what, 0u);
	EXPECT_TRUE(m.IsEmpty());
}

// A message that is not empty, so that a failed Unflatten visibly clears it.
void Prefill(BMessage& m)
{
	// Emptying first lets a test prefill the same message repeatedly without piling up entries
	// under "before".
	m.MakeEmpty();
	// A nonzero code, so that ExpectEmpty also notices when a failed read leaves the old what in
	// place.
	m.what = 'full';
	m.AddInt32("before", 1);
}

// One message holding every field type, several entries per name and two levels of nesting.
BMessage EveryType()
{
	static const entry_ref ref("/home/user/Pictures", "sunset.png");
	static const entry_ref rootRef("/", "x");
	// Static, so that the address put into the pointer field outlives this call and is the same at
	// the next one; messages from two calls then flatten alike.
	static const int target = 0;
	BMessage inner('innr');
	inner.AddString("deep", "value");
	inner.AddRect("bounds", BRect(0, 0, 15, 15));
	BMessage middle('midl');
	middle.AddMessage("inner", &inner);
	// Added twice so that a reader has to find the second nested message by its index, past the
	// length of the first.
	middle.AddMessage("inner", &inner);
	middle.AddInt64("stamp", -5);

	BMessage m('mTST');
	m.AddBool("bool", true);
	m.AddBool("bool", false);
	m.AddInt8("int8", -7);
	m.AddUInt8("uint8", 250);
	m.AddInt16("int16", -300);
	m.AddUInt16("uint16", 60000);
	m.AddInt32("int32", INT32_MIN);
	m.AddInt32("int32", 12345);
	m.AddUInt32("uint32", 0xdeadbeef);
	m.AddInt64("int64", INT64_MAX);
	m.AddUInt64("uint64", UINT64_MAX - 1);
	m.AddFloat("float", -2.5f);
	m.AddDouble("double", 1.0 / 3.0);
	m.AddPoint("point", BPoint(10.5f, -20));
	m.AddRect("rect", BRect(1, 2, 641, 482));
	m.AddString("string", "");
	m.AddString("string", "caf\xc3\xa9");
	m.AddPointer("pointer", &target);
	m.AddRef("refs", &ref);
	m.AddRef("refs", &rootRef);
	m.AddMessage("middle", &middle);
	const uint8 pixels[6] = {0xff, 0, 0x80, 0x7f, 1, 2};
	// The six bytes are split into two fixed entries: ff 00 80 and 7f 01 02.
	m.AddData("raw fixed", 'bits', pixels, 3, true);
	m.AddData("raw fixed", 'bits', pixels + 3, 3, true);
	m.AddData("raw variable", B_MIME_TYPE, "image/png", 9, false);
	// A length of zero is a legal entry in a variable-size field. A fixed-size field can't have
	// one, as the rejection cases below show.
	m.AddData("raw variable", B_MIME_TYPE, pixels, 0, false);
	m.AddInt32("", 1); // an empty name is a name like any other
	m.AddInt32(std::string(MessageFormat::kMaxNameLength, 'x').c_str(), 2);
	return m;
}

// Reads at most what it is asked for and reports the largest request; the data may claim more.
class CountingStream : public BDataIO
{
public:
	// With failWith left at B_OK the end of the data reads as a plain end of stream. Any other
	// status is returned instead, but not before the data has been delivered.
	explicit CountingStream(Bytes data, status_t failWith = B_OK)
	    : fData(std::move(data)), fFailWith(failWith)
	{
	}
	ssize_t Read(void* buffer, size_t size) override
	{
		// Noted before the request is cut down, so it shows what the reader asked for and not what
		// it got.
		fLargestRequest = std::max(fLargestRequest, size);
		if (fPosition == fData.size() && fFailWith != B_OK)
			return fFailWith;
		size_t n = std::min(size, fData.size() - fPosition);
		n = std::min<size_t>(n, 7); // dribble, as a pipe may
		std::memcpy(buffer, fData.data() + fPosition, n);
		fPosition += n;
		return ssize_t(n);
	}
	// Accepts no bytes: it gives the error if there is one and otherwise reports zero bytes
	// written.
	ssize_t Write(const void*, size_t) override { return fFailWith != B_OK ? fFailWith : 0; }
	size_t Position() const { return fPosition; }
	size_t LargestRequest() const { return fLargestRequest; }

private:
	Bytes fData;
	status_t fFailWith;
	size_t fPosition = 0;
	size_t fLargestRequest = 0;
};

} // namespace

TEST(MessageFlatten, ByteLayout)
{
	BMessage m('abcd');
	m.AddInt32("n", 0x01020304);
	m.AddString("s", "hi");
	m.AddString("s", "");
	RawMessage raw;
	raw.what = 'abcd';
	raw.fields = {
	    {B_INT32_TYPE, 1, "n", 1, {0x04, 0x03, 0x02, 0x01}},
	    {B_STRING_TYPE, 0, "s", 2, Entries({Str("hi"), Str("")})},
	};
	// The sizes add up to 74: 20 for the header, 16 + 1 + 4 for "n", 16 + 1 + 12 for "s" and 4 for
	// the checksum.
	Bytes expected = Build(raw);
	EXPECT_EQ(Flat(m), expected);
	EXPECT_EQ(m.FlattenedSize(), ssize_t(expected.size()));
	// The what code is stored as a little-endian integer.
	EXPECT_EQ(expected[12], 'd');
	// 'abcd' has 'a' in its highest byte, so it ends up last of the four bytes at offset 12.
	EXPECT_EQ(expected[15], 'a');

	EXPECT_EQ(Flat(BMessage()), Build(RawMessage()));
	EXPECT_EQ(BMessage().FlattenedSize(), ssize_t(MessageFormat::kMinSize));
}

TEST(MessageFlatten, RoundTripOfEveryType)
{
	const BMessage original = EveryType();
	const Bytes flat = Flat(original);
	EXPECT_EQ(ssize_t(flat.size()), original.FlattenedSize());

	BMessage copy;
	Prefill(copy);
	ASSERT_EQ(UnflattenBytes(copy, flat), B_OK);
	EXPECT_EQ(copy.what, original.what);
	EXPECT_TRUE(copy.HasSameData(original, false, true));
	// Reading replaces what the message held before; it doesn't merge the two.
	EXPECT_FALSE(copy.HasInt32("before"));
	EXPECT_EQ(Flat(copy), flat); // the form is canonical

	// Spot checks through the typed API, down to the innermost message.
	BMessage middle, inner;
	ASSERT_EQ(copy.FindMessage("middle", &middle), B_OK);
	ASSERT_EQ(middle.FindMessage("inner", 1, &inner), B_OK);
	EXPECT_STREQ(inner.GetString("deep"), "value");
	EXPECT_EQ(inner.GetRect("bounds", BRect()), BRect(0, 0, 15, 15));
	entry_ref ref;
	ASSERT_EQ(copy.FindRef("refs", 1, &ref), B_OK);
	// The folder "/" and the name "x" are joined without doubling the slash.
	EXPECT_EQ(ref.path(), "/x");
	EXPECT_EQ(copy.GetInt32("", 0), 1);
}

TEST(MessageFlatten, RoundTripThroughStreams)
{
	const BMessage first = EveryType();
	BMessage second('2nd!');
	second.AddString("after", "the first");

	BMallocIO io;
	ssize_t written = -1;
	ASSERT_EQ(first.Flatten(&io, &written), B_OK);
	EXPECT_EQ(written, first.FlattenedSize());
	// Written straight behind the first message, with nothing between them, for the reads below to
	// tell apart.
	ASSERT_EQ(second.Flatten(&io), B_OK);
	const Bytes flat = Flat(first);
	// Stops the test before memcmp could read beyond a buffer that came out too short.
	ASSERT_GE(io.BufferLength(), flat.size());
	EXPECT_EQ(std::memcmp(io.Buffer(), flat.data(), flat.size()), 0);

	// Each Unflatten takes exactly one message from the stream.
	io.Seek(0, SEEK_SET);
	BMessage a, b, c;
	ASSERT_EQ(a.Unflatten(&io), B_OK);
	// Reading ahead, even by one byte, would take the start of the second message away from the
	// next call.
	EXPECT_EQ(io.Position(), off_t(flat.size()));
	ASSERT_EQ(b.Unflatten(&io), B_OK);
	EXPECT_TRUE(a.HasSameData(first, false, true));
	EXPECT_EQ(b.what, uint32('2nd!'));
	EXPECT_STREQ(b.GetString("after"), "the first");
	Prefill(c);
	// A stream at its end gives this status, while one that breaks off inside a header gives
	// B_BAD_DATA.
	EXPECT_EQ(c.Unflatten(&io), B_NOT_A_MESSAGE); // nothing left
	ExpectEmpty(c);

	// A stream that delivers a few bytes per read is handled too.
	CountingStream slow(flat);
	BMessage d;
	// At seven bytes a read the 20-byte header alone takes at least three, so a short read must
	// not be taken for the end.
	ASSERT_EQ(d.Unflatten(&slow), B_OK);
	EXPECT_TRUE(d.HasSameData(first, false, true));
}

TEST(MessageFlatten, FlattenIntoBuffers)
{
	const BMessage m = EveryType();
	const size_t size = size_t(m.FlattenedSize());
	// Eight spare bytes behind the message, filled with a pattern, reveal writes past its end.
	std::vector<char> buffer(size + 8, char(0x5a));
	// A null buffer or a negative size is a bad argument; a valid buffer that is too small gets
	// B_NO_MEMORY instead.
	EXPECT_EQ(m.Flatten(nullptr, ssize_t(size)), B_BAD_VALUE);
	EXPECT_EQ(m.Flatten(buffer.data(), -1), B_BAD_VALUE);
	EXPECT_EQ(m.Flatten(buffer.data(), ssize_t(size - 1)), B_NO_MEMORY);
	EXPECT_EQ(m.Flatten(buffer.data(), 0), B_NO_MEMORY);
	// None of the refused calls may have written part of a message.
	EXPECT_EQ(std::count(buffer.begin(), buffer.end(), char(0x5a)), ssize_t(buffer.size()));
	ASSERT_EQ(m.Flatten(buffer.data(), ssize_t(buffer.size())), B_OK);
	EXPECT_EQ(std::count(buffer.begin() + ssize_t(size), buffer.end(), char(0x5a)), 8);

	// A stream that refuses to write gives its error.
	CountingStream failing({}, B_DEVICE_FULL);
	ssize_t written = -1;
	EXPECT_EQ(m.Flatten(&failing, &written), B_DEVICE_FULL);
	// The count is set even on failure, so the -1 from before must be gone.
	EXPECT_EQ(written, 0);
}

TEST(MessageFlatten, EveryTruncationIsRejected)
{
	const Bytes flat = Flat(EveryType());
	for (size_t length = 0; length < flat.size(); length++) {
		BMessage m;
		Prefill(m);
		// Just failure is required, since the status can depend on where the cut falls.
		EXPECT_NE(m.Unflatten(reinterpret_cast<const char*>(flat.data()), length), B_OK) << length;
		ExpectEmpty(m);

		BMemoryIO io(flat.data(), length);
		// The buffer read has just emptied the message, so it is filled again to see whether the
		// stream read clears it too.
		Prefill(m);
		EXPECT_NE(m.Unflatten(&io), B_OK) << length;
		ExpectEmpty(m);
	}
	// Bytes past the declared size are not part of the message either.
	Bytes longer = flat;
	// A buffer must hold exactly one message, unlike a stream, where what follows is left for the
	// next read.
	longer.push_back(0);
	BMessage m;
	EXPECT_EQ(UnflattenBytes(m, longer), B_BAD_DATA);
}

TEST(MessageFlatten, GarbledBuffersAreRejected)
{
	const Bytes flat = Flat(EveryType());
	for (uint32 seed = 0; seed < 2000; seed++) {
		// A generator seeded anew per round lets a failure be repeated from the seed in its
		// output.
		std::mt19937 random(seed);
		Bytes garbled = flat;
		int flips = 1 + int(random() % 4);
		// The xor value lies between 1 and 255, never 0, so a hit always changes the byte it lands
		// on.
		for (int i = 0; i < flips; i++)
			garbled[random() % garbled.size()] ^= uint8(1 + random() % 255);
		BMessage m;
		Prefill(m);
		EXPECT_NE(UnflattenBytes(m, garbled), B_OK) << "seed " << seed;
		ExpectEmpty(m);

		// Past the checksum, the structure checks must hold on their own: resealed garbage is
		// either rejected or read as a message that survives another round trip unchanged.
		Seal(garbled);
		if (UnflattenBytes(m, garbled) == B_OK) {
			BMessage again;
			ASSERT_EQ(UnflattenBytes(again, Flat(m)), B_OK) << "seed " << seed;
			EXPECT_EQ(Flat(again), Flat(m)) << "seed " << seed;
		} else {
			ExpectEmpty(m);
		}
		// The same bytes go through the format functions directly, without a BMessage. Whatever
		// fields they accept must also be writable and readable again.
		uint32 what;
		MessageFormat::FieldList fields;
		if (MessageFormat::Unflatten(garbled.data(), garbled.size(), &what, &fields, false) ==
		    B_OK) {
			// Sized exactly, so Flatten also has to agree with FlattenedSize for fields that came
			// from garbage.
			Bytes reflattened(MessageFormat::FlattenedSize(fields));
			ASSERT_EQ(MessageFormat::Flatten(what, fields, reflattened.data(), reflattened.size()),
			          B_OK);
			uint32 what2;
			MessageFormat::FieldList fields2;
			ASSERT_EQ(MessageFormat::Unflatten(reflattened.data(), reflattened.size(), &what2,
			                                   &fields2, false),
			          B_OK);
			EXPECT_EQ(what2, what);
		}
	}
}

TEST(MessageFlatten, InconsistentStructureIsRejected)
{
	// The valid field that the cases start from. Most replace it or alter one property of it.
	const RawField int32Field = {B_INT32_TYPE, 1, "n", 1, {1, 0, 0, 0}};
	const Bytes nestedOk = Build(RawMessage{'nest', {int32Field}});
	Bytes nestedBroken = nestedOk;
	// The outer message is sealed over these bytes afterwards, so its own checksum is right and
	// the damage shows only when the nested message is checked.
	nestedBroken[nestedBroken.size() - 1] ^= 1; // its own checksum no longer matches
	struct Case {
		const char* label;
		std::function<void(RawMessage&)> change;
		status_t expected;
	} cases[] = {
	    {"unchanged", [](RawMessage&) {}, B_OK},
	    {"version 2", [](RawMessage& m) { m.version = 2; }, B_BAD_DATA},
	    {"header flags", [](RawMessage& m) { m.flags = 1; }, B_BAD_DATA},
	    {"one field more announced", [](RawMessage& m) { m.fieldCountDelta = 1; }, B_BAD_DATA},
	    {"one field less announced", [](RawMessage& m) { m.fieldCountDelta = -1; }, B_BAD_DATA},
	    {"bytes after the fields", [](RawMessage& m) { m.trailing = {0}; }, B_BAD_DATA},
	    {"field flags", [](RawMessage& m) { m.fields[0].flags = 3; }, B_BAD_DATA},
	    {"reserved bytes", [](RawMessage& m) { m.fields[0].reserved = 1; }, B_BAD_DATA},
	    {"no entries",
	     [](RawMessage& m) {
		     m.fields[0] = {'blob', 0, "e", 0, {}};
	     },
	     B_BAD_DATA},
	    {"type B_ANY_TYPE", [](RawMessage& m) { m.fields[0].type = B_ANY_TYPE; }, B_BAD_DATA},
	    {"int32 of 5 bytes", [](RawMessage& m) { m.fields[0].data.push_back(0); }, B_BAD_DATA},
	    {"two int32 of 3 bytes",
	     [](RawMessage& m) {
		     // Six bytes divide evenly into two entries of three, so the block is consistent and
		     // only the size of an int32 rules it out.
		     m.fields[0] = {B_INT32_TYPE, 1, "n", 2, Bytes(6)};
	     },
	     B_BAD_DATA},
	    {"variable int32",
	     [](RawMessage& m) {
		     // The entry has the right four bytes, but a type of fixed size may not be stored as a
		     // variable-size field.
		     m.fields[0] = {B_INT32_TYPE, 0, "n", 1, Entries({Bytes(4)})};
	     },
	     B_BAD_DATA},
	    {"bool 2",
	     [](RawMessage& m) {
		     m.fields[0] = {B_BOOL_TYPE, 1, "b", 1, {2}};
	     },
	     B_BAD_DATA},
	    {"bool 1",
	     [](RawMessage& m) {
		     m.fields[0] = {B_BOOL_TYPE, 1, "b", 1, {1}};
	     },
	     B_OK},
	    {"rect of 12 bytes",
	     [](RawMessage& m) {
		     m.fields[0] = {B_RECT_TYPE, 1, "r", 1, Bytes(12)};
	     },
	     B_BAD_DATA},
	    {"fixed string",
	     [](RawMessage& m) {
		     m.fields[0] = {B_STRING_TYPE, 1, "s", 1, Str("a")};
	     },
	     B_BAD_DATA},
	    {"string without NUL",
	     [](RawMessage& m) {
		     m.fields[0] = {B_STRING_TYPE, 0, "s", 1, Entries({Str("ab", false)})};
	     },
	     B_BAD_DATA},
	    {"string with inner NUL",
	     [](RawMessage& m) {
		     // The entry does end in a NUL, so checking the last byte alone would let it pass.
		     m.fields[0] = {B_STRING_TYPE, 0, "s", 1, Entries({{'a', 0, 'b', 0}})};
	     },
	     B_BAD_DATA},
	    {"empty string entry",
	     [](RawMessage& m) {
		     // Even an empty string takes one byte for its terminator, so an entry of zero bytes
		     // is no string.
		     m.fields[0] = {B_STRING_TYPE, 0, "s", 1, Entries({{}})};
	     },
	     B_BAD_DATA},
	    {"entry longer than the block",
	     [](RawMessage& m) {
		     Bytes data = Entries({Str("abc")});
		     // The length in front was 4, for "abc" and its NUL. Now it claims 9 bytes where 4 are
		     // left.
		     data[0] = 9;
		     m.fields[0] = {B_STRING_TYPE, 0, "s", 1, data};
	     },
	     B_BAD_DATA},
	    {"block longer than its entries",
	     [](RawMessage& m) {
		     Bytes data = Entries({Str("abc")});
		     data.push_back(0);
		     m.fields[0] = {B_STRING_TYPE, 0, "s", 1, data};
	     },
	     B_BAD_DATA},
	    {"more entries than bytes",
	     [](RawMessage& m) {
		     // The block has 5 bytes, while three entries need 12 for their lengths alone.
		     m.fields[0] = {'blob', 0, "v", 3, Entries({{1}})};
	     },
	     B_BAD_DATA},
	    {"fixed block not a multiple",
	     [](RawMessage& m) {
		     m.fields[0] = {'blob', 1, "f", 2, Bytes(5)};
	     },
	     B_BAD_DATA},
	    {"fixed entries of zero bytes",
	     [](RawMessage& m) {
		     // Zero bytes divide evenly by two entries, so the remainder test used for the case
		     // above can't catch this one.
		     m.fields[0] = {'blob', 1, "f", 2, {}};
	     },
	     B_BAD_DATA},
	    {"variable empty raw entry",
	     [](RawMessage& m) {
		     m.fields[0] = {'blob', 0, "v", 1, Entries({{}})};
	     },
	     B_OK},
	    {"too many entries",
	     [](RawMessage& m) {
		     // One byte per entry keeps the block consistent, which leaves the count as the only
		     // thing wrong.
		     m.fields[0] = {'blob', 1, "f", uint32(MessageFormat::kMaxEntries + 1),
		                    Bytes(MessageFormat::kMaxEntries + 1)};
	     },
	     B_BAD_DATA},
	    {"duplicate names", [=](RawMessage& m) { m.fields.push_back(int32Field); }, B_BAD_DATA},
	    {"NUL in a name", [](RawMessage& m) { m.fields[0].name = std::string("a\0b", 3); },
	     B_BAD_DATA},
	    {"ref",
	     [](RawMessage& m) {
		     // A ref is a flag byte, then the folder and the name, both terminated. The flag is 1
		     // when there is a name; with 0 the name has to be empty.
		     Bytes ref = {1};
		     Bytes text = Str("/tmp");
		     ref.insert(ref.end(), text.begin(), text.end());
		     text = Str("a.png");
		     ref.insert(ref.end(), text.begin(), text.end());
		     m.fields[0] = {B_REF_TYPE, 0, "refs", 1, Entries({ref})};
	     },
	     B_OK},
	    {"ref with a relative folder",
	     [](RawMessage& m) {
		     Bytes ref = {1, 't', 'm', 'p', 0, 'a', 0};
		     m.fields[0] = {B_REF_TYPE, 0, "refs", 1, Entries({ref})};
	     },
	     B_BAD_DATA},
	    {"ref without a separator",
	     [](RawMessage& m) {
		     // With a single NUL there is nothing to show where the folder ends and the name
		     // begins.
		     m.fields[0] = {B_REF_TYPE, 0, "refs", 1, Entries({{1, '/', 'a', 0}})};
	     },
	     B_BAD_DATA},
	    {"ref with a slash in its name",
	     [](RawMessage& m) {
		     m.fields[0] = {B_REF_TYPE, 0, "refs", 1, Entries({{1, '/', 0, 'a', '/', 'b', 0}})};
	     },
	     B_BAD_DATA},
	    {"ref flag 2",
	     [](RawMessage& m) {
		     m.fields[0] = {B_REF_TYPE, 0, "refs", 1, Entries({{2, '/', 0, 0}})};
	     },
	     B_BAD_DATA},
	    {"ref without name but with name bytes",
	     [](RawMessage& m) {
		     m.fields[0] = {B_REF_TYPE, 0, "refs", 1, Entries({{0, '/', 0, 'a', 0}})};
	     },
	     B_BAD_DATA},
	    {"nested message",
	     [=](RawMessage& m) {
		     m.fields[0] = {B_MESSAGE_TYPE, 0, "m", 1, Entries({nestedOk})};
	     },
	     B_OK},
	    {"broken nested message",
	     [=](RawMessage& m) {
		     m.fields[0] = {B_MESSAGE_TYPE, 0, "m", 1, Entries({nestedBroken})};
	     },
	     B_BAD_DATA},
	    {"nested message not a message",
	     [](RawMessage& m) {
		     // At the top level a wrong magic gives B_NOT_A_MESSAGE; inside a field it makes the
		     // outer message B_BAD_DATA.
		     m.fields[0] = {B_MESSAGE_TYPE, 0, "m", 1, Entries({Str("hello")})};
	     },
	     B_BAD_DATA},
	};
	for (const Case& c : cases) {
		// Made anew for each case, so that no change carries over to the next.
		RawMessage raw{'TEST', {int32Field}};
		c.change(raw);
		BMessage m;
		Prefill(m);
		// Build seals after the change, so size and checksum match and a rejection has to come
		// from the structure checks.
		EXPECT_EQ(UnflattenBytes(m, Build(raw)), c.expected) << c.label;
		if (c.expected != B_OK)
			ExpectEmpty(m);
	}

	// Damage outside the structure: the magic, the checksum, the declared size.
	Bytes good = Build(RawMessage{'TEST', {int32Field}});
	BMessage m;
	Bytes badMagic = good;
	badMagic[0] = 'Q';
	// The checksum is wrong now as well, so this status shows that the magic is looked at first.
	EXPECT_EQ(UnflattenBytes(m, badMagic), B_NOT_A_MESSAGE);
	Bytes badChecksum = good;
	badChecksum.back() ^= 0x80;
	EXPECT_EQ(UnflattenBytes(m, badChecksum), B_BAD_DATA);
	Bytes badSize = good;
	Set32(badSize, 8, uint32(good.size() - 1));
	// Computed by hand, because Seal would put the true size back. The message has 45 bytes and
	// declares 44.
	Set32(badSize, badSize.size() - 4, uint32(crc32(0, badSize.data(), uInt(badSize.size() - 4))));
	EXPECT_EQ(UnflattenBytes(m, badSize), B_BAD_DATA);
	// The length alone would do for an empty message, so the null pointer itself has to be
	// noticed.
	EXPECT_EQ(m.Unflatten(nullptr, 24), B_NOT_A_MESSAGE);
}

TEST(MessageFlatten, DeclaredSizesBeyondTheDataFailFast)
{
	struct Case {
		const char* label;
		uint32 declared;
		size_t available; // bytes of header and body the stream really has
	} cases[] = {
	    {"200 MB over 10 bytes", 200u << 20, 10},
	    {"200 MB over a header", 200u << 20, MessageFormat::kHeaderSize},
	    {"200 MB over 100 KB", 200u << 20, 100 * 1024},
	    {"beyond the limit", uint32(MessageFormat::kMaxSize + 1), 1000},
	    {"4 GB", UINT32_MAX, 1000},
	    {"smaller than a header", 8, 1000},
	};
	for (const Case& c : cases) {
		Bytes data = Build(RawMessage{'big!'});
		data.resize(c.available, 0);
		// The size occupies bytes 8 to 11. Data cut to 10 bytes has no room for it, and Set32
		// would write past the end.
		if (data.size() >= 12)
			Set32(data, 8, c.declared);
		CountingStream stream(data);
		BMessage m;
		Prefill(m);
		EXPECT_EQ(m.Unflatten(&stream), B_BAD_DATA) << c.label;
		ExpectEmpty(m);
		// The buffer grows with the data that arrived, never by the size the header claims.
		EXPECT_LE(stream.LargestRequest(), std::max(MessageFormat::kReadChunk, c.available))
		    << c.label;

		Bytes buffer = data;
		EXPECT_EQ(UnflattenBytes(m, buffer), B_BAD_DATA) << c.label;
	}

	// A stream that fails mid-message gives its error.
	Bytes flat = Flat(EveryType());
	// Half of the message keeps the header whole, so the reader knows that more is due when the
	// error arrives.
	flat.resize(flat.size() / 2);
	CountingStream failing(flat, B_PERMISSION_DENIED);
	BMessage m;
	Prefill(m);
	EXPECT_EQ(m.Unflatten(&failing), B_PERMISSION_DENIED);
	ExpectEmpty(m);
	// A null stream is a bad argument, whereas a null buffer counts as not being a message.
	EXPECT_EQ(m.Unflatten(static_cast<BDataIO*>(nullptr)), B_BAD_VALUE);
}

TEST(MessageFlatten, NestingDepthIsLimited)
{
	const int32 limit = MessageFormat::kMaxDepth;
	// Through the API: a chain of `limit` messages is accepted, one more level is not.
	BMessage chain('lvl1');
	chain.AddInt32("level", 1);
	for (int32 level = 2; level <= limit; level++) {
		BMessage outer('lvlN');
		ASSERT_EQ(outer.AddMessage("child", &chain), B_OK) << level;
		// The chain now has `level` levels, so it leaves the loop with exactly `limit` and the
		// next wrap is one too many.
		chain = outer;
	}
	BMessage tooDeep;
	EXPECT_EQ(tooDeep.AddMessage("child", &chain), B_BAD_VALUE);
	// A refused message must not leave an empty field or a partial entry behind.
	EXPECT_FALSE(tooDeep.HasMessage("child"));
	BMessage copy;
	ASSERT_EQ(UnflattenBytes(copy, Flat(chain)), B_OK);
	EXPECT_TRUE(copy.HasSameData(chain, false, true));

	// Hand-built chains: `limit` levels are read, one more is rejected.
	auto build = [](int32 levels) {
		// One level is the leaf alone; three levels are a node in a node around the leaf. Each
		// wrap is sealed over the finished inner bytes, so the checksums hold at every depth.
		Bytes b = Build(RawMessage{'leaf'});
		for (int32 i = 1; i < levels; i++)
			b = Build(RawMessage{'node', {{B_MESSAGE_TYPE, 0, "child", 1, Entries({b})}}});
		return b;
	};
	BMessage m;
	EXPECT_EQ(UnflattenBytes(m, build(limit)), B_OK);
	EXPECT_EQ(UnflattenBytes(m, build(limit + 1)), B_BAD_DATA);
	ExpectEmpty(m);
	EXPECT_EQ(UnflattenBytes(m, build(200)), B_BAD_DATA);

	// Raw message data added under B_MESSAGE_TYPE obeys the same limit.
	Bytes fits = build(limit - 1), nests = build(limit);
	// The message that receives the data counts as a level itself, so limit - 1 levels fit and
	// `limit` levels don't.
	EXPECT_EQ(m.AddData("ok", B_MESSAGE_TYPE, fits.data(), ssize_t(fits.size()), false), B_OK);
	EXPECT_EQ(m.AddData("no", B_MESSAGE_TYPE, nests.data(), ssize_t(nests.size()), false),
	          B_BAD_VALUE);
	BMessage found;
	ASSERT_EQ(m.FindMessage("ok", &found), B_OK);
	EXPECT_EQ(found.what, uint32('node'));
}

TEST(MessageFlatten, FlattenRefusesWhatCannotBeRead)
{
	BMessage m;
	const uint8 byte = 1;
	// The loop includes the limit, so it adds one entry more than allowed. Adding them succeeds;
	// it is Flatten that refuses.
	for (size_t i = 0; i <= MessageFormat::kMaxEntries; i++)
		ASSERT_EQ(m.AddData("many", 'blob', &byte, 1), B_OK);
	Bytes buffer(size_t(m.FlattenedSize()));
	EXPECT_EQ(m.Flatten(reinterpret_cast<char*>(buffer.data()), ssize_t(buffer.size())),
	          B_BAD_VALUE);
	BMallocIO io;
	EXPECT_EQ(m.Flatten(&io), B_BAD_VALUE);
	// The check comes before the first write, so the stream isn't left with half a message.
	EXPECT_EQ(io.BufferLength(), 0u);
	// At the limit it is fine.
	m.RemoveData("many");
	// Removing one entry leaves exactly kMaxEntries. The buffer was sized for the larger message
	// and is still big enough.
	ASSERT_EQ(m.Flatten(reinterpret_cast<char*>(buffer.data()), ssize_t(buffer.size())), B_OK);
	BMessage back;
	// The length is the message's current size and not the buffer's, because surplus bytes would
	// have it rejected.
	ASSERT_EQ(
	    back.Unflatten(reinterpret_cast<const char*>(buffer.data()), size_t(m.FlattenedSize())),
	    B_OK);
	int32 count = 0;
	type_code type;
	EXPECT_EQ(back.GetInfo("many", &type, &count), B_OK);
	EXPECT_EQ(size_t(count), MessageFormat::kMaxEntries);
}

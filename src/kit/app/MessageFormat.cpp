/*
 * Turns a message's fields into a flat, checksummed byte block and back, and checks such blocks
 * without building them. Both Flatten variants measure the fields, check the limits, then run the
 * same WriteMessage template over either a memory or a stream sink, which keeps the running CRC.
 * Unflatten and Validate both go through Parse, which calls CheckEntry for each entry; CheckEntry
 * calls Parse again for nested messages, with one level less to spend. Read only collects the
 * bytes of one message from a stream and checks the magic and the declared size, so its result
 * still has to be parsed.
 */
#include "MessageFormat.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <zlib.h>

#include "EntryRef.h"

namespace kit
{

namespace
{

uint32 Crc(uint32 crc, const void* data, size_t size)
{
	return uint32(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

// Bytes that a field's data block takes.
size_t DataLength(const BMessage::Field& field)
{
	size_t length = 0;
	if (field.fixedSize) {
		// Takes the first entry's size for all of them, so the entries of a fixed-size field must
		// be equally long. Three 4-byte entries give 12; the variable branch adds a 4-byte length
		// to each, so one 3-byte entry gives 7.
		length = field.entries.empty() ? 0 : field.entries.size() * field.entries[0].size();
	} else {
		for (const std::vector<uint8>& entry : field.entries)
			length += 4 + entry.size();
	}
	return length;
}

// Writes to a caller's buffer.
class BufferOut
{
public:
	// Does no bounds checks of its own: Flatten compares the buffer size with FlattenedSize before
	// creating the object.
	explicit BufferOut(uint8* buffer) : fBuffer(buffer) {}
	status_t Put(const void* data, size_t size)
	{
		if (size == 0)
			return B_OK;
		std::memcpy(fBuffer + fPosition, data, size);
		fCrc = Crc(fCrc, data, size);
		fPosition += size;
		return B_OK;
	}
	status_t Finish() { return B_OK; }
	uint32 CrcSoFar() const { return fCrc; }

private:
	uint8* fBuffer;
	size_t fPosition = 0;
	uint32 fCrc = 0;
};

// Writes to a stream through a staging buffer, so small pieces do not each become a write.
class StreamOut
{
public:
	explicit StreamOut(BDataIO* stream) : fStream(stream) { fStage.reserve(kStageSize); }
	status_t Put(const void* data, size_t size)
	{
		if (size == 0)
			return fStatus;
		fCrc = Crc(fCrc, data, size);
		// A failed write sticks: later pieces still enter the CRC but are neither staged nor
		// written, and Finish reports the first error.
		if (fStatus != B_OK)
			return fStatus;
		const uint8* bytes = static_cast<const uint8*>(data);
		// With 65000 bytes staged, a 1000-byte piece would pass 65536, so the stage is written out
		// first and the piece then starts a new one. Draining first also keeps the bytes in order
		// when a large piece goes straight to the stream.
		if (fStage.size() + size > kStageSize) {
			Drain();
			if (size >= kStageSize) {
				Write(bytes, size);
				return fStatus;
			}
		}
		fStage.insert(fStage.end(), bytes, bytes + size);
		return fStatus;
	}
	status_t Finish()
	{
		Drain();
		return fStatus;
	}
	uint32 CrcSoFar() const { return fCrc; }
	size_t Written() const { return fWritten; }

private:
	static constexpr size_t kStageSize = 64 * 1024;

	void Drain()
	{
		if (!fStage.empty())
			Write(fStage.data(), fStage.size());
		fStage.clear();
	}
	void Write(const uint8* data, size_t size)
	{
		if (fStatus != B_OK)
			return;
		size_t done = 0;
		fStatus = fStream->WriteExactly(data, size, &done);
		// Counts what did get out even when the write failed, so Written() is right for a partial
		// write.
		fWritten += done;
	}

	BDataIO* fStream;
	std::vector<uint8> fStage;
	status_t fStatus = B_OK;
	size_t fWritten = 0;
	uint32 fCrc = 0;
};

// Emits header, field records and trailer in one pass. The results of the single Put calls are
// ignored because the sink remembers a failure and Finish returns it. The narrowing casts rely on
// CheckLimits having passed: sizes then fit 32 bits and name lengths fit one byte.
template <typename Out>
status_t WriteMessage(uint32 what, const MessageFormat::FieldList& fields, size_t total, Out& out)
{
	uint8 header[MessageFormat::kHeaderSize];
	std::memcpy(header, MessageFormat::kMagic, 4);
	MessageFormat::Store<uint16>(header + 4, MessageFormat::kVersion);
	MessageFormat::Store<uint16>(header + 6, 0);
	MessageFormat::Store<uint32>(header + 8, uint32(total));
	MessageFormat::Store<uint32>(header + 12, what);
	MessageFormat::Store<uint32>(header + 16, uint32(fields.size()));
	out.Put(header, sizeof(header));
	for (const BMessage::Field& field : fields) {
		uint8 record[MessageFormat::kFieldHeaderSize];
		MessageFormat::Store<uint32>(record, field.type);
		record[4] = field.fixedSize ? 1 : 0;
		record[5] = uint8(field.name.size());
		MessageFormat::Store<uint16>(record + 6, 0);
		MessageFormat::Store<uint32>(record + 8, uint32(field.entries.size()));
		MessageFormat::Store<uint32>(record + 12, uint32(DataLength(field)));
		out.Put(record, sizeof(record));
		out.Put(field.name.data(), field.name.size());
		for (const std::vector<uint8>& entry : field.entries) {
			if (!field.fixedSize) {
				uint8 length[4];
				MessageFormat::Store<uint32>(length, uint32(entry.size()));
				out.Put(length, 4);
			}
			out.Put(entry.data(), entry.size());
		}
	}
	uint8 trailer[MessageFormat::kTrailerSize];
	// The CRC is read before the trailer is put, so it covers everything up to the trailer but not
	// the trailer itself.
	MessageFormat::Store<uint32>(trailer, out.CrcSoFar());
	out.Put(trailer, sizeof(trailer));
	return out.Finish();
}

bool ValidDirectory(std::string_view directory)
{
	// Accepts an empty path, "/" and "/a"; refuses "a" and "/a/".
	if (directory.empty() || directory == "/")
		return true;
	return directory.front() == '/' && directory.back() != '/';
}

bool HasDuplicate(const std::vector<std::string_view>& names)
{
	// Up to 16 names take at most 120 comparisons and no allocation; longer lists use a hash set
	// so the cost does not grow with the square of the count.
	if (names.size() <= 16) {
		for (size_t i = 0; i < names.size(); i++)
			for (size_t j = i + 1; j < names.size(); j++)
				if (names[i] == names[j])
					return true;
		return false;
	}
	std::unordered_set<std::string_view> seen;
	seen.reserve(names.size());
	for (std::string_view name : names)
		if (!seen.insert(name).second)
			return true;
	return false;
}

} // namespace

size_t MessageFormat::ValueSize(type_code type)
{
	switch (type) {
	case B_BOOL_TYPE:
	case B_INT8_TYPE:
	case B_UINT8_TYPE:
		return 1;
	case B_INT16_TYPE:
	case B_UINT16_TYPE:
		return 2;
	case B_INT32_TYPE:
	case B_UINT32_TYPE:
	case B_FLOAT_TYPE:
		return 4;
	case B_INT64_TYPE:
	case B_UINT64_TYPE:
	case B_DOUBLE_TYPE:
	case B_POINT_TYPE:
	case B_POINTER_TYPE:
	case B_MESSENGER_TYPE:
		return 8;
	case B_RECT_TYPE:
		return 16;
	default:
		return 0;
	}
}

bool MessageFormat::IsFixedSize(type_code type, bool requested)
{
	if (ValueSize(type) != 0)
		return true;
	if (type == B_STRING_TYPE || type == B_REF_TYPE || type == B_MESSAGE_TYPE)
		return false;
	// Raw types return the caller's own choice, so a check that compares a flag with this result
	// can only fail for types whose layout is fixed by the format.
	return requested;
}

status_t MessageFormat::CheckEntry(type_code type, bool fixedSize, const uint8* data, size_t size,
                                   int32 depthLeft, bool verifyChecksum)
{
	if (type == B_ANY_TYPE || fixedSize != IsFixedSize(type, fixedSize))
		return B_BAD_DATA;
	if (size > 0 && data == nullptr)
		return B_BAD_DATA;
	// Types with a natural size are settled here; the switch below only sees strings, refs,
	// messages and raw data.
	if (size_t natural = ValueSize(type); natural != 0) {
		if (size != natural)
			return B_BAD_DATA;
		if (type == B_BOOL_TYPE && data[0] > 1)
			return B_BAD_DATA;
		return B_OK;
	}
	switch (type) {
	case B_STRING_TYPE:
		// The size test must come first, since the other two use size - 1. The final byte must be
		// the only NUL: "ab" is stored as three bytes, and the search covers the first two.
		if (size == 0 || data[size - 1] != 0 || std::memchr(data, 0, size - 1) != nullptr)
			return B_BAD_DATA;
		return B_OK;
	case B_REF_TYPE:
		return DecodeRef(data, size, nullptr);
	case B_MESSAGE_TYPE:
		// A top-level message starts with 31 levels left and each nested one gets one less, so a
		// message at level 32 has 0 left and may not hold another.
		if (depthLeft <= 0)
			return B_BAD_DATA;
		// Null outputs make Parse check only. Its B_NOT_A_MESSAGE becomes B_BAD_DATA, because that
		// code is kept for the outermost bytes.
		return Parse(data, size, depthLeft - 1, verifyChecksum, nullptr, nullptr) == B_OK
		           ? B_OK
		           : B_BAD_DATA;
	default:
		return fixedSize && size == 0 ? B_BAD_DATA : B_OK;
	}
}

size_t MessageFormat::FlattenedSize(const FieldList& fields)
{
	// One 4-byte value in a field named "id" takes 24 bytes for header and trailer plus 16 + 2 + 4
	// for the field, 46 in all.
	size_t size = kHeaderSize + kTrailerSize;
	for (const BMessage::Field& field : fields)
		size += kFieldHeaderSize + field.name.size() + DataLength(field);
	return size;
}

status_t MessageFormat::CheckLimits(const FieldList& fields, size_t flattenedSize)
{
	if (flattenedSize > kMaxSize)
		return B_BAD_VALUE;
	size_t entries = 0;
	for (const BMessage::Field& field : fields) {
		// Empty fields are refused here because Parse rejects an entry count of 0, so such a
		// message could not be read back.
		if (field.name.size() > kMaxNameLength || field.entries.empty())
			return B_BAD_VALUE;
		entries += field.entries.size();
	}
	return entries > kMaxEntries ? B_BAD_VALUE : B_OK;
}

status_t MessageFormat::Flatten(uint32 what, const FieldList& fields, uint8* buffer, size_t size)
{
	size_t total = FlattenedSize(fields);
	if (status_t status = CheckLimits(fields, total); status != B_OK)
		return status;
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (size < total)
		return B_NO_MEMORY;
	BufferOut out(buffer);
	return WriteMessage(what, fields, total, out);
}

status_t MessageFormat::Flatten(uint32 what, const FieldList& fields, BDataIO* stream,
                                size_t* written)
{
	if (written != nullptr)
		*written = 0;
	size_t total = FlattenedSize(fields);
	if (status_t status = CheckLimits(fields, total); status != B_OK)
		return status;
	if (stream == nullptr)
		return B_BAD_VALUE;
	StreamOut out(stream);
	status_t status = WriteMessage(what, fields, total, out);
	// WriteMessage has drained the stage by now, so the count is final. It is set on failure too,
	// telling the caller how much reached the stream.
	if (written != nullptr)
		*written = out.Written();
	return status;
}

// Walks the records once, checking each length against the bytes that remain before using it. Pass
// both `what` and `fields`, or null for both to check only: `what` is written whenever `fields` is
// given.
status_t MessageFormat::Parse(const uint8* data, size_t size, int32 depthLeft, bool verifyChecksum,
                              uint32* what, FieldList* fields)
{
	if (data == nullptr || size < sizeof(kMagic) || std::memcmp(data, kMagic, sizeof(kMagic)) != 0)
		return B_NOT_A_MESSAGE;
	// The size test comes first because the header loads, and the subtraction of the trailer size
	// further down, need at least kMinSize bytes.
	if (size < kMinSize || Load<uint16>(data + 4) != kVersion || Load<uint16>(data + 6) != 0)
		return B_BAD_DATA;
	if (Load<uint32>(data + 8) != size || size > kMaxSize)
		return B_BAD_DATA;
	if (verifyChecksum && Crc(0, data, size - kTrailerSize) != Load<uint32>(data + size - 4))
		return B_BAD_DATA;

	const size_t end = size - kTrailerSize;
	size_t pos = kHeaderSize;
	const uint32 fieldCount = Load<uint32>(data + 16);
	// Each field needs at least a 16-byte record, so this bounds the count before memory is
	// reserved for it. With 56 bytes in total, 32 lie between header and trailer, which allows two
	// fields at most.
	if (fieldCount > (end - pos) / kFieldHeaderSize)
		return B_BAD_DATA;

	// Results collect in a local list and are swapped in at the very end, so a failure halfway
	// leaves the caller's list alone.
	FieldList parsed;
	if (fields != nullptr)
		parsed.reserve(fieldCount);
	std::vector<std::string_view> names;
	names.reserve(fieldCount);
	size_t totalEntries = 0;

	for (uint32 i = 0; i < fieldCount; i++) {
		// `pos` never passes `end`, so the unsigned difference cannot wrap. The checks below keep
		// that true by comparing with what is left instead of adding to `pos` first.
		if (end - pos < kFieldHeaderSize)
			return B_BAD_DATA;
		const uint8* record = data + pos;
		const type_code type = Load<uint32>(record);
		const uint8 flags = record[4];
		const size_t nameLength = record[5];
		const uint32 count = Load<uint32>(record + 8);
		const size_t length = Load<uint32>(record + 12);
		const bool fixed = (flags & 1) != 0;
		if (type == B_ANY_TYPE || (flags & ~1) != 0 || Load<uint16>(record + 6) != 0)
			return B_BAD_DATA;
		// Subtracting from the limit avoids an overflow in the sum; totalEntries stays at or below
		// kMaxEntries, so the difference cannot wrap either.
		if (count == 0 || count > kMaxEntries - totalEntries)
			return B_BAD_DATA;
		totalEntries += count;
		if (fixed != IsFixedSize(type, fixed))
			return B_BAD_DATA;
		pos += kFieldHeaderSize;
		if (end - pos < nameLength)
			return B_BAD_DATA;
		std::string_view name(reinterpret_cast<const char*>(data + pos), nameLength);
		if (name.find('\0') != std::string_view::npos)
			return B_BAD_DATA;
		names.push_back(name);
		pos += nameLength;
		if (end - pos < length)
			return B_BAD_DATA;
		const uint8* block = data + pos;

		BMessage::Field* field = nullptr;
		if (fields != nullptr) {
			field = &parsed.emplace_back();
			field->name.assign(name);
			field->type = type;
			field->fixedSize = fixed;
		}
		if (fixed) {
			// The block must divide evenly: 12 bytes for 3 entries gives 4 each, while 10 bytes
			// for 3 is refused. Passing also means there are at least as many bytes as entries,
			// which bounds the reserve below.
			if (length == 0 || length % count != 0)
				return B_BAD_DATA;
			const size_t entrySize = length / count;
			if (field != nullptr)
				field->entries.reserve(count);
			for (uint32 j = 0; j < count; j++) {
				const uint8* entry = block + size_t(j) * entrySize;
				if (CheckEntry(type, fixed, entry, entrySize, depthLeft, verifyChecksum) != B_OK)
					return B_BAD_DATA;
				if (field != nullptr)
					field->entries.emplace_back(entry, entry + entrySize);
			}
		} else {
			// Each entry has a 4-byte length in front even when it is empty, so a larger count
			// cannot fit and must not reach reserve.
			if (count > length / 4)
				return B_BAD_DATA;
			if (field != nullptr)
				field->entries.reserve(count);
			size_t offset = 0;
			for (uint32 j = 0; j < count; j++) {
				if (length - offset < 4)
					return B_BAD_DATA;
				const size_t entrySize = Load<uint32>(block + offset);
				offset += 4;
				if (length - offset < entrySize)
					return B_BAD_DATA;
				const uint8* entry = block + offset;
				if (CheckEntry(type, fixed, entry, entrySize, depthLeft, verifyChecksum) != B_OK)
					return B_BAD_DATA;
				if (field != nullptr)
					field->entries.emplace_back(entry, entry + entrySize);
				offset += entrySize;
			}
			// The entries must use up the block exactly; leftover bytes make the field invalid.
			if (offset != length)
				return B_BAD_DATA;
		}
		pos += length;
	}
	// Records have to end right at the trailer. Duplicates are looked for once all names are
	// known; the views still point into `data`.
	if (pos != end || HasDuplicate(names))
		return B_BAD_DATA;
	if (fields != nullptr) {
		*what = Load<uint32>(data + 12);
		fields->swap(parsed);
	}
	return B_OK;
}

status_t MessageFormat::Unflatten(const uint8* data, size_t size, uint32* what, FieldList* fields,
                                  bool verifyChecksum)
{
	if (what == nullptr || fields == nullptr)
		return B_BAD_VALUE;
	// The outer message uses up one of the kMaxDepth levels, hence the minus one.
	return Parse(data, size, kMaxDepth - 1, verifyChecksum, what, fields);
}

status_t MessageFormat::Validate(const uint8* data, size_t size, int32 depthLeft,
                                 bool verifyChecksum)
{
	return Parse(data, size, depthLeft, verifyChecksum, nullptr, nullptr);
}

status_t MessageFormat::Read(BDataIO* stream, std::vector<uint8>* bytes)
{
	if (stream == nullptr || bytes == nullptr)
		return B_BAD_VALUE;
	bytes->clear();
	// Reads up to `want` more bytes; B_BAD_DATA when the stream ends first.
	auto readMore = [&](size_t want) -> status_t {
		size_t have = bytes->size();
		bytes->resize(have + want);
		size_t got = 0;
		while (got < want) {
			ssize_t n = stream->Read(bytes->data() + have + got, want - got);
			if (n < 0) {
				bytes->resize(have + got);
				return status_t(n);
			}
			if (n == 0)
				break;
			got += size_t(n);
		}
		// Cuts off the part of the buffer that was never filled, so the size of `bytes` always
		// tells how much arrived.
		bytes->resize(have + got);
		return got == want ? B_OK : B_BAD_DATA;
	};

	status_t status = readMore(sizeof(kMagic));
	// A stream that ends inside the magic falls through to the next test and gives
	// B_NOT_A_MESSAGE; only real read errors return here.
	if (status != B_OK && status != B_BAD_DATA)
		return status;
	if (bytes->size() < sizeof(kMagic) || std::memcmp(bytes->data(), kMagic, sizeof(kMagic)) != 0)
		return B_NOT_A_MESSAGE;
	if ((status = readMore(kHeaderSize - sizeof(kMagic))) != B_OK)
		return status;
	const size_t total = Load<uint32>(bytes->data() + 8);
	if (total < kMinSize || total > kMaxSize)
		return B_BAD_DATA;
	// Grow with what has arrived, never with what the header claims.
	while (bytes->size() < total) {
		// Steps are 64 KiB at first and half of what is already there later on: with 200000 bytes
		// read, the next step is 100000. The minimum with the remainder keeps the read from going
		// past this message's end.
		size_t step = std::max(kReadChunk, bytes->size() / 2);
		if ((status = readMore(std::min(step, total - bytes->size()))) != B_OK)
			return status;
	}
	return B_OK;
}

// Returns one more than the deepest nested message: a plain message gives 1, a message holding a
// plain one gives 2. It checks lengths only to stay inside the data and stops at a bad one without
// reporting it.
int32 MessageFormat::NestingDepth(const uint8* data, size_t size)
{
	if (size < kMinSize)
		return 1;
	int32 deepest = 0;
	const size_t end = size - kTrailerSize;
	size_t pos = kHeaderSize;
	const uint32 fieldCount = Load<uint32>(data + 16);
	for (uint32 i = 0; i < fieldCount && end - pos >= kFieldHeaderSize; i++) {
		const uint8* record = data + pos;
		const type_code type = Load<uint32>(record);
		const size_t length = Load<uint32>(record + 12);
		pos += kFieldHeaderSize + record[5];
		// `pos` may have passed `end` through the name length, so that is tested before the
		// unsigned subtraction.
		if (pos > end || end - pos < length)
			break;
		if (type == B_MESSAGE_TYPE && (record[4] & 1) == 0) {
			size_t offset = 0;
			while (length - offset >= 4) {
				size_t entrySize = Load<uint32>(data + pos + offset);
				offset += 4;
				if (length - offset < entrySize)
					break;
				deepest = std::max(deepest, NestingDepth(data + pos + offset, entrySize));
				offset += entrySize;
			}
		}
		pos += length;
	}
	return deepest + 1;
}

std::vector<uint8> MessageFormat::EncodeRef(const entry_ref& ref)
{
	const size_t nameLength = ref.name != nullptr ? std::strlen(ref.name) : 0;
	std::vector<uint8> entry;
	// Flag, folder, NUL, name, NUL: folder "/a" with name "b" takes 1 + 2 + 1 + 1 + 1 = 6 bytes.
	entry.reserve(1 + ref.directory.size() + 1 + nameLength + 1);
	entry.push_back(ref.name != nullptr ? 1 : 0);
	entry.insert(entry.end(), ref.directory.begin(), ref.directory.end());
	entry.push_back(0);
	if (nameLength > 0)
		entry.insert(entry.end(), ref.name, ref.name + nameLength);
	entry.push_back(0);
	return entry;
}

status_t MessageFormat::DecodeRef(const uint8* data, size_t size, entry_ref* ref)
{
	// The shortest entry is three bytes: the flag and two NULs, for an empty folder and no name.
	if (data == nullptr || size < 3 || data[0] > 1 || data[size - 1] != 0)
		return B_BAD_DATA;
	const char* text = reinterpret_cast<const char*>(data + 1);
	const size_t textSize = size - 2; // without the flag and the final NUL
	// The final NUL is outside the searched range, so a hit is the separator. For "/a" and "b" the
	// text is 4 bytes, the separator sits at 2, and 4 - 2 - 1 leaves one byte of name.
	const void* separator = std::memchr(text, 0, textSize);
	if (separator == nullptr)
		return B_BAD_DATA;
	std::string_view directory(text, size_t(static_cast<const char*>(separator) - text));
	std::string_view name(text + directory.size() + 1, textSize - directory.size() - 1);
	if (name.find('\0') != std::string_view::npos || name.find('/') != std::string_view::npos)
		return B_BAD_DATA;
	if (data[0] == 0 && !name.empty())
		return B_BAD_DATA;
	if (!ValidDirectory(directory))
		return B_BAD_DATA;
	// Reached only after all checks, so bad data never changes the ref; a null `ref` asks for the
	// checks alone.
	if (ref != nullptr) {
		ref->directory.assign(directory);
		// The name's bytes end with the entry's final NUL, so they can be used as a C string.
		if (ref->set_name(data[0] != 0 ? text + directory.size() + 1 : nullptr) != B_OK)
			return B_NO_MEMORY;
	}
	return B_OK;
}

} // namespace kit

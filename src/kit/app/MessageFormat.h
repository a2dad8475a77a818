// MessageFormat: the flattened byte form of a BMessage, and the per-type rules for its entries.
//
// Every integer is little-endian whatever the host; there is no padding or alignment.
//
// Message (version 1):
//   offset  size  contents
//        0     4  magic, the bytes 'P' 'M' 'S' 'G'
//        4     2  version, 1
//        6     2  flags, 0 (any other value is rejected)
//        8     4  total size T of the whole message in bytes, header and checksum included
//       12     4  `what`
//       16     4  field count F
//       20     -  F field records, back to back
//      T-4     4  CRC-32 (zlib's crc32) of bytes 0 .. T-5
//
// Field record:
//        0     4  type code (never B_ANY_TYPE)
//        4     1  flags: bit 0 set for a fixed-size field; the other bits are 0
//        5     1  name length N (0 .. kMaxNameLength)
//        6     2  reserved, 0
//        8     4  entry count C (at least 1: a field without entries does not exist)
//       12     4  data length D
//       16     N  name bytes, no terminating NUL and no NUL inside
//     16+N     D  data: for a fixed-size field C entries of D / C bytes each (D a non-zero
//                 multiple of C); otherwise C times { 4-byte entry length L, L bytes }
//
// Field names are unique within a message; fields and entries keep their order.
//
// Entries, per type (the same rules apply when a value is added, so that everything a message
// holds can be flattened and read back):
//   B_BOOL_TYPE 1 byte, 0 or 1; B_INT8/UINT8 1; B_INT16/UINT16 2; B_INT32/UINT32 4;
//   B_INT64/UINT64 8; B_FLOAT 4 and B_DOUBLE 8 (IEEE 754 bit patterns); B_POINT 8 (x, y floats);
//   B_RECT 16 (left, top, right, bottom floats); B_POINTER 8 (the address, meaningful only in
//   the process that wrote it); B_MESSENGER 8 (looper token, handler token as int32).
//   These are always fixed-size fields.
//   B_STRING_TYPE: the bytes and one terminating NUL, no NUL before it. Variable size.
//   B_REF_TYPE: 1 byte (1 when the ref has a leaf name, else 0), the folder path, NUL, the leaf
//   name, NUL. The folder is empty or absolute without a trailing slash ("/" for the root); the
//   name holds no '/' and is empty when the first byte is 0. Variable size.
//   B_MESSAGE_TYPE: a complete flattened message in this format, checked recursively. Variable.
//   Any other type code: raw bytes; fixed-size fields need entries of at least one byte.
//
// Limits: a message is at most kMaxSize bytes, holds at most kMaxEntries entries (its nested
// messages count separately), names are at most kMaxNameLength bytes, and messages nest at
// most kMaxDepth levels deep (a message without nested messages is one level).
//
// Reading is strict: a wrong magic gives B_NOT_A_MESSAGE; any other inconsistency (version,
// flags, sizes, checksum, counts, names, per-type rules, trailing bytes) gives B_BAD_DATA. A
// stream is read in chunks, so a declared size larger than the data never allocates that size.
#pragma once

#include <cstring>
#include <type_traits>
#include <vector>

#include "DataIO.h"
#include "Message.h"
#include "SupportDefs.h"

struct entry_ref;

namespace kit
{

class MessageFormat
{
public:
	using FieldList = std::vector<BMessage::Field>;

	static constexpr uint8 kMagic[4] = {'P', 'M', 'S', 'G'};
	static constexpr uint16 kVersion = 1;
	static constexpr size_t kHeaderSize = 20;
	static constexpr size_t kFieldHeaderSize = 16;
	static constexpr size_t kTrailerSize = 4;
	static constexpr size_t kMinSize = kHeaderSize + kTrailerSize;
	// Large enough for the clipboard's copy of a 16384 x 16384 B_RGB32 selection.
	static constexpr size_t kMaxSize = size_t(1) << 30;
	static constexpr size_t kMaxEntries = size_t(1) << 18;
	static constexpr size_t kMaxNameLength = 255;
	static constexpr int32 kMaxDepth = 32;
	// Unit of reading from a stream; the buffer grows by at least this much at a time.
	static constexpr size_t kReadChunk = 64 * 1024;

	// The entry size of a fixed-size value type, or 0 for strings, refs, messages and raw data.
	static size_t ValueSize(type_code type);
	// Whether a field of this type is fixed-size; `requested` applies to raw data only.
	static bool IsFixedSize(type_code type, bool requested);

	// Checks one entry of a field of `type` against the rules above. `depthLeft` is the number
	// of nesting levels still allowed below the message that holds the entry.
	static status_t CheckEntry(type_code type, bool fixedSize, const uint8* data, size_t size,
	                           int32 depthLeft = kMaxDepth - 1, bool verifyChecksum = true);

	// Exact size of the flattened form (which may exceed kMaxSize: Flatten then refuses it).
	static size_t FlattenedSize(const FieldList& fields);
	// B_BAD_VALUE when the message breaks a limit of the format.
	static status_t CheckLimits(const FieldList& fields, size_t flattenedSize);
	// Writes exactly FlattenedSize(fields) bytes; B_NO_MEMORY when `size` is smaller.
	static status_t Flatten(uint32 what, const FieldList& fields, uint8* buffer, size_t size);
	static status_t Flatten(uint32 what, const FieldList& fields, BDataIO* stream, size_t* written);

	// Parses exactly `size` bytes. On failure *what and *fields are left untouched.
	// `verifyChecksum` false skips the CRC checks (at every level): only for fuzzing the parser.
	static status_t Unflatten(const uint8* data, size_t size, uint32* what, FieldList* fields,
	                          bool verifyChecksum = true);
	// Checks a flattened message without building it.
	static status_t Validate(const uint8* data, size_t size, int32 depthLeft = kMaxDepth - 1,
	                         bool verifyChecksum = true);
	// Reads one flattened message from a stream: exactly its declared size, nothing after it.
	static status_t Read(BDataIO* stream, std::vector<uint8>* bytes);

	// Nesting depth of a well-formed flattened message (1 without nested messages).
	static int32 NestingDepth(const uint8* data, size_t size);

	// entry_ref entries.
	static std::vector<uint8> EncodeRef(const entry_ref& ref);
	static status_t DecodeRef(const uint8* data, size_t size, entry_ref* ref);

	// Little-endian loads and stores.
	template <typename T> static void Store(uint8* out, T value)
	{
		using U = std::make_unsigned_t<T>;
		U u = U(value);
		for (size_t i = 0; i < sizeof(T); i++)
			out[i] = uint8(u >> (8 * i));
	}
	template <typename T> static T Load(const uint8* in)
	{
		using U = std::make_unsigned_t<T>;
		U u = 0;
		for (size_t i = 0; i < sizeof(T); i++)
			u = U(u | (U(in[i]) << (8 * i)));
		return T(u);
	}

private:
	static status_t Parse(const uint8* data, size_t size, int32 depthLeft, bool verifyChecksum,
	                      uint32* what, FieldList* fields);
};

} // namespace kit

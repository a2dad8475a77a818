// BMessage fields, lookups and flattening. The delivery side (replies, drop information) is in
// MessageDelivery.cpp.
#include "Message.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <concepts>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "EntryRef.h"
#include "MessageFormat.h"
#include "Messenger.h"
#include "MessengerAccess.h"
#include "String.h"

using kit::MessageFormat;

namespace
{

// Typed values are kept in their flattened (little-endian) form, so flattening copies bytes.
void Encode(uint8* out, bool value)
{
	// Exactly 0 or 1 is written, so equal values have equal bytes, which HasSameData relies on
	// when it compares entries.
	out[0] = value ? 1 : 0;
}
// The plain bool overload above wins over this template for bool, which is an integral type as
// well.
template <std::integral T> void Encode(uint8* out, T value)
{
	MessageFormat::Store<T>(out, value);
}
void Encode(uint8* out, float value)
{
	// The bit pattern is kept as it is, so a NaN or a negative zero comes back unchanged.
	MessageFormat::Store<uint32>(out, std::bit_cast<uint32>(value));
}
void Encode(uint8* out, double value)
{
	MessageFormat::Store<uint64>(out, std::bit_cast<uint64>(value));
}
void Encode(uint8* out, BPoint value)
{
	Encode(out, value.x);
	Encode(out + 4, value.y);
}
void Encode(uint8* out, BRect value)
{
	// Four values of 4 bytes each make 16 bytes, the largest typed value; the buffers in AddValue
	// and ReplaceValue are sized for it.
	Encode(out, value.left);
	Encode(out + 4, value.top);
	Encode(out + 8, value.right);
	Encode(out + 12, value.bottom);
}
void Encode(uint8* out, const void* value)
{
	// Widened to 64 bits, so the entry has the same size whatever the pointer size of the
	// platform.
	MessageFormat::Store<uint64>(out, uint64(reinterpret_cast<uintptr_t>(value)));
}
void Encode(uint8* out, const BMessenger& value)
{
	// Two tokens are stored and no object: the looper's at offset 0, the handler's at offset 4.
	// Decode and PrintEntry read them in this order.
	MessageFormat::Store<int32>(out, kit::MessengerAccess::LooperToken(value));
	MessageFormat::Store<int32>(out + 4, kit::MessengerAccess::HandlerToken(value));
}

void Decode(const uint8* in, bool* value)
{
	*value = in[0] != 0;
}
// The type of the output pointer decides how many bytes are read, so it has to match the type code
// the entry was stored under.
template <std::integral T> void Decode(const uint8* in, T* value)
{
	*value = MessageFormat::Load<T>(in);
}
void Decode(const uint8* in, float* value)
{
	*value = std::bit_cast<float>(MessageFormat::Load<uint32>(in));
}
void Decode(const uint8* in, double* value)
{
	*value = std::bit_cast<double>(MessageFormat::Load<uint64>(in));
}
void Decode(const uint8* in, BPoint* value)
{
	Decode(in, &value->x);
	Decode(in + 4, &value->y);
}
void Decode(const uint8* in, BRect* value)
{
	Decode(in, &value->left);
	Decode(in + 4, &value->top);
	Decode(in + 8, &value->right);
	Decode(in + 12, &value->bottom);
}
void Decode(const uint8* in, void** value)
{
	// A pointer field carries an address within this process.
	*value = reinterpret_cast<void*>( // NOLINT(performance-no-int-to-ptr)
	    uintptr_t(MessageFormat::Load<uint64>(in)));
}
void Decode(const uint8* in, BMessenger* value)
{
	*value = kit::MessengerAccess::FromTokens(MessageFormat::Load<int32>(in),
	                                          MessageFormat::Load<int32>(in + 4));
}

// The length is counted in bytes without the terminating NUL. An empty name is accepted, a null
// one is not.
bool ValidName(const char* name)
{
	return name != nullptr && std::strlen(name) <= MessageFormat::kMaxNameLength;
}

// A message's flattened form as a nested entry; B_BAD_VALUE when it would nest too deep.
status_t FlattenNested(const BMessage* message, std::vector<uint8>* entry)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// The buffer is given the exact flattened size first, because Flatten writes into memory the
	// caller provides.
	ssize_t size = message->FlattenedSize();
	entry->resize(size_t(size));
	if (status_t status = message->Flatten(reinterpret_cast<char*>(entry->data()), size);
	    status != B_OK)
		return status;
	// The entry ends up one level deeper once it sits inside its parent, so reaching the limit
	// here is already too deep.
	if (MessageFormat::NestingDepth(entry->data(), entry->size()) >= MessageFormat::kMaxDepth)
		return B_BAD_VALUE;
	return B_OK;
}

} // namespace

// ---- Construction ------------------------------------------------------------------------------

BMessage::BMessage() = default;

BMessage::BMessage(uint32 what_) : what(what_) {}

// Only the code and the fields are taken over. The reply channel, the reply address and the
// delivered and dropped marks of the other message stay with it, so a copy does not stand in for
// the delivered original.
BMessage::BMessage(const BMessage& other) : what(other.what), fFields(other.fFields) {}

BMessage& BMessage::operator=(const BMessage& other)
{
	// The target keeps its own delivery state; just its code and fields are replaced.
	if (this != &other) {
		what = other.what;
		fFields = other.fFields;
	}
	return *this;
}

BMessage::~BMessage()
{
	// May answer a sender that is still waiting for a reply, which is why messages must not be
	// destroyed while a queue mutex is held.
	ClearDelivery();
}

// ---- Private helpers ---------------------------------------------------------------------------

BMessage::Field* BMessage::FindField(const char* name)
{
	// A linear search in the order the fields were added. The name must not be null, so callers
	// check it first. The pointer goes into the field vector and is no longer valid once a field
	// is added or removed.
	for (Field& field : fFields)
		if (field.name == name)
			return &field;
	return nullptr;
}

const BMessage::Field* BMessage::FindField(const char* name) const
{
	for (const Field& field : fFields)
		if (field.name == name)
			return &field;
	return nullptr;
}

// The common way in for typed values, strings, refs and raw data: checks the name, type and bytes,
// then copies them into a new entry. A B_ANY_TYPE field cannot be stored, as that code is the
// wildcard for lookups. Nothing changes when a check fails.
status_t BMessage::AddEntry(const char* name, type_code type, const void* data, size_t size,
                            bool fixed)
{
	if (!ValidName(name) || type == B_ANY_TYPE || (data == nullptr && size > 0))
		return B_BAD_VALUE;
	Field* field = FindField(name);
	// All entries under one name share one type; the name cannot be used for a second type until
	// the field is removed.
	if (field != nullptr && field->type != type)
		return B_BAD_TYPE;
	// The first entry settles whether the field has a fixed size; for later entries the caller's
	// `fixed` is ignored in favour of the field's own setting.
	fixed = field != nullptr ? field->fixedSize : MessageFormat::IsFixedSize(type, fixed);
	const uint8* bytes = static_cast<const uint8*>(data);
	if (MessageFormat::CheckEntry(type, fixed, bytes, size) != B_OK)
		return B_BAD_VALUE;
	return StoreEntry(field, name, type, std::vector<uint8>(bytes, bytes + size), fixed);
}

// Appends an entry that is already encoded, creating the field if `field` is null. `field` must
// come from a lookup made after the last change to the fields, and `name` is read just for a new
// field.
status_t BMessage::StoreEntry(Field* field, const char* name, type_code type,
                              std::vector<uint8>&& entry, bool fixed)
{
	if (field == nullptr) {
		field = &fFields.emplace_back();
		field->name = name;
		field->type = type;
		field->fixedSize = fixed;
	} else if (field->type != type) {
		return B_BAD_TYPE;
	} else if (field->fixedSize && entry.size() != field->entries[0].size()) {
		// The first entry sets the length for a fixed-size field: after one of 4 bytes, one of 8
		// bytes is refused. Reading entries[0] needs a field to have at least one entry, which
		// RemoveData preserves by dropping a field together with its last entry.
		return B_BAD_VALUE;
	}
	field->entries.push_back(std::move(entry));
	return B_OK;
}

// The shared lookup behind the Find, Has and Get methods. Failures are told apart in a set order:
// null name, unknown name, wrong type, then bad index. B_ANY_TYPE accepts a field of whatever
// type.
status_t BMessage::FindEntry(const char* name, type_code type, int32 index, const void** data,
                             size_t* size) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (type != B_ANY_TYPE && field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->entries.size())
		return B_BAD_INDEX;
	const std::vector<uint8>& entry = field->entries[size_t(index)];
	// Points into the message's own storage, so it holds until that entry is replaced or removed
	// or the message changes or goes away. Either output may be null, which is how the Has methods
	// test for presence alone.
	if (data != nullptr)
		*data = entry.data();
	if (size != nullptr)
		*size = entry.size();
	return B_OK;
}

// Overwrites an existing entry and never creates a field or an entry. Unlike FindEntry it has no
// wildcard: the type must be the field's own.
status_t BMessage::ReplaceEntry(const char* name, type_code type, int32 index, const void* data,
                                size_t size)
{
	if (name == nullptr || (data == nullptr && size > 0))
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->entries.size())
		return B_BAD_INDEX;
	const uint8* bytes = static_cast<const uint8*>(data);
	if (MessageFormat::CheckEntry(type, field->fixedSize, bytes, size) != B_OK)
		return B_BAD_VALUE;
	// The new bytes are copied out before the old entry is overwritten, so `data` may point into
	// the very entry being replaced.
	return StoreReplacement(name, type, index, std::vector<uint8>(bytes, bytes + size));
}

// Looks the field up again by name and repeats the checks, since ReplaceMessage comes here
// directly without passing through ReplaceEntry.
status_t BMessage::StoreReplacement(const char* name, type_code type, int32 index,
                                    std::vector<uint8>&& entry)
{
	Field* field = name != nullptr ? FindField(name) : nullptr;
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (field->type != type)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->entries.size())
		return B_BAD_INDEX;
	// This holds even for a field with a single entry: a lone 4-byte entry cannot be replaced by
	// an 8-byte one. The field has to be removed and added again to change its length.
	if (field->fixedSize && entry.size() != field->entries[0].size())
		return B_BAD_VALUE;
	field->entries[size_t(index)] = std::move(entry);
	return B_OK;
}

// Encodes the value into a local buffer and stores as many bytes as the type code calls for. T
// decides what is written and `type` how much is kept, so the two must agree: an int32 of 5 under
// B_INT32_TYPE becomes the bytes 05 00 00 00.
template <typename T> status_t BMessage::AddValue(const char* name, type_code type, const T& value)
{
	uint8 bytes[16];
	Encode(bytes, value);
	return AddEntry(name, type, bytes, MessageFormat::ValueSize(type), true);
}

// Finds the entry and decodes it into `value`, which is left untouched on failure. Decode is given
// no length, so it depends on entries having the size of their type, which is checked when they
// are stored.
template <typename T>
status_t BMessage::FindValue(const char* name, type_code type, int32 index, T* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	size_t size;
	status_t status = FindEntry(name, type, index, &data, &size);
	if (status == B_OK)
		Decode(static_cast<const uint8*>(data), value);
	return status;
}

// Passes no fixed-size flag, unlike AddValue, because the existing field already has its own.
template <typename T>
status_t BMessage::ReplaceValue(const char* name, type_code type, int32 index, const T& value)
{
	uint8 bytes[16];
	Encode(bytes, value);
	return ReplaceEntry(name, type, index, bytes, MessageFormat::ValueSize(type));
}

// ---- Field information -------------------------------------------------------------------------

status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
                           type_code* typeFound, int32* countFound) const
{
	// The index counts fields, and just those of the requested type. With int32 `a`, string `b`
	// and int32 `c`, asking for B_INT32_TYPE at index 1 gives `c`, while B_ANY_TYPE at index 1
	// gives `b`.
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field& field : fFields) {
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		if (seen++ < index)
			continue;
		// The name is the field's own string, not a copy: callers must not write to it, and it
		// stops being valid when the field is renamed or removed.
		if (nameFound != nullptr)
			*nameFound = const_cast<char*>(field.name.c_str());
		if (typeFound != nullptr)
			*typeFound = field.type;
		if (countFound != nullptr)
			*countFound = int32(field.entries.size());
		return B_OK;
	}
	// Also the result when no field has the requested type. Loops that count the index up, such as
	// the one in PrintFields, end on this value.
	return B_BAD_INDEX;
}

// Differs from the next overload just in the type of the last pointer, so a bare nullptr there is
// ambiguous; pass a typed pointer instead. Both outputs are optional.
status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = int32(field->entries.size());
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}

// Counts names, not entries: a field holding three int32 values adds one to the count.
int32 BMessage::CountNames(type_code type) const
{
	if (type == B_ANY_TYPE)
		return int32(fFields.size());
	int32 count = 0;
	for (const Field& field : fFields)
		if (field.type == type)
			count++;
	return count;
}

bool BMessage::IsEmpty() const
{
	return fFields.empty();
}

bool BMessage::IsSystem() const
{
	// A system code is an underscore in the top byte followed by three capital letters: '_ABC'
	// qualifies, while '_AB1' and 'ABCD' do not.
	if (uint8(what >> 24) != '_')
		return false;
	for (int shift = 16; shift >= 0; shift -= 8) {
		uint8 c = uint8(what >> shift);
		if (c < 'A' || c > 'Z')
			return false;
	}
	return true;
}

status_t BMessage::Rename(const char* oldEntry, const char* newEntry)
{
	if (oldEntry == nullptr || !ValidName(newEntry))
		return B_BAD_VALUE;
	Field* field = FindField(oldEntry);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// Has to come before the test for a name in use, as the field would otherwise find itself and
	// renaming it to its own name would fail.
	if (std::strcmp(oldEntry, newEntry) == 0)
		return B_OK;
	if (FindField(newEntry) != nullptr)
		return B_NAME_IN_USE;
	// The field keeps its place and its entries, so the order seen by GetInfo and by an ordered
	// HasSameData does not change.
	field->name = newEntry;
	return B_OK;
}

namespace
{

// Shows a code as four characters, highest byte first, if all of them are printable ASCII, and as
// hex otherwise: 0x41424344 prints as 'ABCD' and 1 as 0x00000001.
void PrintCode(uint32 code)
{
	char c[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
	bool printable = true;
	for (char ch : c)
		printable = printable && ch >= 0x20 && ch < 0x7f;
	if (printable)
		std::printf("'%c%c%c%c'", c[0], c[1], c[2], c[3]);
	else
		std::printf("0x%08" PRIx32, code);
}

// Declared early because the two functions call each other: PrintEntry comes back here for a
// nested message.
void PrintFields(const BMessage& message, int depth);

// Prints one value from its stored bytes. Of `field` just the type is read, so PrintFields can
// pass a field object in which nothing else is set.
void PrintEntry(const BMessage::Field& field, const std::vector<uint8>& entry, int depth)
{
	const uint8* p = entry.data();
	switch (field.type) {
	case B_BOOL_TYPE:
		std::printf("%s", p[0] ? "true" : "false");
		break;
	case B_INT8_TYPE:
		// The cast to int8 restores the sign: a stored 0xff prints as -1 here and as 255 in the
		// unsigned case below.
		std::printf("%d", int(int8(p[0])));
		break;
	case B_UINT8_TYPE:
		std::printf("%u", unsigned(p[0]));
		break;
	case B_INT16_TYPE:
		std::printf("%d", int(MessageFormat::Load<int16>(p)));
		break;
	case B_UINT16_TYPE:
		std::printf("%u", unsigned(MessageFormat::Load<uint16>(p)));
		break;
	case B_INT32_TYPE:
		std::printf("%" PRId32, MessageFormat::Load<int32>(p));
		break;
	case B_UINT32_TYPE:
		std::printf("%" PRIu32, MessageFormat::Load<uint32>(p));
		break;
	case B_INT64_TYPE:
		std::printf("%" PRId64, MessageFormat::Load<int64>(p));
		break;
	case B_UINT64_TYPE:
		std::printf("%" PRIu64, MessageFormat::Load<uint64>(p));
		break;
	case B_FLOAT_TYPE: {
		float f;
		Decode(p, &f);
		// With %g six significant digits are shown, so 1234567 prints as 1.23457e+06; the output
		// is for reading, not for restoring values.
		std::printf("%g", double(f));
		break;
	}
	case B_DOUBLE_TYPE: {
		double d;
		Decode(p, &d);
		std::printf("%g", d);
		break;
	}
	case B_POINT_TYPE: {
		BPoint pt;
		Decode(p, &pt);
		std::printf("BPoint(%g, %g)", double(pt.x), double(pt.y));
		break;
	}
	case B_RECT_TYPE: {
		BRect r;
		Decode(p, &r);
		std::printf("BRect(%g, %g, %g, %g)", double(r.left), double(r.top), double(r.right),
		            double(r.bottom));
		break;
	}
	case B_POINTER_TYPE:
		std::printf("pointer 0x%" PRIx64, MessageFormat::Load<uint64>(p));
		break;
	case B_MESSENGER_TYPE:
		// The raw tokens are printed without building a messenger, so this works whether or not
		// the looper still exists.
		std::printf("BMessenger(looper %" PRId32 ", handler %" PRId32 ")",
		            MessageFormat::Load<int32>(p), MessageFormat::Load<int32>(p + 4));
		break;
	case B_STRING_TYPE:
		// Relies on the terminating NUL that AddString stores as part of the entry.
		std::printf("\"%s\"", reinterpret_cast<const char*>(p));
		break;
	case B_REF_TYPE: {
		entry_ref ref;
		// A ref that cannot be decoded prints nothing after the equals sign, and the same goes for
		// a nested message that cannot be parsed.
		if (MessageFormat::DecodeRef(p, entry.size(), &ref) == B_OK)
			std::printf("entry_ref(\"%s\")", ref.path().c_str());
		break;
	}
	case B_MESSAGE_TYPE: {
		BMessage nested;
		if (nested.Unflatten(reinterpret_cast<const char*>(p), entry.size()) == B_OK) {
			std::printf("BMessage(");
			PrintCode(nested.what);
			std::printf(") {\n");
			// Fields of the nested message are indented one step further, and the closing brace
			// returns to the depth of the line that opened it.
			PrintFields(nested, depth + 1);
			std::printf("%*s}", depth * 4, "");
		}
		break;
	}
	default: {
		std::printf("%zu bytes:", entry.size());
		// At most 16 bytes are shown: an entry of 20 bytes prints its full size, the first 16
		// bytes and then the dots.
		size_t shown = std::min<size_t>(entry.size(), 16);
		for (size_t i = 0; i < shown; i++)
			std::printf(" %02x", p[i]);
		if (shown < entry.size())
			std::printf(" ...");
		break;
	}
	}
}

void PrintFields(const BMessage& message, int depth)
{
	char* name;
	type_code type;
	int32 count;
	// Goes by the index over all fields until GetInfo runs out of them. The message is const and
	// not changed meanwhile, so the name pointer stays good for the inner loop.
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		const void* data;
		ssize_t size;
		for (int32 j = 0; j < count; j++) {
			// The width argument pads an empty string, which gives four spaces for each level:
			// depth 2 prints 8.
			std::printf("%*s%s[%" PRId32 "] ", depth * 4, "", name, j);
			PrintCode(type);
			std::printf(" = ");
			if (message.FindData(name, type, j, &data, &size) == B_OK) {
				BMessage::Field field;
				field.type = type;
				const uint8* bytes = static_cast<const uint8*>(data);
				PrintEntry(field, std::vector<uint8>(bytes, bytes + size), depth);
			}
			std::printf("\n");
		}
	}
}

} // namespace

void BMessage::PrintToStream() const
{
	std::printf("BMessage(");
	PrintCode(what);
	std::printf(") {\n");
	PrintFields(*this, 1);
	std::printf("}\n");
	// Pushes the text out at once, so it is not left in the buffer if the process ends abnormally
	// soon after.
	std::fflush(stdout);
}

// ---- Flattening --------------------------------------------------------------------------------

ssize_t BMessage::FlattenedSize() const
{
	return ssize_t(MessageFormat::FlattenedSize(fFields));
}

// `size` is the room in the buffer; FlattenedSize gives the amount needed. A negative size is
// refused before the cast would turn it into a huge one. Just the code and the fields are written,
// not the delivery state.
status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	return MessageFormat::Flatten(what, fFields, reinterpret_cast<uint8*>(buffer), size_t(size));
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	size_t written = 0;
	status_t status = MessageFormat::Flatten(what, fFields, stream, &written);
	// Set on failure as well, to the count the writer reported up to then.
	if (size != nullptr)
		*size = ssize_t(written);
	return status;
}

// Parses into locals and then takes them over whatever the status, so the old code and fields are
// gone even after a failure. Since the old fields are released last, the buffer stays readable
// during parsing even if it belongs to them. The delivery state is not touched.
status_t BMessage::Unflatten(const char* flatBuffer, size_t size)
{
	uint32 newWhat = 0;
	std::vector<Field> fields;
	status_t status = MessageFormat::Unflatten(reinterpret_cast<const uint8*>(flatBuffer), size,
	                                           &newWhat, &fields);
	what = newWhat;
	fFields.swap(fields);
	return status;
}

status_t BMessage::Unflatten(BDataIO* stream)
{
	std::vector<uint8> bytes;
	status_t status = MessageFormat::Read(stream, &bytes);
	// A failed read empties the message, so old content does not survive here either and cannot be
	// mistaken for what was read.
	if (status != B_OK) {
		what = 0;
		fFields.clear();
		return status;
	}
	return Unflatten(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// ---- Adding ------------------------------------------------------------------------------------

status_t BMessage::AddRect(const char* name, BRect rect)
{
	// Like the other typed adds, appends to the field if the name exists with this type and
	// otherwise creates it.
	return AddValue(name, B_RECT_TYPE, rect);
}
status_t BMessage::AddPoint(const char* name, BPoint point)
{
	return AddValue(name, B_POINT_TYPE, point);
}
status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The terminating NUL is stored as well: "abc" takes 4 bytes and an empty string 1. The field
	// is not of fixed size, so its strings may differ in length.
	return AddEntry(name, B_STRING_TYPE, string, std::strlen(string) + 1, false);
}
status_t BMessage::AddString(const char* name, const BString& string)
{
	// Goes through the C string, so a BString is stored up to its first NUL too.
	return AddString(name, string.String());
}
// Strings are C strings: a std::string is stored up to its first NUL, as FindString will see it.
status_t BMessage::AddString(const char* name, const std::string& string)
{
	return AddString(name, string.c_str());
}
status_t BMessage::AddInt8(const char* name, int8 value)
{
	return AddValue(name, B_INT8_TYPE, value);
}
status_t BMessage::AddUInt8(const char* name, uint8 value)
{
	return AddValue(name, B_UINT8_TYPE, value);
}
status_t BMessage::AddInt16(const char* name, int16 value)
{
	return AddValue(name, B_INT16_TYPE, value);
}
status_t BMessage::AddUInt16(const char* name, uint16 value)
{
	return AddValue(name, B_UINT16_TYPE, value);
}
status_t BMessage::AddInt32(const char* name, int32 value)
{
	// Integer types are not converted into each other: a value added here is found by FindInt32,
	// while FindInt64 under the same name returns B_BAD_TYPE.
	return AddValue(name, B_INT32_TYPE, value);
}
status_t BMessage::AddUInt32(const char* name, uint32 value)
{
	return AddValue(name, B_UINT32_TYPE, value);
}
status_t BMessage::AddInt64(const char* name, int64 value)
{
	return AddValue(name, B_INT64_TYPE, value);
}
status_t BMessage::AddUInt64(const char* name, uint64 value)
{
	return AddValue(name, B_UINT64_TYPE, value);
}
status_t BMessage::AddBool(const char* name, bool value)
{
	return AddValue(name, B_BOOL_TYPE, value);
}
status_t BMessage::AddFloat(const char* name, float value)
{
	return AddValue(name, B_FLOAT_TYPE, value);
}
status_t BMessage::AddDouble(const char* name, double value)
{
	return AddValue(name, B_DOUBLE_TYPE, value);
}
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	// Stores the address alone. What it points to is neither copied nor owned, so it must outlive
	// its use by the receiver; a null pointer is a valid value.
	return AddValue(name, B_POINTER_TYPE, pointer);
}
status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger)
{
	return AddValue(name, B_MESSENGER_TYPE, messenger);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// An encoded ref has no fixed length, so refs of different sizes can share a field.
	std::vector<uint8> entry = MessageFormat::EncodeRef(*ref);
	return AddEntry(name, B_REF_TYPE, entry.data(), entry.size(), false);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (!ValidName(name) || message == nullptr)
		return B_BAD_VALUE;
	// Tested before the message is flattened, so a wrong type costs no flattening and is reported
	// ahead of a nesting error.
	if (const Field* field = FindField(name); field != nullptr && field->type != B_MESSAGE_TYPE)
		return B_BAD_TYPE;
	// Flattened before the field is looked up for storing: `message` may be this message.
	std::vector<uint8> entry;
	if (status_t status = FlattenNested(message, &entry); status != B_OK)
		return status;
	// What is stored is a snapshot: later changes to `message` do not show in this field. It
	// carries the code and fields without the delivery state.
	return StoreEntry(FindField(name), name, B_MESSAGE_TYPE, std::move(entry), false);
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
	if (numBytes < 0)
		return B_BAD_VALUE;
	// Must be worked out before AddEntry, after which the field always exists. A new field is
	// appended at the end, so fFields.back() is the one just created. A `count` of 5000 reserves
	// room for 1024 entries, and more can still be added.
	const bool isNew = ValidName(name) && FindField(name) == nullptr;
	status_t status = AddEntry(name, type, data, size_t(numBytes), isFixedSize);
	// `count` announces how many entries will follow; only a hint, so keep the reservation modest.
	if (status == B_OK && isNew && count > 1)
		fFields.back().entries.reserve(size_t(std::min<int32>(count, 1024)));
	return status;
}

// ---- Removing ----------------------------------------------------------------------------------

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name != name)
			continue;
		// The field exists at this point, so a bad index is reported as such and not as a missing
		// name.
		if (index < 0 || size_t(index) >= it->entries.size())
			return B_BAD_INDEX;
		// Later entries move down by one. To remove several in a loop, go from the highest index
		// down, or keep removing index 0.
		it->entries.erase(it->entries.begin() + index);
		// A field never stays behind without entries: StoreEntry reads entries[0], and the name
		// becomes free for another type. The iterator is not used after the erase.
		if (it->entries.empty())
			fFields.erase(it);
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	// Names are unique within a message, so the search can stop at the first match.
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name == name) {
			fFields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

// Clears the fields alone; `what` and the delivery state stay as they are.
status_t BMessage::MakeEmpty()
{
	fFields.clear();
	return B_OK;
}

// ---- Finding -----------------------------------------------------------------------------------

status_t BMessage::FindRect(const char* name, BRect* rect) const
{
	// The overloads without an index read entry 0, here and in the methods below.
	return FindValue(name, B_RECT_TYPE, 0, rect);
}
status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
	return FindValue(name, B_RECT_TYPE, index, rect);
}
status_t BMessage::FindPoint(const char* name, BPoint* point) const
{
	return FindValue(name, B_POINT_TYPE, 0, point);
}
status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
	return FindValue(name, B_POINT_TYPE, index, point);
}
status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const void* data;
	status_t status = FindEntry(name, B_STRING_TYPE, index, &data, nullptr);
	// The string is not copied: the pointer goes into the message and lasts as long as the entry
	// does. No length is needed, as the stored NUL ends it.
	if (status == B_OK)
		*string = static_cast<const char*>(data);
	return status;
}
status_t BMessage::FindString(const char* name, BString* string) const
{
	return FindString(name, 0, string);
}
status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	const char* found;
	status_t status = FindString(name, index, &found);
	// This overload gives the caller its own string, independent of the message afterwards. On
	// failure it is left as it was.
	if (status == B_OK)
		string->SetTo(found);
	return status;
}
status_t BMessage::FindInt8(const char* name, int8* value) const
{
	return FindValue(name, B_INT8_TYPE, 0, value);
}
status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const
{
	return FindValue(name, B_INT8_TYPE, index, value);
}
status_t BMessage::FindUInt8(const char* name, uint8* value) const
{
	return FindValue(name, B_UINT8_TYPE, 0, value);
}
status_t BMessage::FindUInt8(const char* name, int32 index, uint8* value) const
{
	return FindValue(name, B_UINT8_TYPE, index, value);
}
status_t BMessage::FindInt16(const char* name, int16* value) const
{
	return FindValue(name, B_INT16_TYPE, 0, value);
}
status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const
{
	return FindValue(name, B_INT16_TYPE, index, value);
}
status_t BMessage::FindUInt16(const char* name, uint16* value) const
{
	return FindValue(name, B_UINT16_TYPE, 0, value);
}
status_t BMessage::FindUInt16(const char* name, int32 index, uint16* value) const
{
	return FindValue(name, B_UINT16_TYPE, index, value);
}
status_t BMessage::FindInt32(const char* name, int32* value) const
{
	return FindValue(name, B_INT32_TYPE, 0, value);
}
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	// The type has to match exactly; a field stored as uint32 gives B_BAD_TYPE here, even if its
	// value would fit.
	return FindValue(name, B_INT32_TYPE, index, value);
}
status_t BMessage::FindUInt32(const char* name, uint32* value) const
{
	return FindValue(name, B_UINT32_TYPE, 0, value);
}
status_t BMessage::FindUInt32(const char* name, int32 index, uint32* value) const
{
	return FindValue(name, B_UINT32_TYPE, index, value);
}
status_t BMessage::FindInt64(const char* name, int64* value) const
{
	return FindValue(name, B_INT64_TYPE, 0, value);
}
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const
{
	return FindValue(name, B_INT64_TYPE, index, value);
}
status_t BMessage::FindUInt64(const char* name, uint64* value) const
{
	return FindValue(name, B_UINT64_TYPE, 0, value);
}
status_t BMessage::FindUInt64(const char* name, int32 index, uint64* value) const
{
	return FindValue(name, B_UINT64_TYPE, index, value);
}
status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindValue(name, B_BOOL_TYPE, 0, value);
}
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	return FindValue(name, B_BOOL_TYPE, index, value);
}
status_t BMessage::FindFloat(const char* name, float* value) const
{
	return FindValue(name, B_FLOAT_TYPE, 0, value);
}
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const
{
	return FindValue(name, B_FLOAT_TYPE, index, value);
}
status_t BMessage::FindDouble(const char* name, double* value) const
{
	return FindValue(name, B_DOUBLE_TYPE, 0, value);
}
status_t BMessage::FindDouble(const char* name, int32 index, double* value) const
{
	return FindValue(name, B_DOUBLE_TYPE, index, value);
}
status_t BMessage::FindPointer(const char* name, void** pointer) const
{
	return FindValue(name, B_POINTER_TYPE, 0, pointer);
}
status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const
{
	return FindValue(name, B_POINTER_TYPE, index, pointer);
}
status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const
{
	// The messenger is rebuilt from the two stored tokens at each call, so a successful result
	// says nothing about whether its looper still runs.
	return FindValue(name, B_MESSENGER_TYPE, 0, messenger);
}
status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const
{
	return FindValue(name, B_MESSENGER_TYPE, index, messenger);
}
status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}
status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	const void* data;
	size_t size;
	status_t status = FindEntry(name, B_REF_TYPE, index, &data, &size);
	if (status != B_OK)
		return status;
	// The entry was found, yet decoding can still fail, and then that status is what the caller
	// gets.
	return MessageFormat::DecodeRef(static_cast<const uint8*>(data), size, ref);
}
status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	const void* data;
	size_t size;
	status_t status = FindEntry(name, B_MESSAGE_TYPE, index, &data, &size);
	// If the lookup fails, `message` keeps its content. Once Unflatten is reached, its old code
	// and fields are replaced even when parsing fails.
	if (status != B_OK)
		return status;
	if (message == this) {
		// Unflatten replaces the fields only after parsing, but keep the bytes safe regardless.
		const uint8* bytes = static_cast<const uint8*>(data);
		// In this case the entry lies inside the fields that are about to be replaced.
		std::vector<uint8> copy(bytes, bytes + size);
		return message->Unflatten(reinterpret_cast<const char*>(copy.data()), copy.size());
	}
	return message->Unflatten(static_cast<const char*>(data), size);
}
status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	size_t size = 0;
	// B_ANY_TYPE can be passed to get the bytes of a field without knowing its type. They are in
	// stored form, so numbers are little-endian, and the pointer goes into the message.
	status_t status = FindEntry(name, type, index, data, &size);
	if (status == B_OK && numBytes != nullptr)
		*numBytes = ssize_t(size);
	return status;
}

// ---- Replacing ---------------------------------------------------------------------------------

status_t BMessage::ReplaceRect(const char* name, BRect rect)
{
	// Replaces entry 0, as the other overloads without an index do. A missing field is not
	// created; the result is B_NAME_NOT_FOUND.
	return ReplaceRect(name, 0, rect);
}
status_t BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
	return ReplaceValue(name, B_RECT_TYPE, index, rect);
}
status_t BMessage::ReplacePoint(const char* name, BPoint point)
{
	return ReplacePoint(name, 0, point);
}
status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
	return ReplaceValue(name, B_POINT_TYPE, index, point);
}
status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}
status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The new string may be longer or shorter than the old one, because string fields are not of
	// fixed size.
	return ReplaceEntry(name, B_STRING_TYPE, index, string, std::strlen(string) + 1);
}
status_t BMessage::ReplaceString(const char* name, const BString& string)
{
	return ReplaceString(name, 0, string.String());
}
status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string)
{
	return ReplaceString(name, index, string.String());
}
status_t BMessage::ReplaceInt8(const char* name, int8 value)
{
	return ReplaceInt8(name, 0, value);
}
status_t BMessage::ReplaceInt8(const char* name, int32 index, int8 value)
{
	return ReplaceValue(name, B_INT8_TYPE, index, value);
}
status_t BMessage::ReplaceInt16(const char* name, int16 value)
{
	return ReplaceInt16(name, 0, value);
}
status_t BMessage::ReplaceInt16(const char* name, int32 index, int16 value)
{
	return ReplaceValue(name, B_INT16_TYPE, index, value);
}
status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
	return ReplaceInt32(name, 0, value);
}
status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return ReplaceValue(name, B_INT32_TYPE, index, value);
}
status_t BMessage::ReplaceUInt32(const char* name, uint32 value)
{
	return ReplaceUInt32(name, 0, value);
}
status_t BMessage::ReplaceUInt32(const char* name, int32 index, uint32 value)
{
	return ReplaceValue(name, B_UINT32_TYPE, index, value);
}
status_t BMessage::ReplaceInt64(const char* name, int64 value)
{
	return ReplaceInt64(name, 0, value);
}
status_t BMessage::ReplaceInt64(const char* name, int32 index, int64 value)
{
	return ReplaceValue(name, B_INT64_TYPE, index, value);
}
status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}
status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	return ReplaceValue(name, B_BOOL_TYPE, index, value);
}
status_t BMessage::ReplaceFloat(const char* name, float value)
{
	return ReplaceFloat(name, 0, value);
}
status_t BMessage::ReplaceFloat(const char* name, int32 index, float value)
{
	return ReplaceValue(name, B_FLOAT_TYPE, index, value);
}
status_t BMessage::ReplaceDouble(const char* name, double value)
{
	return ReplaceDouble(name, 0, value);
}
status_t BMessage::ReplaceDouble(const char* name, int32 index, double value)
{
	return ReplaceValue(name, B_DOUBLE_TYPE, index, value);
}
status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return ReplacePointer(name, 0, pointer);
}
status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
	return ReplaceValue(name, B_POINTER_TYPE, index, pointer);
}
status_t BMessage::ReplaceMessenger(const char* name, const BMessenger& messenger)
{
	return ReplaceMessenger(name, 0, messenger);
}
status_t BMessage::ReplaceMessenger(const char* name, int32 index, const BMessenger& messenger)
{
	return ReplaceValue(name, B_MESSENGER_TYPE, index, messenger);
}
status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref)
{
	return ReplaceRef(name, 0, ref);
}
status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// Encoded afresh, and the length may differ from that of the ref it replaces.
	std::vector<uint8> entry = MessageFormat::EncodeRef(*ref);
	return ReplaceEntry(name, B_REF_TYPE, index, entry.data(), entry.size());
}
status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	return ReplaceMessage(name, 0, message);
}
status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
	if (name == nullptr || message == nullptr)
		return B_BAD_VALUE;
	// Name, type and index are tested first, so a call that cannot succeed does not pay for
	// flattening.
	const Field* field = FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (field->type != B_MESSAGE_TYPE)
		return B_BAD_TYPE;
	if (index < 0 || size_t(index) >= field->entries.size())
		return B_BAD_INDEX;
	std::vector<uint8> entry;
	// Flattened in full before the entry is overwritten, so `message` may be this message itself;
	// it is then stored as it was before the change.
	if (status_t status = FlattenNested(message, &entry); status != B_OK)
		return status;
	return StoreReplacement(name, B_MESSAGE_TYPE, index, std::move(entry));
}
status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}
status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes)
{
	// Converted to size_t, a negative count would become an enormous one.
	if (numBytes < 0)
		return B_BAD_VALUE;
	return ReplaceEntry(name, type, index, data, size_t(numBytes));
}

// ---- Presence ----------------------------------------------------------------------------------

bool BMessage::HasSameData(const BMessage& other, bool ignoreFieldOrder, bool deep) const
{
	// Compares fields alone: the `what` codes of these two messages are not looked at, and a
	// caller who cares must compare them. Since names are unique, equal counts plus a match for
	// each field here prove both have the same set of names, so no search the other way is needed.
	if (fFields.size() != other.fFields.size())
		return false;
	for (size_t i = 0; i < fFields.size(); i++) {
		const Field& mine = fFields[i];
		// Without ignoreFieldOrder the fields are matched by position, and the name test below
		// catches a different order.
		const Field* theirs =
		    ignoreFieldOrder ? other.FindField(mine.name.c_str()) : &other.fFields[i];
		if (theirs == nullptr || theirs->name != mine.name || theirs->type != mine.type ||
		    theirs->entries.size() != mine.entries.size())
			return false;
		// The order of entries within a field matters in either mode: 1, 2 is not the same as 2,
		// 1.
		for (size_t j = 0; j < mine.entries.size(); j++) {
			// Comparing parsed messages lets nested fields differ in order when that is to be
			// ignored, where their bytes would differ. Here the nested `what` codes do count, and
			// an entry that cannot be parsed makes the result false.
			if (deep && mine.type == B_MESSAGE_TYPE) {
				BMessage a, b;
				const std::vector<uint8>& ea = mine.entries[j];
				const std::vector<uint8>& eb = theirs->entries[j];
				if (a.Unflatten(reinterpret_cast<const char*>(ea.data()), ea.size()) != B_OK ||
				    b.Unflatten(reinterpret_cast<const char*>(eb.data()), eb.size()) != B_OK ||
				    a.what != b.what || !a.HasSameData(b, ignoreFieldOrder, deep))
					return false;
			} else if (mine.entries[j] != theirs->entries[j]) {
				return false;
			}
		}
	}
	return true;
}

bool BMessage::HasRect(const char* name, int32 index) const
{
	// Each Has method runs the same lookup as its Find method without asking for the data; a null
	// name, another type or an index out of range all give false.
	return FindEntry(name, B_RECT_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasPoint(const char* name, int32 index) const
{
	return FindEntry(name, B_POINT_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasString(const char* name, int32 index) const
{
	return FindEntry(name, B_STRING_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasInt8(const char* name, int32 index) const
{
	return FindEntry(name, B_INT8_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasInt16(const char* name, int32 index) const
{
	return FindEntry(name, B_INT16_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasInt32(const char* name, int32 index) const
{
	return FindEntry(name, B_INT32_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasUInt32(const char* name, int32 index) const
{
	return FindEntry(name, B_UINT32_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasInt64(const char* name, int32 index) const
{
	return FindEntry(name, B_INT64_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasBool(const char* name, int32 index) const
{
	return FindEntry(name, B_BOOL_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasFloat(const char* name, int32 index) const
{
	return FindEntry(name, B_FLOAT_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasDouble(const char* name, int32 index) const
{
	return FindEntry(name, B_DOUBLE_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasPointer(const char* name, int32 index) const
{
	return FindEntry(name, B_POINTER_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasMessenger(const char* name, int32 index) const
{
	return FindEntry(name, B_MESSENGER_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasRef(const char* name, int32 index) const
{
	return FindEntry(name, B_REF_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasMessage(const char* name, int32 index) const
{
	return FindEntry(name, B_MESSAGE_TYPE, index, nullptr, nullptr) == B_OK;
}
bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	// With B_ANY_TYPE this tests for the name and the index alone, whatever the type.
	return FindEntry(name, type, index, nullptr, nullptr) == B_OK;
}

// ---- Convenience getters -----------------------------------------------------------------------

bool BMessage::GetBool(const char* name, bool defaultValue) const
{
	return GetBool(name, 0, defaultValue);
}
bool BMessage::GetBool(const char* name, int32 index, bool defaultValue) const
{
	bool value;
	// `value` is set just on success and not read otherwise. The default stands in for each kind
	// of failure, including a field of another type, so use FindBool to tell a missing value from
	// a stored one.
	return FindBool(name, index, &value) == B_OK ? value : defaultValue;
}
int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	// With two arguments the second is the default; with three it is the index and the default
	// comes last.
	return GetInt32(name, 0, defaultValue);
}
int32 BMessage::GetInt32(const char* name, int32 index, int32 defaultValue) const
{
	int32 value;
	return FindInt32(name, index, &value) == B_OK ? value : defaultValue;
}
int64 BMessage::GetInt64(const char* name, int64 defaultValue) const
{
	int64 value;
	// A field stored as int32 is not widened and gives the default.
	return FindInt64(name, &value) == B_OK ? value : defaultValue;
}
float BMessage::GetFloat(const char* name, float defaultValue) const
{
	float value;
	return FindFloat(name, &value) == B_OK ? value : defaultValue;
}
double BMessage::GetDouble(const char* name, double defaultValue) const
{
	double value;
	return FindDouble(name, &value) == B_OK ? value : defaultValue;
}
const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
	return GetString(name, 0, defaultValue);
}
const char* BMessage::GetString(const char* name, int32 index, const char* defaultValue) const
{
	const char* value;
	// The result is either a pointer into the message or the caller's own default, so it must not
	// be freed and is good just as long as whichever it came from.
	return FindString(name, index, &value) == B_OK ? value : defaultValue;
}
BPoint BMessage::GetPoint(const char* name, const BPoint& defaultValue) const
{
	BPoint value;
	// Returned by value, so the result does not depend on the message or on the default
	// afterwards.
	return FindPoint(name, &value) == B_OK ? value : defaultValue;
}
BRect BMessage::GetRect(const char* name, const BRect& defaultValue) const
{
	BRect value;
	return FindRect(name, &value) == B_OK ? value : defaultValue;
}
void* BMessage::GetPointer(const char* name, const void* defaultValue) const
{
	void* value;
	// The cast drops const from the caller's default so that it fits the return type; a default
	// that points to constant data must not be written through.
	return FindPointer(name, &value) == B_OK ? value : const_cast<void*>(defaultValue);
}

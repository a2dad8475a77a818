// Fuzzes reading flattened messages. Each input is read three ways: as a buffer through the public
// API, from a stream, and with checksums ignored so that mutations reach the structure checks
// behind the CRC. Whatever is accepted must flatten again, read back, and flatten to the same
// bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DataIO.h"
#include "Message.h"
#include "MessageFormat.h"

using kit::MessageFormat;

namespace
{

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

std::vector<uint8> Flat(const BMessage& message)
{
	std::vector<uint8> bytes(size_t(message.FlattenedSize()));
	Check(message.Flatten(reinterpret_cast<char*>(bytes.data()), ssize_t(bytes.size())) == B_OK);
	return bytes;
}

// Touches every entry through the accessors, the nested messages included.
void Walk(const BMessage& message)
{
	char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		Check(count > 0);
		for (int32 j = 0; j < count; j++) {
			const void* data;
			ssize_t size;
			Check(message.FindData(name, type, j, &data, &size) == B_OK);
			if (type == B_MESSAGE_TYPE) {
				BMessage nested;
				Check(message.FindMessage(name, j, &nested) == B_OK);
				Walk(nested);
			} else if (type == B_STRING_TYPE) {
				const char* string;
				Check(message.FindString(name, j, &string) == B_OK);
				Check(std::strlen(string) + 1 == size_t(size));
			}
		}
	}
}

void RoundTrip(const BMessage& message)
{
	Walk(message);
	std::vector<uint8> first = Flat(message);
	BMessage again;
	Check(again.Unflatten(reinterpret_cast<const char*>(first.data()), first.size()) == B_OK);
	Check(again.what == message.what);
	Check(Flat(again) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message;
	if (message.Unflatten(reinterpret_cast<const char*>(data), size) == B_OK)
		RoundTrip(message);
	else
		Check(message.what == 0 && message.IsEmpty());

	BMemoryIO stream(data, size);
	BMessage fromStream;
	if (fromStream.Unflatten(&stream) == B_OK)
		RoundTrip(fromStream);
	else
		Check(fromStream.what == 0 && fromStream.IsEmpty());

	uint32 what = 0;
	MessageFormat::FieldList fields;
	if (MessageFormat::Unflatten(data, size, &what, &fields, false) == B_OK) {
		std::vector<uint8> first(MessageFormat::FlattenedSize(fields));
		Check(MessageFormat::Flatten(what, fields, first.data(), first.size()) == B_OK);
		uint32 what2 = 0;
		MessageFormat::FieldList fields2;
		// Nested messages keep their bytes, checksums included, so read them back unchecked too.
		Check(MessageFormat::Unflatten(first.data(), first.size(), &what2, &fields2, false) ==
		      B_OK);
		std::vector<uint8> second(MessageFormat::FlattenedSize(fields2));
		Check(MessageFormat::Flatten(what2, fields2, second.data(), second.size()) == B_OK);
		Check(first == second);
	}
	return 0;
}

// Fuzz target: a flattened message rebuilt as a bitmap, as a paste from another program would.
// Whatever the bytes, Instantiate either refuses or yields a bitmap whose every byte is readable
// and whose archive rebuilds the same pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

#include "Bitmap.h"
#include "Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The flattened form ends in a CRC-32 of what precedes it; recompute it so that mutations
	// reach the bitmap fields instead of dying at the checksum.
	std::vector<uint8_t> bytes(data, data + size);
	if (bytes.size() >= 8) {
		uLong crc = crc32(0, bytes.data(), uInt(bytes.size() - 4));
		for (int i = 0; i < 4; i++)
			bytes[bytes.size() - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
	}
	BMessage archive;
	if (archive.Unflatten(reinterpret_cast<const char*>(bytes.data()), bytes.size()) != B_OK)
		return 0;
	std::unique_ptr<BArchivable> object(BBitmap::Instantiate(&archive));
	auto* bitmap = dynamic_cast<BBitmap*>(object.get());
	if (bitmap == nullptr)
		return 0;
	if (!bitmap->IsValid() || bitmap->BitsLength() != bitmap->BytesPerRow() * bitmap->Height())
		std::abort();
	// Read every byte (ASan reports any overrun).
	const uint8_t* bits = static_cast<const uint8_t*>(bitmap->Bits());
	volatile uint8_t sum = 0;
	for (int32_t i = 0; i < bitmap->BitsLength(); i++)
		sum = uint8_t(sum + bits[i]);
	BMessage again;
	if (bitmap->Archive(&again, true) != B_OK)
		std::abort();
	std::unique_ptr<BArchivable> copy(BBitmap::Instantiate(&again));
	auto* rebuilt = dynamic_cast<BBitmap*>(copy.get());
	if (rebuilt == nullptr || rebuilt->BitsLength() != bitmap->BitsLength() ||
	    std::memcmp(rebuilt->Bits(), bitmap->Bits(), size_t(bitmap->BitsLength())) != 0)
		std::abort();
	return 0;
}

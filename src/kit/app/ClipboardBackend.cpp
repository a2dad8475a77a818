/*
 * Keeps the process-wide clipboard backend and change listener in two atomic pointers, and
 * supplies fallbacks for a backend whose content is the kit's own. Install() and
 * SetChangeListener() replace the pointers without taking ownership. ClipboardChanged() runs the
 * listener directly on the calling thread. The default Offer() reads the whole content and lets
 * HoldsBitmap() walk its flattened fields.
 */
#include "ClipboardBackend.h"

#include <atomic>
#include <cstring>

#include "MessageFormat.h"
#include "TypeConstants.h"

namespace kit
{

namespace
{
std::atomic<ClipboardBackend*> gBackend{nullptr};
std::atomic<void (*)()> gListener{nullptr};
} // namespace

ClipboardOffer ClipboardBackend::Offer()
{
	ClipboardOffer offer;
	std::string content;
	offer.bitmap = ReadClipboard(&content) == B_OK && HoldsBitmap(content.data(), content.size());
	return offer;
}

status_t ClipboardBackend::Fetch(ClipboardData* data)
{
	(void)data;
	return B_ERROR;
}

ClipboardBackend* ClipboardBackend::Current()
{
	return gBackend.load();
}

void ClipboardBackend::Install(ClipboardBackend* backend)
{
	gBackend.store(backend);
}

void ClipboardBackend::SetChangeListener(void (*listener)())
{
	gListener.store(listener);
}

void ClipboardBackend::ClipboardChanged()
{
	// Loaded once, so that another thread clearing the listener between the test and the call
	// cannot cause a call through NULL.
	if (void (*listener)() = gListener.load())
		listener();
}

bool ClipboardBackend::HoldsBitmap(const char* flattened, size_t size)
{
	// The content may be a large image, and this only decides what to offer: the field records
	// are walked for "class" without reading (or copying) the pixels.
	const auto* data = reinterpret_cast<const uint8*>(flattened);
	if (data == nullptr || size < MessageFormat::kMinSize ||
	    std::memcmp(data, MessageFormat::kMagic, sizeof(MessageFormat::kMagic)) != 0)
		return false;
	const uint32 fields = MessageFormat::Load<uint32>(data + 16);
	size_t at = MessageFormat::kHeaderSize;
	const size_t end = size - MessageFormat::kTrailerSize;
	for (uint32 i = 0; i < fields; i++) {
		if (at > end || end - at < MessageFormat::kFieldHeaderSize)
			return false;
		const uint8* field = data + at;
		const uint32 type = MessageFormat::Load<uint32>(field);
		const size_t nameLength = field[5];
		const uint32 count = MessageFormat::Load<uint32>(field + 8);
		const size_t length = MessageFormat::Load<uint32>(field + 12);
		at += MessageFormat::kFieldHeaderSize;
		// The lengths come from the buffer: each is compared with the space left, since adding
		// them to `at` first could wrap.
		if (end - at < nameLength || end - at - nameLength < length)
			return false;
		const char* name = reinterpret_cast<const char*>(data + at);
		const uint8* value = data + at + nameLength;
		if (nameLength == 5 && std::memcmp(name, "class", 5) == 0) {
			// One string: its length (the NUL included), then "BBitmap" and the NUL.
			static const char kClass[] = "BBitmap";
			// sizeof(kClass) is 8, so the value needs at least 12 bytes: 4 for the stored length
			// and 8 for the text. The first "class" field decides.
			return type == B_STRING_TYPE && count >= 1 && length >= 4 + sizeof(kClass) &&
			       MessageFormat::Load<uint32>(value) == sizeof(kClass) &&
			       std::memcmp(value + 4, kClass, sizeof(kClass)) == 0;
		}
		at += nameLength + length;
	}
	return false;
}

} // namespace kit

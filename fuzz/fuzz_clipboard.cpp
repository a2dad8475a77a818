// Fuzz target: what other programs can put on the system clipboard in front of us. The first byte
// chooses the kind: 0, our own type (a flattened message, its checksum recomputed so that
// mutations reach the fields), which is offered back as a PNG when it holds a bitmap; anything
// else, an image file of any type, decoded into our clipboard content. Whatever the bytes, the
// result is an error or clipboard content that holds a valid bitmap and encodes again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "Bitmap.h"
#include "ClipboardImages.h"
#include "Message.h"
#include "RosterAccess.h"
#include "TranslatorFormats.h"

using kit::ClipboardImages;

namespace
{

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

// The bitmap that clipboard content holds, taken as a paste takes it: at the origin, at a place
// in whole pixels.
std::unique_ptr<BBitmap> Pasted(const std::string& flattened)
{
	BMessage data;
	if (data.Unflatten(flattened.data(), flattened.size()) != B_OK)
		return nullptr;
	BPoint where(0, 0);
	std::unique_ptr<BBitmap> bitmap(ClipboardImages::BitmapOf(&data, &where));
	if (bitmap == nullptr)
		return nullptr;
	Check(bitmap->IsValid() && bitmap->Bounds().LeftTop() == BPoint(0, 0) &&
	      bitmap->BitsLength64() == size_t(bitmap->BytesPerRow()) * size_t(bitmap->Height()));
	Check(std::isfinite(where.x) && std::isfinite(where.y) && where.x == std::floor(where.x) &&
	      where.y == std::floor(where.y));
	return bitmap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool limited = [] {
		kit::RosterAccess::SetDecodeLimitForTesting(16 << 20);
		return true;
	}();
	(void)limited;
	if (size < 1)
		return 0;
	std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
	if (data[0] == 0) {
		if (bytes.size() >= 8) {
			uLong crc =
			    crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size() - 4));
			for (int i = 0; i < 4; i++)
				bytes[bytes.size() - 4 + size_t(i)] = char(uint8_t(crc >> (8 * i)));
		}
		std::unique_ptr<BBitmap> pasted = Pasted(bytes);
		std::string png;
		const status_t encoded = ClipboardImages::ToImageFile(bytes, B_PNG_FORMAT, &png);
		// Offered as a PNG exactly when it holds a bitmap that can be pasted.
		Check((encoded == B_OK) == (pasted != nullptr));
		return 0;
	}
	std::string flattened;
	if (ClipboardImages::FromImageFile(bytes.data(), bytes.size(), &flattened) != B_OK)
		return 0;
	Check(ClipboardImages::HoldsBitmap(flattened));
	std::unique_ptr<BBitmap> pasted = Pasted(flattened);
	Check(pasted != nullptr);
	// Read every pixel (ASan reports any overrun).
	const uint8_t* bits = static_cast<const uint8_t*>(pasted->Bits());
	volatile uint8_t sum = 0;
	for (size_t i = 0; i < pasted->BitsLength64(); i++)
		sum = uint8_t(sum + bits[i]);
	std::string png;
	Check(ClipboardImages::ToImageFile(flattened, B_PNG_FORMAT, &png) == B_OK);
	return 0;
}

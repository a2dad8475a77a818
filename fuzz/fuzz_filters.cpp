// Fuzz target: the scaler and the image processor on small images of any shape. The first bytes
// choose the sizes, the target rectangle, dithering, the colour space, row padding and the CPU
// count; the rest are pixels. Exactly sized rows make any read past an image visible to
// AddressSanitizer; the checks: resampled pixels have a fourth byte of 255, a quarter turn and its
// inverse give back the source, and an inversion applied twice as well.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Bitmap.h"
#include "ImageProcessor.h"
#include "OS.h"
#include "Scaler.h"

namespace
{

std::unique_ptr<BBitmap> Apply(ImageProcessor::operation op, BBitmap* source)
{
	ImageProcessor processor(op, source, BMessenger(), 0);
	processor.Start(false);
	return std::unique_ptr<BBitmap>(processor.DetachBitmap());
}

bool SamePixels(BBitmap* a, BBitmap* b)
{
	if (a->Bounds() != b->Bounds() || a->ColorSpace() != b->ColorSpace())
		return false;
	size_t row = size_t(a->Width()) * size_t(bytes_per_pixel(a->ColorSpace()));
	for (int32 y = 0; y < a->Height(); y++)
		if (std::memcmp(static_cast<uint8*>(a->Bits()) + size_t(y) * a->BytesPerRow(),
		                static_cast<uint8*>(b->Bits()) + size_t(y) * b->BytesPerRow(), row) != 0)
			return false;
	return true;
}

const color_space kSpaces[] = {B_RGB32, B_RGBA32,     B_CMAP8,     B_RGB24,
                               B_RGB16, B_RGBA15_BIG, B_RGB32_BIG, B_GRAY8};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 8)
		return 0;
	int32 w = 1 + data[0] % 48, h = 1 + data[1] % 48;
	int32 dw = 1 + data[2] % 96, dh = 1 + data[3] % 96;
	bool dither = data[4] & 1;
	color_space space = kSpaces[(data[4] >> 1) % 8];
	int32 padding = 4 * ((data[4] >> 4) % 3);
	// Several CPUs (bands on worker threads) for a quarter of the inputs: starting the threads
	// of four filter runs would otherwise cost most of each execution.
	kit_testing::SetCpuCount((data[5] & 0x30) == 0 ? 2 + data[5] % 3 : 1);
	float offset = float(data[6] % 5) - 2.0f;
	data += 8;
	size -= 8;

	BBitmap source(BRect(0, 0, float(w - 1), float(h - 1)), 0, space,
	               bytes_per_row_for(space, w) + padding);
	if (!source.IsValid())
		return 0;
	uint8* bits = static_cast<uint8*>(source.Bits());
	for (size_t k = 0; k < source.BitsLength64(); k++)
		bits[k] = size > 0 ? data[k % size] : uint8(k);

	{
		Scaler scaler(&source,
		              BRect(offset, offset, offset + float(dw - 1), offset + float(dh - 1)),
		              BMessenger(), 0, dither);
		scaler.Start(false);
		BBitmap* dest = scaler.GetBitmap();
		bool scalable = space == B_RGB32 || space == B_RGBA32;
		if ((dest != nullptr) != scalable)
			abort();
		if (dest != nullptr && !dither) {
			for (int32 y = 0; y < dest->Height(); y++)
				for (int32 x = 0; x < dest->Width(); x++)
					if (static_cast<uint8*>(
					        dest->Bits())[size_t(y) * dest->BytesPerRow() + 4 * x + 3] != 255)
						abort();
		}
	}

	std::unique_ptr<BBitmap> turned = Apply(ImageProcessor::kOpRotateCW, &source);
	if (!turned || turned->Width() != h || turned->Height() != w)
		abort();
	std::unique_ptr<BBitmap> back = Apply(ImageProcessor::kOpRotateCCW, turned.get());
	std::unique_ptr<BBitmap> inverted = Apply(ImageProcessor::kOpInvert, &source);
	std::unique_ptr<BBitmap> twice = Apply(ImageProcessor::kOpInvert, inverted.get());
	if (!back || !twice || !SamePixels(back.get(), &source) || !SamePixels(twice.get(), &source))
		abort();
	return 0;
}

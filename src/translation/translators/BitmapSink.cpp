#include "BitmapSink.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

// Large decoded images are written once from end to end; backing them with huge pages saves
// most of the page faults (Linux, where transparent huge pages are enabled on request).
void PreferHugePages(void* bits, size_t length)
{
#ifdef MADV_HUGEPAGE
	constexpr uintptr_t kHuge = uintptr_t(2) << 20;
	if (length < 4 * kHuge)
		return;
	const uintptr_t begin = (reinterpret_cast<uintptr_t>(bits) + kHuge - 1) & ~(kHuge - 1);
	const uintptr_t end = (reinterpret_cast<uintptr_t>(bits) + length) & ~(kHuge - 1);
	if (end > begin)
		madvise(reinterpret_cast<void*>(begin), // NOLINT(performance-no-int-to-ptr): page-aligned
		        end - begin, MADV_HUGEPAGE);
#else
	(void)bits;
	(void)length;
#endif
}

} // namespace

BitmapSink::BitmapSink(BPositionIO* destination) : fDestination(destination)
{
	if (auto* stream = dynamic_cast<BBitmapStream*>(destination); stream != nullptr)
		fObserver = kit::BitmapStreamAccess::Observer(stream);
}

BitmapSink::~BitmapSink()
{
	if (fFinished || fStream == nullptr)
		return;
	// An observer may be showing the rows it was told of: it gets the bitmap instead of it being
	// freed under it.
	BBitmap* bitmap = nullptr;
	if (fObserver != nullptr && fStream->DetachBitmap(&bitmap) == B_OK && bitmap != nullptr)
		fObserver->Abandoned(bitmap);
	else
		fStream->SetSize(0);
}

bool BitmapSink::Fits(int64 width, int64 height, color_space space)
{
	if (width <= 0 || height <= 0 || width > (1 << 24) || height > (1 << 24))
		return false;
	const int32 rowBytes = bytes_per_row_for(space, int32(width));
	if (rowBytes <= 0)
		return false;
	const uint64 total = uint64(rowBytes) * uint64(height);
	return total <= kit::RosterAccess::DecodeLimit() && total <= BBitmap::MaxBitsLength() &&
	       total <= 0xffffffffu;
}

status_t BitmapSink::Begin(int32 width, int32 height, color_space space)
{
	if (fBitmap != nullptr || fDestination == nullptr)
		return B_BAD_VALUE;
	if (!Fits(width, height, space))
		return B_NO_MEMORY;
	const size_t bytes = size_t(bytes_per_row_for(space, width)) * size_t(height);
	if (!fBudget.Reserve(DecodeBudget::kBitmap, bytes))
		return B_NO_MEMORY;
	const BRect bounds(0, 0, float(width - 1), float(height - 1));

	auto* stream = dynamic_cast<BBitmapStream*>(fDestination);
	if (stream != nullptr && kit::BitmapStreamAccess::Bitmap(stream) == nullptr &&
	    stream->Size() == 0) {
		TranslatorBitmap header;
		header.magic = B_TRANSLATOR_BITMAP;
		header.bounds = bounds;
		header.rowBytes = uint32(bytes_per_row_for(space, width));
		header.colors = space;
		header.dataSize = header.rowBytes * uint32(height);
		uint8 bytes[kBitmapStreamHeaderSize];
		EncodeBitmapHeader(header, bytes);
		stream->Seek(0, SEEK_SET);
		ssize_t n = stream->Write(bytes, sizeof(bytes));
		if (n != ssize_t(sizeof(bytes))) {
			stream->SetSize(0);
			return n < 0 ? status_t(n) : B_NO_MEMORY;
		}
		fStream = stream;
		fBitmap = kit::BitmapStreamAccess::Bitmap(stream);
	} else {
		fOwned.reset(new (std::nothrow) BBitmap(bounds, 0, space));
		if (fOwned == nullptr || fOwned->InitCheck() != B_OK || fOwned->Bits() == nullptr)
			return B_NO_MEMORY;
		fBitmap = fOwned.get();
	}
	if (fBitmap == nullptr || fBitmap->Bits() == nullptr)
		return B_NO_MEMORY;
	fBits = static_cast<uint8*>(fBitmap->Bits());
	fBytesPerRow = fBitmap->BytesPerRow();
	PreferHugePages(fBits, fBitmap->BitsLength64());
	fWidth = width;
	fHeight = height;
	// Only a bitmap that will be the stream's own is shown to the observer.
	if (fObserver != nullptr && fStream != nullptr)
		fObserver->Began(fBitmap);
	else
		fObserver = nullptr;
	return B_OK;
}

status_t BitmapSink::Finish()
{
	if (fBitmap == nullptr)
		return B_NO_INIT;
	if (fStream != nullptr) {
		// The pixels are already in the stream's bitmap; leave the stream after its end.
		fStream->Seek(0, SEEK_END);
		fFinished = true;
		return B_OK;
	}
	uint8 bytes[kBitmapStreamHeaderSize];
	EncodeBitmapHeader(BitmapHeaderFor(*fBitmap), bytes);
	status_t status = fDestination->WriteExactly(bytes, sizeof(bytes));
	if (status == B_OK)
		status = fDestination->WriteExactly(fBits, fBitmap->BitsLength64());
	fFinished = status == B_OK;
	return status;
}

void BitmapSink::MakeOpaque()
{
	for (int32 y = 0; y < fHeight; y++) {
		uint8* row = Row(y);
		if constexpr (std::endian::native == std::endian::little) {
			// Whole pixels at a time: the alpha byte is the top byte of a B, G, R, A word.
			uint32* pixels = reinterpret_cast<uint32*>(row);
			for (int32 x = 0; x < fWidth; x++)
				pixels[x] |= 0xff000000u;
		} else {
			for (int32 x = 0; x < fWidth; x++)
				row[size_t(x) * 4 + 3] = 255;
		}
	}
}

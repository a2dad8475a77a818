/*
 * Creates, copies, archives and frees the pixel memory behind a bitmap. The constructors that need
 * fresh memory end in Allocate, which normalises the bounds, picks the row size and sets
 * fInitError to B_OK as its last step. The constructor over given memory adopts the pixels and
 * keeps a release callback instead. Only fRelease records which of the two ways the pixels came,
 * and the destructor goes by it. Code that copies pixels tests IsValid first, because fBits stays
 * null after a failure.
 */
#include "Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Message.h"
#include "OS.h"
#include "PixelMemory.h"

namespace
{

// Largest edge the kit accepts; keeps every pixel coordinate exact in a float.
constexpr int32 kMaxDimension = 1 << 24;

bool DimensionsFor(BRect bounds, int32* width, int32* height)
{
	// A NaN would pass the range test below, since every comparison with it is false, and the cast
	// to int32 is undefined for it.
	if (!bounds.IsValid() || !std::isfinite(bounds.left) || !std::isfinite(bounds.right) ||
	    !std::isfinite(bounds.top) || !std::isfinite(bounds.bottom))
		return false;
	double w = std::ceil(double(bounds.right) - double(bounds.left)) + 1;
	double h = std::ceil(double(bounds.bottom) - double(bounds.top)) + 1;
	if (w < 1 || h < 1 || w > kMaxDimension || h > kMaxDimension)
		return false;
	*width = int32(w);
	*height = int32(h);
	return true;
}

} // namespace

size_t BBitmap::MaxBitsLength()
{
	// Computed once, on the first call. A machine with 8 GiB gets a limit of 2 GiB; one with 128
	// GiB would get 32 and is held to 16.
	static const size_t limit = [] {
		system_info info;
		get_system_info(&info);
		uint64 physical = info.max_pages * info.page_size;
		uint64 quarter = physical / 4;
		const uint64 cap = uint64(16) << 30;
		// A limit of zero would refuse every bitmap, so 1 GiB stands in.
		if (quarter == 0)
			quarter = uint64(1) << 30;
		return size_t(std::min(quarter, cap));
	}();
	return limit;
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space colorSpace, int32 bytesPerRow)
    : fLock("bitmap")
{
	Allocate(bounds, flags, colorSpace, bytesPerRow);
}

BBitmap::BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews, bool needsContiguous)
    : fLock("bitmap")
{
	uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
	               (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
	Allocate(bounds, flags, colorSpace, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(const BBitmap* source, bool acceptsViews, bool needsContiguous) : fLock("bitmap")
{
	if (source == nullptr || !source->IsValid()) {
		fInitError = B_BAD_VALUE;
		return;
	}
	uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) |
	               (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
	// Passing the source's row size gives both buffers the same length, so one memcpy copies
	// everything, row padding included.
	Allocate(source->fBounds, flags, source->fColorSpace, source->fBytesPerRow);
	if (IsValid())
		std::memcpy(fBits, source->fBits, fLength);
}

// The copy owns its pixels and starts with no flags and no views, whatever the source had.
BBitmap::BBitmap(const BBitmap& source) : BBitmap(&source, false, false) {}

BBitmap::BBitmap(BRect bounds, color_space colorSpace, int32 bytesPerRow, void* bits,
                 size_t bitsLength, ReleaseBits release)
    : fLock("bitmap")
{
	int32 width, height;
	const int32 minRow = is_known_color_space(colorSpace) && DimensionsFor(bounds, &width, &height)
	                         ? bytes_per_row_for(colorSpace, width)
	                         : 0;
	// The order of these tests matters: height is set only when minRow is positive, and the last
	// test reads it.
	if (bits == nullptr || !release || minRow <= 0 || bytesPerRow < minRow ||
	    uint64(bytesPerRow) * uint64(height) > bitsLength) {
		fInitError = B_BAD_VALUE;
		// fRelease stays empty on this path, so the destructor cannot run the callback a second
		// time.
		if (release)
			release();
		return;
	}
	fBounds = BRect(0, 0, float(width - 1), float(height - 1));
	fColorSpace = colorSpace;
	fWidth = width;
	fHeight = height;
	fBytesPerRow = bytesPerRow;
	fLength = size_t(bytesPerRow) * size_t(height);
	fBits = static_cast<uint8*>(bits);
	fRelease = std::move(release);
	fInitError = B_OK;
}

BBitmap::BBitmap(BMessage* archive) : fLock("bitmap")
{
	BRect frame;
	int32 space = 0;
	int32 flags = 0;
	int32 rowBytes = 0;
	if (archive == nullptr || archive->FindRect("_frame", &frame) != B_OK ||
	    archive->FindInt32("_cspace", &space) != B_OK) {
		fInitError = B_BAD_VALUE;
		return;
	}
	if (archive->FindInt32("_bmflags", &flags) != B_OK)
		flags = 0;
	if (archive->FindInt32("_rowbytes", &rowBytes) != B_OK)
		rowBytes = B_ANY_BYTES_PER_ROW;
	color_space colorSpace = color_space(uint32(space));
	int32 width, height;
	// Allocate repeats these checks, but the width and height are needed here already to work out
	// how much pixel data the archive must hold.
	if (!is_known_color_space(colorSpace) || !DimensionsFor(frame, &width, &height)) {
		fInitError = B_BAD_VALUE;
		return;
	}
	int32 minRow = bytes_per_row_for(colorSpace, width);
	if (minRow == 0 || (rowBytes != B_ANY_BYTES_PER_ROW && rowBytes < minRow)) {
		fInitError = B_BAD_VALUE;
		return;
	}
	// A 10 by 4 frame with 40-byte rows must come with exactly 160 bytes of data.
	int32 row = rowBytes == B_ANY_BYTES_PER_ROW ? minRow : rowBytes;
	const void* data = nullptr;
	ssize_t dataSize = 0;
	// The pixels must be there and be exactly the rows the frame and row size describe; anything
	// else is a damaged or foreign archive. Requiring them also bounds the allocation by the size
	// of the archive itself.
	if (archive->FindData("_data", B_RAW_TYPE, &data, &dataSize) != B_OK ||
	    uint64(dataSize) != uint64(row) * uint64(height)) {
		fInitError = B_BAD_VALUE;
		return;
	}
	// Only the flags that make sense for a copy are kept.
	uint32 keep = uint32(flags) & (B_BITMAP_ACCEPTS_VIEWS | B_BITMAP_IS_CONTIGUOUS);
	// The row size is passed on explicitly so that fLength equals the data size just checked; the
	// memcpy relies on that.
	Allocate(frame, keep, colorSpace, row);
	if (IsValid())
		std::memcpy(fBits, data, fLength);
}

// The caller gets either a valid bitmap, which it then owns, or null; a half-made one is deleted
// here.
BArchivable* BBitmap::Instantiate(BMessage* archive)
{
	if (!validate_instantiation(archive, "BBitmap"))
		return nullptr;
	auto* bitmap = new (std::nothrow) BBitmap(archive);
	if (bitmap != nullptr && !bitmap->IsValid()) {
		delete bitmap;
		return nullptr;
	}
	return bitmap;
}

status_t BBitmap::Archive(BMessage* into, bool deep) const
{
	if (into == nullptr)
		return B_BAD_VALUE;
	if (!IsValid())
		return B_NO_INIT;
	// The first error skips the remaining fields and is returned, which leaves the fields added so
	// far in the message.
	status_t err = into->AddString("class", "BBitmap");
	if (err == B_OK)
		err = into->AddRect("_frame", fBounds);
	if (err == B_OK)
		err = into->AddInt32("_cspace", int32(fColorSpace));
	if (err == B_OK)
		err = into->AddInt32("_bmflags", int32(fFlags & ~uint32(B_BITMAP_ACCEPTS_VIEWS)));
	if (err == B_OK)
		err = into->AddInt32("_rowbytes", fBytesPerRow);
	if (err == B_OK && deep)
		err = into->AddData("_data", B_RAW_TYPE, fBits, ssize_t(fLength), false);
	return err;
}

// Every early return leaves fBits null and the width, height and length at zero, with the reason
// in fInitError. It must run at most once per bitmap, as it does not free earlier pixels.
void BBitmap::Allocate(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
	fBounds = bounds;
	fColorSpace = space;
	fFlags = flags;
	int32 width, height;
	if (!is_known_color_space(space) || !DimensionsFor(bounds, &width, &height)) {
		fInitError = B_BAD_VALUE;
		return;
	}
	// Whatever the frame asked for (an origin elsewhere, fractional edges from an archive), the
	// bitmap's own bounds start at the origin and cover whole pixels.
	fBounds = BRect(0, 0, float(width - 1), float(height - 1));
	int32 minRow = bytes_per_row_for(space, width);
	if (minRow == 0) {
		fInitError = B_NO_MEMORY;
		return;
	}
	if (bytesPerRow != B_ANY_BYTES_PER_ROW && bytesPerRow < minRow) {
		fInitError = B_BAD_VALUE;
		return;
	}
	int32 row = bytesPerRow == B_ANY_BYTES_PER_ROW ? minRow : bytesPerRow;
	uint64 length = uint64(row) * uint64(height);
	// The second bound, 2147483647 * 8, is 8 bytes short of 16 GiB, so it matters only when
	// MaxBitsLength is at its cap.
	if (length > MaxBitsLength() || length > uint64(INT32_MAX) * 8) {
		fInitError = B_NO_MEMORY;
		return;
	}
	// Zeroed pages, handed out lazily by the kernel: large bitmaps cost nothing until written,
	// and go back to the system the moment they are deleted.
	fBits = static_cast<uint8*>(kit::PixelMemory::Allocate(size_t(length)));
	if (fBits == nullptr) {
		fInitError = B_NO_MEMORY;
		return;
	}
	// In B_GRAY1 and B_CMAP8 the bytes hold packed bits or palette indexes, not intensities, so
	// both stay zeroed despite the flag.
	if ((flags & B_BITMAP_CLEAR_TO_WHITE) && space != B_GRAY1 && space != B_CMAP8)
		std::memset(fBits, 0xff, size_t(length));
	fWidth = width;
	fHeight = height;
	fBytesPerRow = row;
	fLength = size_t(length);
	fInitError = B_OK;
}

BBitmap::~BBitmap()
{
	// The offscreen window must go before the pixels, since its painter may draw straight into
	// them.
	DestroyOffscreenWindow();
	if (fRelease)
		fRelease();
	else
		kit::PixelMemory::Free(fBits, fLength);
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space colorSpace)
{
	if (!IsValid() || data == nullptr || length <= 0 || offset < 0 || size_t(offset) >= fLength)
		return;
	if (colorSpace != fColorSpace)
		return; // converting copies go through ImportBits or the drawing engine
	// Input past the end is cut off: with 160 bytes of pixels, 20 bytes at offset 150 copy only
	// 10.
	size_t n = std::min(size_t(length), fLength - size_t(offset));
	std::memcpy(fBits + offset, data, n);
}

status_t BBitmap::ImportBits(const BBitmap* source)
{
	if (!IsValid() || source == nullptr || !source->IsValid())
		return B_BAD_VALUE;
	int32 width = std::min(fWidth, source->fWidth);
	int32 height = std::min(fHeight, source->fHeight);
	// Two different spaces pass only when both use 4 bytes per pixel and agree in bit 0x1000.
	bool both32 = bytes_per_pixel(fColorSpace) == 4 && bytes_per_pixel(source->fColorSpace) == 4 &&
	              ((fColorSpace ^ source->fColorSpace) & 0x1000) == 0;
	if (source->fColorSpace != fColorSpace && !both32)
		return B_BAD_TYPE;
	// The copy stops at the narrower image so that the rest of a wider target row survives: 10
	// pixels into 6 at 4 bytes each copy 24 bytes per row. B_GRAY1 has several pixels in a byte,
	// so its length comes from the row sizes alone.
	size_t rowLength = size_t(std::min(fBytesPerRow, source->fBytesPerRow));
	if (fColorSpace != B_GRAY1)
		rowLength = std::min(rowLength, size_t(width) * size_t(bytes_per_pixel(fColorSpace)));
	for (int32 y = 0; y < height; y++)
		std::memcpy(fBits + size_t(y) * fBytesPerRow,
		            source->fBits + size_t(y) * source->fBytesPerRow, rowLength);
	// RGB32 has no alpha: importing it into RGBA32 makes every pixel opaque.
	if (fColorSpace == B_RGBA32 && source->fColorSpace == B_RGB32) {
		for (int32 y = 0; y < height; y++) {
			uint8* row = fBits + size_t(y) * fBytesPerRow;
			for (int32 x = 0; x < width; x++)
				row[x * 4 + 3] = 255;
		}
	}
	return B_OK;
}

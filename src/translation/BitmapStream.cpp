/*
 * Presents a bitmap as header bytes followed by pixels, and builds a bitmap from the same bytes
 * when they are written in. Whether fBitmap is null decides the state: while it is, WriteAt
 * gathers bytes in fHeaderBytes, and once the header is full AllocateFromHeader decodes it and
 * creates the bitmap. From then on WriteAt copies pixels straight into the bitmap and ReadAt
 * serves both parts. fHeader, fHeaderBytes and fHeaderFilled must stay in step with fBitmap, so
 * DetachBitmap and SetSize(0) reset the header state along with it.
 */
#include "BitmapStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

// Shifts rather than a memory copy make the byte order the same on any host.
void PutBE32(uint8* p, uint32 v)
{
	p[0] = uint8(v >> 24);
	p[1] = uint8(v >> 16);
	p[2] = uint8(v >> 8);
	p[3] = uint8(v);
}

uint32 GetBE32(const uint8* p)
{
	return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
}

// Stores the float's bit pattern, not its value converted to an integer: 1.0f is written as 3F 80
// 00 00. memcpy is the well-defined way to reinterpret the bits.
void PutFloat(uint8* p, float f)
{
	uint32 v;
	std::memcpy(&v, &f, 4);
	PutBE32(p, v);
}

float GetFloat(const uint8* p)
{
	uint32 v = GetBE32(p);
	float f;
	std::memcpy(&f, &v, 4);
	return f;
}

// The longest side a bitmap stream may describe; larger sides are refused before any
// multiplication can overflow.
constexpr float kMaxSide = float(1 << 24);

} // namespace

void EncodeBitmapHeader(const TranslatorBitmap& header, uint8 out[kBitmapStreamHeaderSize])
{
	PutBE32(out + 0, header.magic);
	PutFloat(out + 4, header.bounds.left);
	PutFloat(out + 8, header.bounds.top);
	PutFloat(out + 12, header.bounds.right);
	PutFloat(out + 16, header.bounds.bottom);
	PutBE32(out + 20, header.rowBytes);
	PutBE32(out + 24, uint32(header.colors));
	PutBE32(out + 28, header.dataSize);
}

// Works on a local copy and fills *header only after every check has passed, so a failure leaves
// the caller's struct as it was.
status_t DecodeBitmapHeader(const uint8 in[kBitmapStreamHeaderSize], TranslatorBitmap* header)
{
	TranslatorBitmap h;
	h.magic = GetBE32(in);
	if (h.magic != B_TRANSLATOR_BITMAP)
		return B_NO_TRANSLATOR;
	h.bounds = BRect(GetFloat(in + 4), GetFloat(in + 8), GetFloat(in + 12), GetFloat(in + 16));
	h.rowBytes = GetBE32(in + 20);
	h.colors = color_space(GetBE32(in + 24));
	h.dataSize = GetBE32(in + 28);

	// These checks must come before the conversions to integers below, because converting a NaN or
	// an out-of-range float is undefined.
	const float edges[4] = {h.bounds.left, h.bounds.top, h.bounds.right, h.bounds.bottom};
	for (float e : edges)
		if (!std::isfinite(e) || std::floor(e) != e || std::fabs(e) > kMaxSide)
			return B_ILLEGAL_DATA;
	if (h.bounds.left != 0 || h.bounds.top != 0)
		return B_ILLEGAL_DATA;
	if (h.bounds.right < 0 || h.bounds.bottom < 0)
		return B_ILLEGAL_DATA;
	if (!is_known_color_space(h.colors))
		return B_ILLEGAL_DATA;
	// Bounds are inclusive, so a right edge of 99 means a width of 100.
	const uint64 width = uint64(h.bounds.right) + 1;
	const uint64 height = uint64(h.bounds.bottom) + 1;
	const int32 bpp = bytes_per_pixel(h.colors);
	// One-bit rows round up to whole bytes: 10 pixels need (10 + 7) / 8 = 2 bytes.
	const uint64 packed = h.colors == B_GRAY1 ? (width + 7) / 8 : width * uint64(bpp);
	if (packed == 0 || h.rowBytes < packed)
		return B_ILLEGAL_DATA;
	// The product is taken in 64 bits so that it cannot wrap round and match a small dataSize by
	// accident. Later code relies on this equality to bound pixel offsets.
	if (uint64(h.rowBytes) * height != uint64(h.dataSize))
		return B_ILLEGAL_DATA;
	*header = h;
	return B_OK;
}

TranslatorBitmap BitmapHeaderFor(const BBitmap& bitmap)
{
	TranslatorBitmap h;
	h.magic = B_TRANSLATOR_BITMAP;
	h.bounds = bitmap.Bounds();
	h.rowBytes = uint32(bitmap.BytesPerRow());
	h.colors = bitmap.ColorSpace();
	h.dataSize = uint32(bitmap.BitsLength64());
	return h;
}

BBitmapStream::BBitmapStream(BBitmap* bitmap) : fBitmap(bitmap)
{
	if (fBitmap != nullptr) {
		fHeader = BitmapHeaderFor(*fBitmap);
		EncodeBitmapHeader(fHeader, fHeaderBytes);
		fHeaderFilled = kBitmapStreamHeaderSize;
	}
}

BBitmapStream::~BBitmapStream()
{
	delete fBitmap;
}

off_t BBitmapStream::Size() const
{
	if (fBitmap != nullptr)
		return off_t(kBitmapStreamHeaderSize) + off_t(fHeader.dataSize);
	// While a header is being collected the size is the bytes received so far, though ReadAt
	// returns nothing until the bitmap exists.
	return off_t(fHeaderFilled);
}

status_t BBitmapStream::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = Size();
	return B_OK;
}

ssize_t BBitmapStream::ReadAt(off_t position, void* buffer, size_t size)
{
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	if (fBitmap == nullptr)
		return 0;
	const off_t end = Size();
	if (position >= end || size == 0)
		return 0;
	size_t count = size_t(std::min<off_t>(off_t(size), end - position));
	uint8* out = static_cast<uint8*>(buffer);
	size_t done = 0;
	// A read may straddle header and pixels: 10 bytes from position 30 take 2 header bytes here,
	// then 8 bytes from pixel offset 30 + 2 - 32 = 0.
	if (position < off_t(kBitmapStreamHeaderSize)) {
		size_t n = std::min(count, kBitmapStreamHeaderSize - size_t(position));
		std::memcpy(out, fHeaderBytes + position, n);
		done = n;
	}
	if (done < count) {
		const uint8* bits = static_cast<const uint8*>(fBitmap->Bits());
		if (bits == nullptr)
			return done > 0 ? ssize_t(done) : ssize_t(B_NO_INIT);
		size_t offset = size_t(position) + done - kBitmapStreamHeaderSize;
		std::memcpy(out + done, bits + offset, count - done);
		done = count;
	}
	return ssize_t(done);
}

status_t BBitmapStream::AllocateFromHeader()
{
	TranslatorBitmap h;
	status_t status = DecodeBitmapHeader(fHeaderBytes, &h);
	if (status != B_OK)
		return status;
	// Checked before anything is allocated, since a 32-byte header can ask for gigabytes.
	if (size_t(h.dataSize) > kit::RosterAccess::DecodeLimit())
		return B_NO_MEMORY;
	// A spare of the same shape is used as it is: its memory is already the process's, so the
	// next frame of an animation costs no new pages. Its old pixels are cleared as a new
	// bitmap's would be.
	if (fSpare != nullptr && fSpare->Bounds() == h.bounds && fSpare->ColorSpace() == h.colors &&
	    uint32(fSpare->BytesPerRow()) == h.rowBytes) {
		std::memset(fSpare->Bits(), 0, fSpare->BitsLength64());
		// Ownership passes from the spare to fBitmap, leaving fSpare empty.
		fBitmap = fSpare.release();
		fHeader = h;
		return B_OK;
	}
	// A spare of another shape goes before the new bitmap is made.
	fSpare.reset();
	auto* bitmap = new (std::nothrow) BBitmap(h.bounds, 0, h.colors, int32(h.rowBytes));
	if (bitmap == nullptr)
		return B_NO_MEMORY;
	// The row length must be exactly the header's, because WriteAt copies pixels by plain byte
	// offset. With any other padding, rows would land in the wrong place.
	if (bitmap->InitCheck() != B_OK || bitmap->Bits() == nullptr ||
	    uint32(bitmap->BytesPerRow()) != h.rowBytes) {
		status = bitmap->InitCheck() != B_OK ? bitmap->InitCheck() : B_NO_MEMORY;
		delete bitmap;
		return status;
	}
	// Set only on success, so after a failure fBitmap is still null and WriteAt can begin a new
	// header.
	fBitmap = bitmap;
	fHeader = h;
	return B_OK;
}

ssize_t BBitmapStream::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	const uint8* in = static_cast<const uint8*>(buffer);
	size_t done = 0;
	if (fBitmap == nullptr) {
		// Collecting the header: it must come in order, from its first byte.
		if (position != off_t(fHeaderFilled))
			return B_BAD_VALUE;
		// Takes no more than the header still lacks; what is left of the buffer is handled as
		// pixels further down.
		size_t n = std::min(size, kBitmapStreamHeaderSize - fHeaderFilled);
		std::memcpy(fHeaderBytes + fHeaderFilled, in, n);
		fHeaderFilled += n;
		done = n;
		if (fHeaderFilled < kBitmapStreamHeaderSize)
			return ssize_t(done);
		status_t status = AllocateFromHeader();
		if (status != B_OK) {
			// The next write must start again at position 0 with a complete header.
			fHeaderFilled = 0;
			return status;
		}
		// A first write of 100 bytes goes on from here with position 32 and done 32, leaving 68
		// bytes for the pixels.
		position += off_t(n);
		if (done == size)
			return ssize_t(done);
	}
	// The header of an existing bitmap can only be rewritten with the same bytes.
	if (position < off_t(kBitmapStreamHeaderSize)) {
		size_t n = std::min(size - done, kBitmapStreamHeaderSize - size_t(position));
		if (std::memcmp(fHeaderBytes + position, in + done, n) != 0)
			return done > 0 ? ssize_t(done) : ssize_t(B_NOT_ALLOWED);
		done += n;
		position += off_t(n);
	}
	if (done < size) {
		// Pixels beyond the end are not stored: a write that crosses it returns a short count, and
		// one that starts there fails with B_DEVICE_FULL.
		const off_t end = Size();
		if (position >= end)
			return done > 0 ? ssize_t(done) : ssize_t(B_DEVICE_FULL);
		uint8* bits = static_cast<uint8*>(fBitmap->Bits());
		if (bits == nullptr)
			return done > 0 ? ssize_t(done) : ssize_t(B_NO_INIT);
		size_t n = size_t(std::min<off_t>(off_t(size - done), end - position));
		std::memcpy(bits + (position - off_t(kBitmapStreamHeaderSize)), in + done, n);
		done += n;
	}
	return ssize_t(done);
}

// A target past the end is accepted, and ReadAt returns 0 there. A failed seek leaves fPosition
// unchanged.
off_t BBitmapStream::Seek(off_t position, uint32 seekMode)
{
	off_t base = 0;
	switch (seekMode) {
	case SEEK_SET:
		break;
	case SEEK_CUR:
		base = fPosition;
		break;
	case SEEK_END:
		base = Size();
		break;
	default:
		return B_BAD_VALUE;
	}
	off_t target = base + position;
	if (target < 0)
		return B_BAD_VALUE;
	fPosition = target;
	return fPosition;
}

status_t BBitmapStream::SetSize(off_t size)
{
	// Asking for the size the stream already has succeeds without doing anything.
	if (size != 0)
		return size == Size() ? B_OK : B_NOT_ALLOWED;
	delete fBitmap;
	fBitmap = nullptr;
	fHeaderFilled = 0;
	fHeader = TranslatorBitmap{};
	fPosition = 0;
	return B_OK;
}

// Clearing fBitmap is what transfers ownership, as the destructor would otherwise delete the
// caller's bitmap. With fHeaderFilled back at 0, the next write starts a new header.
status_t BBitmapStream::DetachBitmap(BBitmap** outBitmap)
{
	if (outBitmap == nullptr)
		return B_BAD_VALUE;
	if (fBitmap == nullptr)
		return B_ERROR;
	*outBitmap = fBitmap;
	fBitmap = nullptr;
	fHeaderFilled = 0;
	fHeader = TranslatorBitmap{};
	fPosition = 0;
	return B_OK;
}

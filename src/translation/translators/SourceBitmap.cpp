/*
 * Brings a bitmap-stream source to the two colour spaces the encoders read. Load borrows the
 * bitmap of a BBitmapStream or reads header and pixels into fOwned; a bitmap in another space is
 * then converted row by row into fConverted. fBitmap points at whichever holds the result and is
 * set as the last step, so a Load that fails leaves it as it was. IsBitmapStream makes the same
 * header check without moving the source.
 */
#include "SourceBitmap.h"

#include <new>

#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "RosterAccess.h"
#include "SystemPalette.h"
#include "TranslatorRoster.h"

namespace
{

bool HasAlphaChannel(color_space space)
{
	return space == B_RGBA32 || space == B_RGBA32_BIG || space == B_RGBA15 || space == B_RGBA15_BIG;
}

status_t ReadHeader(BPositionIO* source, TranslatorBitmap* header)
{
	uint8 bytes[kBitmapStreamHeaderSize];
	size_t got = 0;
	status_t status = source->ReadExactly(bytes, sizeof(bytes), &got);
	// Fewer than four bytes are too little to recognise the format, so another translator may try;
	// a longer but incomplete header counts as damage.
	if (status != B_OK)
		return got == 0 || got < 4 ? B_NO_TRANSLATOR : B_ILLEGAL_DATA;
	return DecodeBitmapHeader(bytes, header);
}

// Widens an n-bit channel to 8 bits by repeating its bits.
inline uint8 Widen(uint32 v, int bits)
{
	// Copying the top bits into the low ones makes full scale reach 255: 5-bit 31 gives 248 | 7 =
	// 255, and 16 gives 128 | 4 = 132. A plain shift would stop at 248. `v` must already be masked
	// to `bits`.
	return bits == 5   ? uint8((v << 3) | (v >> 2))
	       : bits == 6 ? uint8((v << 2) | (v >> 4))
	                   : uint8(v * 255);
}

// Converts one row of `space` pixels into BGRA; false for spaces the encoders do not take.
bool ConvertRow(color_space space, const uint8* in, uint8* out, int32 width)
{
	for (int32 x = 0; x < width; x++, out += 4) {
		uint8 r, g, b, a = 255;
		switch (space) {
		// The big-endian layouts store A, R, G, B; without alpha the first byte is padding and is
		// ignored.
		case B_RGB32_BIG:
		case B_RGBA32_BIG: {
			const uint8* p = in + size_t(x) * 4;
			a = space == B_RGBA32_BIG ? p[0] : 255;
			r = p[1];
			g = p[2];
			b = p[3];
			break;
		}
		case B_RGB24:
		case B_RGB24_BIG: {
			const uint8* p = in + size_t(x) * 3;
			b = space == B_RGB24 ? p[0] : p[2];
			g = p[1];
			r = space == B_RGB24 ? p[2] : p[0];
			break;
		}
		case B_RGB16:
		case B_RGB16_BIG:
		case B_RGB15:
		case B_RGB15_BIG:
		case B_RGBA15:
		case B_RGBA15_BIG: {
			const uint8* p = in + size_t(x) * 2;
			const bool big = space == B_RGB16_BIG || space == B_RGB15_BIG || space == B_RGBA15_BIG;
			// Assembled byte by byte, so the result does not depend on the host's byte order.
			// Little-endian 00 F8 gives 0xF800: red 31, widened to 255, with green and blue 0.
			const uint32 v = big ? (uint32(p[0]) << 8) | p[1] : (uint32(p[1]) << 8) | p[0];
			if (space == B_RGB16 || space == B_RGB16_BIG) {
				r = Widen(v >> 11, 5);
				g = Widen((v >> 5) & 0x3f, 6);
				b = Widen(v & 0x1f, 5);
			} else {
				r = Widen((v >> 10) & 0x1f, 5);
				g = Widen((v >> 5) & 0x1f, 5);
				b = Widen(v & 0x1f, 5);
				if (space != B_RGB15 && space != B_RGB15_BIG)
					a = (v & 0x8000) ? 255 : 0;
			}
			break;
		}
		case B_GRAY8:
			r = g = b = in[x];
			break;
		case B_CMAP8: {
			rgb_color c = kit::ColorForIndex(in[x]);
			r = c.red;
			g = c.green;
			b = c.blue;
			break;
		}
		case B_GRAY1:
			// The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
			r = g = b = ((in[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255; // set bits are black
			break;
		default:
			return false;
		}
		out[0] = b;
		out[1] = g;
		out[2] = r;
		out[3] = a;
	}
	return true;
}

} // namespace

bool SourceBitmap::IsBitmapStream(BPositionIO* source)
{
	const off_t start = source->Position();
	TranslatorBitmap header;
	const bool ok = ReadHeader(source, &header) == B_OK;
	// Needed after a failed read too, since ReadHeader may have consumed part of the header.
	source->Seek(start, SEEK_SET);
	return ok;
}

bool SourceBitmap::HasAlpha() const
{
	return fBitmap != nullptr && fBitmap->ColorSpace() == B_RGBA32;
}

status_t SourceBitmap::Load(BPositionIO* source)
{
	const BBitmap* bitmap = nullptr;
	auto* stream = dynamic_cast<BBitmapStream*>(source);
	// The bitmap stands for the stream read from its start, so it is borrowed only at position 0;
	// from elsewhere the bytes are parsed like those of any stream.
	if (stream != nullptr && kit::BitmapStreamAccess::Bitmap(stream) != nullptr &&
	    stream->Position() == 0 && kit::BitmapStreamAccess::Bitmap(stream)->IsValid()) {
		bitmap = kit::BitmapStreamAccess::Bitmap(stream);
		// Leaves the stream at its end, as if the pixels had been read.
		stream->Seek(0, SEEK_END);
	} else {
		TranslatorBitmap header;
		status_t status = ReadHeader(source, &header);
		if (status != B_OK)
			return status;
		if (size_t(header.dataSize) > kit::RosterAccess::DecodeLimit())
			return B_NO_MEMORY;
		// A stream that cannot hold the pixels it declares is cut short: refused before the
		// bitmap is allocated, so that a few bytes cannot make it.
		off_t size = 0;
		if (source->GetSize(&size) == B_OK && size - source->Position() < off_t(header.dataSize))
			return B_ILLEGAL_DATA;
		fOwned.reset(new (std::nothrow)
		                 BBitmap(header.bounds, 0, header.colors, int32(header.rowBytes)));
		// The pixels arrive in one read, so the bitmap's row stride must equal the declared one,
		// or every row after the first would be shifted.
		if (fOwned == nullptr || fOwned->InitCheck() != B_OK || fOwned->Bits() == nullptr ||
		    uint32(fOwned->BytesPerRow()) != header.rowBytes)
			return B_NO_MEMORY;
		if (source->ReadExactly(fOwned->Bits(), header.dataSize) != B_OK)
			return B_ILLEGAL_DATA;
		bitmap = fOwned.get();
	}
	const color_space space = bitmap->ColorSpace();
	if (space == B_RGB32 || space == B_RGBA32) {
		fBitmap = bitmap;
		return B_OK;
	}
	fConverted.reset(new (std::nothrow)
	                     BBitmap(bitmap->Bounds(), 0, HasAlphaChannel(space) ? B_RGBA32 : B_RGB32));
	if (fConverted == nullptr || fConverted->InitCheck() != B_OK)
		return B_NO_MEMORY;
	// Source and target have their own strides, so each row's address is computed separately.
	for (int32 y = 0; y < bitmap->Height(); y++) {
		const uint8* in =
		    static_cast<const uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		uint8* out =
		    static_cast<uint8*>(fConverted->Bits()) + size_t(y) * size_t(fConverted->BytesPerRow());
		if (!ConvertRow(space, in, out, bitmap->Width()))
			return B_NO_TRANSLATOR;
	}
	fBitmap = fConverted.get();
	return B_OK;
}

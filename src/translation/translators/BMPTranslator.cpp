/*
 * Reads and writes BMP images. Probe and Decode both start with ReadHeader, which turns the
 * headers, channel masks and palette into one checked Header; Decode then has the sink allocate
 * the bitmap, seeks to the pixel data and hands over to DecodeRLE or DecodeRows. Both rely on the
 * limits ReadHeader has established and write B, G, R, A bytes into sink rows, flipping bottom-up
 * files. Encode shares none of that path and builds its header by hand with Put16 and Put32.
 */
#include "BMPTranslator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "Catalog.h"

namespace
{

translation_format BMPFormat()
{
	translation_format f{};
	f.type = B_BMP_FORMAT;
	f.group = B_TRANSLATOR_BITMAP;
	f.quality = 0.6f;
	f.capability = 0.8f;
	std::strcpy(f.MIME, "image/bmp");
	std::strcpy(f.name, kit::TranslateLater("BMP image"));
	return f;
}

enum { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

uint32 U16(const uint8* p)
{
	return uint32(p[0]) | (uint32(p[1]) << 8);
}
uint32 U32(const uint8* p)
{
	return U16(p) | (U16(p + 2) << 16);
}
void Put16(uint8* p, uint32 v)
{
	// Higher bits of v are dropped, which lets Put32 pass the whole value for its low half.
	p[0] = uint8(v);
	p[1] = uint8(v >> 8);
}
void Put32(uint8* p, uint32 v)
{
	Put16(p, v);
	Put16(p + 2, v >> 16);
}

// One colour channel of a 16- or 32-bit pixel, widened to 8 bits by repeating its bits.
struct Channel {
	uint32 mask = 0;
	int shift = 0;
	int bits = 0;

	explicit Channel(uint32 m = 0) : mask(m)
	{
		if (mask == 0)
			return;
		while (((mask >> shift) & 1) == 0)
			shift++;
		// The bound of 32 keeps a mask that reaches the top bit from causing a shift by the full
		// word width, which is undefined.
		while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0)
			bits++;
	}
	// Adding 1 to an unbroken run of ones clears them all, so the AND is 0: 0x1f + 1 = 0x20
	// passes, while 5 + 1 = 6 shares bit 2 with 5 and fails. A full 32-bit mask wraps to 0 and
	// passes.
	bool Contiguous() const { return mask == 0 || (((mask >> shift) + 1) & (mask >> shift)) == 0; }
	uint8 Get(uint32 pixel) const
	{
		if (bits == 0)
			return 0;
		uint32 v = (pixel & mask) >> shift;
		if (bits >= 8)
			return uint8(v >> (bits - 8));
		uint32 out = 0;
		int filled = 0;
		// With 5 bits, the value 16 becomes 16 << 5 | 16 = 528 over 10 bits, and dropping the
		// lowest 2 gives 132; 31 becomes exactly 255.
		while (filled < 8) {
			out = (out << bits) | v;
			filled += bits;
		}
		return uint8(out >> (filled - 8));
	}
};

struct Header {
	uint32 dataOffset = 0;
	uint32 headerSize = 0;
	int32 width = 0;
	int32 height = 0; // positive
	bool topDown = false;
	uint32 bitCount = 0;
	uint32 compression = kRGB;
	uint32 masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
	std::vector<uint8> palette;     // BGR triples
	uint32 paletteCount = 0;
	bool HasAlpha() const { return masks[3] != 0 && (bitCount == 16 || bitCount == 32); }
};

// B_NO_TRANSLATOR is returned until the signature and the header size have been recognised; every
// later failure is B_ILLEGAL_DATA. The source is left after the last byte needed, which is not
// necessarily dataOffset, so Decode has to seek.
status_t ReadHeader(BPositionIO* source, Header* h)
{
	uint8 file[14];
	if (source->ReadExactly(file, sizeof(file)) != B_OK || file[0] != 'B' || file[1] != 'M')
		return B_NO_TRANSLATOR;
	h->dataOffset = U32(file + 10);
	uint8 info[124] = {};
	if (source->ReadExactly(info, 4) != B_OK)
		return B_NO_TRANSLATOR;
	h->headerSize = U32(info);
	const uint32 size = h->headerSize;
	if (size != 12 && size != 16 && size != 40 && size != 52 && size != 56 && size != 64 &&
	    size != 108 && size != 124)
		return B_NO_TRANSLATOR;
	if (source->ReadExactly(info + 4, size - 4) != B_OK)
		return B_ILLEGAL_DATA;
	int64 height;
	uint32 planes;
	if (size == 12) {
		h->width = int32(U16(info + 4));
		// The 12-byte header has 16-bit dimensions; the cast through int16 keeps the sign, so
		// 0xffff means one row, stored top-down.
		height = int16(U16(info + 6));
		planes = U16(info + 8);
		h->bitCount = U16(info + 10);
	} else {
		h->width = int32(U32(info + 4));
		height = int32(U32(info + 8));
		planes = U16(info + 12);
		h->bitCount = U16(info + 14);
		h->compression = size >= 20 ? U32(info + 16) : uint32(kRGB);
	}
	// INT32_MIN is refused because its magnitude does not fit the int32 height.
	if (planes != 1 || h->width <= 0 || height == 0 || height == INT32_MIN)
		return B_ILLEGAL_DATA;
	h->topDown = height < 0;
	h->height = int32(height < 0 ? -height : height);
	const uint32 bpp = h->bitCount;
	if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
		return B_ILLEGAL_DATA;
	switch (h->compression) {
	case kRGB:
		break;
	case kRLE8:
		// DecodeRLE can only fill upwards from the bottom row, so top-down RLE is refused.
		if (bpp != 8 || h->topDown)
			return B_ILLEGAL_DATA;
		break;
	case kRLE4:
		if (bpp != 4 || h->topDown)
			return B_ILLEGAL_DATA;
		break;
	case kBitfields:
	case kAlphaBitfields:
		if (bpp != 16 && bpp != 32)
			return B_ILLEGAL_DATA;
		break;
	default:
		return B_ILLEGAL_DATA; // JPEG/PNG inside BMP and OS/2 Huffman are not read
	}

	uint32 consumed = 14 + size;
	if (h->compression == kBitfields || h->compression == kAlphaBitfields) {
		if (size >= 52) {
			for (int i = 0; i < (size >= 56 ? 4 : 3); i++)
				h->masks[i] = U32(info + 40 + i * 4);
		} else {
			const int count = h->compression == kAlphaBitfields ? 4 : 3;
			uint8 masks[16];
			if (source->ReadExactly(masks, size_t(count) * 4) != B_OK)
				return B_ILLEGAL_DATA;
			for (int i = 0; i < count; i++)
				h->masks[i] = U32(masks + i * 4);
			consumed += uint32(count) * 4;
		}
		if (size >= 108)
			h->masks[3] = U32(info + 52);
	} else if (bpp == 16) {
		h->masks[0] = 0x7c00;
		h->masks[1] = 0x03e0;
		h->masks[2] = 0x001f;
	} else if (bpp == 32) {
		h->masks[0] = 0x00ff0000;
		h->masks[1] = 0x0000ff00;
		h->masks[2] = 0x000000ff;
		// An alpha mask is honoured only when the header declares one.
		if (size >= 108)
			h->masks[3] = U32(info + 52);
	}
	for (int i = 0; i < 4; i++) {
		Channel c(h->masks[i]);
		if (!c.Contiguous())
			return B_ILLEGAL_DATA;
	}
	if ((bpp == 16 || bpp == 32) && (h->masks[0] | h->masks[1] | h->masks[2]) == 0)
		return B_ILLEGAL_DATA;

	if (bpp <= 8) {
		const uint32 entry = size == 12 ? 3 : 4;
		// Headers too short to hold a colour count, and counts of 0 or beyond what the depth can
		// index, get the full 2^bpp entries.
		uint32 count = size >= 36 ? U32(info + 32) : 0;
		if (count == 0 || count > (1u << bpp))
			count = 1u << bpp;
		// The palette lies between the headers and the pixels; a short one is clipped.
		if (h->dataOffset < consumed)
			return B_ILLEGAL_DATA;
		// With a 40-byte header, 4 bits per pixel and dataOffset 102, (102 - 54) / 4 leaves 12 of
		// 16 entries. The check above has to come first, or the unsigned subtraction would wrap.
		count = std::min(count, (h->dataOffset - consumed) / entry);
		if (count == 0)
			return B_ILLEGAL_DATA;
		std::vector<uint8> raw(size_t(count) * entry);
		if (source->ReadExactly(raw.data(), raw.size()) != B_OK)
			return B_ILLEGAL_DATA;
		// Room for 256 entries whatever the count, so any 8-bit index stays inside the vector;
		// paletteCount keeps the number really read.
		h->palette.assign(256 * 3, 0);
		for (uint32 i = 0; i < count; i++)
			std::memcpy(&h->palette[i * 3], &raw[i * entry], 3);
		h->paletteCount = count;
	}
	if (h->dataOffset < consumed)
		return B_ILLEGAL_DATA;
	return B_OK;
}

void PutIndexed(const Header& h, uint8* out, const uint8* indices, int32 width)
{
	for (int32 x = 0; x < width; x++) {
		const uint32 i = indices[x];
		const uint8* c = i < h.paletteCount ? &h.palette[i * 3] : &h.palette[0];
		out[size_t(x) * 4 + 0] = c[0];
		out[size_t(x) * 4 + 1] = c[1];
		out[size_t(x) * 4 + 2] = c[2];
		out[size_t(x) * 4 + 3] = 255;
	}
}

// RLE streams fill the image from the bottom row up, each row left to right, and only ever move
// forward (deltas skip right and up), so pixels go straight into the bitmap; the pixels a stream
// skips get colour index 0, filled in as the stream passes them.
status_t DecodeRLE(BPositionIO* source, const Header& h, BitmapSink& sink)
{
	uint8 buffer[4096];
	size_t have = 0, at = 0;
	// Returns false at the end of the data as well as on a read error. Reading ahead means the
	// source can end up beyond the image's last byte.
	auto next = [&](uint8* value) {
		if (at == have) {
			ssize_t n = source->Read(buffer, sizeof(buffer));
			if (n <= 0)
				return false;
			have = size_t(n);
			at = 0;
		}
		*value = buffer[at++];
		return true;
	};
	const uint8* background = &h.palette[0];
	const uint64 total = uint64(h.width) * uint64(h.height);
	uint64 filled = 0; // pixels before this one (in stream order) are written
	const uint8 fill[4] = {background[0], background[1], background[2], 255};
	// Works in pieces of at most one row, because successive stream rows sit in descending bitmap
	// rows. With width 4, going from 3 to 9 takes spans of 1, 4 and 1.
	auto fillTo = [&](uint64 end) {
		while (filled < end) {
			const uint64 column = filled % uint64(h.width);
			const uint64 span = std::min(uint64(h.width) - column, end - filled);
			uint8* row = sink.Row(h.height - 1 - int32(filled / uint64(h.width)));
			for (uint64 i = 0; i < span; i++) {
				std::memcpy(row + size_t(column + i) * 4, fill, 4);
			}
			filled += span;
		}
	};
	const bool four = h.compression == kRLE4;
	int64 x = 0, y = 0; // y counts rows from the bottom
	// Pixels outside the image are dropped, not wrapped to the next row, but x still advances.
	// Since x returns to 0 only when y grows, position is never below filled, and the fill cannot
	// overwrite a decoded pixel.
	auto put = [&](uint8 index) {
		if (x < h.width && y < h.height) {
			const uint64 position = uint64(y) * uint64(h.width) + uint64(x);
			fillTo(position);
			uint8* p = sink.Row(h.height - 1 - int32(y)) + size_t(x) * 4;
			const uint8* c = index < h.paletteCount ? &h.palette[size_t(index) * 3] : background;
			p[0] = c[0];
			p[1] = c[1];
			p[2] = c[2];
			p[3] = 255;
			filled = position + 1;
		}
		x++;
	};
	for (;;) {
		uint8 count, value;
		if (!next(&count) || !next(&value))
			return B_ILLEGAL_DATA; // no end-of-bitmap marker: truncated
		if (count > 0) {
			// In RLE4 the two nibbles alternate: count 5 with value 0x12 gives 1, 2, 1, 2, 1.
			for (int i = 0; i < count; i++)
				put(four ? ((i & 1) ? (value & 0x0f) : (value >> 4)) : value);
			continue;
		}
		if (value == 0) { // end of line
			x = 0;
			y++;
		} else if (value == 1) { // end of bitmap
			break;
		} else if (value == 2) { // delta
			uint8 dx, dy;
			if (!next(&dx) || !next(&dy))
				return B_ILLEGAL_DATA;
			x += dx;
			y += dy;
		} else { // absolute run of `value` pixels, padded to a 16-bit boundary
			const int n = value;
			const int bytes = four ? (n + 1) / 2 : n;
			uint8 b = 0;
			for (int i = 0; i < n; i++) {
				if (!four || (i & 1) == 0)
					if (!next(&b))
						return B_ILLEGAL_DATA;
				put(four ? ((i & 1) ? (b & 0x0f) : (b >> 4)) : b);
			}
			// Three RLE8 pixels take 3 bytes plus one pad byte; three RLE4 pixels take 2 bytes and
			// no pad.
			if (bytes & 1)
				if (!next(&b))
					return B_ILLEGAL_DATA;
		}
		// y equal to the height is allowed, since an end-of-line code may follow the last row
		// before the end-of-bitmap code.
		if (y > h.height)
			return B_ILLEGAL_DATA;
	}
	fillTo(total);
	return B_OK;
}

status_t DecodeRows(BPositionIO* source, const Header& h, BitmapSink& sink)
{
	// Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, rounded up to 128, so 16
	// bytes.
	const uint64 stride = ((uint64(h.width) * h.bitCount + 31) / 32) * 4;
	std::vector<uint8> row(static_cast<size_t>(stride));
	std::vector<uint8> indices(h.bitCount <= 8 ? size_t(h.width) : 0);
	const Channel r(h.masks[0]), g(h.masks[1]), b(h.masks[2]), a(h.masks[3]);
	const bool alpha = h.HasAlpha();
	for (int32 i = 0; i < h.height; i++) {
		if (source->ReadExactly(row.data(), row.size()) != B_OK)
			return B_ILLEGAL_DATA;
		uint8* out = sink.Row(h.topDown ? i : h.height - 1 - i);
		const uint8* in = row.data();
		switch (h.bitCount) {
		case 1:
		case 4:
		case 8: {
			const uint32 bpp = h.bitCount, perByte = 8 / bpp, mask = (1u << bpp) - 1;
			for (int32 x = 0; x < h.width; x++) {
				// The leftmost pixel is in the highest bits: at 4 bits per pixel, x = 0 shifts by
				// 4 and x = 1 by 0.
				const uint32 shift = 8 - bpp * (uint32(x) % perByte + 1);
				indices[size_t(x)] = uint8((in[size_t(x) / perByte] >> shift) & mask);
			}
			PutIndexed(h, out, indices.data(), h.width);
			break;
		}
		case 24:
			for (int32 x = 0; x < h.width; x++, in += 3, out += 4) {
				out[0] = in[0];
				out[1] = in[1];
				out[2] = in[2];
				out[3] = 255;
			}
			break;
		case 16:
		case 32: {
			const size_t bytes = h.bitCount / 8;
			for (int32 x = 0; x < h.width; x++, in += bytes, out += 4) {
				const uint32 pixel = bytes == 2 ? U16(in) : U32(in);
				out[0] = b.Get(pixel);
				out[1] = g.Get(pixel);
				out[2] = r.Get(pixel);
				out[3] = alpha ? a.Get(pixel) : 255;
			}
			break;
		}
		}
	}
	return B_OK;
}

} // namespace

BMPTranslator::BMPTranslator()
    : ImageTranslator(BMPFormat(), "BMP images", "Windows and OS/2 bitmaps", false, true)
{
}

status_t BMPTranslator::Probe(BPositionIO* source, int32, ImageProbe* probe) const
{
	Header h;
	status_t status = ReadHeader(source, &h);
	if (status != B_OK)
		return status;
	probe->width = h.width;
	probe->height = h.height;
	probe->hasAlpha = h.HasAlpha();
	return B_OK;
}

status_t BMPTranslator::Decode(BPositionIO* source, int32, BitmapSink& sink, int32* pageCount) const
{
	*pageCount = 1;
	// The image need not begin at stream position 0; dataOffset is relative to this point.
	const off_t start = source->Position();
	Header h;
	status_t status = ReadHeader(source, &h);
	if (status != B_OK)
		return status;
	const color_space space = h.HasAlpha() ? B_RGBA32 : B_RGB32;
	if (!BitmapSink::Fits(h.width, h.height, space))
		return B_NO_MEMORY;
	// Uncompressed rows must all be there; a short file is refused before the bitmap is
	// allocated.
	if (h.compression != kRLE4 && h.compression != kRLE8) {
		const uint64 stride = ((uint64(h.width) * h.bitCount + 31) / 32) * 4;
		off_t size = 0;
		// If the size is unavailable this check is skipped, and DecodeRows finds the truncation
		// while reading.
		if (source->GetSize(&size) == B_OK &&
		    uint64(size - start) < uint64(h.dataOffset) + stride * uint64(h.height))
			return B_ILLEGAL_DATA;
	}
	status = sink.Begin(h.width, h.height, space);
	if (status != B_OK)
		return status;
	const off_t pixels = start + off_t(h.dataOffset);
	if (source->Seek(pixels, SEEK_SET) != pixels)
		return B_ILLEGAL_DATA;
	if (h.compression == kRLE4 || h.compression == kRLE8)
		return DecodeRLE(source, h, sink);
	return DecodeRows(source, h, sink);
}

status_t BMPTranslator::Encode(const BBitmap& bitmap, BPositionIO* destination) const
{
	const bool alpha = bitmap.ColorSpace() == B_RGBA32;
	const uint32 width = uint32(bitmap.Width()), height = uint32(bitmap.Height());
	const uint32 infoSize = alpha ? 108 : 40;
	const uint64 stride = alpha ? uint64(width) * 4 : ((uint64(width) * 24 + 31) / 32) * 4;
	const uint64 dataSize = stride * height;
	if (dataSize + 14 + infoSize > 0xffffffffu)
		return B_BAD_VALUE;
	uint8 header[14 + 108] = {};
	header[0] = 'B';
	header[1] = 'M';
	Put32(header + 2, uint32(14 + infoSize + dataSize));
	Put32(header + 10, 14 + infoSize);
	uint8* info = header + 14;
	Put32(info, infoSize);
	Put32(info + 4, width);
	Put32(info + 8, height); // bottom-up
	Put16(info + 12, 1);
	Put16(info + 14, alpha ? 32 : 24);
	Put32(info + 16, alpha ? kBitfields : kRGB);
	Put32(info + 20, uint32(dataSize));
	Put32(info + 24, 2835); // 72 dpi
	Put32(info + 28, 2835);
	// The masks lie inside the 108-byte header, so the pixels follow it directly. They describe
	// the B, G, R, A byte order, which lets the row loop copy alpha rows unchanged.
	if (alpha) {
		Put32(info + 40, 0x00ff0000);
		Put32(info + 44, 0x0000ff00);
		Put32(info + 48, 0x000000ff);
		Put32(info + 52, 0xff000000);
		Put32(info + 56, 0x73524742); // 'sRGB'
	}
	status_t status = destination->WriteExactly(header, 14 + infoSize);
	// Zeroed once; the loop never touches the padding at the end of 24-bit rows, so it is written
	// as 0.
	std::vector<uint8> row(size_t(stride), 0);
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	for (uint32 i = 0; i < height && status == B_OK; i++) {
		// Starts with the last bitmap row, to match the positive height. The bitmap's own row
		// length may differ from stride, so each is used only for its side.
		const uint8* in = bits + size_t(height - 1 - i) * size_t(bitmap.BytesPerRow());
		if (alpha) {
			std::memcpy(row.data(), in, size_t(width) * 4);
		} else {
			uint8* out = row.data();
			for (uint32 x = 0; x < width; x++, in += 4, out += 3) {
				out[0] = in[0];
				out[1] = in[1];
				out[2] = in[2];
			}
		}
		status = destination->WriteExactly(row.data(), row.size());
	}
	return status;
}

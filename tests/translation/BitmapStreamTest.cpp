// BBitmapStream: the byte layout of the raw bitmap stream, exact round trips, headers that are
// refused, ownership and detaching.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "RosterAccess.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Reads four bytes from offset at, most significant first, so bytes 0, 0, 0, 16 give 16. Nothing
// checks the range: b must hold at least at + 4 bytes. Each byte is widened before its shift,
// since a byte of 0x80 or more shifted by 24 would not fit an int.
uint32_t BE32(const Bytes& b, size_t at)
{
	return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
	       b[at + 3];
}

float BEFloat(const Bytes& b, size_t at)
{
	const uint32_t v = BE32(b, at);
	float f;
	// BE32 has already put the value in host order, so copying its bits gives the float without a
	// cast between pointer types.
	std::memcpy(&f, &v, 4);
	return f;
}

// The caller owns the result until it hands it to a stream. Bounds are inclusive, hence the width
// - 1: a width of 3 has its right edge at 2.
BBitmap* Pattern(int32 width, int32 height, color_space space, int32 rowBytes = B_ANY_BYTES_PER_ROW)
{
	auto* bitmap =
	    new BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), 0, space, rowBytes);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	// Fills the row padding as well as the pixels, so comparisons of whole buffers are defined. As
	// 31 is odd, the values repeat only after 256 bytes, and shifted or swapped data shows up.
	for (size_t i = 0; i < bitmap->BitsLength64(); i++)
		bits[i] = uint8(i * 31 + 7);
	return bitmap;
}

// Rewinds first, so the result does not depend on where earlier reads or writes left the position,
// and leaves the position at the end.
Bytes ReadAll(BPositionIO& io)
{
	off_t size = 0;
	io.GetSize(&size);
	Bytes bytes(static_cast<size_t>(size));
	io.Seek(0, SEEK_SET);
	EXPECT_EQ(io.ReadExactly(bytes.data(), bytes.size()), B_OK);
	return bytes;
}

TEST(BitmapStream, ByteLayout)
{
	BBitmap* bitmap = Pattern(3, 2, B_RGBA32, 16); // rows padded beyond 12 bytes
	BBitmapStream stream(bitmap);
	const Bytes bytes = ReadAll(stream);
	// Two padded rows of 16 bytes make 32 bytes of pixels after the 32 of the header.
	ASSERT_EQ(bytes.size(), 32u + 32u);
	EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'b', 'i', 't', 's'}));
	EXPECT_EQ(BEFloat(bytes, 4), 0.0f);
	EXPECT_EQ(BEFloat(bytes, 8), 0.0f);
	EXPECT_EQ(BEFloat(bytes, 12), 2.0f);
	EXPECT_EQ(BEFloat(bytes, 16), 1.0f);
	EXPECT_EQ(BE32(bytes, 20), 16u);
	EXPECT_EQ(BE32(bytes, 24), uint32_t(B_RGBA32));
	EXPECT_EQ(BE32(bytes, 28), 32u);
	EXPECT_EQ(std::memcmp(bytes.data() + 32, bitmap->Bits(), 32), 0);
	// Reads past the end stop there.
	uint8 extra[8];
	// Offset 64 is exactly the end, which reads as 0 bytes and not as an error; at 60 only 4 of
	// the 8 bytes asked for are left.
	EXPECT_EQ(stream.ReadAt(64, extra, sizeof(extra)), 0);
	EXPECT_EQ(stream.ReadAt(60, extra, sizeof(extra)), 4);
}

// Whatever the chunking of the writes, the stream rebuilds the same bitmap, in its own colour
// space and row size.
TEST(BitmapStream, RoundTripIsExact)
{
	struct Case {
		color_space space;
		int32 width, height, rowBytes;
	};
	const Case cases[] = {{B_RGB32, 5, 4, B_ANY_BYTES_PER_ROW},
	                      {B_RGBA32, 7, 3, 40},
	                      {B_GRAY8, 9, 2, B_ANY_BYTES_PER_ROW},
	                      {B_RGB24, 3, 3, B_ANY_BYTES_PER_ROW},
	                      {B_CMAP8, 1, 1, B_ANY_BYTES_PER_ROW}};
	for (const Case& c : cases) {
		// Chunks of 1 and 7 split the header's fields, 31 stops one byte short of the header's
		// end, 33 carries the first pixel byte along with the header, and 4096 holds the largest
		// stream here (32 + 3 * 40 = 152 bytes) in one write.
		for (size_t chunk : {size_t(1), size_t(7), size_t(31), size_t(33), size_t(4096)}) {
			SCOPED_TRACE(std::to_string(int(c.space)) + " chunk " + std::to_string(chunk));
			BBitmapStream source(Pattern(c.width, c.height, c.space, c.rowBytes));
			const Bytes bytes = ReadAll(source);
			BBitmapStream target;
			for (size_t at = 0; at < bytes.size(); at += chunk) {
				const size_t n = std::min(chunk, bytes.size() - at);
				ASSERT_EQ(target.Write(bytes.data() + at, n), ssize_t(n));
			}
			EXPECT_EQ(ReadAll(target), bytes);
			BBitmap* out = nullptr;
			ASSERT_EQ(target.DetachBitmap(&out), B_OK);
			std::unique_ptr<BBitmap> owned(out);
			EXPECT_EQ(out->ColorSpace(), c.space);
			// Only the target was detached; the source still holds its bitmap, so it can serve as
			// the reference.
			EXPECT_EQ(out->Bounds(), kit::BitmapStreamAccess::Bitmap(&source)->Bounds());
			EXPECT_EQ(out->BytesPerRow(), kit::BitmapStreamAccess::Bitmap(&source)->BytesPerRow());
			EXPECT_EQ(std::memcmp(out->Bits(), kit::BitmapStreamAccess::Bitmap(&source)->Bits(),
			                      out->BitsLength64()),
			          0);
		}
	}
}

// The raw translator copies a stream into an empty BBitmapStream unchanged.
TEST(BitmapStream, RawTranslatorCopiesExactly)
{
	BBitmapStream source(Pattern(6, 5, B_GRAY8));
	const Bytes bytes = ReadAll(source);
	BMemoryIO io(static_cast<const void*>(bytes.data()), bytes.size());
	BBitmapStream target;
	ASSERT_EQ(BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, &target,
	                                                  B_TRANSLATOR_BITMAP),
	          B_OK);
	EXPECT_EQ(ReadAll(target), bytes);
}

// Encodes whatever it is given without checking that the fields agree, so that tests can make
// inconsistent headers.
Bytes Header(float right, float bottom, uint32_t rowBytes, uint32_t space, uint32_t dataSize,
             uint32_t magic = 'bits', float left = 0, float top = 0)
{
	TranslatorBitmap h;
	h.magic = magic;
	h.bounds = BRect(left, top, right, bottom);
	h.rowBytes = rowBytes;
	h.colors = color_space(space);
	h.dataSize = dataSize;
	Bytes out(kBitmapStreamHeaderSize);
	EncodeBitmapHeader(h, out.data());
	return out;
}

TEST(BitmapStream, RefusesBadHeaders)
{
	struct Case {
		const char* what;
		Bytes header;
	};
	// The sound header these vary is 4 x 4 pixels: edges at 3, 16 bytes a row, 64 of data. Related
	// fields are adjusted where needed to isolate the fault: the short row of 12 declares 4 * 12 =
	// 48 bytes, and the moved origin ends at 4 to stay 4 pixels wide.
	const Case cases[] = {
	    {"wrong magic", Header(3, 3, 16, B_RGB32, 64, 'bitz')},
	    {"fractional bounds", Header(3.5f, 3, 16, B_RGB32, 64)},
	    {"origin not at 0", Header(4, 4, 16, B_RGB32, 64, 'bits', 1, 1)},
	    {"negative size", Header(-2, 3, 16, B_RGB32, 64)},
	    {"row too short", Header(3, 3, 12, B_RGB32, 48)},
	    {"data size mismatch", Header(3, 3, 16, B_RGB32, 65)},
	    {"unknown colour space", Header(3, 3, 16, 0x7777, 64)},
	    {"side too long", Header(float(1 << 25), 0, 0x8000000, B_RGB32, 0x8000000)},
	    {"not a number", Header(std::nanf(""), 3, 16, B_RGB32, 64)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BBitmapStream stream;
		EXPECT_LT(stream.Write(c.header.data(), c.header.size()), 0);
		EXPECT_EQ(kit::BitmapStreamAccess::Bitmap(&stream), nullptr);
		EXPECT_EQ(stream.Size(), 0);
		BBitmap* out = nullptr;
		EXPECT_EQ(stream.DetachBitmap(&out), B_ERROR);
	}
}

TEST(BitmapStream, DecodeLimitRefusesLargeBitmaps)
{
	// The limit lies between the two bitmaps: 100 rows of 400 bytes are 40000, 10 rows of 40 are
	// 400.
	kit::RosterAccess::SetDecodeLimitForTesting(4000);
	BBitmapStream stream;
	const Bytes big = Header(99, 99, 400, B_RGB32, 40000);
	EXPECT_EQ(stream.Write(big.data(), big.size()), ssize_t(B_NO_MEMORY));
	const Bytes fits = Header(9, 9, 40, B_RGB32, 400);
	// Goes to the same stream, so the refused header must not have moved the position or left
	// anything behind.
	EXPECT_EQ(stream.Write(fits.data(), fits.size()), ssize_t(fits.size()));
	// The limit outlives this test and would affect later ones. The checks above are EXPECTs, so a
	// failure still reaches this line.
	kit::RosterAccess::SetDecodeLimitForTesting(0);
}

TEST(BitmapStream, OwnershipAndDetaching)
{
	BBitmap* bitmap = Pattern(2, 2, B_RGB32);
	BBitmapStream stream(bitmap);
	EXPECT_EQ(kit::BitmapStreamAccess::Bitmap(&stream), bitmap);
	BBitmap* out = nullptr;
	ASSERT_EQ(stream.DetachBitmap(&out), B_OK);
	EXPECT_EQ(out, bitmap);
	EXPECT_EQ(stream.DetachBitmap(&out), B_ERROR);
	EXPECT_EQ(stream.Size(), 0);
	delete bitmap; // the stream no longer owns it: no double delete at its end

	// Half a header is not a bitmap.
	BBitmapStream partial;
	const Bytes header = Header(1, 1, 8, B_RGB32, 16);
	ASSERT_EQ(partial.Write(header.data(), 10), 10);
	EXPECT_EQ(partial.DetachBitmap(&out), B_ERROR);
	// The rest of it must continue where the first part ended.
	EXPECT_LT(partial.WriteAt(20, header.data() + 20, 12), 0);
}

// A spare of the header's shape is the bitmap the stream fills, cleared first; for one of another
// shape the stream makes the bitmap the header asks for.
TEST(BitmapStream, ASpareOfTheSameShapeIsFilled)
{
	struct Case {
		const char* name;
		int32 width, height;
		color_space space;
		bool used;
	};
	const Case cases[] = {
	    {"the same shape", 3, 2, B_RGB32, true},
	    {"another width", 2, 2, B_RGB32, false},
	    {"another colour space", 3, 2, B_RGBA32, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto spare = std::unique_ptr<BBitmap>(Pattern(c.width, c.height, c.space));
		// Taken before the move below, which leaves spare null.
		const void* spareBits = spare->Bits();
		BBitmapStream stream;
		kit::BitmapStreamAccess::SetSpare(&stream, std::move(spare));
		const Bytes header = Header(2, 1, 12, B_RGB32, 24);
		ASSERT_EQ(stream.Write(header.data(), header.size()), ssize_t(header.size()));
		const BBitmap* bitmap = kit::BitmapStreamAccess::Bitmap(&stream);
		ASSERT_NE(bitmap, nullptr);
		// For the other shapes, the bounds and colour space checked below show that the spare was
		// not taken.
		if (c.used) {
			EXPECT_EQ(bitmap->Bits(), spareBits);
		}
		EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
		EXPECT_EQ(bitmap->ColorSpace(), B_RGB32);
		const auto* bytes = static_cast<const uint8_t*>(bitmap->Bits());
		EXPECT_TRUE(std::all_of(bytes, bytes + 24, [](uint8_t b) { return b == 0; }));
	}
}

TEST(BitmapStream, WritesAreBounded)
{
	BBitmapStream stream(Pattern(2, 2, B_RGB32));
	const Bytes bytes = ReadAll(stream);
	// Rewriting the same header is allowed, changing it is not.
	EXPECT_EQ(stream.WriteAt(0, bytes.data(), 32), 32);
	Bytes changed(bytes.begin(), bytes.begin() + 32);
	// Byte 20 is the top byte of the big-endian row size, so this turns 8 into 0x40000008.
	changed[20] ^= 0x40;
	EXPECT_LT(stream.WriteAt(0, changed.data(), 32), 0);
	// Pixels are writable up to the end, not beyond.
	const uint8 four[4] = {1, 2, 3, 4};
	// The pixels take 16 bytes: offset 12 is the last whole pixel, at 14 only two bytes fit and
	// the count says so, and at 16 nothing fits, which is an error, unlike a read there.
	EXPECT_EQ(stream.WriteAt(32 + 12, four, 4), 4);
	EXPECT_EQ(stream.WriteAt(32 + 14, four, 4), 2);
	EXPECT_LT(stream.WriteAt(32 + 16, four, 4), 0);
	// The short write at 14 replaced bytes 14 and 15 only, so byte 12 keeps the first write's
	// value.
	EXPECT_EQ(static_cast<const uint8*>(kit::BitmapStreamAccess::Bitmap(&stream)->Bits())[12], 1);
	// The header fixes the size, so it cannot be set to 100; setting 0 drops the bitmap.
	EXPECT_EQ(stream.SetSize(100), B_NOT_ALLOWED);
	EXPECT_EQ(stream.SetSize(0), B_OK);
	EXPECT_EQ(kit::BitmapStreamAccess::Bitmap(&stream), nullptr);
	EXPECT_LT(stream.Seek(-1, SEEK_SET), 0);
}

} // namespace

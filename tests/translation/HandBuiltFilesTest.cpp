// Variants ImageMagick does not write, built byte by byte here and then decoded both by our
// roster and by ImageMagick: palette PNGs of 1, 2 and 4 bits with tRNS, BMPs with RLE4,
// top-down rows, 4 bits per pixel and 16-bit 5-5-5 pixels.
#include <zlib.h>

#include "TestUtil.h"
#include "TranslationTestSupport.h"

using namespace translation_test;

namespace
{

using Bytes = std::vector<uint8_t>;

void Put32BE(Bytes& b, uint32_t v)
{
	for (int s = 24; s >= 0; s -= 8)
		b.push_back(uint8_t(v >> s));
}

void Put16LE(Bytes& b, uint32_t v)
{
	b.push_back(uint8_t(v));
	b.push_back(uint8_t(v >> 8));
}

void Put32LE(Bytes& b, uint32_t v)
{
	Put16LE(b, v);
	Put16LE(b, v >> 16);
}

void Chunk(Bytes& png, const char* type, const Bytes& data)
{
	Put32BE(png, uint32_t(data.size()));
	Bytes body(type, type + 4);
	body.insert(body.end(), data.begin(), data.end());
	png.insert(png.end(), body.begin(), body.end());
	Put32BE(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A palette PNG of `depth` bits whose pixel (x, y) has index (x + 2y) mod 2^depth.
Bytes PalettePNG(int width, int height, int depth, bool withTRNS)
{
	const int colors = 1 << depth;
	Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	Bytes ihdr;
	Put32BE(ihdr, uint32_t(width));
	Put32BE(ihdr, uint32_t(height));
	ihdr.insert(ihdr.end(), {uint8_t(depth), 3, 0, 0, 0});
	Chunk(png, "IHDR", ihdr);
	Bytes plte;
	for (int i = 0; i < colors; i++)
		plte.insert(plte.end(),
		            {uint8_t(i * 255 / (colors - 1)), uint8_t(255 - i * 40), uint8_t(i * 77)});
	Chunk(png, "PLTE", plte);
	if (withTRNS) // shorter than the palette: the other entries stay opaque
		Chunk(png, "tRNS", Bytes{0, 128});
	Bytes raw;
	const int rowBytes = (width * depth + 7) / 8;
	for (int y = 0; y < height; y++) {
		raw.push_back(0);
		Bytes row(size_t(rowBytes), 0);
		for (int x = 0; x < width; x++) {
			const int index = (x + 2 * y) % colors;
			const int bit = x * depth;
			row[size_t(bit / 8)] |= uint8_t(index << (8 - depth - bit % 8));
		}
		raw.insert(raw.end(), row.begin(), row.end());
	}
	uLongf size = compressBound(uLong(raw.size()));
	Bytes z(size);
	compress(z.data(), &size, raw.data(), uLong(raw.size()));
	z.resize(size);
	Chunk(png, "IDAT", z);
	Chunk(png, "IEND", {});
	return png;
}

// A BMP with a 40-byte header; `pixels` is the pixel data as stored, `palette` BGRX entries.
Bytes BMP(int width, int height, int bits, uint32_t compression, const Bytes& palette,
          const Bytes& pixels)
{
	Bytes b = {'B', 'M'};
	const uint32_t offset = 14 + 40 + uint32_t(palette.size());
	Put32LE(b, offset + uint32_t(pixels.size()));
	Put32LE(b, 0);
	Put32LE(b, offset);
	Put32LE(b, 40);
	Put32LE(b, uint32_t(width));
	Put32LE(b, uint32_t(height));
	Put16LE(b, 1);
	Put16LE(b, uint32_t(bits));
	Put32LE(b, compression);
	Put32LE(b, uint32_t(pixels.size()));
	Put32LE(b, 2835);
	Put32LE(b, 2835);
	Put32LE(b, uint32_t(palette.size() / 4));
	Put32LE(b, 0);
	b.insert(b.end(), palette.begin(), palette.end());
	b.insert(b.end(), pixels.begin(), pixels.end());
	return b;
}

Bytes Palette16()
{
	Bytes p;
	for (int i = 0; i < 16; i++)
		p.insert(p.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 5), 0});
	return p;
}

// 4-bit rows of a 9 x 5 image, bottom-up, each padded to 4 bytes.
Bytes FourBitRows(int width, int height)
{
	Bytes out;
	const int stride = ((width * 4 + 31) / 32) * 4;
	for (int y = 0; y < height; y++) {
		Bytes row(size_t(stride), 0);
		for (int x = 0; x < width; x++)
			row[size_t(x / 2)] |= uint8_t(((x + y * 3) % 16) << ((x & 1) ? 0 : 4));
		out.insert(out.end(), row.begin(), row.end());
	}
	return out;
}

// The same 9 x 5 picture in RLE4: an encoded run, an absolute run, end of line, a delta and
// end of bitmap.
Bytes RLE4Data()
{
	return {
	    4, 0x12,                      // row 0: 1 2 1 2
	    0, 5,    0x34, 0x56, 0x70, 0, // absolute: 3 4 5 6 7, padded to a word
	    0, 0,                         // end of line
	    9, 0xab,                      // row 1: a b a b a b a b a
	    0, 0,                         // end of line
	    0, 2,    2,    0,             // delta: 2 right (row 2 keeps index 0 on the left)
	    7, 0xcd,                      // row 2 from x = 2: c d c d c d c
	    0, 0,                         // end of line
	    0, 1,                         // end of bitmap (rows 3 and 4 stay index 0)
	};
}

class HandBuiltFiles : public ::testing::Test
{
protected:
	void Check(const std::string& name, const Bytes& bytes, color_space space)
	{
		const auto dir = pictra_test::MakeScratchDir("handbuilt");
		const auto path = dir / name;
		pictra_test::WriteFileBytes(path, bytes);
		const std::vector<RgbaImage> expected = MagickDecode(path.string());
		ASSERT_EQ(expected.size(), 1u) << name;
		const DecodeResult ours = RosterDecode(path);
		ASSERT_EQ(ours.status, B_OK) << name;
		EXPECT_EQ(ours.space, space) << name;
		EXPECT_TRUE(ImagesNear(ours.image, expected[0], 0)) << name;
	}
};

TEST_F(HandBuiltFiles, LowDepthPalettePNGs)
{
	for (int depth : {1, 2, 4}) {
		SCOPED_TRACE(depth);
		Check("palette" + std::to_string(depth) + ".png", PalettePNG(13, 7, depth, false), B_RGB32);
		Check("palette_trns" + std::to_string(depth) + ".png", PalettePNG(13, 7, depth, true),
		      B_RGBA32);
	}
}

TEST_F(HandBuiltFiles, BMPVariants)
{
	const Bytes palette = Palette16();
	const Bytes rows = FourBitRows(9, 5);
	Check("four.bmp", BMP(9, 5, 4, 0, palette, rows), B_RGB32);

	// Top-down: the same rows in the opposite order with a negative height decode the same
	// picture as the bottom-up file.
	const int stride = int(rows.size() / 5);
	Bytes flipped;
	for (int y = 4; y >= 0; y--)
		flipped.insert(flipped.end(), rows.begin() + y * stride, rows.begin() + (y + 1) * stride);
	const Bytes topDown = BMP(9, -5, 4, 0, palette, flipped);
	Check("topdown.bmp", topDown, B_RGB32);
	const DecodeResult a = RosterDecodeBytes(BMP(9, 5, 4, 0, palette, rows));
	const DecodeResult b = RosterDecodeBytes(topDown);
	EXPECT_TRUE(ImagesNear(a.image, b.image, 0));

	// ImageMagick wants at least a full uncompressed image's worth of bytes; padding after the
	// end-of-bitmap marker is ignored by both decoders.
	Bytes rle = RLE4Data();
	rle.resize(std::max(rle.size(), rows.size()), 0);
	Check("rle4.bmp", BMP(9, 5, 4, 2, palette, rle), B_RGB32);

	// 16 bits, no masks: 5-5-5.
	Bytes pixels;
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 6; x++)
			Put16LE(pixels, uint32_t((x * 6) << 10 | (y * 11) << 5 | (31 - x * 5)));
		Put16LE(pixels, 0); // pad the 12-byte row to 16? no: 6 pixels = 12 bytes, already aligned
		pixels.pop_back();
		pixels.pop_back();
	}
	Check("rgb555.bmp", BMP(6, 3, 16, 0, {}, pixels), B_RGB32);
}

} // namespace

// Untrusted files: empty, truncated at many points, wrong magic, absurd dimensions, garbage
// after a valid signature. Each gets a clean error and never a bitmap, a crash or a hang.
#include <random>
#include <zlib.h>

#include "BitmapStream.h"
#include "RosterAccess.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"

using namespace translation_test;

namespace
{

using Bytes = std::vector<uint8_t>;

struct Sample {
	const char* name;
	const char* options;
};

// One small valid file per translator.
const Sample kSamples[] = {
    {"s.png", ""},
    {"s.jpg", "-quality 80"},
    {"p.jpg", "-interlace JPEG"},
    {"s.tif", "-compress LZW"},
    {"s.gif", ""},
    {"s.webp", ""},
    {"l.webp", "-define webp:lossless=true"},
    {"s.bmp", "BMP3:"},
    {"r.bmp", "-colors 16 -compress RLE BMP3:"},
};

Bytes Generate(const std::filesystem::path& dir, const Sample& s)
{
	const std::string name = s.name;
	std::string options = s.options;
	std::string prefix;
	if (options.find("BMP3:") != std::string::npos) {
		options.erase(options.find("BMP3:"));
		prefix = "BMP3:";
	}
	const auto path = dir / name;
	EXPECT_TRUE(translation_test::Run("convert -size 23x17 plasma:fractal -seed 5 -depth 8 " +
	                                  options + " '" + prefix + path.string() + "'"));
	return pictra_test::ReadFileBytes(path);
}

Bytes RawStream()
{
	BBitmapStream stream(ToBitmap(TestPicture(9, 7, true), true));
	Bytes bytes(size_t(stream.Size()));
	stream.ReadAt(0, bytes.data(), bytes.size());
	return bytes;
}

class HostileInput : public ::testing::Test
{
protected:
	void SetUp() override { fDir = pictra_test::MakeScratchDir("hostile"); }
	std::filesystem::path fDir;
};

TEST_F(HostileInput, EmptyAndTruncatedFilesFail)
{
	std::vector<std::pair<std::string, Bytes>> files;
	for (const Sample& s : kSamples)
		files.emplace_back(s.name, Generate(fDir, s));
	files.emplace_back("raw stream", RawStream());
	const DecodeResult none = RosterDecodeBytes({});
	EXPECT_EQ(none.status, B_NO_TRANSLATOR);
	for (const auto& [name, bytes] : files) {
		SCOPED_TRACE(name);
		ASSERT_GT(bytes.size(), 40u);
		const DecodeResult full = RosterDecodeBytes(bytes);
		ASSERT_EQ(full.status, B_OK);
		// Cut inside the signature, the headers and at 24 points through the rest, and just
		// before the end.
		std::vector<size_t> cuts = {1, 2, 5, 8, 13, 20, 30, bytes.size() - 1};
		for (size_t i = 1; i < 24; i++)
			cuts.push_back(bytes.size() * i / 24);
		for (size_t cut : cuts) {
			SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(bytes.size()));
			const DecodeResult r =
			    RosterDecodeBytes(Bytes(bytes.begin(), bytes.begin() + long(cut)));
			if (r.status == B_OK) {
				// Only TIFF may lose bytes no page needs (trailing tag values) and still
				// decode, then to the whole image.
				EXPECT_TRUE(name.ends_with(".tif"));
				EXPECT_EQ(MaxDifference(r.image, full.image), 0);
			} else {
				EXPECT_TRUE(r.image.rgba.empty());
			}
		}
	}
}

TEST_F(HostileInput, WrongMagicIsNotIdentified)
{
	for (const Sample& s : kSamples) {
		SCOPED_TRACE(s.name);
		Bytes bytes = Generate(fDir, s);
		bytes[1] ^= 0x20; // 'P'NG, 0xd8, 'I'I, 'I'F, 'I'FF, 'M'
		EXPECT_EQ(RosterDecodeBytes(bytes).status, B_NO_TRANSLATOR);
	}
	Bytes raw = RawStream();
	raw[0] = 'B';
	EXPECT_EQ(RosterDecodeBytes(raw).status, B_NO_TRANSLATOR);
}

// Headers claiming sizes far beyond what the machine's limit allows.
void PutBE(Bytes& b, uint32_t v)
{
	for (int s = 24; s >= 0; s -= 8)
		b.push_back(uint8_t(v >> s));
}
void PutLE16(Bytes& b, uint32_t v)
{
	b.push_back(uint8_t(v));
	b.push_back(uint8_t(v >> 8));
}
void PutLE32(Bytes& b, uint32_t v)
{
	PutLE16(b, v);
	PutLE16(b, v >> 16);
}

Bytes HugePNG()
{
	Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	Bytes ihdr = {'I', 'H', 'D', 'R'};
	PutBE(ihdr, 1000000);
	PutBE(ihdr, 1000000);
	ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
	PutBE(png, 13);
	png.insert(png.end(), ihdr.begin(), ihdr.end());
	PutBE(png, uint32_t(crc32(0, ihdr.data(), uInt(ihdr.size()))));
	const uint8_t idat[] = {0, 0, 0, 2, 'I', 'D', 'A', 'T', 0x78, 0x9c, 0, 0, 0, 0};
	png.insert(png.end(), std::begin(idat), std::end(idat));
	return png;
}

Bytes HugeBMP()
{
	Bytes b = {'B', 'M'};
	PutLE32(b, 54);
	PutLE32(b, 0);
	PutLE32(b, 54);
	PutLE32(b, 40);
	PutLE32(b, 100000);
	PutLE32(b, 100000);
	PutLE16(b, 1);
	PutLE16(b, 24);
	for (int i = 0; i < 6; i++)
		PutLE32(b, 0);
	return b;
}

Bytes HugeGIF()
{
	Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
	PutLE16(g, 65535);
	PutLE16(g, 65535);
	g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255}); // 2-colour global palette
	g.push_back(',');
	for (int i = 0; i < 4; i++)
		PutLE16(g, i < 2 ? 0 : 1);
	g.insert(g.end(), {0, 2, 2, 0x4c, 0x01, 0, ';'});
	return g;
}

// A real JPEG whose frame header claims 65000 x 65000 pixels.
Bytes HugeJPEG(const std::filesystem::path& dir)
{
	Bytes j = Generate(dir, Sample{"huge.jpg", ""});
	for (size_t i = 2; i + 9 < j.size(); i++) {
		if (j[i] == 0xff && j[i + 1] == 0xc0) {
			j[i + 5] = j[i + 7] = 0xfd;
			j[i + 6] = j[i + 8] = 0xe8;
			break;
		}
	}
	return j;
}

Bytes HugeTIFF()
{
	Bytes t = {'I', 'I', 42, 0};
	PutLE32(t, 8);
	struct Entry {
		uint16_t tag, type;
		uint32_t value;
	};
	const Entry entries[] = {{256, 4, 100000}, {257, 4, 100000}, {258, 3, 8},
	                         {259, 3, 1},      {262, 3, 1},      {273, 4, 200},
	                         {277, 3, 1},      {278, 4, 100000}, {279, 4, 100000u * 100000u / 8}};
	PutLE16(t, uint32_t(std::size(entries)));
	for (const Entry& e : entries) {
		PutLE16(t, e.tag);
		PutLE16(t, e.type);
		PutLE32(t, 1);
		PutLE32(t, e.value);
	}
	PutLE32(t, 0);
	t.resize(220, 0);
	return t;
}

Bytes HugeWebP()
{
	// A lossless header of 16383 x 16383 with alpha; the decode limit is lowered for it.
	Bytes w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'};
	PutLE32(w, 10);
	const uint32_t bits = 16382u | (16382u << 14) | (1u << 28);
	w.push_back(0x2f);
	PutLE32(w, bits);
	w.resize(w.size() + 5, 0);
	const uint32_t riff = uint32_t(w.size() - 8);
	w[4] = uint8_t(riff);
	w[5] = uint8_t(riff >> 8);
	return w;
}

Bytes HugeRawStream()
{
	TranslatorBitmap h{'bits', BRect(0, 0, 9999, 9999), 40000, B_RGB32, 400000000u};
	Bytes b(kBitmapStreamHeaderSize);
	EncodeBitmapHeader(h, b.data());
	b.resize(b.size() + 64, 0);
	return b;
}

TEST_F(HostileInput, AbsurdDimensionsAreRefusedBeforeAllocating)
{
	struct Case {
		const char* name;
		Bytes bytes;
		size_t limit; // 0: the machine's own limit
	};
	const Case cases[] = {
	    {"png 1000000 x 1000000", HugePNG(), 0},
	    {"bmp 100000 x 100000", HugeBMP(), 0},
	    {"gif 65535 x 65535", HugeGIF(), 0},
	    {"jpeg 65000 x 65000", HugeJPEG(fDir), 0},
	    {"tiff 100000 x 100000", HugeTIFF(), 0},
	    {"webp 16383 x 16383", HugeWebP(), 64 << 20},
	    {"raw 10000 x 10000", HugeRawStream(), 64 << 20},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		kit::RosterAccess::SetDecodeLimitForTesting(c.limit);
		const DecodeResult r = RosterDecodeBytes(c.bytes);
		kit::RosterAccess::SetDecodeLimitForTesting(0);
		EXPECT_EQ(r.status, B_NO_MEMORY);
	}
}

// Random bytes behind each valid signature and random damage to valid files: any outcome but a
// crash, and a success only with a consistent bitmap.
TEST_F(HostileInput, GarbageAndDamageNeverCrash)
{
	std::mt19937 random(1234);
	kit::RosterAccess::SetDecodeLimitForTesting(16 << 20);
	for (const Sample& s : kSamples) {
		SCOPED_TRACE(s.name);
		const Bytes valid = Generate(fDir, s);
		for (int round = 0; round < 40; round++) {
			Bytes bytes = valid;
			if (round < 10) {
				const size_t keep = std::min<size_t>(bytes.size(), 8 + size_t(round));
				for (size_t i = keep; i < bytes.size(); i++)
					bytes[i] = uint8_t(random());
			} else {
				for (int k = 0; k < 1 + round / 10; k++)
					bytes[random() % bytes.size()] = uint8_t(random());
			}
			const DecodeResult r = RosterDecodeBytes(bytes);
			if (r.status == B_OK) {
				EXPECT_EQ(r.image.rgba.size(), size_t(r.image.width) * size_t(r.image.height) * 4);
			}
		}
	}
	kit::RosterAccess::SetDecodeLimitForTesting(0);
}

} // namespace

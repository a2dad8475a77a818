// Encode then decode for every writable format, with and without alpha; the files we write are
// also read back by ImageMagick, so they are standard files and not only readable by us.
#include <cmath>
#include <cstring>
#include <memory>

#include "BitmapStream.h"
#include "Message.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslatorFormats.h"
#include "TranslatorRoster.h"

using namespace translation_test;

namespace
{

using Bytes = std::vector<uint8_t>;

struct RoundTrip {
	const char* name;
	uint32 type;
	const char* extension;
	int tolerance;   // largest channel difference allowed
	bool keepsAlpha; // false: the decoded image is opaque (B_RGB32)
	bool fewColors;  // use a picture of at most 255 colours (GIF's exact palette)
};

void PrintTo(const RoundTrip& r, std::ostream* os)
{
	*os << r.name;
}

// A picture of 5 x 5 = 25 colours with binary transparency.
RgbaImage FewColors(int32 width, int32 height, bool alpha)
{
	RgbaImage image = TestPicture(width, height, false);
	for (size_t i = 0; i < image.rgba.size(); i += 4) {
		image.rgba[i] = uint8_t(image.rgba[i] / 64 * 63);
		image.rgba[i + 1] = uint8_t(image.rgba[i + 1] / 64 * 63);
		image.rgba[i + 2] = 90;
		if (alpha && (i / 4) % size_t(width) < 5)
			image.rgba[i + 3] = 0;
	}
	return image;
}

Bytes Encode(const RgbaImage& image, bool alpha, uint32 type, status_t* status)
{
	BBitmapStream source(ToBitmap(image, alpha));
	BMallocIO out;
	*status = BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &out, type);
	const uint8_t* p = static_cast<const uint8_t*>(out.Buffer());
	return Bytes(p, p + out.BufferLength());
}

class RoundTripTest : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P(RoundTripTest, EncodeThenDecode)
{
	const RoundTrip& r = GetParam();
	const auto dir = pictra_test::MakeScratchDir("roundtrip");
	for (bool alpha : {false, true}) {
		SCOPED_TRACE(alpha ? "B_RGBA32" : "B_RGB32");
		const RgbaImage original =
		    r.fewColors ? FewColors(41, 27, alpha) : TestPicture(41, 27, alpha);
		status_t status;
		const Bytes file = Encode(original, alpha, r.type, &status);
		ASSERT_EQ(status, B_OK);
		const DecodeResult back = RosterDecodeBytes(file);
		ASSERT_EQ(back.status, B_OK);
		RgbaImage expected = original;
		if (!r.keepsAlpha || !alpha)
			for (size_t i = 3; i < expected.rgba.size(); i += 4)
				expected.rgba[i] = 255;
		EXPECT_EQ(back.space, alpha && r.keepsAlpha ? B_RGBA32 : B_RGB32);
		EXPECT_TRUE(ImagesNear(back.image, expected, r.tolerance));

		if (r.type == B_TRANSLATOR_BITMAP)
			continue; // ImageMagick does not read the kit's own stream
		const auto path = dir / (std::string(r.name) + (alpha ? "_a." : ".") + r.extension);
		pictra_test::WriteFileBytes(path, file);
		const std::vector<RgbaImage> magick = MagickDecode(path.string());
		ASSERT_EQ(magick.size(), 1u);
		EXPECT_TRUE(ImagesNear(magick[0], expected, r.tolerance)) << "as read by ImageMagick";
	}
}

const RoundTrip kRoundTrips[] = {
    {"png", B_PNG_FORMAT, "png", 0, true, false},
    {"tiff", B_TIFF_FORMAT, "tif", 0, true, false},
    {"bmp", B_BMP_FORMAT, "bmp", 0, true, false},
    {"webp", B_WEBP_FORMAT, "webp", 0, true, false},
    {"gif", B_GIF_FORMAT, "gif", 0, true, true},
    {"bits", B_TRANSLATOR_BITMAP, "bits", 0, true, false},
    // Lossy: JPEG drops alpha; at quality 90 with 4:2:0 chroma the sharp colour steps of the
    // picture move by up to about 31.
    {"jpeg", B_JPEG_FORMAT, "jpg", 40, false, true},
};

INSTANTIATE_TEST_SUITE_P(Writable, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
	                         return std::string(info.param.name);
                         });

// A photograph-like picture with thousands of colours goes through giflib's quantiser: no exact
// match, but every pixel stays near its colour.
TEST(RoundTripQuantised, GIFWithManyColours)
{
	const RgbaImage original = TestPicture(64, 48, false);
	status_t status;
	const Bytes file = Encode(original, false, B_GIF_FORMAT, &status);
	ASSERT_EQ(status, B_OK);
	const DecodeResult back = RosterDecodeBytes(file);
	ASSERT_EQ(back.status, B_OK);
	double total = 0;
	for (size_t i = 0; i < original.rgba.size(); i++)
		total += std::abs(int(original.rgba[i]) - int(back.image.rgba[i]));
	EXPECT_LT(total / double(original.rgba.size()), 6.0);
	EXPECT_TRUE(ImagesNear(back.image, original, 64));
}

// Bitmaps in the other colour spaces are converted before encoding.
TEST(RoundTripColorSpaces, EncodersTakeOtherLayouts)
{
	struct Case {
		color_space space;
		std::vector<uint8_t> pixel; // one pixel as stored
		uint8_t r, g, b, a;
	};
	const Case cases[] = {
	    {B_RGB24, {10, 20, 30}, 30, 20, 10, 255},
	    {B_RGB24_BIG, {10, 20, 30}, 10, 20, 30, 255},
	    {B_GRAY8, {77}, 77, 77, 77, 255},
	    {B_CMAP8, {185}, 255, 0, 255, 255},        // palette cube entry 36 * 5 + 5
	    {B_RGB16, {0x1f, 0xf8}, 255, 0, 255, 255}, // 11111 000000 11111
	    {B_RGBA15, {0x00, 0x7c}, 255, 0, 0, 0},    // no alpha bit: transparent red
	    {B_RGBA32_BIG, {200, 1, 2, 3}, 1, 2, 3, 200},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(int(c.space));
		auto* bitmap = new BBitmap(BRect(0, 0, 2, 1), 0, c.space);
		ASSERT_EQ(bitmap->InitCheck(), B_OK);
		for (int32 y = 0; y < 2; y++)
			for (int32 x = 0; x < 3; x++)
				std::memcpy(static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() +
				                x * int32(c.pixel.size()),
				            c.pixel.data(), c.pixel.size());
		BBitmapStream source(bitmap);
		BMallocIO png;
		ASSERT_EQ(
		    BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &png, B_PNG_FORMAT),
		    B_OK);
		const uint8_t* p = static_cast<const uint8_t*>(png.Buffer());
		const DecodeResult back = RosterDecodeBytes(Bytes(p, p + png.BufferLength()));
		ASSERT_EQ(back.status, B_OK);
		ASSERT_EQ(back.image.width, 3);
		const uint8_t* q = &back.image.rgba[4 * 4]; // pixel (1, 1)
		EXPECT_EQ(q[0], c.r);
		EXPECT_EQ(q[1], c.g);
		EXPECT_EQ(q[2], c.b);
		EXPECT_EQ(q[3], c.a);
	}
}

// A destination that takes `capacity` bytes and then reports a full disk, as a file would.
class FullDisk : public BMallocIO
{
public:
	explicit FullDisk(size_t capacity) : fCapacity(capacity) {}
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override
	{
		if (size_t(position) + size > fCapacity) {
			if (size_t(position) >= fCapacity)
				return B_DEVICE_FULL;
			size = fCapacity - size_t(position);
		}
		return BMallocIO::WriteAt(position, buffer, size);
	}

private:
	size_t fCapacity;
};

// An encoder whose destination fails reports the destination's own error, not a bare B_ERROR.
TEST(Encoders, AFailedWriteReportsWhatTheDestinationSaid)
{
	const uint32 types[] = {B_PNG_FORMAT,  B_JPEG_FORMAT, B_TIFF_FORMAT,      B_GIF_FORMAT,
	                        B_WEBP_FORMAT, B_BMP_FORMAT,  B_TRANSLATOR_BITMAP};
	const RgbaImage picture = TestPicture(300, 200, true);
	for (const uint32 type : types) {
		for (const size_t capacity : {size_t(0), size_t(10), size_t(200)}) {
			SCOPED_TRACE(std::to_string(type) + " into " + std::to_string(capacity) + " bytes");
			BBitmapStream source(ToBitmap(picture, true));
			FullDisk out(capacity);
			const status_t status =
			    BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &out, type);
			EXPECT_EQ(status, B_DEVICE_FULL) << status_text(status);
		}
	}
}

} // namespace

// PNG takes its zlib level from the extension message: every level gives the same pixels; the
// lowest levels give larger files than the default and the highest; levels out of range count
// as the nearest.
TEST(RoundTripPngCompression, TheLevelChangesTheSizeAndNeverThePixels)
{
	const RgbaImage original = TestPicture(120, 90, true);
	auto encode = [&](const int32* level) {
		BBitmapStream source(ToBitmap(original, true));
		BMallocIO out;
		BMessage options;
		if (level != nullptr)
			options.AddInt32(B_TRANSLATOR_EXT_PNG_COMPRESSION, *level);
		EXPECT_EQ(
		    BTranslatorRoster::Default()->Translate(&source, nullptr, &options, &out, B_PNG_FORMAT),
		    B_OK);
		const uint8_t* p = static_cast<const uint8_t*>(out.Buffer());
		return Bytes(p, p + out.BufferLength());
	};
	const int32 levels[] = {0, 1, 9, -5, 42};
	std::vector<Bytes> files;
	for (const int32& level : levels)
		files.push_back(encode(&level));
	const Bytes standard = encode(nullptr);
	for (const Bytes& file : files) {
		const DecodeResult back = RosterDecodeBytes(file);
		ASSERT_EQ(back.status, B_OK);
		EXPECT_TRUE(ImagesNear(back.image, original, 0));
	}
	EXPECT_GT(files[0].size(), files[1].size());
	EXPECT_GT(files[1].size(), files[2].size());
	EXPECT_GE(files[1].size(), standard.size());
	EXPECT_EQ(files[3], files[0]);
	EXPECT_EQ(files[4], files[2]);
}

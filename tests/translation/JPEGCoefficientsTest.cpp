// JPEGs of several scans keep their coefficients in the part of the bitmap not yet written (and on
// the heap what does not fit): the pixels come out byte for byte as libjpeg's own memory manager
// has them, in every sampling, scan layout (block smoothing included), size and reduction; rows
// reported final stay as they were; and a decode that fails or is cancelled leaves nothing of
// the coefficients in the bitmap it hands over.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "DecodeObserver.h"
#include "FileBuilders.h"
#include "TranslatorRoster.h"
#include "translators/DecodeBudget.h"

using namespace translation_test;

namespace
{

// Keeps a copy of every row as it was reported final; can ask for a reduction and cancel.
class Observer : public DecodeObserver
{
public:
	void Began(BBitmap* bitmap) override { fBitmap = bitmap; }
	void RowsDone(int32 rows) override
	{
		const size_t row = size_t(fBitmap->BytesPerRow());
		const auto* bits = static_cast<const uint8_t*>(fBitmap->Bits());
		final.insert(final.end(), bits + size_t(fRows) * row, bits + size_t(rows) * row);
		fRows = rows;
	}
	void Abandoned(BBitmap* bitmap) override { abandoned.reset(bitmap); }
	bool Cancelled() const override { return cancelAt > 0 && fRows >= cancelAt; }
	int32 ReduceBy() const override { return reduce; }

	int32 reduce = 0;
	int32 cancelAt = 0;
	int32 fRows = 0;
	BBitmap* fBitmap = nullptr;
	std::vector<uint8_t> final;
	std::unique_ptr<BBitmap> abandoned;
};

struct Decoded {
	status_t status = B_ERROR;
	std::unique_ptr<BBitmap> bitmap;
};

Decoded Decode(const Bytes& file, Observer* observer)
{
	BMemoryIO io(file.data(), file.size());
	BBitmapStream stream;
	if (observer != nullptr)
		stream.SetObserver(observer);
	Decoded d;
	d.status = BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, &stream,
	                                                   B_TRANSLATOR_BITMAP);
	BBitmap* bitmap = nullptr;
	if (d.status == B_OK && stream.DetachBitmap(&bitmap) == B_OK)
		d.bitmap.reset(bitmap);
	return d;
}

std::vector<uint8_t> Pixels(const BBitmap& bitmap)
{
	std::vector<uint8_t> out;
	const auto* bits = static_cast<const uint8_t*>(bitmap.Bits());
	const size_t row = size_t(bitmap.Width()) * 4;
	for (int32 y = 0; y < bitmap.Height(); y++)
		out.insert(out.end(), bits + size_t(y) * size_t(bitmap.BytesPerRow()),
		           bits + size_t(y) * size_t(bitmap.BytesPerRow()) + row);
	return out;
}

// A picture with detail in every block, so that coefficients kept in the wrong place show.
RgbaImage Busy(int32 width, int32 height)
{
	RgbaImage image = TestPicture(width, height, false);
	uint32_t seed = 7;
	for (size_t i = 0; i < image.rgba.size(); i += 4) {
		seed = seed * 1664525u + 1013904223u;
		image.rgba[i + 2] = uint8_t(image.rgba[i + 2] + (seed >> 26));
	}
	return image;
}

struct Sampling {
	const char* name;
	int h, v;
	bool grey;
};
const Sampling kSamplings[] = {
    {"4:2:0", 2, 2, false}, {"4:4:4", 1, 1, false}, {"4:2:2", 2, 1, false},
    {"4:4:0", 1, 2, false}, {"grey", 1, 1, true},
};
struct Scans {
	const char* name;
	JPEGScans scans;
};
const Scans kScans[] = {
    {"progressive", JPEGScans::kProgressive},
    {"separate scans", JPEGScans::kSeparate},
    {"DC only", JPEGScans::kDCOnly},
    {"coarse", JPEGScans::kCoarse},
};

TEST(JPEGCoefficients, MultiScanFilesDecodeAsLibjpegHasThem)
{
	struct Size {
		int32 width, height;
	};
	// Single blocks, sizes off the block grid, tall and wide shapes, and one of many iMCU rows.
	const Size sizes[] = {{1, 1}, {17, 9}, {33, 200}, {1001, 77}, {300, 301}};
	for (const Sampling& sampling : kSamplings) {
		for (const Scans& scans : kScans) {
			for (const Size& size : sizes) {
				SCOPED_TRACE(std::string(sampling.name) + ", " + scans.name + ", " +
				             std::to_string(size.width) + " x " + std::to_string(size.height));
				JPEGLayout layout;
				layout.h = sampling.h;
				layout.v = sampling.v;
				layout.grey = sampling.grey;
				layout.scans = scans.scans;
				const Bytes file = BuildLayoutJPEG(Busy(size.width, size.height), layout);
				int32 width = 0, height = 0;
				const std::vector<uint8_t> expected = LibJPEGDecode(file, 0, &width, &height);
				ASSERT_FALSE(expected.empty());
				for (const bool observed : {false, true}) {
					Observer observer;
					const Decoded d = Decode(file, observed ? &observer : nullptr);
					ASSERT_EQ(d.status, B_OK) << status_text(d.status);
					ASSERT_EQ(d.bitmap->Width(), width);
					ASSERT_EQ(d.bitmap->Height(), height);
					EXPECT_TRUE(Pixels(*d.bitmap) == expected);
					if (observed) {
						EXPECT_EQ(observer.fRows, height);
						EXPECT_TRUE(observer.final == Pixels(*d.bitmap))
						    << "rows changed after they were reported final";
					}
				}
			}
		}
	}
}

// Reduced decodes have fewer output bytes per iMCU row: less of the coefficients fits.
TEST(JPEGCoefficients, ReducedDecodesMatchLibjpegsScaledDecode)
{
	for (const Sampling& sampling : kSamplings) {
		for (const JPEGScans scans : {JPEGScans::kProgressive, JPEGScans::kDCOnly}) {
			JPEGLayout layout;
			layout.h = sampling.h;
			layout.v = sampling.v;
			layout.grey = sampling.grey;
			layout.scans = scans;
			const Bytes file = BuildLayoutJPEG(Busy(515, 390), layout);
			for (int32 reduce = 1; reduce <= 3; reduce++) {
				SCOPED_TRACE(std::string(sampling.name) + ", reduced by " +
				             std::to_string(1 << reduce));
				int32 width = 0, height = 0;
				const std::vector<uint8_t> expected = LibJPEGDecode(file, reduce, &width, &height);
				ASSERT_FALSE(expected.empty());
				Observer observer;
				observer.reduce = reduce;
				const Decoded d = Decode(file, &observer);
				ASSERT_EQ(d.status, B_OK) << status_text(d.status);
				ASSERT_EQ(d.bitmap->Width(), width);
				ASSERT_EQ(d.bitmap->Height(), height);
				EXPECT_TRUE(Pixels(*d.bitmap) == expected);
			}
		}
	}
}

// The file with an EXIF block giving `orientation`.
Bytes WithOrientation(const Bytes& jpeg, uint8_t orientation)
{
	const uint8_t app1[] = {0xff, 0xe1, 0, 34, 'E',         'x', 'i', 'f', 0,    0, 'I', 'I',
	                        42,   0,    8, 0,  0,           0,   1,   0,   0x12, 1, 3,   0,
	                        1,    0,    0, 0,  orientation, 0,   0,   0,   0,    0, 0,   0};
	Bytes out(jpeg.begin(), jpeg.begin() + 2);
	out.insert(out.end(), std::begin(app1), std::end(app1));
	out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
	return out;
}

// A mirrored image's rows come in order too (the coefficients go into its bitmap); a turned
// image's do not (they stay on the heap). Either way the pixels are libjpeg's, placed.
TEST(JPEGCoefficients, OrientedFilesDecodeAsLibjpegHasThem)
{
	JPEGLayout layout;
	layout.h = layout.v = 1;
	const Bytes plain = BuildLayoutJPEG(Busy(203, 117), layout);
	int32 width = 0, height = 0;
	const std::vector<uint8_t> upright = LibJPEGDecode(plain, 0, &width, &height);
	ASSERT_FALSE(upright.empty());
	auto pixel = [&](int32 x, int32 y) {
		return &upright[(size_t(y) * size_t(width) + size_t(x)) * 4];
	};
	for (const uint8_t orientation : {2, 3, 6}) {
		SCOPED_TRACE(int(orientation));
		const Decoded d = Decode(WithOrientation(plain, orientation), nullptr);
		ASSERT_EQ(d.status, B_OK) << status_text(d.status);
		const bool swap = orientation == 6;
		ASSERT_EQ(d.bitmap->Width(), swap ? height : width);
		ASSERT_EQ(d.bitmap->Height(), swap ? width : height);
		std::vector<uint8_t> expected;
		for (int32 y = 0; y < d.bitmap->Height(); y++) {
			for (int32 x = 0; x < d.bitmap->Width(); x++) {
				const uint8_t* p = orientation == 2   ? pixel(width - 1 - x, y)
				                   : orientation == 3 ? pixel(width - 1 - x, height - 1 - y)
				                                      : pixel(y, height - 1 - x);
				expected.insert(expected.end(), p, p + 4);
			}
		}
		EXPECT_TRUE(Pixels(*d.bitmap) == expected);
	}
}

// What stops after the bitmap was handed to an observer leaves its final rows as they were and
// every other row zero: a file cut short in its last scan (no row final), and a decode cancelled
// half way through its output.
TEST(JPEGCoefficients, AnAbandonedBitmapHoldsNoCoefficients)
{
	const Bytes file = BuildLayoutJPEG(Busy(640, 480), JPEGLayout{});
	int32 width = 0, height = 0;
	const std::vector<uint8_t> expected = LibJPEGDecode(file, 0, &width, &height);
	ASSERT_FALSE(expected.empty());
	struct Case {
		const char* name;
		size_t keep; // bytes of the file
		int32 cancelAt;
		status_t status;
	};
	const Case cases[] = {
	    {"cut short", file.size() - 200, 0, B_ILLEGAL_DATA},
	    {"cancelled", file.size(), height / 2, B_CANCELED},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Observer observer;
		observer.cancelAt = c.cancelAt;
		const Decoded d = Decode(Bytes(file.begin(), file.begin() + long(c.keep)), &observer);
		EXPECT_EQ(d.status, c.status) << status_text(d.status);
		ASSERT_NE(observer.abandoned, nullptr);
		const std::vector<uint8_t> left = Pixels(*observer.abandoned);
		const size_t final = size_t(observer.fRows) * size_t(width) * 4;
		EXPECT_EQ(observer.fRows, c.cancelAt);
		EXPECT_TRUE(std::memcmp(left.data(), expected.data(), final) == 0);
		EXPECT_TRUE(
		    std::all_of(left.begin() + long(final), left.end(), [](uint8_t b) { return b == 0; }));
	}
}

} // namespace

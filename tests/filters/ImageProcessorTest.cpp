// The image processor: turns, mirrors and inversion for every pixel size, against a plain
// reference of the operation table, plus the hand-checked cases.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "FilterTestSupport.h"
#include "ImageProcessor.h"

using namespace filter_test;
using Op = ImageProcessor::operation;

namespace
{

// Runs one operation to its end and hands the result to the caller, who owns it from then on: the
// bitmap is detached before the local processor is destroyed. The pointer is null when the
// processor made no image, so callers check it before reading pixels.
std::unique_ptr<BBitmap> Apply(Op op, BBitmap* source)
{
	// The messenger is default-constructed because the result is fetched directly, not announced
	// to a looper.
	ImageProcessor processor(op, source, BMessenger(), 0);
	processor.Start(false);
	return std::unique_ptr<BBitmap>(processor.DetachBitmap());
}

// The pixels of a bitmap, packed row after row (padding left out).
std::vector<uint8> Packed(BBitmap* bitmap, int32 pixelSize)
{
	std::vector<uint8> out;
	int32 w = bitmap->Width();
	for (int32 y = 0; y < bitmap->Height(); y++) {
		// The row start is looked up afresh for each y, since BytesPerRow may exceed w *
		// pixelSize. Two bitmaps with different padding therefore still compare equal when their
		// pixels do.
		const uint8* row = PixelAt(bitmap, 0, y, pixelSize);
		out.insert(out.end(), row, row + size_t(w) * pixelSize);
	}
	return out;
}

// The operation table applied pixel by pixel; `mask` is XORed into each pixel for inversion.
std::vector<uint8> Reference(Op op, BBitmap* source, int32 p, const std::vector<uint8>& mask)
{
	// lc and lr are the last column and row, not counts, hence the + 1 wherever a size is needed.
	int32 lc = source->Width() - 1, lr = source->Height() - 1;
	bool turn = op == ImageProcessor::kOpRotateCW || op == ImageProcessor::kOpRotateCCW;
	// A quarter turn makes the destination as wide as the source is high. The total byte count
	// stays the same, so only the row stride in the index below changes.
	int32 dwidth = turn ? lr + 1 : lc + 1;
	std::vector<uint8> out(size_t(lc + 1) * (lr + 1) * p);
	for (int32 y = 0; y <= lr; y++)
		for (int32 x = 0; x <= lc; x++) {
			int32 X = x, Y = y;
			switch (op) {
			// For a 3x2 source lr is 1, so pixel (0, 0) lands at (1, 0), the right end of the
			// first destination row.
			case ImageProcessor::kOpRotateCW:
				X = lr - y, Y = x;
				break;
			// With the same 3x2 source lc is 2, so pixel (0, 0) lands at (0, 2), the left end of
			// the last row.
			case ImageProcessor::kOpRotateCCW:
				X = y, Y = lc - x;
				break;
			case ImageProcessor::kOpMirrorLeftRight:
				X = lc - x;
				break;
			case ImageProcessor::kOpMirrorTopBottom:
				Y = lr - y;
				break;
			// Inversion moves nothing; it only changes the bytes below.
			default:
				break;
			}
			const uint8* s = PixelAt(source, x, y, p);
			for (int32 k = 0; k < p; k++)
				out[(size_t(Y) * dwidth + X) * p + k] =
				    s[k] ^ (op == ImageProcessor::kOpInvert ? mask[k] : 0);
		}
	return out;
}

const color_space kAllSpaces[] = {B_GRAY8, B_CMAP8,     B_RGB24,     B_RGB24_BIG, B_RGB16,
                                  B_RGB15, B_RGB16_BIG, B_RGB15_BIG, B_RGBA15,    B_RGBA15_BIG,
                                  B_RGB32, B_RGB32_BIG, B_RGBA32,    B_RGBA32_BIG};

// Which bytes of a pixel inversion flips, per layout.
std::vector<uint8> InversionMask(color_space space)
{
	switch (space) {
	case B_GRAY8:
	case B_CMAP8:
		return {0xff};
	case B_RGB24:
	case B_RGB24_BIG:
		return {0xff, 0xff, 0xff};
	// The one alpha bit is the top bit of the 16-bit value, held in the second byte here and in
	// the first for the big-endian layout. 0x7f leaves it alone.
	case B_RGBA15:
		return {0xff, 0x7f};
	case B_RGBA15_BIG:
		return {0x7f, 0xff};
	// The fourth byte is kept even for B_RGB32, which has no alpha.
	case B_RGB32:
	case B_RGBA32:
		return {0xff, 0xff, 0xff, 0x00};
	case B_RGB32_BIG:
	case B_RGBA32_BIG:
		return {0x00, 0xff, 0xff, 0xff};
	// For the 15-bit layouts without alpha this flips the unused top bit too.
	default:
		return {0xff, 0xff}; // the other 16-bit layouts
	}
}

} // namespace

TEST(ImageProcessorTurns, ThreeByTwoBothWays)
{
	// Pixels numbered 1..6 row by row: 1 2 3 / 4 5 6.
	std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 2, 1), B_RGB32));
	// All four bytes of a pixel get its number, so reading one byte later is enough to identify
	// it.
	for (int32 k = 0; k < 6; k++)
		std::memset(PixelAt(source.get(), k % 3, k / 3, 4), k + 1, 4);
	struct Case {
		Op op;
		uint8 expect[6]; // destination pixels, 2 wide and 3 high
	} cases[] = {
	    {ImageProcessor::kOpRotateCW, {4, 1, 5, 2, 6, 3}},
	    {ImageProcessor::kOpRotateCCW, {3, 6, 2, 5, 1, 4}},
	};
	for (const Case& c : cases) {
		std::unique_ptr<BBitmap> dest = Apply(c.op, source.get());
		ASSERT_NE(dest, nullptr);
		// BRect edges are inclusive: right 1 and bottom 2 mean 2 wide and 3 high.
		EXPECT_EQ(dest->Bounds(), BRect(0, 0, 1, 2));
		for (int32 k = 0; k < 6; k++)
			EXPECT_EQ(*PixelAt(dest.get(), k % 2, k / 2, 4), c.expect[k])
			    << "op " << c.op << " pixel " << k;
	}
}

// Every operation on every layout, against the table, on sizes that cross tile and band edges, with
// padded source rows, on 1 to 4 workers.
TEST(ImageProcessorExactness, EveryOperationAndLayoutMatchesTheTable)
{
	std::mt19937 rng(77);
	auto pick = [&](int32 lo, int32 hi) {
		return std::uniform_int_distribution<int32>(lo, hi)(rng);
	};
	for (int round = 0; round < 3; round++) {
		for (color_space space : kAllSpaces) {
			int32 p = bytes_per_pixel(space);
			int32 w = pick(1, 150), h = pick(1, 170);
			CpuCount cpus(pick(1, 4));
			std::unique_ptr<BBitmap> source(RandomBitmap(rng, w, h, space, pick(0, 9)));
			// The values 0 to 4 are the five operations of the table.
			for (int op = 0; op <= 4; op++) {
				SCOPED_TRACE(testing::Message()
				             << "space " << space << " op " << op << " " << w << "x" << h);
				std::unique_ptr<BBitmap> dest = Apply(Op(op), source.get());
				ASSERT_NE(dest, nullptr);
				EXPECT_EQ(dest->ColorSpace(), space);
				ASSERT_EQ(Packed(dest.get(), p),
				          Reference(Op(op), source.get(), p, InversionMask(space)));
			}
		}
	}
}

TEST(ImageProcessorExactness, RoundTripsGiveTheOriginalBytes)
{
	std::mt19937 rng(4);
	// Each chain must cancel itself out: four quarter turns, a turn and its opposite, or a mirror
	// or inversion done twice.
	struct Case {
		std::vector<Op> ops;
	} cases[] = {
	    {{ImageProcessor::kOpRotateCW, ImageProcessor::kOpRotateCW, ImageProcessor::kOpRotateCW,
	      ImageProcessor::kOpRotateCW}},
	    {{ImageProcessor::kOpRotateCW, ImageProcessor::kOpRotateCCW}},
	    {{ImageProcessor::kOpMirrorLeftRight, ImageProcessor::kOpMirrorLeftRight}},
	    {{ImageProcessor::kOpMirrorTopBottom, ImageProcessor::kOpMirrorTopBottom}},
	    {{ImageProcessor::kOpInvert, ImageProcessor::kOpInvert}},
	};
	CpuCount cpus(3);
	for (color_space space : {B_CMAP8, B_RGB16, B_RGB24, B_RGBA32}) {
		int32 p = bytes_per_pixel(space);
		// Unequal sides make a quarter turn change the row length, so a mix-up of width and height
		// would show.
		std::unique_ptr<BBitmap> source(RandomBitmap(rng, 97, 131, space, 3));
		for (const Case& c : cases) {
			std::unique_ptr<BBitmap> image(new BBitmap(source.get()));
			// Apply has finished reading the previous image before the assignment frees it.
			for (Op op : c.ops)
				image = Apply(op, image.get());
			EXPECT_EQ(Packed(image.get(), p), Packed(source.get(), p)) << "space " << space;
		}
	}
}

TEST(ImageProcessorEdges, OnePixelImages)
{
	for (color_space space : kAllSpaces) {
		std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 0, 0), space));
		int32 p = bytes_per_pixel(space);
		// The bytes of a pixel all differ (0x31, 0x53, 0x75, 0x97), so swapped bytes cannot go
		// unnoticed.
		for (int32 k = 0; k < p; k++)
			static_cast<uint8*>(source->Bits())[k] = uint8(0x31 + 0x22 * k);
		for (int op = 0; op <= 4; op++) {
			std::unique_ptr<BBitmap> dest = Apply(Op(op), source.get());
			ASSERT_NE(dest, nullptr);
			EXPECT_EQ(dest->Bounds(), BRect(0, 0, 0, 0));
			EXPECT_EQ(Packed(dest.get(), p),
			          Reference(Op(op), source.get(), p, InversionMask(space)))
			    << "space " << space << " op " << op;
		}
	}
}

TEST(ImageProcessorEdges, InvertingRgbaKeepsAlpha)
{
	std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 1, 0), B_RGBA32));
	// Two pixels with alpha 0x80 and 0x00. Colour bytes become 255 minus their value, such as 0x10
	// to 0xef, while both alphas stay.
	const uint8 pixels[8] = {0x00, 0x10, 0xff, 0x80, 0x12, 0x34, 0x56, 0x00};
	std::memcpy(source->Bits(), pixels, 8);
	std::unique_ptr<BBitmap> dest = Apply(ImageProcessor::kOpInvert, source.get());
	const uint8 expect[8] = {0xff, 0xef, 0x00, 0x80, 0xed, 0xcb, 0xa9, 0x00};
	EXPECT_EQ(Packed(dest.get(), 4), std::vector<uint8>(expect, expect + 8));
}

TEST(ImageProcessorEdges, UnsupportedLayoutsGiveNoImage)
{
	std::unique_ptr<BBitmap> gray1(new BBitmap(BRect(0, 0, 15, 3), B_GRAY1));
	// The bitmap itself must be valid, so that a null result below comes from the processor.
	ASSERT_TRUE(gray1->IsValid());
	for (int op = 0; op <= 4; op++)
		EXPECT_EQ(Apply(Op(op), gray1.get()), nullptr);
	// A null source is allowed: the run simply yields no bitmap.
	ImageProcessor none(ImageProcessor::kOpRotateCW, nullptr, BMessenger(), 0);
	none.Start(false);
	EXPECT_EQ(none.DetachBitmap(), nullptr);
	// An operation outside the table writes nothing: the destination stays as allocated.
	std::unique_ptr<BBitmap> source(new BBitmap(BRect(0, 0, 3, 3), B_RGB32));
	// The non-zero fill tells an untouched destination from a copied one; 4 x 4 pixels of 4 bytes
	// give the 64 zeros expected.
	std::memset(source->Bits(), 0x77, source->BitsLength64());
	std::unique_ptr<BBitmap> dest = Apply(Op(5), source.get());
	ASSERT_NE(dest, nullptr);
	EXPECT_EQ(Packed(dest.get(), 4), std::vector<uint8>(64, 0));
}

TEST(ImageProcessorEdges, BytesPerPixelTable)
{
	// The size query needs neither a source nor a run.
	ImageProcessor processor(ImageProcessor::kOpInvert, nullptr, BMessenger(), 0);
	for (color_space space : kAllSpaces)
		EXPECT_EQ(processor.BytesPerPixel(space), bytes_per_pixel(space)) << space;
	// 0 stands for a known layout whose pixels are smaller than a byte, -1 for one the processor
	// does not know.
	EXPECT_EQ(processor.BytesPerPixel(B_GRAY1), 0);
	EXPECT_EQ(processor.BytesPerPixel(color_space(0x7777)), -1);
	EXPECT_EQ(processor.BytesPerPixel(B_NO_COLOR_SPACE), -1);
}

// Padded rows on both sides: the source's padding never reaches the destination, whose own row
// size is used for writing.
TEST(ImageProcessorEdges, PaddedRowsAreHonoured)
{
	std::mt19937 rng(8);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 5, 3, B_RGB24, 17));
	// Five 3-byte pixels use 15 bytes, so this confirms that the source rows really are padded.
	ASSERT_GT(source->BytesPerRow(), 15);
	for (int op = 0; op <= 4; op++) {
		std::unique_ptr<BBitmap> dest = Apply(Op(op), source.get());
		EXPECT_EQ(Packed(dest.get(), 3), Reference(Op(op), source.get(), 3, {0xff, 0xff, 0xff}));
		// The destination's own padding is left as allocated.
		int32 used = dest->Width() * 3;
		// The used part is 15 bytes for an unturned result and 9 for a turned one, which is 3
		// pixels wide. A write with the wrong row length would spill into the bytes checked here.
		for (int32 y = 0; y < dest->Height(); y++)
			for (int32 k = used; k < dest->BytesPerRow(); k++)
				ASSERT_EQ(PixelAt(dest.get(), 0, y, 3)[k], 0);
	}
}

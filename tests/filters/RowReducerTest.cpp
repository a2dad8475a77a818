// The fitted picture built from rows as they arrive: at every step its final rows are the rows
// the whole-image scaler makes of the finished image (the area average of the source rows they
// cover, or the interpolation for a source narrower than the picture), they follow the arrived
// rows closely, no row is read before it is reported final, and the picture is whole once the
// last row is in.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "RowReducer.h"
#include "ScalerReference.h"

using namespace filter_test;

namespace
{

TEST(RowReducer, FinalRowsAreTheWholeImageScalersRows)
{
	struct Case {
		int32 w, h;   // the source
		int32 dw, dh; // the picture's last column and row
		int32 step;   // source rows reported at a time
	} cases[] = {
	    {301, 203, 99, 66, 1},   // shrunk by about 3, row by row
	    {301, 203, 99, 66, 16},  // in bands, as the PNG decoder reports them
	    {640, 480, 159, 119, 7}, // exactly a quarter
	    {97, 500, 18, 99, 13},   // tall and narrow
	    {500, 40, 99, 7, 3},     // wide and short
	    {120, 90, 119, 89, 5},   // the same size
	    {50, 300, 99, 599, 11},  // narrower than the picture: interpolated
	    {1, 64, 0, 15, 4},       // one column
	    {64, 1, 15, 0, 1},       // one row
	    {257, 129, 63, 31, 129}, // everything at once
	};
	std::mt19937 rng(7);
	int round = 0;
	for (const Case& c : cases) {
		const color_space space = round++ % 2 == 0 ? B_RGB32 : B_RGBA32;
		SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.dw + 1 << "x"
		                                << c.dh + 1 << " step " << c.step << " space " << space);
		std::unique_ptr<BBitmap> finished(RandomBitmap(rng, c.w, c.h, space, 0));
		const std::vector<uint8> expected = Scale(finished.get(), c.dw, c.dh, false);
		ASSERT_FALSE(expected.empty());

		// The bitmap being decoded: rows not yet arrived hold other pixels, which would show in
		// any picture row made from them.
		BBitmap decoding(finished->Bounds(), space);
		const size_t row = size_t(decoding.BytesPerRow());
		std::memset(decoding.Bits(), 0x3c, row * size_t(c.h));
		RowReducer reducer(&decoding, c.dw + 1, c.dh + 1);
		ASSERT_TRUE(reducer.IsValid());
		int32 seen = 0;
		for (int32 rows = 0; rows < c.h;) {
			const int32 next = std::min(rows + c.step, c.h);
			std::memcpy(static_cast<uint8*>(decoding.Bits()) + size_t(rows) * row,
			            static_cast<const uint8*>(finished->Bits()) + size_t(rows) * row,
			            size_t(next - rows) * row);
			rows = next;
			reducer.SourceRowsDone(rows);
			const int32 done = reducer.RowsDone();
			ASSERT_GE(done, seen);
			// Each picture row waits for at most a couple of source rows past its cell.
			EXPECT_GE(done, int32(int64(rows) * (c.dh + 1) / c.h) - 2) << rows << " rows in";
			const BBitmap* picture = reducer.Bitmap();
			for (int32 y = seen; y < done; y++)
				ASSERT_EQ(std::memcmp(static_cast<const uint8*>(picture->Bits()) +
				                          size_t(y) * size_t(picture->BytesPerRow()),
				                      expected.data() + size_t(y) * size_t(c.dw + 1) * 4,
				                      size_t(c.dw + 1) * 4),
				          0)
				    << "picture row " << y << " with " << rows << " source rows in";
			seen = done;
		}
		EXPECT_EQ(reducer.RowsDone(), c.dh + 1);
		EXPECT_EQ(reducer.Bitmap()->ColorSpace(), space);
	}
}

// A pass picture takes, for each of its pixels, the final source pixel nearest the cell's centre
// (at or above and left of it on the lattice), opaque; pixels off the lattice are never read.
TEST(RowReducer, PassPicturesShowOnlyTheFinalLattice)
{
	std::mt19937 rng(9);
	for (const color_space space : {B_RGB32, B_RGBA32}) {
		std::unique_ptr<BBitmap> finished(RandomBitmap(rng, 203, 101, space, 0));
		BBitmap decoding(finished->Bounds(), space);
		const size_t row = size_t(decoding.BytesPerRow());
		RowReducer reducer(&decoding, 61, 30);
		ASSERT_TRUE(reducer.IsValid());
		EXPECT_EQ(reducer.PassPicture(), nullptr);
		for (const auto& [stepX, stepY] : {std::pair{8, 8}, {4, 4}, {2, 4}, {1, 2}, {1, 1}}) {
			SCOPED_TRACE(testing::Message() << "lattice " << stepX << "x" << stepY);
			// Off the lattice the bitmap holds what a picture must not show.
			std::memset(decoding.Bits(), 0x3c, row * 101);
			for (int32 y = 0; y < 101; y += stepY)
				for (int32 x = 0; x < 203; x += stepX)
					std::memcpy(PixelAt(&decoding, x, y, 4), PixelAt(finished.get(), x, y, 4), 4);
			reducer.LatticeDone(stepX, stepY);
			const std::shared_ptr<const BBitmap> picture = reducer.PassPicture();
			ASSERT_NE(picture, nullptr);
			ASSERT_EQ(picture->Bounds(), BRect(0, 0, 60, 29));
			for (int32 y = 0; y < 30; y++)
				for (int32 x = 0; x < 61; x++) {
					const int32 sx = (2 * x + 1) * 203 / 122, sy = (2 * y + 1) * 101 / 60;
					uint8 want[4];
					std::memcpy(want, PixelAt(finished.get(), sx - sx % stepX, sy - sy % stepY, 4),
					            4);
					want[3] = 255;
					const auto* got = static_cast<const uint8*>(picture->Bits()) +
					                  size_t(y) * size_t(picture->BytesPerRow()) + size_t(x) * 4;
					ASSERT_EQ(std::memcmp(got, want, 4), 0) << x << ", " << y;
				}
		}
	}
}

TEST(RowReducer, RefusesWhatItCannotReduce)
{
	BBitmap grey(BRect(0, 0, 9, 9), B_GRAY8);
	BBitmap colour(BRect(0, 0, 9, 9), B_RGB32);
	EXPECT_FALSE(RowReducer(&grey, 5, 5).IsValid());
	EXPECT_FALSE(RowReducer(&colour, 0, 5).IsValid());
	EXPECT_FALSE(RowReducer(nullptr, 5, 5).IsValid());
	RowReducer refused(&colour, 5, -1);
	refused.SourceRowsDone(10); // does nothing, and says so
	EXPECT_EQ(refused.RowsDone(), 0);
}

} // namespace

// Interlaced PNGs are read pass by pass: after each of the seven passes the observer hears of it,
// the pixels of the passes so far (the Adam7 lattice) are already the finished image's, colours
// converted, 16-bit samples at their full precision, and the finished bitmap is byte for byte the
// same file's without interlacing.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "DataIO.h"
#include "DecodeObserver.h"
#include "FileBuilders.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"

using namespace translation_test;

namespace
{

// Copies the bitmap at every pass.
class Passes : public DecodeObserver
{
public:
	// Keeps only a borrowed pointer, which PassDone reads later, so Began has to come before the
	// first pass is reported.
	void Began(BBitmap* bitmap) override { fBitmap = bitmap; }
	void RowsDone(int32) override { rowsReported = true; }
	void PassDone(int32 passes) override
	{
		const auto* bits = static_cast<const uint8*>(fBitmap->Bits());
		seen.push_back(passes);
		// The decoder goes on filling the same bitmap, so each pass needs its own full copy; a
		// saved pointer would show only the final pixels.
		copies.emplace_back(bits, bits + fBitmap->BitsLength());
	}
	// An abandoned bitmap belongs to the observer, which has to free it here.
	void Abandoned(BBitmap* bitmap) override { delete bitmap; }
	bool Cancelled() const override { return false; }

	BBitmap* fBitmap = nullptr;
	bool rowsReported = false;
	std::vector<int32> seen;
	std::vector<std::vector<uint8>> copies;
};

// Returns null when translation fails. On success the bitmap is detached from the stream, so it
// outlives the stream and the caller owns it.
std::unique_ptr<BBitmap> Decode(const Bytes& file, DecodeObserver* observer)
{
	BMemoryIO io(file.data(), file.size());
	BBitmapStream stream;
	if (observer != nullptr)
		stream.SetObserver(observer);
	BBitmap* bitmap = nullptr;
	if (BTranslatorRoster::Default()->Translate(&io, nullptr, nullptr, &stream,
	                                            B_TRANSLATOR_BITMAP) == B_OK)
		stream.DetachBitmap(&bitmap);
	return std::unique_ptr<BBitmap>(bitmap);
}

Bytes DisplayP3()
{
	const cmsCIExyY d65 = {0.3127, 0.3290, 1};
	const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
	cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &p3, curves);
	// The profile holds its own copies of the curve, so the single curve shared by all three
	// channels is freed once, here.
	cmsFreeToneCurve(curve);
	cmsUInt32Number size = 0;
	// With a null buffer this call only reports the size needed; the second call writes the
	// profile into a buffer of that size.
	cmsSaveProfileToMem(profile, nullptr, &size);
	Bytes bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

TEST(InterlacedPasses, EachPassIsFinalAsItArrives)
{
	const Bytes p3 = DisplayP3();
	struct Case {
		const char* name;
		int32 width, height;
		// At 3 x 2 passes 2, 3 and 5 contain no pixels, since they start at column 4, row 4 and
		// row 2, yet all seven must still be reported.
		bool alpha, grey, wide, profile;
	} cases[] = {
	    {"rgb", 37, 23, false, false, false, false},
	    {"rgba", 37, 23, true, false, false, false},
	    {"grey", 20, 17, false, true, false, false},
	    {"rgb, Display P3", 37, 23, false, false, false, true},
	    {"16-bit, Display P3", 29, 19, true, false, true, true},
	    {"smaller than a pass block", 3, 2, false, false, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const RgbaImage picture = TestPicture(c.width, c.height, c.alpha);
		PNGColour colour;
		colour.alpha = c.alpha;
		colour.grey = c.grey;
		if (c.profile)
			colour.icc = p3;
		// Widens each sample and adds varying low bits: value 100 at i = 1 becomes 25700 + 37 =
		// 25737, which plain widening of an 8-bit sample would never give.
		if (c.wide)
			for (size_t i = 0; i < picture.rgba.size(); i++)
				colour.wide.push_back(uint16_t(picture.rgba[i] * 257 + (i * 37) % 200));
		const Bytes plain = BuildPNG(picture, colour);
		colour.interlaced = true;
		const Bytes interlaced = BuildPNG(picture, colour);
		ASSERT_FALSE(plain.empty());
		ASSERT_FALSE(interlaced.empty());

		const std::unique_ptr<BBitmap> expected = Decode(plain, nullptr);
		ASSERT_NE(expected, nullptr);
		Passes passes;
		const std::unique_ptr<BBitmap> decoded = Decode(interlaced, &passes);
		ASSERT_NE(decoded, nullptr);
		ASSERT_EQ(decoded->BitsLength(), expected->BitsLength());
		EXPECT_EQ(std::memcmp(decoded->Bits(), expected->Bits(), size_t(expected->BitsLength())),
		          0);
		EXPECT_FALSE(passes.rowsReported) << "no row is whole before the last pass";
		// Stops on a mismatch, because the loop below pairs each copy with the pass number at the
		// same index.
		ASSERT_EQ(passes.seen, (std::vector<int32>{1, 2, 3, 4, 5, 6, 7}));
		const auto* want = static_cast<const uint8*>(expected->Bits());
		const size_t row = size_t(expected->BytesPerRow());
		for (size_t p = 0; p < passes.copies.size(); p++) {
			int32 stepX = 1, stepY = 1;
			// The steps give the spacing of the pixels known so far. After pass 1 they are 8 and
			// 8, so a 37 x 23 picture has 5 x 3 = 15 pixels compared; after pass 7 every pixel is.
			Adam7Lattice(passes.seen[p], &stepX, &stepY);
			for (int32 y = 0; y < c.height; y += stepY)
				for (int32 x = 0; x < c.width; x += stepX)
					ASSERT_EQ(std::memcmp(passes.copies[p].data() + size_t(y) * row + size_t(x) * 4,
					                      want + size_t(y) * row + size_t(x) * 4, 4),
					          0)
					    << "pixel " << x << ", " << y << " after pass " << passes.seen[p];
		}
	}
}

} // namespace

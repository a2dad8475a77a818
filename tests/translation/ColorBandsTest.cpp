// Colour conversion at decoding speed: the tables of a matrix-shaper profile convert every colour
// within a step of lcms2's own transform of the same profile (wide gamuts that clip, curves with a
// linear segment, tabulated curves, channels with curves of their own), and the band converter
// turns the rows a decoder delivers into exactly what one conversion of the whole image makes,
// reporting only rows that are converted, whatever the steps the rows come in and the number of
// workers, and stops without touching the pixels again.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "DecodeObserver.h"
#include "translators/BitmapSink.h"
#include "translators/ColorBands.h"
#include "translators/ColorProfile.h"

namespace
{

using Bytes = std::vector<uint8>;

// An RGB profile of the given primaries and curves (one for all channels when only one is given).
Bytes Profile(const cmsCIExyYTRIPLE& primaries, std::vector<cmsToneCurve*> curves)
{
	const cmsCIExyY d65 = {0.3127, 0.3290, 1};
	while (curves.size() < 3)
		curves.push_back(curves[0]);
	cmsToneCurve* three[3] = {curves[0], curves[1], curves[2]};
	cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, three);
	for (size_t i = 0; i < curves.size(); i++)
		if (std::find(curves.begin(), curves.begin() + long(i), curves[i]) ==
		    curves.begin() + long(i))
			cmsFreeToneCurve(curves[i]);
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	Bytes bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

cmsToneCurve* Parametric(int type, std::vector<double> parameters)
{
	return cmsBuildParametricToneCurve(nullptr, type, parameters.data());
}

const cmsCIExyYTRIPLE kP3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
const cmsCIExyYTRIPLE kAdobe = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
const cmsCIExyYTRIPLE kProPhoto = {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
const cmsCIExyYTRIPLE kBT2020 = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};

Bytes DisplayP3()
{
	return Profile(kP3, {Parametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})});
}

// Every colour in steps of `step` on each channel, as B, G, R, A pixels.
Bytes ColourGrid(int step)
{
	Bytes pixels;
	for (int r = 0; r < 256; r += step)
		for (int g = 0; g < 256; g += step)
			for (int b = 0; b < 256; b += step)
				pixels.insert(pixels.end(), {uint8(b), uint8(g), uint8(r), uint8(r ^ g)});
	return pixels;
}

// lcms2's own transform of `profile` to sRGB, as the profile's conversion is set up.
Bytes ThroughLcms2(const Bytes& profile, Bytes pixels)
{
	cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_BGRA_8, srgb, TYPE_BGRA_8,
	                                             INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
	cmsDoTransform(transform, pixels.data(), pixels.data(), cmsUInt32Number(pixels.size() / 4));
	cmsDeleteTransform(transform);
	cmsCloseProfile(srgb);
	cmsCloseProfile(from);
	return pixels;
}

TEST(ColorProfileTables, MatchLcms2WithinAStep)
{
	std::vector<uint16> table(1024);
	for (size_t i = 0; i < table.size(); i++)
		table[i] = uint16(std::min(65535.0, 65535 * std::pow(double(i) / 1023, 1.7) + 0.5));
	const struct {
		const char* name;
		Bytes profile;
	} cases[] = {
	    {"Display P3", DisplayP3()},
	    {"Adobe RGB", Profile(kAdobe, {cmsBuildGamma(nullptr, 563.0 / 256)})},
	    {"ProPhoto, clipping", Profile(kProPhoto, {cmsBuildGamma(nullptr, 1.8)})},
	    {"BT.2020 curve",
	     Profile(kBT2020, {Parametric(4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081})})},
	    {"tabulated curve",
	     Profile(kP3, {cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()),
	                                                table.data())})},
	    {"a curve per channel",
	     Profile(kAdobe, {cmsBuildGamma(nullptr, 1.8), cmsBuildGamma(nullptr, 2.2),
	                      cmsBuildGamma(nullptr, 2.6)})},
	};
	const Bytes grid = ColourGrid(3);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ColorProfile color;
		ASSERT_TRUE(color.SetICC(c.profile.data(), c.profile.size()));
		Bytes ours = grid;
		color.Apply(ours.data(), ours.size() / 4);
		const Bytes theirs = ThroughLcms2(c.profile, grid);
		int worst = 0;
		size_t changed = 0;
		for (size_t i = 0; i < grid.size(); i++) {
			worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
			changed += ours[i] != grid[i];
			if (i % 4 == 3) {
				ASSERT_EQ(ours[i], grid[i]) << "alpha is never touched";
			}
		}
		EXPECT_LE(worst, 1);
		EXPECT_GT(changed, grid.size() / 4) << "the spaces should differ";
	}
}

// Keeps what each report says is final, to compare with the whole conversion.
class Reports : public DecodeObserver
{
public:
	void Began(BBitmap* bitmap) override { fBitmap = bitmap; }
	void RowsDone(int32 rows) override
	{
		EXPECT_GT(rows, fRows) << "reports only grow";
		EXPECT_LE(rows, fDecoded) << "a row is reported only once it is decoded";
		const size_t row = size_t(fBitmap->BytesPerRow());
		const auto* bits = static_cast<const uint8*>(fBitmap->Bits());
		for (int32 y = fRows; y < rows; y++)
			EXPECT_TRUE(std::equal(bits + size_t(y) * row, bits + size_t(y + 1) * row,
			                       expected->begin() + long(size_t(y) * row)))
			    << "row " << y << " reported before it was converted";
		fRows = rows;
	}
	void Abandoned(BBitmap* bitmap) override { delete bitmap; }
	bool Cancelled() const override { return false; }

	const Bytes* expected = nullptr;
	int32 fDecoded = 0; // rows the test said were decoded
	int32 fRows = 0;
	BBitmap* fBitmap = nullptr;
};

TEST(ColorBands, RowsComeOutAsOneConversionOfTheWholeImage)
{
	const Bytes profile = DisplayP3();
	ColorProfile color;
	ASSERT_TRUE(color.SetICC(profile.data(), profile.size()));
	const struct {
		const char* name;
		int32 width, height;
		int32 workers;
		int32 step;   // rows decoded between two calls
		int32 stopAt; // -1: the decode finishes; else it fails once this many rows are decoded
	} cases[] = {
	    {"on the decoding thread, row by row", 300, 97, 0, 1, -1},
	    {"one worker, uneven steps", 1500, 211, 1, 7, -1},
	    {"three workers, a band per step", 2048, 300, 3, 64, -1},
	    {"workers, one step for everything", 700, 400, 4, 400, -1},
	    {"a row wider than a band", 140000, 3, 2, 1, -1},
	    {"stopped in the middle", 1024, 500, 3, 9, 250},
	    {"the machine's choice", 1200, 900, -1, 16, -1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		BBitmapStream stream;
		Reports reports;
		stream.SetObserver(&reports);
		BitmapSink sink(&stream);
		ASSERT_EQ(sink.Begin(c.width, c.height, B_RGB32), B_OK);
		const size_t row = size_t(sink.BytesPerRow());
		uint32 noise = 99;
		for (int32 y = 0; y < c.height; y++)
			for (size_t i = 0; i < row; i++) {
				noise = noise * 1664525u + 1013904223u;
				sink.Row(y)[i] = uint8(noise >> 24);
			}
		const Bytes decoded(sink.Bits(), sink.Bits() + row * size_t(c.height));
		Bytes expected = decoded;
		color.ApplyRows(expected.data(), c.width, c.height, row);
		reports.expected = &expected;

		{
			ColorBands bands;
			bands.Begin(color, sink, c.workers);
			for (int32 y = 0; y < c.height && (c.stopAt < 0 || y < c.stopAt); y += c.step) {
				reports.fDecoded = std::min(y + c.step, c.height);
				bands.Decoded(reports.fDecoded);
			}
			if (c.stopAt < 0) {
				bands.Finish(c.height);
				EXPECT_EQ(bands.Reported(), c.height);
				EXPECT_EQ(reports.fRows, c.height);
				EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sink.Bits()));
				continue;
			}
			bands.Stop();
			const Bytes stopped(sink.Bits(), sink.Bits() + row * size_t(c.height));
			EXPECT_LE(bands.Reported(), c.stopAt);
			// Nothing is written after Stop, and no row past the decoded ones was touched.
			std::this_thread::yield();
			EXPECT_TRUE(std::equal(stopped.begin(), stopped.end(), sink.Bits()));
			for (int32 y = c.stopAt; y < c.height; y++)
				ASSERT_TRUE(std::equal(decoded.begin() + long(size_t(y) * row),
				                       decoded.begin() + long(size_t(y + 1) * row), sink.Row(y)))
				    << "row " << y;
		}
	}
}

TEST(ColorBands, WithoutAProfileEveryCountGoesStraightThrough)
{
	ColorProfile none;
	BBitmapStream stream;
	Reports reports;
	stream.SetObserver(&reports);
	BitmapSink sink(&stream);
	ASSERT_EQ(sink.Begin(2000, 1000, B_RGB32), B_OK);
	std::fill(sink.Bits(), sink.Bits() + size_t(sink.BytesPerRow()) * 1000, uint8(77));
	const Bytes before(sink.Bits(), sink.Bits() + size_t(sink.BytesPerRow()) * 1000);
	reports.expected = &before;
	ColorBands bands;
	bands.Begin(none, sink);
	for (int32 rows : {1, 5, 600}) {
		reports.fDecoded = rows;
		bands.Decoded(rows);
		EXPECT_EQ(reports.fRows, rows);
	}
	reports.fDecoded = 1000;
	bands.Finish(1000);
	EXPECT_EQ(reports.fRows, 1000);
}

} // namespace

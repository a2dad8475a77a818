// Colour management: files that declare a colour space other than sRGB (an embedded Display P3 or
// Adobe RGB profile made here with lcms2, PNG gamma and chromaticities, AVIF code points) decode
// to the sRGB values lcms2 computes from their pixels in the test, within a step; damaged
// profiles leave the pixels as coded; 16-bit samples are rounded to 8 bits, and when their colours
// are converted, go through the conversion at their full precision; identification names the
// profile.
#include <cmath>

#include <lcms2.h>
#include <zlib.h>

#include "BitmapStream.h"
#include "FileBuilders.h"
#include "RosterAccess.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"
#include "translators/Translator.h"

using namespace translation_test;

namespace
{

struct Space {
	const char* name;
	cmsCIExyY white;
	cmsCIExyYTRIPLE primaries;
	double gamma; // 0: the sRGB curve
};

const Space kDisplayP3 = {"Display P3",
                          {0.3127, 0.3290, 1},
                          {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                          0};
const Space kAdobeRGB = {"Adobe RGB (1998)",
                         {0.3127, 0.3290, 1},
                         {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                         563.0 / 256};
const Space kGamma18 = {
    "gamma 1.80", {0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, 1.8};

cmsHPROFILE MakeProfile(const Space& space)
{
	const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
	cmsToneCurve* curve = space.gamma > 0 ? cmsBuildGamma(nullptr, space.gamma)
	                                      : cmsBuildParametricToneCurve(nullptr, 4, srgb);
	cmsToneCurve* curves[3] = {curve, curve, curve};
	cmsHPROFILE profile = cmsCreateRGBProfile(&space.white, &space.primaries, curves);
	cmsFreeToneCurve(curve);
	cmsMLU* description = cmsMLUalloc(nullptr, 1);
	cmsMLUsetASCII(description, "en", "US", space.name);
	cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
	cmsMLUfree(description);
	return profile;
}

// The profile of `space` as an ICC file's bytes.
Bytes ProfileBytes(const Space& space)
{
	cmsHPROFILE profile = MakeProfile(space);
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	Bytes bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

// `image` (in `space`) as lcms2 converts it to sRGB, alpha kept.
RgbaImage ToSRGB(const RgbaImage& image, const Space& space)
{
	cmsHPROFILE from = MakeProfile(space);
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGBA_8, srgb, TYPE_RGBA_8,
	                                             INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
	RgbaImage out = image;
	cmsDoTransform(transform, image.rgba.data(), out.rgba.data(),
	               cmsUInt32Number(image.rgba.size() / 4));
	cmsDeleteTransform(transform);
	cmsCloseProfile(from);
	cmsCloseProfile(srgb);
	return out;
}

// What identification says of a file's colour profile.
std::string DescribedProfile(const Bytes& file)
{
	BMemoryIO io(file.data(), file.size());
	translator_info info{};
	image_description description{};
	if (kit::RosterAccess::Describe(BTranslatorRoster::Default(), &io, nullptr, &info,
	                                &description) != B_OK)
		return "(not described)";
	return description.profile;
}

// `png` with an iCCP chunk of `profile` after its header, put in by hand: libpng would refuse to
// write a damaged profile.
Bytes WithICCP(const Bytes& png, const Bytes& profile)
{
	uLongf size = compressBound(uLong(profile.size()));
	Bytes packed(size);
	compress2(packed.data(), &size, profile.data(), uLong(profile.size()), 9);
	packed.resize(size);
	Bytes chunk = {'i', 'C', 'C', 'P', 't', 'e', 's', 't', 0, 0};
	chunk.insert(chunk.end(), packed.begin(), packed.end());
	Bytes out(png.begin(), png.begin() + 33); // signature and IHDR
	const uint32_t length = uint32_t(chunk.size() - 4);
	const uint32_t crc = uint32_t(crc32(0, chunk.data(), uInt(chunk.size())));
	for (int s = 24; s >= 0; s -= 8)
		out.push_back(uint8_t(length >> s));
	out.insert(out.end(), chunk.begin(), chunk.end());
	for (int s = 24; s >= 0; s -= 8)
		out.push_back(uint8_t(crc >> s));
	out.insert(out.end(), png.begin() + 33, png.end());
	return out;
}

class Colour : public ::testing::Test
{
protected:
	void SetUp() override
	{
		fDir = pictra_test::MakeScratchDir("colour");
		// Saturated colours, where the spaces differ most, and the test picture's ramps.
		fPicture = TestPicture(33, 21, false);
		for (int32 x = 0; x < 8; x++) {
			uint8_t* p = &fPicture.rgba[size_t(x) * 4];
			p[0] = x & 1 ? 255 : 0;
			p[1] = x & 2 ? 255 : 0;
			p[2] = x & 4 ? 200 : 30;
		}
		fAlpha = TestPicture(33, 21, true);
	}

	Bytes Encode(const std::string& command, const std::string& name)
	{
		EXPECT_TRUE(
		    translation_test::Run("cd " + Quote(fDir) + " && " + command + " >/dev/null 2>&1"))
		    << command;
		return pictra_test::ReadFileBytes(fDir / name);
	}

	std::filesystem::path fDir;
	RgbaImage fPicture;
	RgbaImage fAlpha;
};

// Every format's way of carrying a profile: lossless files, whose pixels are the picture's, and a
// JPEG, whose coded pixels ImageMagick decodes without colour management.
TEST_F(Colour, EmbeddedProfilesAreConvertedToSRGB)
{
	const Bytes p3 = ProfileBytes(kDisplayP3);
	const Bytes adobe = ProfileBytes(kAdobeRGB);
	pictra_test::WriteFileBytes(fDir / "p3.icc", p3);
	WritePAM(fDir / "picture.pam", fPicture);
	WritePAM(fDir / "alpha.pam", fAlpha);
	ASSERT_TRUE(translation_test::Run("cd " + Quote(fDir) +
	                                  " && convert picture.pam picture.png && convert alpha.pam "
	                                  "alpha.png"));
	PNGColour pngP3;
	pngP3.icc = p3;
	PNGColour pngAdobeAlpha;
	pngAdobeAlpha.icc = adobe;
	pngAdobeAlpha.alpha = true;
	JXLOptions jxl;
	jxl.icc = p3;

	struct Case {
		const char* name;
		Bytes file;
		const Space* space;
		const RgbaImage* source; // null: ImageMagick's decoding of the file
	};
	const Case cases[] = {
	    {"png, Display P3", BuildPNG(fPicture, pngP3), &kDisplayP3, &fPicture},
	    {"png with alpha, Adobe RGB", BuildPNG(fAlpha, pngAdobeAlpha), &kAdobeRGB, &fAlpha},
	    {"jpeg, Display P3", BuildJPEG(fPicture, 95, p3), &kDisplayP3, nullptr},
	    {"jpeg, Adobe RGB", BuildJPEG(fPicture, 90, adobe), &kAdobeRGB, nullptr},
	    {"tiff, Adobe RGB", BuildColourTIFF(fDir, fPicture, false, {}, adobe), &kAdobeRGB,
	     &fPicture},
	    {"webp, Display P3", BuildWebP(fAlpha, true, p3), &kDisplayP3, &fAlpha},
	    {"avif, Display P3 profile",
	     Encode("avifenc -s 8 -l --icc p3.icc picture.png i.avif", "i.avif"), &kDisplayP3,
	     &fPicture},
	    {"avif, Display P3 code points",
	     Encode("avifenc -s 8 -l --cicp 12/13/0 picture.png c.avif", "c.avif"), &kDisplayP3,
	     &fPicture},
	    {"jxl, Display P3", BuildJXL({fPicture}, jxl), &kDisplayP3, &fPicture},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.file.empty());
		RgbaImage coded;
		if (c.source != nullptr) {
			coded = *c.source;
		} else {
			const auto path = fDir / "coded.jpg";
			pictra_test::WriteFileBytes(path, c.file);
			const std::vector<RgbaImage> decoded = MagickDecode(path.string());
			ASSERT_EQ(decoded.size(), 1u);
			coded = decoded[0];
		}
		const RgbaImage expected = ToSRGB(coded, *c.space);
		ASSERT_GT(MaxDifference(expected, coded), 20) << "the spaces should differ";
		const DecodeResult ours = RosterDecodeBytes(c.file);
		ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
		EXPECT_TRUE(ImagesNear(ours.image, expected, 1));
		EXPECT_EQ(DescribedProfile(c.file), c.space->name);
	}
}

// A profile lcms2 cannot read leaves the pixels as coded, and nothing is named.
TEST_F(Colour, DamagedProfilesLeaveThePixelsAsCoded)
{
	const Bytes good = ProfileBytes(kDisplayP3);
	Bytes tags = good;
	tags[128] = tags[129] = 0x7f; // a tag count no profile has
	Bytes offsets = good;
	for (size_t at = 132 + 4; at + 4 <= 132 + 12 * 3; at += 12)
		offsets[at] = 0x7f; // tags far past the end
	const Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
	Bytes noise = good;
	for (size_t i = 0; i < noise.size(); i += 3)
		noise[i] = uint8_t(i * 37);
	const std::pair<const char*, Bytes> damaged[] = {
	    {"tag count", tags}, {"tag offsets", offsets}, {"cut in half", cut}, {"noise", noise}};
	const Bytes plainJPEG = BuildJPEG(fPicture, 90, {});
	const RgbaImage plainJPEGPixels = RosterDecodeBytes(plainJPEG).image;
	const Bytes plainPNG = BuildPNG(fPicture, PNGColour{});
	for (const auto& [name, profile] : damaged) {
		SCOPED_TRACE(name);
		struct Case {
			const char* format;
			Bytes file;
			const RgbaImage& expected;
		};
		const Case cases[] = {
		    {"png", WithICCP(plainPNG, profile), fPicture},
		    {"jpeg", BuildJPEG(fPicture, 90, profile), plainJPEGPixels},
		    {"tiff", BuildColourTIFF(fDir, fPicture, false, {}, profile), fPicture},
		    {"webp", BuildWebP(fPicture, false, profile), fPicture},
		};
		for (const Case& c : cases) {
			SCOPED_TRACE(c.format);
			ASSERT_FALSE(c.file.empty());
			const DecodeResult ours = RosterDecodeBytes(c.file);
			ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
			EXPECT_TRUE(ImagesNear(ours.image, c.expected, 0));
			EXPECT_EQ(DescribedProfile(c.file), "");
		}
	}
}

// PNG's gamma and chromaticities, without a profile: 1/2.2 with sRGB's chromaticities is how
// writers mark sRGB; other values are converted.
TEST_F(Colour, PNGGammaAndChromaticitiesAreHonoured)
{
	const std::vector<double> srgb = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
	const std::vector<double> adobe = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
	const Space kGamma22Adobe = {"gamma 2.20, chromaticities", kAdobeRGB.white, kAdobeRGB.primaries,
	                             2.2};
	struct Case {
		const char* name;
		double gamma;
		std::vector<double> chromaticities;
		const Space* space; // null: shown as coded
	};
	const Case cases[] = {
	    {"gamma 1/2.2, sRGB chromaticities", 1 / 2.2, srgb, nullptr},
	    {"gamma 1/2.2 alone", 0.45455, {}, nullptr},
	    {"gamma 1/1.8", 1 / 1.8, {}, &kGamma18},
	    {"gamma 1/2.2, Adobe RGB chromaticities", 1 / 2.2, adobe, &kGamma22Adobe},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		PNGColour colour;
		colour.gamma = c.gamma;
		colour.chromaticities = c.chromaticities;
		const Bytes file = BuildPNG(fPicture, colour);
		const DecodeResult ours = RosterDecodeBytes(file);
		ASSERT_EQ(ours.status, B_OK);
		if (c.space == nullptr) {
			EXPECT_TRUE(ImagesNear(ours.image, fPicture, 0));
			EXPECT_EQ(DescribedProfile(file), "");
			continue;
		}
		const RgbaImage expected = ToSRGB(fPicture, *c.space);
		ASSERT_GT(MaxDifference(expected, fPicture), 10);
		EXPECT_TRUE(ImagesNear(ours.image, expected, 1));
		EXPECT_EQ(DescribedProfile(file), c.space->name);
	}
}

// 16-bit samples k * 257 + 200 lie 0.78 of a step above k: rounded they are k + 1, cut to their
// high byte k.
TEST_F(Colour, SixteenBitSamplesAreRounded)
{
	RgbaImage shape = TestPicture(23, 9, false);
	std::vector<uint16_t> wide;
	RgbaImage rounded = shape;
	for (size_t i = 0; i < shape.rgba.size(); i++) {
		const int k = (int(i) * 29 + int(i / 4) * 7) % 255;
		wide.push_back(i % 4 == 3 ? 65535 : uint16_t(k * 257 + 200));
		rounded.rgba[i] = i % 4 == 3 ? 255 : uint8_t(k + 1);
	}
	RgbaImage roundedGrey = rounded;
	for (size_t i = 0; i < roundedGrey.rgba.size(); i += 4)
		roundedGrey.rgba[i + 1] = roundedGrey.rgba[i + 2] = roundedGrey.rgba[i];
	PNGColour png;
	png.wide = wide;
	const struct {
		const char* name;
		Bytes file;
		const RgbaImage& expected;
	} cases[] = {
	    {"png 16-bit rgb", BuildPNG(shape, png), rounded},
	    {"tiff 16-bit rgb", BuildColourTIFF(fDir, shape, false, wide, {}), rounded},
	    {"tiff 16-bit grey", BuildColourTIFF(fDir, shape, true, wide, {}), roundedGrey},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.file.empty());
		const DecodeResult ours = RosterDecodeBytes(c.file);
		ASSERT_EQ(ours.status, B_OK);
		EXPECT_TRUE(ImagesNear(ours.image, c.expected, 0));
	}
}

// Linear 16-bit samples (gamma 1.0) converted to sRGB: every sample within a level of the exact
// conversion rounded once, the shadows included, where rounding to 8 bits first would be several
// levels off. Grey, alpha and interlaced files take their own paths through the decoder.
TEST_F(Colour, LinearSixteenBitSamplesAreConvertedAtFullPrecision)
{
	const int32 width = 61, height = 37;
	const size_t pixels = size_t(width) * size_t(height);
	// Dense in the shadows, where the sRGB curve is steepest, then across the whole range.
	auto sample = [](size_t i, size_t c) {
		const size_t t = (i * 3 + c * 7) % 1024;
		return uint16_t(t < 512 ? t * 8 : std::min<size_t>(4096 + (t - 512) * 120, 65535));
	};
	std::vector<uint16_t> wide(pixels * 4);
	for (size_t i = 0; i < pixels; i++)
		for (size_t c = 0; c < 4; c++)
			wide[i * 4 + c] = c == 3 ? uint16_t((i * 997) % 65536) : sample(i, c);
	auto encode = [](uint16_t v) {
		const double x = double(v) / 65535;
		const double srgb = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
		return int(std::lround(255 * srgb));
	};
	struct Case {
		const char* name;
		bool grey, alpha, interlaced;
	};
	const Case cases[] = {
	    {"rgb", false, false, false},
	    {"rgba", false, true, false},
	    {"grey", true, false, false},
	    {"rgb, interlaced", false, false, true},
	    {"grey and alpha, interlaced", true, true, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		PNGColour colour;
		colour.wide = wide;
		colour.gamma = 1.0;
		colour.grey = c.grey;
		colour.alpha = c.alpha;
		colour.interlaced = c.interlaced;
		const Bytes file = BuildPNG(RgbaImage{width, height, {}}, colour);
		ASSERT_FALSE(file.empty());
		const DecodeResult ours = RosterDecodeBytes(file);
		ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
		ASSERT_EQ(ours.image.width, width);
		ASSERT_EQ(ours.image.height, height);
		int worst = 0;
		for (size_t i = 0; i < pixels; i++) {
			for (size_t k = 0; k < 4; k++) {
				const uint16_t v = wide[i * 4 + (c.grey && k < 3 ? 0 : k)];
				const int expected =
				    k == 3 ? (c.alpha ? int((uint32_t(v) * 255 + 32767) / 65535) : 255) : encode(v);
				worst = std::max(worst, std::abs(int(ours.image.rgba[i * 4 + k]) - expected));
			}
		}
		EXPECT_LE(worst, 1);
	}
}

} // namespace

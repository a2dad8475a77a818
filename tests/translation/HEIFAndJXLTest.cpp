// HEIF, AVIF and JPEG XL files made here by the formats' own encoders (heif-enc, avifenc,
// libjxl's encoder) decode to the pixels of their source within each codec's loss: lossless files
// exactly, alpha kept, deep samples rounded to 8 bits, collections and animations as pages, the
// files' own orientation applied once; truncated, damaged and oversized files fail cleanly.
#include <cmath>
#include <random>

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

enum class Source { kOpaque, kAlpha, kGrey, kGreyAlpha };

// Writes `image` as a PNG (through a PAM and ImageMagick, with its `options`), the input of
// heif-enc, avifenc and cjxl.
std::filesystem::path WritePNG(const std::filesystem::path& dir, const std::string& name,
                               const RgbaImage& image, const std::string& options = "")
{
	const auto pam = dir / (name + ".pam");
	auto png = dir / (name + ".png");
	WritePAM(pam, image);
	EXPECT_TRUE(translation_test::Run("convert " + Quote(pam) + " " + options + " " + Quote(png)));
	return png;
}

// `image` with each pixel's three channels set to its first.
RgbaImage Grey(RgbaImage image)
{
	for (size_t i = 0; i < image.rgba.size(); i += 4)
		image.rgba[i + 1] = image.rgba[i + 2] = image.rgba[i];
	return image;
}

// A 16-bit PNG of `width` x `height` whose samples are k * 257 + 200: each lies 0.78 of an 8-bit
// step above k, so rounding gives k + 1 where dropping the low byte gives k.
std::filesystem::path WriteDeepPNG(const std::filesystem::path& dir, int32 width, int32 height,
                                   std::vector<uint16_t>* samples, RgbaImage* rounded)
{
	const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " +
	                           std::to_string(height) +
	                           "\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\nENDHDR\n";
	Bytes pam(header.begin(), header.end());
	rounded->width = width;
	rounded->height = height;
	rounded->rgba.clear();
	samples->clear();
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			const int k[3] = {(x * 7 + y) % 255, (y * 11 + 3) % 255, (x * y + 40) % 255};
			for (int c = 0; c < 3; c++) {
				const uint16_t v = uint16_t(k[c] * 257 + 200);
				pam.push_back(uint8_t(v >> 8));
				pam.push_back(uint8_t(v));
				samples->push_back(v);
				rounded->rgba.push_back(uint8_t(k[c] + 1));
			}
			samples->push_back(65535);
			rounded->rgba.push_back(255);
		}
	}
	const auto pamPath = dir / "deep.pam";
	auto png = dir / "deep.png";
	pictra_test::WriteFileBytes(pamPath, pam);
	EXPECT_TRUE(translation_test::Run("convert " + Quote(pamPath) + " -depth 16 " + Quote(png)));
	return png;
}

// Replaces {in} and {out} in a command line.
std::string Expand(std::string command, const std::filesystem::path& in,
                   const std::filesystem::path& out)
{
	for (const auto& [key, value] :
	     {std::pair{std::string("{in}"), Quote(in)}, std::pair{std::string("{out}"), Quote(out)}}) {
		for (size_t at = command.find(key); at != std::string::npos; at = command.find(key))
			command.replace(at, key.size(), value);
	}
	return command + " >/dev/null 2>&1";
}

// Colour premultiplied by alpha, as 8-bit values: what a premultiplying codec keeps of a pixel.
RgbaImage Premultiplied(const RgbaImage& image)
{
	RgbaImage out = image;
	for (size_t i = 0; i < out.rgba.size(); i += 4)
		for (size_t c = 0; c < 3; c++)
			out.rgba[i + c] = uint8_t((out.rgba[i + c] * out.rgba[i + 3] + 127) / 255);
	return out;
}

class NewFormats : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		sDir = pictra_test::MakeScratchDir("newformats");
		sOpaque = TestPicture(37, 23, false);
		sAlpha = TestPicture(37, 23, true);
		sOpaquePNG = WritePNG(sDir, "opaque", sOpaque);
		sAlphaPNG = WritePNG(sDir, "alpha", sAlpha);
		// Grey PNGs, which the encoders code with one colour channel.
		sGrey = Grey(sOpaque);
		sGreyAlpha = Grey(sAlpha);
		sGreyPNG = WritePNG(sDir, "grey", sGrey, "-define png:color-type=0");
		sGreyAlphaPNG = WritePNG(sDir, "greyalpha", sGreyAlpha, "-define png:color-type=4");
	}

	static const RgbaImage& Picture(Source source)
	{
		const RgbaImage* pictures[] = {&sOpaque, &sAlpha, &sGrey, &sGreyAlpha};
		return *pictures[int(source)];
	}
	static const std::filesystem::path& PNG(Source source)
	{
		const std::filesystem::path* files[] = {&sOpaquePNG, &sAlphaPNG, &sGreyPNG, &sGreyAlphaPNG};
		return *files[int(source)];
	}

	// Runs `command` ({in}: the source PNG, {out}: the file made) and returns the file.
	static Bytes Encode(const std::string& name, const std::string& command,
	                    const std::filesystem::path& in)
	{
		const auto out = sDir / name;
		EXPECT_TRUE(translation_test::Run(Expand(command, in, out))) << command;
		return pictra_test::ReadFileBytes(out);
	}

	static std::filesystem::path sDir;
	static RgbaImage sOpaque, sAlpha, sGrey, sGreyAlpha;
	static std::filesystem::path sOpaquePNG, sAlphaPNG, sGreyPNG, sGreyAlphaPNG;
};

std::filesystem::path NewFormats::sDir;
RgbaImage NewFormats::sOpaque;
RgbaImage NewFormats::sAlpha;
std::filesystem::path NewFormats::sOpaquePNG;
std::filesystem::path NewFormats::sAlphaPNG;
RgbaImage NewFormats::sGrey;
RgbaImage NewFormats::sGreyAlpha;
std::filesystem::path NewFormats::sGreyPNG;
std::filesystem::path NewFormats::sGreyAlphaPNG;

// The mean channel difference: what a lossy codec keeps small even where edges make the largest
// difference large.
double MeanDifference(const RgbaImage& a, const RgbaImage& b)
{
	if (a.rgba.size() != b.rgba.size() || a.rgba.empty())
		return 1e9;
	double sum = 0;
	for (size_t i = 0; i < a.rgba.size(); i++)
		sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
	return sum / double(a.rgba.size());
}

bool Contains(const Bytes& bytes, const std::string& text)
{
	return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST_F(NewFormats, FilesDecodeToTheirSourceWithinTheCodecsLoss)
{
	struct Case {
		const char* name;
		Source source;
		const char* command; // empty: made with libjxl's encoder from `jxl`
		JXLOptions jxl;
		int tolerance;    // the largest difference of a channel
		double meanLimit; // the largest mean difference of the channels
		color_space space;
		const char* format; // the format name identification gives
		const char* marker; // bytes the file must hold, so that it is the variant named
		bool premultiplied = false;
	};
	JXLOptions jxlAlpha;
	jxlAlpha.alpha = true;
	JXLOptions jxlLossy;
	jxlLossy.distance = 0.5;
	// heif-enc codes lossless only after turning RGB into YCbCr: with 4:4:4 and the identity
	// matrix that costs at most a step.
	const Case cases[] = {
	    {"heic_lossy444.heic",
	     Source::kOpaque,
	     "heif-enc -q 95 -p chroma=444 -o {out} {in}",
	     {},
	     64,
	     2,
	     B_RGB32,
	     "HEIF image",
	     "hvcC"},
	    {"heic_lossless.heic",
	     Source::kOpaque,
	     "heif-enc -L -p chroma=444 --matrix_coefficients=0 -o {out} {in}",
	     {},
	     1,
	     0.5,
	     B_RGB32,
	     "HEIF image",
	     "hvcC"},
	    {"avif_lossless.avif",
	     Source::kOpaque,
	     "avifenc -s 8 -l {in} {out}",
	     {},
	     0,
	     0,
	     B_RGB32,
	     "AVIF image",
	     "av1C"},
	    {"avif_lossless_alpha.avif",
	     Source::kAlpha,
	     "avifenc -s 8 -l {in} {out}",
	     {},
	     0,
	     0,
	     B_RGBA32,
	     "AVIF image",
	     "auxC"},
	    {"avif_lossless_10bit.avif",
	     Source::kOpaque,
	     "avifenc -s 8 -l -d 10 {in} {out}",
	     {},
	     0,
	     0,
	     B_RGB32,
	     "AVIF image",
	     "av1C"},
	    {"avif_lossy420.avif",
	     Source::kOpaque,
	     "avifenc -s 8 -y 420 --min 4 --max 4 {in} {out}",
	     {},
	     128,
	     3,
	     B_RGB32,
	     "AVIF image",
	     "av1C"},
	    {"avif_premultiplied.avif",
	     Source::kAlpha,
	     "avifenc -s 8 -l -p {in} {out}",
	     {},
	     1,
	     0.5,
	     B_RGBA32,
	     "AVIF image",
	     "prem",
	     true},
	    {"jxl_lossless.jxl", Source::kOpaque, "", {}, 0, 0, B_RGB32, "JPEG XL image", ""},
	    {"jxl_lossless_alpha.jxl", Source::kAlpha, "", jxlAlpha, 0, 0, B_RGBA32, "JPEG XL image",
	     ""},
	    {"jxl_lossy.jxl", Source::kOpaque, "", jxlLossy, 128, 5, B_RGB32, "JPEG XL image", ""},
	    {"avif_grey.avif",
	     Source::kGrey,
	     "avifenc -s 8 -y 400 --min 0 --max 0 {in} {out}",
	     {},
	     1,
	     0.5,
	     B_RGB32,
	     "AVIF image",
	     "av1C"},
	    {"avif_grey_alpha.avif",
	     Source::kGreyAlpha,
	     "avifenc -s 8 -y 400 --min 0 --max 0 {in} {out}",
	     {},
	     1,
	     0.5,
	     B_RGBA32,
	     "AVIF image",
	     "auxC"},
	    {"jxl_grey.jxl",
	     Source::kGrey,
	     "cjxl -d 0 {in} {out}",
	     {},
	     0,
	     0,
	     B_RGB32,
	     "JPEG XL image",
	     ""},
	    {"jxl_grey_alpha.jxl",
	     Source::kGreyAlpha,
	     "cjxl -d 0 {in} {out}",
	     {},
	     0,
	     0,
	     B_RGBA32,
	     "JPEG XL image",
	     ""},
	    {"jxl_container.jxl",
	     Source::kAlpha,
	     "cjxl -d 0 --container=1 {in} {out}",
	     {},
	     0,
	     0,
	     B_RGBA32,
	     "JPEG XL image",
	     "jxlc"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const RgbaImage& source = Picture(c.source);
		const Bytes file =
		    *c.command != 0 ? Encode(c.name, c.command, PNG(c.source)) : BuildJXL({source}, c.jxl);
		ASSERT_FALSE(file.empty());
		ASSERT_TRUE(Contains(file, c.marker)) << "the encoder did not make the variant named";

		BMemoryIO io(file.data(), file.size());
		translator_info info{};
		ASSERT_EQ(BTranslatorRoster::Default()->Identify(&io, nullptr, &info), B_OK);
		EXPECT_STREQ(info.name, c.format);
		const DecodeResult ours = RosterDecodeBytes(file);
		ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
		EXPECT_EQ(ours.space, c.space);
		const RgbaImage decoded = c.premultiplied ? Premultiplied(ours.image) : ours.image;
		const RgbaImage expected = c.premultiplied ? Premultiplied(source) : source;
		EXPECT_TRUE(ImagesNear(decoded, expected, c.tolerance));
		EXPECT_LE(MeanDifference(decoded, expected), c.meanLimit);
	}
}

// Samples deeper than 8 bits are rounded to the nearest 8-bit value, not cut to their high bits.
TEST_F(NewFormats, DeepSamplesAreRounded)
{
	std::vector<uint16_t> samples;
	RgbaImage rounded;
	const auto png = WriteDeepPNG(sDir, 29, 17, &samples, &rounded);
	JXLOptions jxl;
	jxl.bits = 16;
	jxl.wide = samples;
	RgbaImage shape;
	shape.width = rounded.width;
	shape.height = rounded.height;
	shape.rgba.assign(rounded.rgba.size(), 0);
	const struct {
		const char* name;
		Bytes file;
	} files[] = {
	    {"avif 12-bit lossless", Encode("deep12.avif", "avifenc -s 8 -l -d 12 {in} {out}", png)},
	    {"avif 10-bit lossless", Encode("deep10.avif", "avifenc -s 8 -l -d 10 {in} {out}", png)},
	    {"jxl 16-bit lossless", BuildJXL({shape}, jxl)},
	};
	for (const auto& f : files) {
		SCOPED_TRACE(f.name);
		ASSERT_FALSE(f.file.empty());
		const DecodeResult ours = RosterDecodeBytes(f.file);
		ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
		EXPECT_TRUE(ImagesNear(ours.image, rounded, 0));
	}
}

TEST_F(NewFormats, CollectionsAndAnimationsArePages)
{
	const RgbaImage pictures[] = {TestPicture(37, 23, false), TestPicture(16, 40, false),
	                              TestPicture(20, 20, false)};
	std::vector<std::filesystem::path> pngs;
	std::string inputs;
	for (size_t i = 0; i < std::size(pictures); i++) {
		pngs.push_back(WritePNG(sDir, "page" + std::to_string(i), pictures[i]));
		inputs += " " + Quote(pngs.back());
	}
	const auto heic = sDir / "collection.heic";
	ASSERT_TRUE(translation_test::Run("heif-enc -L -p chroma=444 --matrix_coefficients=0 -o " +
	                                  Quote(heic) + inputs + " >/dev/null"));
	std::vector<RgbaImage> frames;
	for (int i = 0; i < 3; i++)
		frames.push_back(TestPicture(24, 18, i == 1));
	JXLOptions animated;
	animated.alpha = true;
	const Bytes jxl = BuildJXL(frames, animated);
	ASSERT_FALSE(jxl.empty());

	const struct {
		const char* name;
		Bytes file;
		std::vector<RgbaImage> pages;
		int tolerance;
	} cases[] = {
	    {"heif collection",
	     pictra_test::ReadFileBytes(heic),
	     {pictures[0], pictures[1], pictures[2]},
	     3},
	    {"jxl animation", jxl, frames, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const int32 count = int32(c.pages.size());
		for (int32 page = 1; page <= count; page++) {
			SCOPED_TRACE(page);
			const DecodeResult ours = RosterDecodeBytes(c.file, page);
			ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
			EXPECT_EQ(ours.pageCount, count);
			EXPECT_TRUE(ImagesNear(ours.image, c.pages[size_t(page - 1)], c.tolerance));
		}
		for (const int32 page : {count + 1, 0, -2})
			EXPECT_NE(RosterDecodeBytes(c.file, page).status, B_OK) << page;
		BMemoryIO io(c.file.data(), c.file.size());
		translator_info info{};
		image_description description{};
		ASSERT_EQ(kit::RosterAccess::Describe(BTranslatorRoster::Default(), &io, nullptr, &info,
		                                      &description),
		          B_OK);
		EXPECT_EQ(description.pageCount, count);
	}
}

// The orientation a file carries is applied once: libjxl's codestream orientation (the EXIF
// codes) as the rows are placed, AVIF's rotation property by libheif. ImageMagick's own
// transforms of the source are the expected pictures.
TEST_F(NewFormats, TheFilesOrientationIsApplied)
{
	const RgbaImage source = TestPicture(21, 13, true);
	const auto png = WritePNG(sDir, "orient", source);
	const char* exifNames[] = {"",        "TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
	                           "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
	for (int orientation = 1; orientation <= 8; orientation++) {
		SCOPED_TRACE("jxl orientation " + std::to_string(orientation));
		JXLOptions options;
		options.alpha = true;
		options.orientation = orientation;
		const DecodeResult ours = RosterDecodeBytes(BuildJXL({source}, options));
		ASSERT_EQ(ours.status, B_OK);
		const std::vector<RgbaImage> expected = MagickDecode(
		    png.string(), std::string("-orient ") + exifNames[orientation] + " -auto-orient");
		ASSERT_EQ(expected.size(), 1u);
		EXPECT_TRUE(ImagesNear(ours.image, expected[0], 0));
	}

	// An EXIF block saying "turned 90 degrees clockwise" (orientation 6) beside the rotation
	// property: HEIF readers show the property alone. (Opaque: libheif 1.15 does not turn an
	// alpha plane that lacks its own rotation property, which avifenc leaves out.)
	const RgbaImage opaque = TestPicture(21, 13, false);
	const auto opaquePNG = WritePNG(sDir, "orient-opaque", opaque);
	const uint8_t exif[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
	                        0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};
	pictra_test::WriteFileBytes(sDir / "exif6.bin", Bytes(std::begin(exif), std::end(exif)));
	for (int quarter = 1; quarter <= 3; quarter++) {
		for (const bool withExif : {false, true}) {
			SCOPED_TRACE("avif irot " + std::to_string(quarter) + (withExif ? " with exif" : ""));
			const std::string extra =
			    withExif ? " --exif " + Quote(sDir / "exif6.bin") : std::string();
			const Bytes file =
			    Encode("irot.avif",
			           "avifenc -s 8 -l --irot " + std::to_string(quarter) + extra + " {in} {out}",
			           opaquePNG);
			ASSERT_TRUE(Contains(file, "irot"));
			ASSERT_EQ(Contains(file, "Exif"), withExif);
			const DecodeResult ours = RosterDecodeBytes(file);
			ASSERT_EQ(ours.status, B_OK);
			// irot turns counter-clockwise; ImageMagick's -rotate turns clockwise.
			const std::vector<RgbaImage> expected =
			    MagickDecode(opaquePNG.string(), "-rotate " + std::to_string(-90 * quarter));
			ASSERT_EQ(expected.size(), 1u);
			EXPECT_TRUE(ImagesNear(ours.image, expected[0], 0));
		}
	}
}

// AVIF's clean aperture, rotation and mirroring, in the order HEIF applies them (crop, turn,
// mirror), to colour and alpha alike (the alpha item carries none of its own). ImageMagick's
// transforms of the source are the expected pictures.
TEST_F(NewFormats, AVIFTransformsApplyToColourAndAlpha)
{
	const RgbaImage source = TestPicture(21, 13, true);
	const auto png = WritePNG(sDir, "transforms", source);
	const struct {
		const char* options; // avifenc's
		const char* magick;  // the same for ImageMagick
	} cases[] = {
	    {"--irot 1", "-rotate -90"},
	    {"--irot 2", "-rotate 180"},
	    {"--irot 3", "-rotate 90"},
	    {"--imir 0", "-flip"},
	    {"--imir 1", "-flop"},
	    {"--irot 1 --imir 0", "-rotate -90 -flip"},
	    {"--irot 1 --imir 1", "-rotate -90 -flop"},
	    {"--irot 3 --imir 0", "-rotate 90 -flip"},
	    {"--irot 3 --imir 1", "-rotate 90 -flop"},
	    {"--irot 2 --imir 1", "-rotate 180 -flop"},
	    {"--crop 2,4,15,7", "-crop 15x7+2+4 +repage"},
	    {"--crop 3,1,12,11 --irot 1 --imir 1", "-crop 12x11+3+1 +repage -rotate -90 -flop"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.options);
		const Bytes file = Encode("transforms.avif",
		                          std::string("avifenc -s 8 -l ") + c.options + " {in} {out}", png);
		ASSERT_FALSE(file.empty());
		const DecodeResult ours = RosterDecodeBytes(file);
		ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
		const std::vector<RgbaImage> expected = MagickDecode(png.string(), c.magick);
		ASSERT_EQ(expected.size(), 1u);
		EXPECT_TRUE(ImagesNear(ours.image, expected[0], 0));
		// Identification reports the size the decode makes.
		BMemoryIO io(file.data(), file.size());
		translator_info info{};
		image_description description{};
		ASSERT_EQ(kit::RosterAccess::Describe(BTranslatorRoster::Default(), &io, nullptr, &info,
		                                      &description),
		          B_OK);
		EXPECT_EQ(description.width, ours.image.width);
		EXPECT_EQ(description.height, ours.image.height);
	}

	// Deep samples in a space that is converted (Display P3 code points) go through the colour
	// conversion at 16 bits, then are turned: as the upright decode turned.
	const std::string deep = "avifenc -s 8 -l -d 10 --cicp 12/13/0 ";
	const DecodeResult upright = RosterDecodeBytes(Encode("deep.avif", deep + "{in} {out}", png));
	ASSERT_EQ(upright.status, B_OK) << status_text(upright.status);
	const auto uprightPAM = sDir / "deep-upright.pam";
	WritePAM(uprightPAM, upright.image);
	for (const auto& c : cases) {
		if (std::string(c.options).find("crop") != std::string::npos)
			continue;
		SCOPED_TRACE(std::string("deep, ") + c.options);
		const DecodeResult ours =
		    RosterDecodeBytes(Encode("deep.avif", deep + c.options + " {in} {out}", png));
		ASSERT_EQ(ours.status, B_OK) << status_text(ours.status);
		const std::vector<RgbaImage> expected = MagickDecode(uprightPAM.string(), c.magick);
		ASSERT_EQ(expected.size(), 1u);
		EXPECT_TRUE(ImagesNear(ours.image, expected[0], 0));
	}
}

// Derived images (an iden, a grid) whose source libheif would not find, or would find with
// another size, are refused by the box checks before libheif decodes anything (libheif asserts
// on an image it cannot find). The box checks read the file as libheif does: the first iinf box,
// the first ipma entry of an item.
TEST_F(NewFormats, DerivedImagesUseOnlyItemsLibheifFinds)
{
	// A size of whole coding blocks: libheif crops a coded picture to its ispe only when it
	// decodes the item itself.
	const auto png = WritePNG(sDir, "derived", TestPicture(128, 128, false));
	const Bytes heic = Encode("source.heic", "heif-enc -q 80 -o {out} {in}", png);
	const HEIFPicture picture = ExtractHEIFPicture(heic);
	ASSERT_FALSE(picture.data.empty());
	const DecodeResult direct = RosterDecodeBytes(heic);
	ASSERT_EQ(direct.status, B_OK);
	Bytes grid = {0, 0, 0, 0}; // version, flags, one row and one column
	for (const uint32_t side : {picture.width, picture.height})
		for (int s = 8; s >= 0; s -= 8)
			grid.push_back(uint8_t(side >> s));
	// An iden (or grid, item 2) of the picture (item 1), its properties the configuration (1)
	// and the size (2); 3 a size of 16 x 12.
	auto layout = [&](const std::string& derived) {
		HEIFLayout l;
		l.primary = 2;
		l.propertyBoxes = {picture.config, HEIFSize(picture.width, picture.height),
		                   HEIFSize(16, 12)};
		HEIFItem coded;
		coded.id = 1;
		coded.type = picture.type;
		coded.hidden = true;
		coded.data = picture.data;
		coded.properties = {0x81, 2};
		HEIFItem image;
		image.id = 2;
		image.type = derived;
		image.properties = {2};
		if (derived == "grid") {
			image.data = grid;
			image.inData = true;
		}
		l.items = {coded, image};
		l.references = {{"dimg", 2, {1}}};
		return l;
	};
	struct Case {
		const char* name;
		HEIFLayout layout;
		bool decodes;
	};
	std::vector<Case> cases;
	cases.push_back({"iden of the picture", layout("iden"), true});
	cases.push_back({"grid of the picture", layout("grid"), true});
	for (const char* derived : {"iden", "grid"}) {
		HEIFLayout split = layout(derived);
		split.items[0].infoBox = 1;
		cases.push_back({"source listed in a second iinf box", split, false});
		HEIFLayout exif = layout(derived);
		exif.items[0].type = "Exif";
		cases.push_back({"source of type Exif", exif, false});
		HEIFLayout none = layout(derived);
		none.references = {{"dimg", 2, {9}}};
		cases.push_back({"source that is no item", none, false});
	}
	HEIFLayout trueSizeFirst = layout("iden");
	trueSizeFirst.extraAssociations = {{1, {3}}};
	cases.push_back({"another size in a second ipma entry", trueSizeFirst, true});
	HEIFLayout smallFirst = layout("iden");
	smallFirst.items[0].properties = {0x81, 3};
	smallFirst.extraAssociations = {{1, {2}}};
	cases.push_back({"a small size in the first ipma entry", smallFirst, false});
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const Bytes file = BuildHEIF(c.layout);
		const DecodeResult r = RosterDecodeBytes(file);
		if (c.decodes) {
			ASSERT_EQ(r.status, B_OK) << status_text(r.status);
			EXPECT_EQ(MaxDifference(r.image, direct.image), 0);
		} else {
			EXPECT_EQ(r.status, B_ILLEGAL_DATA) << status_text(r.status);
		}
	}
}

// A JPEG XL codestream of nothing but its size and default metadata, claiming `width` x
// `height`: bits written from the least significant end, as the format packs them.
Bytes JXLHeader(uint32_t width, uint32_t height)
{
	Bytes out = {0xff, 0x0a};
	uint64_t bits = 0;
	int count = 0;
	auto put = [&](uint64_t value, int n) {
		bits |= value << count;
		count += n;
		while (count >= 8) {
			out.push_back(uint8_t(bits));
			bits >>= 8;
			count -= 8;
		}
	};
	put(0, 1);           // not a small size
	put(3, 2);           // height - 1 in 30 bits
	put(height - 1, 30); //
	put(0, 3);           // no aspect ratio: the width follows
	put(3, 2);           // width - 1 in 30 bits
	put(width - 1, 30);  //
	put(1, 1);           // default image metadata
	put(0, 7);           // padding
	out.resize(out.size() + 16, 0);
	return out;
}

TEST_F(NewFormats, HostileFilesFailCleanly)
{
	JXLOptions animated;
	animated.alpha = true;
	const std::vector<RgbaImage> frames = {TestPicture(30, 20, true), TestPicture(30, 20, false)};
	const struct {
		const char* name;
		Bytes file;
	} samples[] = {
	    {"heic", Encode("h.heic", "heif-enc -q 80 -o {out} {in}", sOpaquePNG)},
	    {"avif with alpha", Encode("h.avif", "avifenc -s 8 {in} {out}", sAlphaPNG)},
	    {"jxl codestream", BuildJXL({sOpaque}, JXLOptions{})},
	    {"jxl container", Encode("h.jxl", "cjxl -d 1 --container=1 {in} {out}", sOpaquePNG)},
	    {"jxl animation", BuildJXL(frames, animated)},
	};
	std::mt19937 random(77);
	for (const auto& s : samples) {
		SCOPED_TRACE(s.name);
		ASSERT_GT(s.file.size(), 40u);
		const DecodeResult full =
		    RosterDecodeBytes(s.file, s.name == std::string("jxl animation") ? 2 : 1);
		ASSERT_EQ(full.status, B_OK) << status_text(full.status);
		// Cut anywhere: an error and no bitmap, or (where only bytes no pixel needs were lost)
		// the whole image.
		std::vector<size_t> cuts = {1, 2, 5, 8, 12, 13, 20, 30, s.file.size() - 1};
		for (size_t i = 1; i < 32; i++)
			cuts.push_back(s.file.size() * i / 32);
		for (const size_t cut : cuts) {
			SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(s.file.size()));
			const DecodeResult r =
			    RosterDecodeBytes(Bytes(s.file.begin(), s.file.begin() + long(cut)),
			                      s.name == std::string("jxl animation") ? 2 : 1);
			if (r.status == B_OK) {
				EXPECT_EQ(MaxDifference(r.image, full.image), 0);
			} else {
				EXPECT_TRUE(r.image.rgba.empty());
			}
		}
		// Random damage: any outcome but a crash, a success only with a whole bitmap.
		kit::RosterAccess::SetDecodeLimitForTesting(16 << 20);
		for (int round = 0; round < 60; round++) {
			Bytes bytes = s.file;
			for (int k = 0; k <= round / 10; k++)
				bytes[12 + random() % (bytes.size() - 12)] = uint8_t(random());
			const DecodeResult r = RosterDecodeBytes(bytes);
			if (r.status == B_OK) {
				EXPECT_EQ(r.image.rgba.size(), size_t(r.image.width) * size_t(r.image.height) * 4);
			}
		}
		kit::RosterAccess::SetDecodeLimitForTesting(0);
		// A changed signature is no longer this format.
		Bytes wrong = s.file;
		wrong[s.file[0] == 0xff ? 1 : 5] ^= 0x20;
		EXPECT_EQ(RosterDecodeBytes(wrong).status, B_NO_TRANSLATOR);
	}
}

// Sizes the decode limit does not allow are refused before pixels are decoded; a coded image of
// another size than the file declares is damaged.
TEST_F(NewFormats, DeclaredSizesAreChecked)
{
	const Bytes heic = Encode("size.heic", "heif-enc -q 80 -o {out} {in}", sOpaquePNG);
	auto withSize = [&](uint32_t width, uint32_t height) {
		Bytes b = heic;
		const std::string ispe = "ispe";
		for (auto at = std::search(b.begin(), b.end(), ispe.begin(), ispe.end()); at != b.end();
		     at = std::search(at + 1, b.end(), ispe.begin(), ispe.end())) {
			const size_t i = size_t(at - b.begin()) + 8; // after the type, version and flags
			for (int k = 0; k < 4; k++) {
				b[i + size_t(k)] = uint8_t(width >> (24 - 8 * k));
				b[i + 4 + size_t(k)] = uint8_t(height >> (24 - 8 * k));
			}
		}
		return b;
	};
	const struct {
		const char* name;
		Bytes file;
		status_t status;
	} cases[] = {
	    {"heif 100000 x 100000", withSize(100000, 100000), B_NO_MEMORY},
	    {"heif declared smaller than coded", withSize(16, 12), B_ILLEGAL_DATA},
	    {"heif declared larger than coded", withSize(200, 100), B_ILLEGAL_DATA},
	    {"jxl 100000 x 100000", JXLHeader(100000, 100000), B_NO_MEMORY},
	    {"jxl 20000000 x 2", JXLHeader(20000000, 2), B_NO_MEMORY},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const DecodeResult r = RosterDecodeBytes(c.file);
		EXPECT_EQ(r.status, c.status) << status_text(r.status);
		EXPECT_TRUE(r.image.rgba.empty());
	}
}

} // namespace

// Decodes through pictra-decoder give what the same decode gives in process: the translator and
// format, the page count, the description, the bitmap's size and colour space and every byte of
// its rows, for every format's files (made by the translation tests' builders and the formats'
// own encoders), every page, the first pictures' region and reduced decodes, bitmaps of every
// colour space and row size, and images handed over as bytes; with no system call refused on
// the way.
#include <cstring>
#include <lcms2.h>
#include <tuple>

#include <gtest/gtest.h>

#include "BitmapStream.h"
#include "DecoderTestSupport.h"
#include "File.h"
#include "FileBuilders.h"
#include "Node.h"
#include "RosterAccess.h"
#include "TestUtil.h"
#include "TiffPages.h"
#include "TranslatorRoster.h"
#include "TypeConstants.h"
#include "translators/Translator.h"

using namespace decoder_test;
using translation_test::Bytes;

namespace
{

// Names a request in failure messages. The page is always given and the other fields only when
// set, so page 1 with reduceBy 2 reads "page 1 reduced by 2". A region shows when its width is
// non-zero, whatever its height, and lowPriority is left out.
std::string RequestText(const decoder::DecodeRequest& r)
{
	return "page " + std::to_string(r.page) +
	       (r.reduceBy ? " reduced by " + std::to_string(r.reduceBy) : "") +
	       (r.regionWidth
	            ? " region " + std::to_string(r.regionWidth) + "x" + std::to_string(r.regionHeight)
	            : "") +
	       (r.identifyOnly ? " identify" : "");
}

::testing::AssertionResult SameAsInProcess(const std::filesystem::path& file,
                                           const decoder::DecodeRequest& request = {})
{
	// The same request runs both ways and the in-process result is the reference. A failure
	// therefore means that the two differ, not that either picture is wrong in itself.
	const Decoded out = Decode(RealDecoders(), file, request);
	const Decoded in = DecodeInProcess(file, request);
	// Makes a fresh failure with the file and request already in it, so each check below adds only
	// what differs.
	auto failure = [&]() {
		return ::testing::AssertionFailure()
		       << file.filename() << " " << RequestText(request) << ": ";
	};
	// Compared first, because from here on in.status stands for both decodes.
	if (out.status != in.status)
		return failure() << "status " << out.status << " (" << out.problem << "), in process "
		                 << in.status;
	// Checked even when both decodes succeeded: a library may work around a refused call and still
	// give the right pixels.
	if (!out.refused.empty())
		return failure() << "the filter refused " << CallNames(out.refused);
	// A failure that did get as far as a bitmap falls through, so the rows it finished are
	// compared too.
	if (in.status != B_OK && in.width == 0)
		return ::testing::AssertionSuccess(); // failed before any pixel, both ways
	// name and MIME are C strings inside the structs, so they need strcmp; comparing them with !=
	// would compare addresses.
	if (std::strcmp(out.description.info.name, in.description.info.name) != 0 ||
	    out.description.info.type != in.description.info.type ||
	    out.description.info.translator != in.description.info.translator ||
	    out.description.info.group != in.description.info.group ||
	    std::strcmp(out.description.info.MIME, in.description.info.MIME) != 0)
		return failure() << "identified as " << out.description.info.name << ", in process "
		                 << in.description.info.name;
	if (out.documentCount != in.documentCount)
		return failure() << out.documentCount << " pages, in process " << in.documentCount;
	// Size and colour space come before the bytes, since packed pixels do not carry their shape:
	// 20x10 and 10x20 of one format have equally many bytes.
	if (out.width != in.width || out.height != in.height || out.space != in.space)
		return failure() << out.width << "x" << out.height << " space " << out.space
		                 << ", in process " << in.width << "x" << in.height << " space "
		                 << in.space;
	if (out.rows != in.rows)
		return failure() << out.rows << " rows, in process " << in.rows;
	// Both sides hold packed rows, so differing row padding cannot make this fail.
	if (out.pixels != in.pixels)
		return failure() << "the pixels differ";
	return ::testing::AssertionSuccess();
}

// The description a decoder gives for an identify, against Describe in process.
::testing::AssertionResult DescribedAsInProcess(const std::filesystem::path& file, int32 page)
{
	// Describe is called directly here rather than through DecodeInProcess, because only the
	// description is wanted and no bitmap has to be made.
	decoder::DecodeRequest identify;
	identify.identifyOnly = true;
	identify.page = page;
	const Decoded out = Decode(RealDecoders(), file, identify);
	BFile source(file.c_str(), B_READ_ONLY);
	BMessage extension;
	// In process the page travels in the roster's extension message; it must be the same page as
	// in the request above.
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page);
	translator_info info{};
	image_description in{};
	const status_t status =
	    kit::RosterAccess::Describe(BTranslatorRoster::Default(), &source, &extension, &info, &in);
	// Failing alike counts as agreement. That is what lets the caller ask for a page past the last
	// one.
	if (out.status != status)
		return ::testing::AssertionFailure() << file.filename() << ": identify " << out.status
		                                     << " (" << out.problem << "), in process " << status;
	if (status != B_OK)
		return ::testing::AssertionSuccess();
	const decoder::DecodeDescription& d = out.description;
	// An identify must also come back without pixels, so any byte in out.pixels fails it even if
	// the description matches.
	if (d.width != in.width || d.height != in.height || d.space != in.space ||
	    std::strcmp(d.profile, in.profile) != 0 || !out.pixels.empty())
		return ::testing::AssertionFailure()
		       << file.filename() << ": described " << d.width << "x" << d.height << " " << d.space
		       << " \"" << d.profile << "\", in process " << in.width << "x" << in.height << " "
		       << in.space << " \"" << in.profile << "\"";
	return ::testing::AssertionSuccess();
}

// Every page of `file` decodes and describes as in process.
void ExpectEveryPageAsInProcess(const std::filesystem::path& file)
{
	// This decode supplies the page count, so it has to succeed. The ASSERT leaves only this
	// helper: a caller's loop goes on with its next file.
	const Decoded first = DecodeInProcess(file);
	ASSERT_EQ(first.status, B_OK) << file << " does not decode in process";
	// Goes one page past the end on purpose. With a documentCount of 3 it asks for pages 1 to 4,
	// and page 4 has to end the same way in both decoders.
	for (int32 page = 1; page <= first.documentCount + 1; page++) {
		decoder::DecodeRequest request;
		request.page = page;
		EXPECT_TRUE(SameAsInProcess(file, request));
		EXPECT_TRUE(DescribedAsInProcess(file, page));
	}
}

// Returns the path so that a file can be written and listed in one expression.
std::filesystem::path Write(const std::filesystem::path& dir, const std::string& name,
                            const Bytes& bytes)
{
	auto path = dir / name;
	pictra_test::WriteFileBytes(path, bytes);
	return path;
}

// An ICC profile (lcms2's sRGB, which fits in 8 KiB) for the files that carry one.
Bytes Profile()
{
	Bytes bytes(8192);
	// Tells lcms2 how much room the buffer has. The profile's real length is read from its header
	// below instead.
	cmsUInt32Number size = cmsUInt32Number(bytes.size());
	cmsHPROFILE profile = cmsCreate_sRGBProfile();
	EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
	// The profile's bytes are in the vector by now, so the handle can be closed before they are
	// used.
	cmsCloseProfile(profile);
	// Its length is the first field of its header (big-endian).
	bytes.resize(size_t(bytes[0]) << 24 | size_t(bytes[1]) << 16 | size_t(bytes[2]) << 8 |
	             bytes[3]);
	// Cut to the header's length, so no trailing zeros of the 8 KiB buffer get embedded. Length
	// bytes 0, 0, 12, 72 would give 12 * 256 + 72 = 3144.
	return bytes;
}

// A raw bitmap stream of `space` with rows `extra` bytes longer than they need to be.
Bytes BitmapStreamFile(color_space space, int32 width, int32 height, int32 extra)
{
	TranslatorBitmap header{};
	header.magic = B_TRANSLATOR_BITMAP;
	// A BRect includes its right and bottom edges, hence the minus one: 33 pixels across run from
	// 0 to 32.
	header.bounds = BRect(0, 0, float(width - 1), float(height - 1));
	// For B_RGBA32, 33 wide with 12 extra, a row is 33 * 4 + 12 = 144 bytes, and 21 rows make a
	// dataSize of 3024.
	header.rowBytes = uint32(bytes_per_row_for(space, width) + extra);
	header.colors = space;
	header.dataSize = header.rowBytes * uint32(height);
	Bytes bytes(kBitmapStreamHeaderSize + header.dataSize);
	EncodeBitmapHeader(header, bytes.data());
	// Fills the padding as well as the pixels, so padding taken for pixels would show. i * 7 alone
	// repeats every 256 bytes; adding i / 11 shifts each repeat. Byte 100 would be 700 + 9 = 709,
	// stored as 197.
	for (size_t i = kBitmapStreamHeaderSize; i < bytes.size(); i++)
		bytes[i] = uint8_t(i * 7 + i / 11);
	return bytes;
}

// Takes whatever the folder holds, so a sample added there is covered without a change here, but
// it must decode in process.
TEST(DecoderPixels, SamplesDecodeAsInProcess)
{
	for (const auto& entry :
	     std::filesystem::directory_iterator(pictra_test::SourceDir() / "data/samples"))
		ExpectEveryPageAsInProcess(entry.path());
}

TEST(DecoderPixels, EveryFormatDecodesAsInProcess)
{
	using namespace translation_test;
	const auto dir = pictra_test::MakeScratchDir("decoder-formats");
	const RgbaImage opaque = TestPicture(97, 61, false);
	const RgbaImage alpha = TestPicture(120, 77, true);
	const RgbaImage large = TestPicture(1000, 700, false); // pages inside and partial pages
	const Bytes icc = Profile();
	PNGColour withAlpha;
	withAlpha.alpha = true;
	PNGColour withProfile;
	withProfile.icc = icc;
	PNGColour withGamma;
	withGamma.gamma = 1 / 1.8;
	JXLOptions jxlAlpha;
	jxlAlpha.alpha = true;
	JXLOptions jxlTurned;
	// Orientation 6 is a quarter turn, so width and height swap and a decoder that ignored it
	// would differ in size.
	jxlTurned.orientation = 6;
	TIFFLayout palette;
	// Photometric 3 is TIFF's palette colour; the 2 used for tiledRgb is RGB and goes with its
	// three samples per pixel.
	palette.photometric = 3;
	palette.rowsPerStrip = 8;
	TIFFLayout deepGrey;
	deepGrey.bitsPerSample = 16;
	deepGrey.rowsPerStrip = 5;
	TIFFLayout tiledRgb;
	tiledRgb.photometric = 2;
	tiledRgb.samplesPerPixel = 3;
	WebPFrame a{0, 0, 20, 10, true, false, WebPBitstream(TestPicture(20, 10, true), true)};
	// The picture's size must match the frame's, and the frame must fit the 20x10 canvas: 4 + 10 =
	// 14 across and 2 + 6 = 8 down. WebP stores frame offsets halved, so they have to be even.
	WebPFrame b{4, 2, 10, 6, true, true, WebPBitstream(TestPicture(10, 6, false), false)};

	// Every file is written before the first is decoded, so the names must differ. opaque.png is
	// also the encoders' input further down.
	std::vector<std::filesystem::path> files = {
	    Write(dir, "opaque.png", BuildPNG(opaque, {})),
	    Write(dir, "alpha.png", BuildPNG(alpha, withAlpha)),
	    Write(dir, "profile.png", BuildPNG(opaque, withProfile)),
	    Write(dir, "gamma.png", BuildPNG(opaque, withGamma)),
	    Write(dir, "large.png", BuildPNG(large, {})),
	    Write(dir, "baseline.jpg", BuildJPEG(opaque, 90, {})),
	    Write(dir, "profile.jpg", BuildJPEG(opaque, 90, icc)),
	    Write(dir, "large.jpg", BuildJPEG(large, 85, {})),
	    Write(dir, "progressive.jpg", BuildGreyJPEG(300, 200, 1)),
	    Write(dir, "scans.jpg", BuildGreyJPEG(64, 48, 9)),
	    Write(dir, "turned.tif", BuildGreyTIFF(dir, 40, 30, 7, 6)),
	    Write(dir, "palette.tif", BuildTIFF(dir, palette)),
	    Write(dir, "deep.tif", BuildTIFF(dir, deepGrey)),
	    Write(dir, "tiled.tif", BuildTIFF(dir, tiledRgb)),
	    Write(
	        dir, "frames.gif",
	        BuildGif(20, 10,
	                 {{0, 0, 20, 10, 0, -1, 1}, {5, 2, 6, 4, 1, -1, 0}, {0, 0, 10, 10, 2, 0, 1}})),
	    Write(dir, "lossless.webp", BuildWebP(alpha, true, {})),
	    Write(dir, "profile.webp", BuildWebP(opaque, false, icc)),
	    Write(dir, "animated.webp", BuildAnimatedWebP(20, 10, true, {a, b})),
	    Write(dir, "empty-rle8.bmp", BuildEmptyRLE8(30, 20)),
	    Write(dir, "still.jxl", BuildJXL({opaque}, {})),
	    Write(dir, "alpha.jxl", BuildJXL({alpha}, jxlAlpha)),
	    Write(dir, "turned.jxl", BuildJXL({opaque}, jxlTurned)),
	    Write(dir, "animated.jxl", BuildJXL({opaque, TestPicture(97, 61, true), opaque}, {})),
	    Write(dir, "rgb32.bits", BitmapStreamFile(B_RGB32, 33, 21, 0)),
	    Write(dir, "padded.bits", BitmapStreamFile(B_RGBA32, 33, 21, 12)),
	    Write(dir, "rgb24.bits", BitmapStreamFile(B_RGB24, 17, 9, 0)),
	    Write(dir, "gray8.bits", BitmapStreamFile(B_GRAY8, 50, 3, 2)),
	    Write(dir, "cmap8.bits", BitmapStreamFile(B_CMAP8, 7, 40, 0)),
	    Write(dir, "gray1.bits", BitmapStreamFile(B_GRAY1, 45, 13, 0)),
	    Write(dir, "rgb16.bits", BitmapStreamFile(B_RGB16_BIG, 9, 9, 6)),
	};
	const auto tiffPages = dir / "pages.tif";
	ASSERT_TRUE(pictra_test::WriteTiffPages(tiffPages.c_str(), 3, 30, 20));
	files.push_back(tiffPages);
	// BMP as the roster writes it.
	{
		BBitmapStream source(ToBitmap(opaque, false));
		BMallocIO bmp;
		ASSERT_EQ(
		    BTranslatorRoster::Default()->Translate(&source, nullptr, nullptr, &bmp, B_BMP_FORMAT),
		    B_OK);
		const auto* data = static_cast<const uint8_t*>(bmp.Buffer());
		// Copies the bytes out while the BMallocIO that holds them is still alive.
		files.push_back(Write(dir, "written.bmp", Bytes(data, data + bmp.BufferLength())));
	}
	// HEIF and AVIF through their own encoders (test packages of scripts/install-deps.sh).
	const auto png = dir / "opaque.png";
	for (const auto& [tool, name, options] :
	     std::vector<std::tuple<std::string, std::string, std::string>>{
	         {"heif-enc", "still.heic", "-q 90 -o"}, {"avifenc", "still.avif", "-s 8 -o"}}) {
		// A missing encoder fails the test but does not stop it, so the other formats are still
		// compared.
		if (!translation_test::Run("command -v " + tool + " >/dev/null")) {
			ADD_FAILURE() << tool << " is not installed (scripts/install-deps.sh test)";
			continue;
		}
		std::string line = tool;
		// The options end in -o, so the output path must come right after them and the input last:
		// heif-enc -q 90 -o still.heic opaque.png, with both paths quoted.
		line.append(" ").append(options).append(" ").append(Quote(dir / name));
		line.append(" ").append(Quote(png)).append(" >/dev/null 2>&1");
		EXPECT_TRUE(translation_test::Run(line)) << line;
		files.push_back(dir / name);
	}

	for (const auto& file : files)
		ExpectEveryPageAsInProcess(file);
}

TEST(DecoderPixels, FirstPicturesDecodeAsInProcess)
{
	using namespace translation_test;
	const auto dir = pictra_test::MakeScratchDir("decoder-first");
	const auto jpeg = Write(dir, "photo.jpg", BuildJPEG(TestPicture(1203, 797, false), 88, {}));
	const auto png = Write(dir, "photo.png", BuildPNG(TestPicture(503, 301, false), {}));
	const auto progressive = Write(dir, "progressive.jpg", BuildGreyJPEG(640, 480, 1));
	struct Case {
		int32 reduceBy, regionWidth, regionHeight;
	};
	// Each case sets a reduction or a region, not both. The regions include the JPEG's exact size,
	// one wider than any of the files, a single pixel, and 17x9, which does not end on JPEG's
	// 8-pixel blocks.
	const Case cases[] = {{1, 0, 0},  {2, 0, 0},      {3, 0, 0},     {0, 640, 480},
	                      {0, 17, 9}, {0, 1203, 797}, {0, 4000, 10}, {0, 1, 1}};
	for (const auto& file : {jpeg, png, progressive})
		for (const Case& c : cases) {
			decoder::DecodeRequest request;
			request.reduceBy = c.reduceBy;
			request.regionWidth = c.regionWidth;
			request.regionHeight = c.regionHeight;
			EXPECT_TRUE(SameAsInProcess(file, request));
		}
	// A preload's low priority changes nothing but the priority.
	decoder::DecodeRequest preload;
	preload.lowPriority = true;
	EXPECT_TRUE(SameAsInProcess(jpeg, preload));
}

TEST(DecoderPixels, TheOrientationAttributeIsReported)
{
	const auto dir = pictra_test::MakeScratchDir("decoder-attribute");
	const auto file = dir / "turned.png";
	// Works on a copy because the attribute is written to the file itself. copy_file throws if the
	// target exists, so the folder must not hold an earlier turned.png.
	std::filesystem::copy_file(pictra_test::SourceDir() / "data/samples/gradient.png", file);
	decoder::DecodeRequest identify;
	identify.identifyOnly = true;
	EXPECT_FALSE(Decode(RealDecoders(), file, identify).description.hasOrientation);
	BNode node(file.c_str());
	// 0x103 is 259 and needs more than one byte: cut to its low byte it would arrive as 3 and the
	// last check would fail.
	const int32 code = 0x103;
	// WriteAttr returns the number of bytes written, so anything but four means that the attribute
	// was not stored and there is nothing to test.
	if (node.WriteAttr("Pictra:orientation", B_INT32_TYPE, 0, &code, sizeof(code)) !=
	    ssize_t(sizeof(code)))
		GTEST_SKIP() << "this file system keeps no attributes";
	const Decoded d = Decode(RealDecoders(), file, identify);
	EXPECT_TRUE(d.description.hasOrientation);
	EXPECT_EQ(d.description.orientation, code);
}

} // namespace

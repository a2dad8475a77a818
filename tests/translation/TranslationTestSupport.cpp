/*
 * Gives the translation tests one common form for pictures, tightly packed RGBA bytes, and the
 * routes into and out of it. One route runs ImageMagick through the shell and parses the PAM
 * stream it prints; the other sends a file or a byte buffer through the default translator roster
 * and converts the resulting bitmap. Both end in RgbaImage, so the comparison functions at the end
 * can set one decoder's result against the other's. Failures come back as an empty list or a
 * status, leaving the assertion to the calling test.
 */
#include "TranslationTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "DataIO.h"
#include "File.h"
#include "Message.h"
#include "TestUtil.h"
#include "TranslatorRoster.h"

namespace translation_test
{

bool Run(const std::string& command)
{
	return std::system(command.c_str()) == 0;
}

std::vector<uint8_t> Capture(const std::string& command)
{
	std::vector<uint8_t> out;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return out;
	uint8_t buffer[65536];
	size_t n;
	while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		out.insert(out.end(), buffer, buffer + n);
	// The exit status is known only after the pipe is closed. Output already read from a command
	// that failed is dropped, so callers never parse half a result.
	if (pclose(pipe) != 0)
		out.clear();
	return out;
}

std::string Quote(const std::filesystem::path& path)
{
	return "'" + path.string() + "'";
}

// Walks the stream image by image, with `at` on the start of a header and `end` moving past its
// lines to the first pixel byte. Malformed or truncated input ends the walk and returns the images
// completed before it, so callers should check the count.
std::vector<RgbaImage> ParsePAM(const std::vector<uint8_t>& bytes)
{
	std::vector<RgbaImage> images;
	size_t at = 0;
	while (at + 3 <= bytes.size() && bytes[at] == 'P' && bytes[at + 1] == '7') {
		int width = 0, height = 0, depth = 0, maxval = 0;
		size_t end = at;
		for (;;) {
			size_t eol = end;
			while (eol < bytes.size() && bytes[eol] != '\n')
				eol++;
			if (eol >= bytes.size())
				return images;
			std::string line(bytes.begin() + long(end), bytes.begin() + long(eol));
			end = eol + 1;
			if (line == "ENDHDR")
				break;
			// A line with another keyword fails to match and leaves its variable alone, so header
			// lines may come in any order and others, such as TUPLTYPE, are skipped.
			std::sscanf(line.c_str(), "WIDTH %d", &width);
			std::sscanf(line.c_str(), "HEIGHT %d", &height);
			std::sscanf(line.c_str(), "DEPTH %d", &depth);
			std::sscanf(line.c_str(), "MAXVAL %d", &maxval);
		}
		// With MAXVAL 255 a sample is one byte, which the size computed below relies on.
		if (maxval != 255 || depth < 1 || depth > 4 || width <= 0 || height <= 0)
			return images;
		const size_t size = size_t(width) * size_t(height) * size_t(depth);
		if (end + size > bytes.size())
			return images;
		RgbaImage image;
		image.width = width;
		image.height = height;
		image.rgba.resize(size_t(width) * size_t(height) * 4);
		for (size_t i = 0; i < size_t(width) * size_t(height); i++) {
			const uint8_t* p = &bytes[end + i * size_t(depth)];
			uint8_t* q = &image.rgba[i * 4];
			// Depths 1 and 2 are grey and grey with alpha: the grey value is repeated in red,
			// green and blue.
			if (depth <= 2) {
				q[0] = q[1] = q[2] = p[0];
				q[3] = depth == 2 ? p[1] : 255;
			} else {
				q[0] = p[0];
				q[1] = p[1];
				q[2] = p[2];
				q[3] = depth == 4 ? p[3] : 255;
			}
		}
		images.push_back(std::move(image));
		// The next header follows the pixels directly: a 2x3 image of depth 4 moves on by 24 bytes
		// from `end`.
		at = end + size;
	}
	return images;
}

std::vector<RgbaImage> MagickDecode(const std::string& source, const std::string& options)
{
	// The depth of 8 gives the MAXVAL of 255 that ParsePAM requires.
	return ParsePAM(Capture("convert '" + source + "' " + options + " -depth 8 pam:-"));
}

// Expects four bytes per pixel in the order blue, green, red, alpha, hence the swap of bytes 0 and
// 2.
RgbaImage FromBitmap(const BBitmap& bitmap)
{
	RgbaImage image;
	image.width = bitmap.Width();
	image.height = bitmap.Height();
	image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
	const bool alpha = bitmap.ColorSpace() == B_RGBA32;
	for (int32 y = 0; y < image.height; y++) {
		// Rows are located by BytesPerRow, which may include padding, while the RGBA rows have
		// none.
		const uint8* p =
		    static_cast<const uint8*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow());
		uint8_t* q = &image.rgba[size_t(y) * size_t(image.width) * 4];
		for (int32 x = 0; x < image.width; x++, p += 4, q += 4) {
			q[0] = p[2];
			q[1] = p[1];
			q[2] = p[0];
			q[3] = alpha ? p[3] : 255;
		}
	}
	return image;
}

// The inverse of FromBitmap; the caller owns the returned bitmap.
BBitmap* ToBitmap(const RgbaImage& image, bool alpha)
{
	// BRect edges are inclusive, so a width of 10 needs a right edge of 9.
	auto* bitmap = new BBitmap(BRect(0, 0, float(image.width - 1), float(image.height - 1)), 0,
	                           alpha ? B_RGBA32 : B_RGB32);
	for (int32 y = 0; y < image.height; y++) {
		uint8* q = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		const uint8_t* p = &image.rgba[size_t(y) * size_t(image.width) * 4];
		for (int32 x = 0; x < image.width; x++, p += 4, q += 4) {
			q[0] = p[2];
			q[1] = p[1];
			q[2] = p[0];
			q[3] = alpha ? p[3] : 255;
		}
	}
	return bitmap;
}

namespace
{

// Shared by both roster entry points. Identify picks the translator and fills `info`, which
// Translate then uses; the same extension message carries the page number in and the page count
// out.
DecodeResult Decode(BPositionIO* source, int32 page)
{
	DecodeResult result;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMessage extension;
	extension.AddInt32("/documentIndex", page);
	translator_info info{};
	result.status = roster->Identify(source, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
	if (result.status != B_OK)
		return result;
	BBitmapStream stream;
	result.status = roster->Translate(source, &info, &extension, &stream, B_TRANSLATOR_BITMAP);
	if (result.status != B_OK) {
		EXPECT_EQ(kit::BitmapStreamAccess::Bitmap(&stream), nullptr)
		    << "a failed translation left a bitmap";
		return result;
	}
	BBitmap* bitmap = nullptr;
	result.status = stream.DetachBitmap(&bitmap);
	if (result.status != B_OK)
		return result;
	// Detaching hands the bitmap to this function, which frees it on return; FromBitmap has copied
	// the pixels by then.
	std::unique_ptr<BBitmap> owned(bitmap);
	result.space = bitmap->ColorSpace();
	result.pageCount = extension.GetInt32("/documentCount", 0);
	result.image = FromBitmap(*bitmap);
	return result;
}

} // namespace

DecodeResult RosterDecode(const std::filesystem::path& path, int32 page)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK) {
		DecodeResult r;
		r.status = file.InitCheck();
		return r;
	}
	return Decode(&file, page);
}

DecodeResult RosterDecodeBytes(const std::vector<uint8_t>& bytes, int32 page)
{
	BMemoryIO io(static_cast<const void*>(bytes.data()), bytes.size());
	return Decode(&io, page);
}

int MaxDifference(const RgbaImage& a, const RgbaImage& b)
{
	if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
		return -1;
	int worst = 0;
	for (size_t i = 0; i < a.rgba.size(); i += 4) {
		// A pixel transparent in just one image still counts, with all four channels.
		if (a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0)
			continue;
		for (size_t c = 0; c < 4; c++)
			worst = std::max(worst, std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])));
	}
	return worst;
}

::testing::AssertionResult ImagesNear(const RgbaImage& a, const RgbaImage& b, int tolerance)
{
	const int d = MaxDifference(a, b);
	if (d < 0)
		return ::testing::AssertionFailure() << "sizes differ: " << a.width << "x" << a.height
		                                     << " vs " << b.width << "x" << b.height;
	if (d > tolerance) {
		// Scans again for the first pixel over the tolerance, skipping the same pixels as
		// MaxDifference, so that the message can name it.
		for (size_t i = 0; i < a.rgba.size(); i += 4) {
			bool bad = false;
			for (size_t c = 0; c < 4; c++)
				bad = bad || std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > tolerance;
			if (bad && !(a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0)) {
				// Turns the pixel index into coordinates: index 23 at width 10 is (3, 2).
				const size_t p = i / 4;
				return ::testing::AssertionFailure()
				       << "max difference " << d << " > " << tolerance << "; first at ("
				       << p % size_t(a.width) << ", " << p / size_t(a.width)
				       << "): " << int(a.rgba[i]) << "," << int(a.rgba[i + 1]) << ","
				       << int(a.rgba[i + 2]) << "," << int(a.rgba[i + 3]) << " vs "
				       << int(b.rgba[i]) << "," << int(b.rgba[i + 1]) << "," << int(b.rgba[i + 2])
				       << "," << int(b.rgba[i + 3]);
			}
		}
	}
	return ::testing::AssertionSuccess();
}

RgbaImage TestPicture(int32 width, int32 height, bool alpha)
{
	RgbaImage image;
	image.width = width;
	image.height = height;
	image.rgba.resize(size_t(width) * size_t(height) * 4);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			uint8_t* p = &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
			// Red runs from 0 to 255 across, and green does so downwards; the lower bound of 1
			// avoids dividing by zero for a picture one pixel wide or high.
			p[0] = uint8_t(x * 255 / std::max(1, width - 1));
			p[1] = uint8_t(y * 255 / std::max(1, height - 1));
			p[2] = ((x / 4 + y / 4) & 1) ? 200 : 40;
			uint8_t a = 255;
			if (alpha) {
				if (x < width / 4)
					a = 0;
				else if (x < width / 2)
					a = uint8_t((x + y) * 7);
			}
			p[3] = a;
		}
	}
	return image;
}

void WritePAM(const std::filesystem::path& path, const RgbaImage& image)
{
	// One pixel that is not fully opaque makes the whole file RGB_ALPHA; otherwise the alpha byte
	// is left out.
	bool opaque = true;
	for (size_t i = 3; i < image.rgba.size() && opaque; i += 4)
		opaque = image.rgba[i] == 255;
	std::string header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
	                     std::to_string(image.height) +
	                     (opaque ? "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
	                             : "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
	std::vector<uint8_t> bytes(header.begin(), header.end());
	for (size_t i = 0; i < image.rgba.size(); i += 4)
		bytes.insert(bytes.end(), image.rgba.begin() + long(i),
		             image.rgba.begin() + long(i) + (opaque ? 3 : 4));
	pictra_test::WriteFileBytes(path, bytes);
}

} // namespace translation_test

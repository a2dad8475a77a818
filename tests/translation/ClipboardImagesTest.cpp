// The clipboard's images between Pictra and other programs: image files of every readable format
// become archived bitmaps, damaged and oversized ones are refused, and an archived bitmap of any
// colour space becomes a PNG with the same pixels.
#include <gtest/gtest.h>

#include <memory>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "ClipboardImages.h"
#include "DataIO.h"
#include "Message.h"
#include "RosterAccess.h"
#include "SystemPalette.h"
#include "TranslationTestSupport.h"
#include "TranslationUtils.h"
#include "TranslatorRoster.h"

using kit::ClipboardImages;
using namespace translation_test;

namespace
{

// Runs the image through the default roster with no source or info given, so the roster identifies
// the bitmap stream itself. Any failure comes back as an empty string, which callers must check
// before using the result.
std::string Encode(const RgbaImage& image, bool alpha, uint32 type)
{
	// The stream takes ownership of the new bitmap and deletes it when it goes out of scope, so
	// nothing is freed here.
	BBitmapStream stream(ToBitmap(image, alpha));
	BMallocIO out;
	if (BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &out, type) != B_OK)
		return std::string();
	return std::string(static_cast<const char*>(out.Buffer()), out.BufferLength());
}

std::string Flatten(const BMessage& message)
{
	// Flatten writes into a buffer the caller provides, so the string must have its full size
	// beforehand.
	std::string bytes(size_t(message.FlattenedSize()), '\0');
	message.Flatten(bytes.data(), ssize_t(bytes.size()));
	return bytes;
}

// The bitmap archived in clipboard content, or NULL.
std::unique_ptr<BBitmap> Archived(const std::string& flattened)
{
	BMessage message;
	if (message.Unflatten(flattened.data(), flattened.size()) != B_OK)
		return nullptr;
	// Instantiate builds the object named by the archive's class field; the cast yields NULL when
	// there is none or it is no BBitmap. The caller owns the result.
	return std::unique_ptr<BBitmap>(dynamic_cast<BBitmap*>(BBitmap::Instantiate(&message)));
}

// Bytes that cannot be decoded give a default RgbaImage instead of a null dereference, leaving the
// caller's comparisons to fail.
RgbaImage DecodePng(const std::string& png)
{
	BMemoryIO io(png.data(), png.size());
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(&io));
	return bitmap != nullptr ? FromBitmap(*bitmap) : RgbaImage();
}

} // namespace

TEST(ClipboardImages, ImageFilesOfEveryReadableFormatBecomeArchivedBitmaps)
{
	// The odd width exercises row padding: at 24 bits a pixel, 23 pixels take 69 bytes, which a
	// format aligning rows to four bytes pads to 72.
	const RgbaImage picture = TestPicture(23, 17, false);
	const RgbaImage withAlpha = TestPicture(23, 17, true);
	struct Case {
		const char* name;
		uint32 type;
		bool alpha;
		int tolerance; // lossy formats
	};
	const Case cases[] = {
	    {"PNG", B_PNG_FORMAT, false, 0},
	    {"PNG with alpha", B_PNG_FORMAT, true, 0},
	    {"BMP", B_BMP_FORMAT, false, 0},
	    {"TIFF", B_TIFF_FORMAT, false, 0},
	    {"WebP", B_WEBP_FORMAT, true, 0},
	    {"JPEG", B_JPEG_FORMAT, false, 100},
	    {"raw stream", B_TRANSLATOR_BITMAP, true, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The expected image must have the same alpha setting as the encoded one, or the
		// comparison below would fail on alpha alone.
		const RgbaImage& source = c.alpha ? withAlpha : picture;
		const std::string file = Encode(source, c.alpha, c.type);
		// Separates a failed encoding from a failed import. ASSERT ends the whole test, so later
		// cases are not run either.
		ASSERT_FALSE(file.empty());
		std::string flattened;
		ASSERT_EQ(ClipboardImages::FromImageFile(file.data(), file.size(), &flattened), B_OK);
		EXPECT_TRUE(ClipboardImages::HoldsBitmap(flattened));
		std::unique_ptr<BBitmap> bitmap = Archived(flattened);
		ASSERT_NE(bitmap, nullptr);
		// BRect edges are inclusive, so 23 by 17 pixels end at 22 and 16.
		EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 22, 16));
		EXPECT_TRUE(ImagesNear(FromBitmap(*bitmap), source, c.tolerance));
	}
}

TEST(ClipboardImages, DamagedForeignAndOversizedFilesAreRefused)
{
	const std::string png = Encode(TestPicture(40, 30, false), false, B_PNG_FORMAT);
	const std::string bmp = Encode(TestPicture(40, 30, false), false, B_BMP_FORMAT);
	std::string flattened = "untouched";
	struct Case {
		const char* name;
		std::string bytes;
		status_t status;
	};
	// The cut files keep their beginnings, so they are recognised and then fail as B_ILLEGAL_DATA,
	// while text matches no format and gives B_NO_TRANSLATOR.
	const Case cases[] = {
	    {"nothing", std::string(), B_BAD_VALUE},
	    {"text", "just some words, no picture at all", B_NO_TRANSLATOR},
	    {"a PNG cut in its pixels", png.substr(0, png.size() / 2), B_ILLEGAL_DATA},
	    {"a BMP cut in its pixels", bmp.substr(0, 100), B_ILLEGAL_DATA},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(ClipboardImages::FromImageFile(c.bytes.data(), c.bytes.size(), &flattened),
		          c.status);
	}
	// Above the decode limit nothing is allocated.
	kit::RosterAccess::SetDecodeLimitForTesting(40 * 30 * 4 - 1);
	// The picture needs 40 * 30 * 4 = 4800 bytes and the limit is 4799, so the refusal comes from
	// a single byte.
	EXPECT_EQ(ClipboardImages::FromImageFile(png.data(), png.size(), &flattened), B_NO_MEMORY);
	// The limit outlives this test, so it has to be reset; the same PNG then decodes again.
	kit::RosterAccess::SetDecodeLimitForTesting(0);
	EXPECT_EQ(ClipboardImages::FromImageFile(png.data(), png.size(), &flattened), B_OK);
}

TEST(ClipboardImages, AnArchivedBitmapOfAnyColourSpaceBecomesAPngWithItsPixels)
{
	// A palette image: each pixel its index's colour.
	BBitmap palette(BRect(0, 0, 15, 9), B_CMAP8);
	// Indices run from 0 to 9 * 16 + 15 = 159, one for each pixel, matching the order in which the
	// expected colours are appended below.
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 16; x++)
			static_cast<uint8*>(palette.Bits())[y * palette.BytesPerRow() + x] = uint8(y * 16 + x);
	RgbaImage paletteColours;
	paletteColours.width = 16;
	paletteColours.height = 10;
	for (int32 i = 0; i < 160; i++) {
		const rgb_color c = kit::ColorForIndex(uint8(i));
		paletteColours.rgba.insert(paletteColours.rgba.end(), {c.red, c.green, c.blue, 255});
	}
	const RgbaImage picture = TestPicture(16, 10, true);
	std::unique_ptr<BBitmap> rgba(ToBitmap(picture, true));
	struct Case {
		const char* name;
		const BBitmap* bitmap;
		const RgbaImage& pixels;
	};
	for (const Case& c :
	     {Case{"B_RGBA32", rgba.get(), picture}, Case{"B_CMAP8", &palette, paletteColours}}) {
		SCOPED_TRACE(c.name);
		BMessage archive;
		// The deep archive includes the pixels; the shallow one made further down leaves them out.
		ASSERT_EQ(c.bitmap->Archive(&archive, true), B_OK);
		// An additional field beside the bitmap's own must not disturb the conversion.
		archive.AddPoint("be:location", BPoint(3, 4));
		std::string png;
		ASSERT_EQ(ClipboardImages::ToImageFile(Flatten(archive), B_PNG_FORMAT, &png), B_OK);
		RgbaImage decoded = DecodePng(png);
		ASSERT_EQ(decoded.width, 16);
		ASSERT_EQ(decoded.height, 10);
		EXPECT_TRUE(ImagesNear(decoded, c.pixels, 0));
	}

	// Content that is no archived bitmap.
	std::string png;
	// This message does have a class field, so it is refused for the class it names.
	BMessage text('TEXT');
	text.AddString("class", "BString");
	BMessage noPixels;
	rgba->Archive(&noPixels, false);
	for (const std::string& content :
	     {std::string(), std::string("garbage bytes"), Flatten(text), Flatten(noPixels)}) {
		EXPECT_EQ(ClipboardImages::ToImageFile(content, B_PNG_FORMAT, &png), B_BAD_VALUE);
	}
	EXPECT_FALSE(ClipboardImages::HoldsBitmap(Flatten(text)));
	EXPECT_TRUE(ClipboardImages::HoldsBitmap(Flatten(noPixels))) << "only the class is looked at";
	// The class found behind other fields; none in a message cut short, or in one that names
	// its class differently.
	BMessage later;
	// The class is added last, so the search has to step over a point and raw data containing a
	// zero byte to reach it.
	later.AddPoint("be:location", BPoint(1, 2));
	later.AddData("blob", B_RAW_TYPE, "\0\1\2", 3);
	later.AddString("class", "BBitmap");
	EXPECT_TRUE(ClipboardImages::HoldsBitmap(Flatten(later)));
	const std::string whole = Flatten(later);
	// Cuts range from nothing left to only the last ten bytes missing; even the longest remainder
	// must not count as a bitmap.
	for (size_t cut : {size_t(0), size_t(10), size_t(30), whole.size() - 10})
		EXPECT_FALSE(ClipboardImages::HoldsBitmap(whole.substr(0, cut))) << cut;
	BMessage longer;
	// One letter too many and one too few: a comparison of prefixes alone would accept one of
	// these names.
	longer.AddString("class", "BBitmapX");
	BMessage shorter;
	shorter.AddString("class", "BBitma");
	EXPECT_FALSE(ClipboardImages::HoldsBitmap(Flatten(longer)));
	EXPECT_FALSE(ClipboardImages::HoldsBitmap(Flatten(shorter)));
	// No translator writes this type.
	BMessage archive;
	rgba->Archive(&archive, true);
	// The archive is complete here, so the unknown type alone causes the error, and it differs
	// from the B_BAD_VALUE given for bad content.
	EXPECT_EQ(ClipboardImages::ToImageFile(Flatten(archive), 'none', &png), B_NO_TRANSLATOR);
}

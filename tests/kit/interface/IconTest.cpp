// Icons of types and files: the names a type's icon is asked for in the desktop's theme, the
// theme's pictures drawn into both icon colour spaces and fitted to the icon's square, the kit's
// own pictures where there is no theme or it has nothing, bitmaps and types that are refused, and
// a file's own icon taken from the desktop's thumbnail cache only while it is fresh.
#include <gtest/gtest.h>

#include <QColor>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

#include "Bitmap.h"
#include "HeadlessApp.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "SystemPalette.h"
#include "TestUtil.h"
#include "Thumbnails.h"

namespace fs = std::filesystem;
using pictra_test::HeadlessApp;

namespace
{

// For B_CMAP8 the result is the palette index, widened from one byte. Anything else is read as
// four bytes a pixel, so a B_GRAY8 bitmap must not be passed. The word is in the machine's byte
// order, and x and y are not checked against the bitmap.
uint32 PixelOf(const BBitmap& bitmap, int32 x, int32 y)
{
	// Rows are stepped by BytesPerRow and not by the width, because a row may end in padding.
	const uint8* row =
	    static_cast<const uint8*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow());
	if (bitmap.ColorSpace() == B_CMAP8)
		return row[x];
	uint32 word;
	std::memcpy(&word, row + size_t(x) * 4, 4);
	return word;
}

// Goes through PixelOf instead of copying Bits(), so padding at the ends of rows never enters a
// comparison of two pictures.
std::vector<uint32> AllPixels(const BBitmap& bitmap)
{
	std::vector<uint32> pixels;
	for (int32 y = 0; y < bitmap.Height(); y++)
		for (int32 x = 0; x < bitmap.Width(); x++)
			pixels.push_back(PixelOf(bitmap, x, y));
	return pixels;
}

// A theme picture: `inner` x `inner` pixels of `colour` in the middle of a transparent square
// of `side` pixels.
kit::IconImage Framed(int32 side, int32 inner, uint32 colour)
{
	kit::IconImage image;
	image.width = side;
	image.height = side;
	image.pixels.assign(size_t(side) * size_t(side), 0);
	// With side 16 and inner 8, start is 4 and the coloured pixels run from 4 to 11, which leaves
	// (0, 0) clear and covers (8, 8). An odd difference puts the extra clear pixel at the right
	// and bottom. inner must not exceed side, or the indices leave the vector.
	int32 start = (side - inner) / 2;
	for (int32 y = start; y < start + inner; y++)
		for (int32 x = start; x < start + inner; x++)
			image.pixels[size_t(y) * size_t(side) + size_t(x)] = colour;
	return image;
}

} // namespace

TEST(TypeIcons, TheThemeIsAskedForTheTypesOwnIconThenItsGenericOne)
{
	HeadlessApp app;
	struct Case {
		const char* type;
		std::vector<std::string> names;
	};
	const Case cases[] = {
	    {"image/png", {"image-png", "image-x-generic"}},
	    {"IMAGE/PNG", {"image-png", "image-x-generic"}},
	    {"text/plain", {"text-plain", "text-x-generic"}},
	    {"image", {"image-x-generic"}},
	    // Unknown to the type database: the names it would give such a type.
	    {"application/x-pictra-nothing", {"application-x-pictra-nothing", "application-x-generic"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
		// The count is taken around the call: one more request means that the whole list of names
		// went out at once, in order of preference, not name by name. No theme icon has been set
		// yet, and GetIcon must still return B_OK.
		size_t before = app.Driver().ThemeIconRequests().size();
		ASSERT_EQ(BMimeType(c.type).GetIcon(&icon, B_MINI_ICON), B_OK);
		std::vector<std::vector<std::string>> requests = app.Driver().ThemeIconRequests();
		ASSERT_EQ(requests.size(), before + 1);
		EXPECT_EQ(requests.back(), c.names);
	}

	// The first name the theme has wins.
	app.Driver().SetThemeIcon("image-x-generic", HeadlessDriver::PlainIcon({0, 200, 0, 255}));
	BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
	ASSERT_EQ(BMimeType("image/png").GetIcon(&icon, B_MINI_ICON), B_OK);
	// 200 is 0xc8, so {0, 200, 0, 255} reads back as 0xff00c800.
	EXPECT_EQ(PixelOf(icon, 7, 7), 0xff00c800u);
	// The bitmap and the type are the same as before; an answer remembered from the generic name
	// would leave the pixel green and fail here.
	app.Driver().SetThemeIcon("image-png", HeadlessDriver::PlainIcon({200, 0, 0, 255}));
	ASSERT_EQ(BMimeType("image/png").GetIcon(&icon, B_MINI_ICON), B_OK);
	EXPECT_EQ(PixelOf(icon, 7, 7), 0xffc80000u);
	ASSERT_EQ(BMimeType("image/gif").GetIcon(&icon, B_MINI_ICON), B_OK);
	EXPECT_EQ(PixelOf(icon, 7, 7), 0xff00c800u) << "image/gif has only the generic icon";
}

TEST(TypeIcons, ThemePicturesAreFittedIntoEitherColourSpace)
{
	HeadlessApp app;
	const uint32 red = 0xffff0000;
	struct Case {
		const char* name;
		kit::IconImage picture;
		icon_size size;
		color_space space;
		// Pixels expected at the corner, at the middle and just inside the picture's edge.
		uint32 corner, middle;
	};
	const uint8 redIndex = kit::IndexForColor(255, 0, 0);
	// Traced: a picture of 8 in an icon of 16 leaves a margin of 4 on each side, so the corner
	// stays clear. One of 64 shrinks to 32 and fills the icon, so the corner is red too. In the
	// palette, clear has an index of its own instead of an alpha of 0.
	const Case cases[] = {
	    {"the size asked, true colour", Framed(16, 8, red), B_MINI_ICON, B_RGBA32, 0, red},
	    {"the size asked, palette", Framed(16, 8, red), B_MINI_ICON, B_CMAP8,
	     B_TRANSPARENT_MAGIC_CMAP8, redIndex},
	    {"smaller: centred", HeadlessDriver::PlainIcon({255, 0, 0, 255}, 8), B_MINI_ICON, B_RGBA32,
	     0, red},
	    {"larger: scaled down", HeadlessDriver::PlainIcon({255, 0, 0, 255}, 64), B_LARGE_ICON,
	     B_RGBA32, red, red},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The cases share one name, so GetIcon has to pick up the picture set last and not one
		// kept from the case before.
		app.Driver().SetThemeIcon("image-png", c.picture);
		// BRect includes both its edges, so an icon 16 pixels wide spans 0 to 15.
		float last = float(c.size) - 1;
		BBitmap icon(BRect(0, 0, last, last), c.space);
		ASSERT_EQ(BMimeType("image/png").GetIcon(&icon, c.size), B_OK);
		EXPECT_EQ(PixelOf(icon, 0, 0), c.corner);
		EXPECT_EQ(PixelOf(icon, int32(c.size) / 2, int32(c.size) / 2), c.middle);
	}
}

TEST(TypeIcons, WithoutAnIconThemeTheKitDrawsAPictureOrADocument)
{
	auto draw = [](const char* type, icon_size size) {
		float last = float(size) - 1;
		BBitmap icon(BRect(0, 0, last, last), B_RGBA32);
		// EXPECT and not ASSERT: a failed ASSERT returns without a value, which a lambda returning
		// pixels cannot do.
		EXPECT_EQ(BMimeType(type).GetIcon(&icon, size), B_OK) << type;
		return AllPixels(icon);
	};
	// Counts the pixels that are more than half opaque. A mini icon has 256 pixels and a large one
	// 1024, so the limits below ask for a substantial drawing without fixing its exact shape.
	auto visible = [](const std::vector<uint32>& pixels) {
		size_t opaque = 0;
		for (uint32 pixel : pixels)
			opaque += (pixel >> 24) > 128 ? 1 : 0;
		return opaque;
	};
	// No display at all, and a display whose theme has nothing: the same pictures.
	std::vector<uint32> picture = draw("image/png", B_MINI_ICON);
	std::vector<uint32> document = draw("text/plain", B_MINI_ICON);
	std::vector<uint32> large = draw("image/tiff", B_LARGE_ICON);
	EXPECT_GT(visible(picture), 100u);
	EXPECT_GT(visible(document), 60u);
	EXPECT_GT(visible(large), 400u);
	EXPECT_NE(picture, document);
	// A type without a subtype gets the same picture as image/png, and an unknown application type
	// falls back to the document.
	EXPECT_EQ(draw("image", B_MINI_ICON), picture);
	EXPECT_EQ(draw("application/x-pictra-nothing", B_MINI_ICON), document);
	// The app exists only from here on; the draws above ran without one. Creating it earlier would
	// lose the half of the test that has no display.
	HeadlessApp app;
	EXPECT_EQ(draw("image/png", B_MINI_ICON), picture);
	EXPECT_EQ(draw("text/plain", B_MINI_ICON), document);
}

TEST(TypeIcons, UnsuitableBitmapsAndTypesAreRefused)
{
	struct Case {
		const char* name;
		BRect bounds;
		color_space space;
		icon_size size;
	};
	// A mini icon needs exactly 16 x 16 and a large one 32 x 32. The last two rows have the right
	// size, so only their colour space can be the reason for the refusal.
	const Case cases[] = {
	    {"too small", BRect(0, 0, 14, 14), B_RGBA32, B_MINI_ICON},
	    {"the other size", BRect(0, 0, 31, 31), B_RGBA32, B_MINI_ICON},
	    {"not square", BRect(0, 0, 15, 7), B_RGBA32, B_MINI_ICON},
	    {"no alpha", BRect(0, 0, 15, 15), B_RGB32, B_MINI_ICON},
	    {"grey", BRect(0, 0, 31, 31), B_GRAY8, B_LARGE_ICON},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BBitmap icon(c.bounds, c.space);
		// Copies the whole buffer, padding included. Comparing it before and after the call shows
		// that a refused bitmap is left untouched.
		auto bytes = [&] {
			const auto* bits = static_cast<const uint8*>(icon.Bits());
			return std::vector<uint8>(bits, bits + icon.BitsLength());
		};
		std::vector<uint8> before = bytes();
		EXPECT_EQ(BMimeType("image/png").GetIcon(&icon, c.size), B_BAD_VALUE);
		EXPECT_EQ(bytes(), before);
	}
	EXPECT_EQ(BMimeType("image/png").GetIcon(nullptr, B_MINI_ICON), B_BAD_VALUE);
	// This bitmap would be accepted, so the errors that follow come from the type or from the
	// BNodeInfo that has no node.
	BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
	EXPECT_EQ(BMimeType().GetIcon(&icon, B_MINI_ICON), B_NO_INIT);
	EXPECT_EQ(BMimeType("not a type").GetIcon(&icon, B_MINI_ICON), B_NO_INIT);
	BNodeInfo none;
	EXPECT_NE(none.GetIcon(&icon, B_MINI_ICON), B_OK);
}

namespace
{

// A scratch desktop cache and a file in it whose thumbnails the tests write.
class NodeIconTest : public testing::Test
{
protected:
	void SetUp() override
	{
		folder = pictra_test::MakeScratchDir("node-icons");
		cache = folder / "cache";
		const char* old = getenv("XDG_CACHE_HOME");
		// Kept apart from oldCache because a variable that is set but empty must be restored
		// differently from one that was not set.
		hadCache = old != nullptr;
		// Copied into a string before setenv runs, since changing the environment may invalidate
		// the pointer getenv returned.
		if (hadCache)
			oldCache = old;
		setenv("XDG_CACHE_HOME", cache.c_str(), 1);
		file = folder / "my photo.png";
		std::ofstream(file) << "the thumbnail, not the contents, is the icon";
	}
	// The environment belongs to the whole process, so a value left behind would send later tests
	// to this scratch cache.
	void TearDown() override
	{
		if (hadCache)
			setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
		else
			unsetenv("XDG_CACHE_HOME");
	}
	// The address and time to record are passed in, not worked out from the file, so that a test
	// can write a thumbnail that deliberately does not match.
	void Thumbnail(const char* size, int width, int height, QRgb colour, const std::string& uri,
	               qint64 mtime)
	{
		pictra_test::WriteThumbnail(cache, size, file, width, height, colour, uri, mtime);
	}
	std::string Uri() const { return pictra_test::FileUri(file); }
	qint64 Modified() const { return pictra_test::ModifiedTime(file); }
	status_t Icon(BBitmap* icon, icon_size size = B_MINI_ICON)
	{
		// The node is opened anew on each call, so a file changed between two calls is looked at
		// as it is now. It is declared before info, which refers to it, and so outlives it.
		BNode node(file.c_str());
		BNodeInfo info(&node);
		return info.GetIcon(icon, size);
	}

	fs::path folder, cache, file;
	std::string oldCache;
	bool hadCache = false;
};

} // namespace

TEST_F(NodeIconTest, AFreshThumbnailIsTheFilesOwnIcon)
{
	BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
	EXPECT_EQ(Icon(&icon), B_ENTRY_NOT_FOUND) << "no thumbnail at all";

	struct Case {
		const char* name;
		const char* size;
		bool ownUri;
		qint64 mtimeShift;
		status_t expected;
	};
	// The order matters, because the cache is not emptied between cases. The refused thumbnails
	// come first, while nothing fresh exists. When the large one is accepted the normal one is
	// still out of date, and in the last case both are fresh and the normal one's colour is
	// expected.
	const Case cases[] = {
	    {"another file's", "normal", false, 0, B_ENTRY_NOT_FOUND},
	    {"older than the file", "normal", true, -60, B_ENTRY_NOT_FOUND},
	    {"fresh, large", "large", true, 0, B_OK},
	    {"fresh, normal", "normal", true, 0, B_OK},
	};
	QRgb colour = 0xff305070;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// Adds 10 to red for each case, from 0x30 up to 0x58 after four, so a picture left from an
		// earlier case cannot pass for the new one.
		colour += 0x000a0000;
		Thumbnail(c.size, 128, 128, colour, c.ownUri ? Uri() : Uri() + "x",
		          Modified() + c.mtimeShift);
		ASSERT_EQ(Icon(&icon), c.expected);
		if (c.expected == B_OK) {
			EXPECT_EQ(PixelOf(icon, 8, 8), colour);
		}
	}

	// Into the palette, and at the large size.
	BBitmap palette(BRect(0, 0, 15, 15), B_CMAP8);
	ASSERT_EQ(Icon(&palette), B_OK);
	// colour still holds the last case's value, 0xff585070, which the palette bitmap must show as
	// its index.
	EXPECT_EQ(PixelOf(palette, 8, 8),
	          kit::IndexForColor(qRed(colour), qGreen(colour), qBlue(colour)));
	BBitmap large(BRect(0, 0, 31, 31), B_RGBA32);
	ASSERT_EQ(Icon(&large, B_LARGE_ICON), B_OK);
	// A square thumbnail fills the icon, so even the last pixel has its colour.
	EXPECT_EQ(PixelOf(large, 31, 31), colour);
}

TEST_F(NodeIconTest, AWideThumbnailIsCentredAndAChangedFileLosesIt)
{
	// 128 x 64 fits into 16 x 8, which leaves four clear rows above and four below. The samples at
	// rows 0, 8 and 15 fall in the three bands.
	Thumbnail("normal", 128, 64, 0xff00ff00, Uri(), Modified());
	BBitmap icon(BRect(0, 0, 15, 15), B_RGBA32);
	ASSERT_EQ(Icon(&icon), B_OK);
	EXPECT_EQ(PixelOf(icon, 8, 0) >> 24, 0u) << "above the picture";
	EXPECT_EQ(PixelOf(icon, 8, 8), 0xff00ff00u);
	EXPECT_EQ(PixelOf(icon, 8, 15) >> 24, 0u) << "below the picture";

	// The file is written again: the thumbnail shows what it was.
	struct timespec times[2] = {{0, UTIME_OMIT}, {Modified() + 5, 0}};
	// UTIME_OMIT leaves the access time alone, and the modification time moves five seconds past
	// the one recorded in the thumbnail. Setting it directly avoids waiting for the clock.
	ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
	EXPECT_EQ(Icon(&icon), B_ENTRY_NOT_FOUND);
}

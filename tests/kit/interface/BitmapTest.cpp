// BBitmap's data side: geometry per colour space, refused allocations, and archives that must be
// rebuilt exactly or refused (clipboard data comes from other programs).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Message.h"

// Builds bitmaps as plain objects, with no window or application, and reads them back through
// Bits() and the geometry getters. Most tests loop over a table of cases and stream the case's
// label or colour space into the failure message. ASSERT guards steps that later reads depend on,
// such as a valid buffer before a memcmp, while EXPECT lets the remaining checks run. The two
// archive tests share Rebuild(), which turns the result of Instantiate into an owned bitmap or
// null.
TEST(Bitmap, GeometryPerColourSpace)
{
	struct Case {
		color_space space;
		int32 width, height, bytesPerRow;
	} cases[] = {
	    {B_RGB32, 3, 2, 12},     {B_RGBA32, 1, 1, 4}, {B_RGB24, 3, 2, 12}, // 9 bytes padded to 12
	    {B_RGB16, 3, 1, 8},                                                // 6 padded to 8
	    {B_RGBA15_BIG, 2, 2, 4}, {B_CMAP8, 5, 3, 8},  {B_GRAY8, 4, 4, 4},
	    {B_GRAY1, 33, 2, 8}, // 33 bits need two 32-bit words
	};
	for (const Case& c : cases) {
		// BRect edges are inclusive: a width of 3 runs from 0 to 2, hence the - 1.
		BBitmap bitmap(BRect(0, 0, float(c.width - 1), float(c.height - 1)), c.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK) << c.space;
		EXPECT_TRUE(bitmap.IsValid());
		EXPECT_EQ(bitmap.Bounds(), BRect(0, 0, float(c.width - 1), float(c.height - 1)));
		EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow) << c.space;
		EXPECT_EQ(bitmap.BitsLength(), c.bytesPerRow * c.height) << c.space;
		const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
		for (int32 i = 0; i < bitmap.BitsLength(); i++)
			ASSERT_EQ(bits[i], 0) << "new pixels are zeroed";
	}
	// A caller's larger row size is kept; a smaller one is refused.
	BBitmap padded(BRect(0, 0, 9, 9), 0, B_RGB32, 64);
	EXPECT_EQ(padded.BytesPerRow(), 64);
	EXPECT_EQ(padded.BitsLength(), 640);
	// Ten B_RGB32 pixels take 40 bytes, so 39 is the largest row size that must fail.
	BBitmap tooNarrow(BRect(0, 0, 9, 9), 0, B_RGB32, 39);
	EXPECT_NE(tooNarrow.InitCheck(), B_OK);
}

TEST(Bitmap, BoundsStartAtTheOriginWhateverTheFrame)
{
	// A frame elsewhere, or with fractional edges (an archive from another program), still makes
	// bounds of whole pixels at the origin, which the bitmap stream and the encoders require.
	struct Case {
		BRect frame;
		BRect bounds;
	} cases[] = {
	    {BRect(10, 20, 19, 24), BRect(0, 0, 9, 4)},
	    {BRect(1e-37f, 0, 2, 1), BRect(0, 0, 2, 1)},
	    {BRect(0.5f, 0.25f, 3, 2), BRect(0, 0, 3, 2)},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(c.frame, B_CMAP8);
		ASSERT_EQ(bitmap.InitCheck(), B_OK);
		// Fractional extents round up: 0.5 to 3 is 2.5 wide and gives a right edge of 3; 0.25 to 2
		// is 1.75 high and gives a bottom of 2.
		EXPECT_EQ(bitmap.Bounds(), c.bounds);
		// IntegerHeight() is the distance between the edges, one less than the number of rows: 4
		// for the five rows of the first case.
		EXPECT_EQ(bitmap.BitsLength64(),
		          size_t(bitmap.BytesPerRow()) * size_t(c.bounds.IntegerHeight() + 1));
	}
}

TEST(Bitmap, RefusedAllocationsAreReportedNotThrown)
{
	struct Case {
		const char* what;
		BRect bounds;
		color_space space;
	} cases[] = {
	    {"empty rect", BRect(), B_RGB32},
	    {"unknown colour space", BRect(0, 0, 9, 9), color_space(0x4242)},
	    {"no colour space", BRect(0, 0, 9, 9), B_NO_COLOR_SPACE},
	    {"beyond the memory limit", BRect(0, 0, 999999, 999999), B_RGBA32},
	    {"edge too long", BRect(0, 0, 1e9f, 0), B_GRAY8},
	    {"not finite", BRect(0, 0, 1.0f / 0.0f, 5), B_RGB32},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(c.bounds, c.space);
		// Any error code will do here; the cases need not fail for the same reason.
		EXPECT_NE(bitmap.InitCheck(), B_OK) << c.what;
		EXPECT_FALSE(bitmap.IsValid()) << c.what;
		EXPECT_EQ(bitmap.Bits(), nullptr) << c.what;
	}
}

TEST(Bitmap, OverGivenMemoryReleasesItOnce)
{
	// The given pixels are the bitmap's, in place; the release runs once, at deletion, and a copy
	// owns pixels of its own.
	std::vector<uint8> memory(10 * 48 + 7, 0x5a);
	// Declared outside the block so that it can still be read after the bitmap and its copy are
	// destroyed.
	int released = 0;
	{
		// The offset of 7 starts the pixels off a word boundary, and leaves exactly the 480 bytes
		// that ten rows of 48 need.
		BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32, 48, memory.data() + 7, memory.size() - 7,
		               [&] { released++; });
		ASSERT_EQ(bitmap.InitCheck(), B_OK);
		EXPECT_EQ(bitmap.Bits(), memory.data() + 7);
		EXPECT_EQ(bitmap.BytesPerRow(), 48);
		EXPECT_EQ(bitmap.BitsLength64(), size_t(480));
		EXPECT_EQ(static_cast<uint8*>(bitmap.Bits())[0], 0x5a) << "given pixels are not cleared";
		BBitmap copy(&bitmap);
		ASSERT_TRUE(copy.IsValid());
		EXPECT_NE(copy.Bits(), bitmap.Bits());
		// Compares the 40 pixel bytes of the first row only, not the 8 bytes of padding after
		// them.
		EXPECT_EQ(std::memcmp(copy.Bits(), bitmap.Bits(), 40), 0);
		EXPECT_EQ(released, 0);
	}
	// Both bitmaps are gone by now, so a count of 1 also shows that the copy did not take the
	// release function with it.
	EXPECT_EQ(released, 1);

	// Memory that cannot hold the bitmap is refused, and given back at once.
	struct Case {
		const char* what;
		BRect bounds;
		color_space space;
		int32 bytesPerRow;
		size_t length;
		bool bits;
	} cases[] = {
	    {"rows shorter than a row of pixels", BRect(0, 0, 9, 9), B_RGB32, 39, 4000, true},
	    {"fewer bytes than the rows", BRect(0, 0, 9, 9), B_RGB32, 40, 399, true},
	    {"no memory", BRect(0, 0, 9, 9), B_RGB32, 40, 400, false},
	    {"unknown colour space", BRect(0, 0, 9, 9), color_space(0x4242), 40, 400, true},
	    {"empty rect", BRect(), B_RGB32, 40, 400, true},
	};
	for (const Case& c : cases) {
		released = 0;
		BBitmap bitmap(c.bounds, c.space, c.bytesPerRow, c.bits ? memory.data() : nullptr, c.length,
		               [&] { released++; });
		EXPECT_EQ(bitmap.InitCheck(), B_BAD_VALUE) << c.what;
		EXPECT_EQ(bitmap.Bits(), nullptr) << c.what;
		// The bitmap is still in scope, so this release came from the constructor and not from the
		// destructor.
		EXPECT_EQ(released, 1) << c.what;
	}
}

TEST(Bitmap, CopyAndImport)
{
	BBitmap source(BRect(0, 0, 2, 1), B_RGB32);
	auto* px = static_cast<uint8*>(source.Bits());
	// The 24 bytes run from 1 to 162 without wrapping. None is 255, so an opaque alpha found after
	// the import cannot have been copied from here.
	for (int32 i = 0; i < source.BitsLength(); i++)
		px[i] = uint8(i * 7 + 1);
	BBitmap copy(&source);
	ASSERT_TRUE(copy.IsValid());
	EXPECT_EQ(std::memcmp(copy.Bits(), source.Bits(), size_t(source.BitsLength())), 0);

	BBitmap rgba(BRect(0, 0, 2, 1), B_RGBA32);
	ASSERT_EQ(rgba.ImportBits(&source), B_OK);
	auto* out = static_cast<uint8*>(rgba.Bits());
	// Three pixels of 4 bytes fill a 12-byte row with no padding, so the six pixels of both rows
	// can be walked as one run.
	for (int32 i = 0; i < 6; i++) {
		EXPECT_EQ(out[i * 4], px[i * 4]);
		EXPECT_EQ(out[i * 4 + 3], 255) << "RGB32 imported into RGBA32 is opaque";
	}
	BBitmap grey(BRect(0, 0, 2, 1), B_GRAY8);
	EXPECT_EQ(grey.ImportBits(&source), B_BAD_TYPE);
}

namespace
{

// The caller owns the result. Null means that Instantiate gave nothing or an object of another
// class, which is deleted here so that it does not leak.
std::unique_ptr<BBitmap> Rebuild(BMessage* archive)
{
	BArchivable* object = BBitmap::Instantiate(archive);
	auto* bitmap = dynamic_cast<BBitmap*>(object);
	if (object != nullptr && bitmap == nullptr)
		delete object;
	return std::unique_ptr<BBitmap>(bitmap);
}

} // namespace

TEST(Bitmap, ArchiveRoundTripIsExact)
{
	for (color_space space : {B_RGB32, B_RGBA32, B_CMAP8, B_RGB24, B_GRAY1}) {
		// The 4 extra bytes make the row size differ from the default, so it has to come from the
		// archive: seven B_RGB32 pixels take 28 bytes, the rows here 32.
		BBitmap source(BRect(0, 0, 6, 4), 0, space, bytes_per_row_for(space, 7) + 4);
		auto* px = static_cast<uint8*>(source.Bits());
		// Fills the row padding too, which the memcmp below expects back along with the pixels.
		for (int32 i = 0; i < source.BitsLength(); i++)
			px[i] = uint8(i * 13 + 5);
		BMessage archive;
		ASSERT_EQ(source.Archive(&archive, true), B_OK);
		const char* className = nullptr;
		ASSERT_EQ(archive.FindString("class", &className), B_OK);
		EXPECT_STREQ(className, "BBitmap");
		auto rebuilt = Rebuild(&archive);
		ASSERT_NE(rebuilt, nullptr) << space;
		EXPECT_EQ(rebuilt->Bounds(), source.Bounds());
		EXPECT_EQ(rebuilt->ColorSpace(), space);
		EXPECT_EQ(rebuilt->BytesPerRow(), source.BytesPerRow());
		// Must hold before the memcmp, which reads the source's length from both buffers.
		ASSERT_EQ(rebuilt->BitsLength(), source.BitsLength());
		EXPECT_EQ(std::memcmp(rebuilt->Bits(), source.Bits(), size_t(source.BitsLength())), 0);
	}
}

TEST(Bitmap, InstantiateRefusesInconsistentArchives)
{
	// Four B_RGB32 pixels a row make 16 bytes, and four rows 64. The damage below is measured
	// against this: a row size of 8 is too small for the width, and 20 would need 80 bytes.
	BBitmap source(BRect(0, 0, 3, 3), B_RGB32);
	BMessage good;
	ASSERT_EQ(source.Archive(&good, true), B_OK);

	struct Case {
		const char* what;
		void (*damage)(BMessage*);
	} cases[] = {
	    {"no class", [](BMessage* m) { m->RemoveName("class"); }},
	    {"another class", [](BMessage* m) { m->ReplaceString("class", "BView"); }},
	    {"no frame", [](BMessage* m) { m->RemoveName("_frame"); }},
	    {"frame larger than the data",
	     [](BMessage* m) { m->ReplaceRect("_frame", BRect(0, 0, 99, 99)); }},
	    {"huge frame", [](BMessage* m) { m->ReplaceRect("_frame", BRect(0, 0, 3e6f, 3e6f)); }},
	    {"invalid frame", [](BMessage* m) { m->ReplaceRect("_frame", BRect()); }},
	    {"unknown colour space", [](BMessage* m) { m->ReplaceInt32("_cspace", 0x7777); }},
	    {"colour space with larger pixels",
	     [](BMessage* m) { m->ReplaceInt32("_cspace", int32(B_RGB32_BIG) + 1); }},
	    {"row size below the width", [](BMessage* m) { m->ReplaceInt32("_rowbytes", 8); }},
	    {"row size that does not match the data",
	     [](BMessage* m) { m->ReplaceInt32("_rowbytes", 20); }},
	    {"no pixels", [](BMessage* m) { m->RemoveName("_data"); }},
	    {"short data",
	     [](BMessage* m) {
		     uint8 bytes[10] = {};
		     // The old field has to go first, since AddData appends to a name instead of replacing
		     // its data.
		     m->RemoveName("_data");
		     m->AddData("_data", B_RAW_TYPE, bytes, sizeof(bytes), false);
	     }},
	};
	for (const Case& c : cases) {
		// Each case damages its own copy, so that a refusal has one cause and `good` stays whole
		// for the last check.
		BMessage damaged(good);
		c.damage(&damaged);
		EXPECT_EQ(Rebuild(&damaged).get(), nullptr) << c.what;
	}
	// Without this check, the refusals above would also pass if Instantiate refused everything.
	BMessage copy(good);
	EXPECT_NE(Rebuild(&copy).get(), nullptr) << "the undamaged archive rebuilds";
}

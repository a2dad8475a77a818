// The codec module is opened only when a file of its formats is first read: identifying and
// decoding PNG, JPEG and BMP files, and listing every translator's formats and the writers of a
// bitmap, leave it closed; the first TIFF opens it, and then reads as before.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DataIO.h"
#include "FileBuilders.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"

using namespace translation_test;

namespace
{

bool ModuleMapped()
{
	std::ifstream maps("/proc/self/maps");
	for (std::string line; std::getline(maps, line);)
		if (line.find("pictra-codecs.so") != std::string::npos)
			return true;
	return false;
}

TEST(CodecModule, OpensWhenAFileOfItsFormatsIsFirstRead)
{
	if (ModuleMapped())
		GTEST_SKIP() << "another test of this process opened the module already";
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	const RgbaImage picture = TestPicture(21, 13, false);
	for (const Bytes& file : {BuildPNG(picture, {}), BuildJPEG(picture, 90, {})}) {
		const DecodeResult decoded = RosterDecodeBytes(file);
		EXPECT_EQ(decoded.status, B_OK);
	}
	// The names and formats of every translator, and who writes a bitmap.
	translator_id* ids = nullptr;
	int32 count = 0;
	ASSERT_EQ(roster->GetAllTranslators(&ids, &count), B_OK);
	for (int32 i = 0; i < count; i++) {
		const translation_format* formats = nullptr;
		int32 formatCount = 0;
		EXPECT_EQ(roster->GetOutputFormats(ids[i], &formats, &formatCount), B_OK);
		EXPECT_GT(formatCount, 0);
	}
	delete[] ids;
	BBitmap bitmap(BRect(0, 0, 3, 3), B_RGB32);
	BBitmapStream stream(&bitmap);
	translator_info* writers = nullptr;
	ASSERT_EQ(roster->GetTranslators(&stream, nullptr, &writers, &count, 0, nullptr, 0), B_OK);
	EXPECT_GE(count, 9) << "every translator writes or copies a bitmap stream";
	delete[] writers;
	BBitmap* back = nullptr;
	stream.DetachBitmap(&back);
	EXPECT_FALSE(ModuleMapped());

	const DecodeResult tiff = RosterDecodeBytes(
	    BuildColourTIFF(pictra_test::MakeScratchDir("codec-module"), picture, false, {}, {}));
	EXPECT_EQ(tiff.status, B_OK);
	EXPECT_EQ(MaxDifference(tiff.image, picture), 0);
	EXPECT_TRUE(ModuleMapped());
}

} // namespace

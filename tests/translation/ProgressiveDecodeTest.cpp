// Decoding for a picture shown before the file is decoded whole: the rows a decoder reports as
// final are never written again and end up as the whole-image path has them, the finished bitmap
// is byte for byte the whole-image path's, a cropped JPEG region holds the whole decode's pixels,
// a cancelled decode stops, and a truncated file reports its first rows before it fails.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "DataIO.h"
#include "Entry.h"
#include "File.h"
#include "ImageLoader.h"
#include "TestUtil.h"
#include "TranslationTestSupport.h"
#include "TranslatorRoster.h"

using namespace translation_test;
namespace fs = std::filesystem;

namespace
{

entry_ref RefFor(const fs::path& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}

// Watches a decode: on every report it keeps a copy of the rows that became final, so that what
// the decoder later writes over them shows; it can ask for a region or cancel at a row.
class Watcher : public DecodeObserver
{
public:
	void Began(BBitmap* bitmap) override { fBitmap = bitmap; }
	void RowsDone(int32 rows) override
	{
		EXPECT_GE(rows, fRows) << "the final rows only grow";
		EXPECT_LE(rows, fBitmap->Height());
		const size_t row = size_t(fBitmap->BytesPerRow());
		const uint8* bits = static_cast<const uint8*>(fBitmap->Bits());
		fFinal.insert(fFinal.end(), bits + size_t(fRows) * row, bits + size_t(rows) * row);
		fRows = rows;
		fReports++;
	}
	void Abandoned(BBitmap* bitmap) override { fAbandoned.reset(bitmap); }
	bool Cancelled() const override { return cancelAt >= 0 && fRows >= cancelAt; }
	void Region(int32* width, int32* height) const override
	{
		*width = regionWidth;
		*height = regionHeight;
	}

	int32 cancelAt = -1;
	int32 regionWidth = 0, regionHeight = 0;
	int32 fRows = 0;
	int32 fReports = 0;
	BBitmap* fBitmap = nullptr;
	std::vector<uint8> fFinal; // the rows as they were when reported final
	std::unique_ptr<BBitmap> fAbandoned;
};

// Translates `source` into an empty stream watched by `watcher`; the bitmap, or NULL.
BBitmap* Decode(BPositionIO* source, Watcher* watcher, status_t* status)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	BMessage extension;
	extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, 1);
	translator_info info{};
	*status = roster->Identify(source, &extension, &info, 0, nullptr, B_TRANSLATOR_BITMAP);
	if (*status != B_OK)
		return nullptr;
	BBitmapStream stream;
	stream.SetObserver(watcher);
	*status = roster->Translate(source, &info, &extension, &stream, B_TRANSLATOR_BITMAP);
	BBitmap* bitmap = nullptr;
	if (*status == B_OK)
		stream.DetachBitmap(&bitmap);
	return bitmap;
}

BBitmap* DecodeFile(const fs::path& path, Watcher* watcher, status_t* status)
{
	BFile file(path.c_str(), B_READ_ONLY);
	return Decode(&file, watcher, status);
}

// The bytes of rows [0, rows) and columns [0, columns) of a bitmap.
std::vector<uint8> Rows(const BBitmap& bitmap, int32 rows, int32 columns = -1)
{
	if (columns < 0)
		columns = bitmap.Width();
	std::vector<uint8> out;
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	for (int32 y = 0; y < rows; y++)
		out.insert(out.end(), bits + size_t(y) * size_t(bitmap.BytesPerRow()),
		           bits + size_t(y) * size_t(bitmap.BytesPerRow()) + size_t(columns) * 4);
	return out;
}

// When a layout's rows become final.
enum RowOrder {
	kAsRead,     // as the file is read: a truncated file has shown its first rows
	kAfterInput, // in order, but only once the whole file is read (a JPEG of several scans)
	kAtTheEnd,   // all at once, when the decode ends
};

struct Case {
	const char* name;
	const char* command; // %s: the source PAM, %o: the file made
	const char* extension;
	RowOrder rows;
	bool region; // whether a region decodes as a region
};

// How gtest prints a case (in a failure's message): by its name.
void PrintTo(const Case& c, std::ostream* out)
{
	*out << c.name;
}

const Case kCases[] = {
    {"jpeg_baseline420", "convert %s -quality 90 -sampling-factor 2x2 %o", "jpg", kAsRead, true},
    {"jpeg_baseline444", "convert %s -quality 95 -sampling-factor 1x1 %o", "jpg", kAsRead, true},
    {"jpeg_baseline422", "convert %s -quality 85 -sampling-factor 2x1 %o", "jpg", kAsRead, true},
    {"jpeg_progressive", "convert %s -quality 85 -interlace JPEG %o", "jpg", kAfterInput, false},
    {"jpeg_grey", "convert %s -colorspace Gray %o", "jpg", kAsRead, true},
    {"jpeg_cmyk", "convert %s -colorspace CMYK %o", "jpg", kAsRead, false},
    {"jpeg_restart_markers", "convert %s ppm:- | cjpeg -restart 1 -quality 80 -outfile %o", "jpg",
     kAsRead, true},
    {"png", "convert %s %o", "png", kAsRead, false},
    {"png_interlaced", "convert %s -interlace PNG %o", "png", kAtTheEnd, false},
    {"png_alpha", "convert %s -alpha on -channel A -evaluate set 60% +channel %o", "png", kAsRead,
     false},
    {"tiff", "convert %s -compress LZW %o", "tif", kAtTheEnd, false},
    {"gif", "convert %s %o", "gif", kAtTheEnd, false},
    {"webp", "convert %s -quality 80 %o", "webp", kAtTheEnd, false},
    {"bmp", "convert %s %o", "bmp", kAtTheEnd, false},
};

class ProgressiveDecodeTest : public testing::TestWithParam<Case>
{
protected:
	static void SetUpTestSuite()
	{
		sDir = pictra_test::MakeScratchDir("progressive");
		// With some noise, so that the files are large enough for a cut one to hold rows.
		RgbaImage picture = TestPicture(301, 203, false);
		uint32 noise = 12345;
		for (size_t i = 0; i < picture.rgba.size(); i++) {
			noise = noise * 1664525u + 1013904223u;
			if (i % 4 != 3)
				picture.rgba[i] =
				    uint8(std::clamp(int(picture.rgba[i]) + int(noise >> 28) - 8, 0, 255));
		}
		WritePAM(sDir / "source.pam", picture);
	}
	// The case's file, made once.
	static fs::path Make(const Case& c)
	{
		fs::path out = sDir / (std::string(c.name) + "." + c.extension);
		if (fs::exists(out))
			return out;
		std::string command = c.command;
		command.replace(command.find("%s"), 2, Quote(sDir / "source.pam"));
		command.replace(command.find("%o"), 2, Quote(out));
		EXPECT_TRUE(translation_test::Run(command)) << command;
		return out;
	}
	static fs::path sDir;
};

fs::path ProgressiveDecodeTest::sDir;

} // namespace

TEST_P(ProgressiveDecodeTest, FinalRowsStayAndTheBitmapIsTheWholeImagePaths)
{
	const Case& c = GetParam();
	const fs::path path = Make(c);
	LoadedImage whole;
	ASSERT_EQ(ImageLoader().Load(RefFor(path), 1, &whole), B_OK);
	std::unique_ptr<BBitmap> expected(whole.bitmap);

	Watcher watcher;
	status_t status = B_ERROR;
	std::unique_ptr<BBitmap> decoded(DecodeFile(path, &watcher, &status));
	ASSERT_EQ(status, B_OK);
	ASSERT_NE(decoded, nullptr);
	EXPECT_EQ(decoded->Bounds(), expected->Bounds());
	EXPECT_EQ(decoded->ColorSpace(), expected->ColorSpace());
	EXPECT_EQ(Rows(*decoded, decoded->Height()), Rows(*expected, expected->Height()))
	    << "the finished bitmap differs from the whole-image path's";
	// Every row reported final was final: as it was then, it is in the finished image.
	EXPECT_EQ(watcher.fFinal, Rows(*decoded, watcher.fRows));
	if (c.rows != kAtTheEnd) {
		EXPECT_EQ(watcher.fRows, decoded->Height());
		EXPECT_GT(watcher.fReports, 1) << "rows came only at the end";
	} else {
		EXPECT_EQ(watcher.fRows, 0) << "a layout that finishes its rows at the end reported some";
	}

	// Through the loader's jobs, the same bitmap.
	ImageLoader loader;
	std::shared_ptr<LoadJob> job = loader.Start(LoadRequest::File(RefFor(path)));
	job->ShowFirstPicture(FirstPicture{10, false, BRect()});
	ASSERT_EQ(job->Wait(), B_OK);
	LoadedImage loaded;
	ASSERT_EQ(job->TakeResult(&loaded), B_OK);
	std::unique_ptr<BBitmap> fromJob(loaded.bitmap);
	EXPECT_EQ(Rows(*fromJob, fromJob->Height()), Rows(*expected, expected->Height()));
	EXPECT_STREQ(loaded.info.name, whole.info.name);
	EXPECT_EQ(loaded.documentCount, whole.documentCount);
}

TEST_P(ProgressiveDecodeTest, ARegionHoldsTheWholeDecodesPixels)
{
	const Case& c = GetParam();
	const fs::path path = Make(c);
	LoadedImage whole;
	ASSERT_EQ(ImageLoader().Load(RefFor(path), 1, &whole), B_OK);
	std::unique_ptr<BBitmap> expected(whole.bitmap);

	Watcher watcher;
	watcher.regionWidth = 101;
	watcher.regionHeight = 67;
	status_t status = B_ERROR;
	std::unique_ptr<BBitmap> region(DecodeFile(path, &watcher, &status));
	if (c.extension == std::string("jpg") && !c.region) {
		EXPECT_EQ(status, B_UNSUPPORTED) << "a layout that cannot crop decodes no region";
		return;
	}
	ASSERT_EQ(status, B_OK);
	if (!c.region) {
		// Other formats decode the whole image.
		EXPECT_EQ(Rows(*region, region->Height()), Rows(*expected, expected->Height()));
		return;
	}
	ASSERT_GE(region->Width(), 101);
	ASSERT_LE(region->Width(), expected->Width());
	EXPECT_EQ(region->Height(), 67);
	EXPECT_EQ(Rows(*region, 67, region->Width()), Rows(*expected, 67, region->Width()));
}

TEST_P(ProgressiveDecodeTest, ATruncatedFileReportsItsFirstRowsThenFails)
{
	const Case& c = GetParam();
	const fs::path path = Make(c);
	LoadedImage whole;
	ASSERT_EQ(ImageLoader().Load(RefFor(path), 1, &whole), B_OK);
	std::unique_ptr<BBitmap> expected(whole.bitmap);

	std::vector<uint8_t> bytes = pictra_test::ReadFileBytes(path);
	bytes.resize(bytes.size() * 6 / 10);
	BMemoryIO cut(bytes.data(), bytes.size());
	Watcher watcher;
	status_t status = B_OK;
	std::unique_ptr<BBitmap> decoded(Decode(&cut, &watcher, &status));
	EXPECT_NE(status, B_OK);
	EXPECT_EQ(decoded, nullptr);
	if (c.rows != kAsRead)
		return;
	// The rows shown before the failure are the image's, and the bitmap they are in is handed
	// to the observer instead of being freed under it.
	EXPECT_GT(watcher.fRows, 0);
	EXPECT_LT(watcher.fRows, expected->Height());
	ASSERT_NE(watcher.fAbandoned, nullptr);
	EXPECT_EQ(watcher.fAbandoned.get(), watcher.fBitmap);
	EXPECT_EQ(watcher.fFinal, Rows(*expected, watcher.fRows));
}

// The layouts that report rows as they go, the only ones a decode can be cancelled in (between
// bands of rows).
std::vector<Case> Cancellable()
{
	std::vector<Case> cases;
	std::copy_if(std::begin(kCases), std::end(kCases), std::back_inserter(cases),
	             [](const Case& c) { return c.rows != kAtTheEnd; });
	return cases;
}

std::string NameOf(const testing::TestParamInfo<Case>& info)
{
	return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgressiveDecodeTest, testing::ValuesIn(kCases), NameOf);

using CancellableDecodeTest = ProgressiveDecodeTest;

TEST_P(CancellableDecodeTest, ACancelledDecodeStops)
{
	const Case& c = GetParam();
	const fs::path path = Make(c);
	Watcher watcher;
	watcher.cancelAt = 20;
	status_t status = B_OK;
	std::unique_ptr<BBitmap> decoded(DecodeFile(path, &watcher, &status));
	EXPECT_EQ(status, B_CANCELED);
	EXPECT_EQ(decoded, nullptr);
	EXPECT_LT(watcher.fRows, 203) << "the decode went on to the end";
}

INSTANTIATE_TEST_SUITE_P(Formats, CancellableDecodeTest, testing::ValuesIn(Cancellable()), NameOf);

// A fitted image whose rows come in order and that has no reduced decode (a PNG) is shown from
// its first eighth of rows on, while the rest decodes; one whose rows are final only at the end
// (a TIFF) is not shown before its decode ends.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Bitmap.h"
#include "GatedFile.h"
#include "HeadlessDriver.h"
#include "ImageLoader.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;
using pictra_test::Gate;
using pictra_test::GatedFile;

namespace
{

// A file of `width` x `height` noisy pixels (so that it does not compress to a few reads' worth).
bool WriteNoise(const fs::path& path, uint32 format, int32 width, int32 height)
{
	BBitmap bitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
	uint32 noise = 77;
	auto* bits = static_cast<uint8*>(bitmap.Bits());
	for (size_t i = 0; i < size_t(bitmap.BitsLength()); i++) {
		noise = noise * 1664525u + 1013904223u;
		bits[i] = i % 4 == 3 ? 255 : uint8(noise >> 24);
	}
	return WriteBitmap(path, &bitmap, format);
}

class FittedFirstPicture : public ViewTest
{
protected:
	void TearDown() override
	{
		gate.Open();
		loader->WaitUntilIdle();
		decoder->SetWrap(nullptr);
		ViewTest::TearDown();
	}
	// Starts a fitted load of `path` whose reads past `after` bytes wait at the gate, and waits
	// until the decoder waits there.
	std::shared_ptr<LoadJob> StartHeld(const fs::path& path, off_t after)
	{
		const entry_ref held = RefFor(path);
		decoder->SetWrap([this, held, after](const entry_ref& ref, BPositionIO* source,
		                                     const DecodeObserver*) -> BPositionIO* {
			return ref == held ? new GatedFile(source, &gate, after) : nullptr;
		});
		std::shared_ptr<LoadJob> job = loader->Start(LoadRequest::File(held));
		job->ShowFirstPicture(FirstPicture{0, true, BRect(0, 0, 99, 79)});
		gate.WaitForReader();
		return job;
	}

	Gate gate;
};

TEST_F(FittedFirstPicture, RowsInOrderShowFromTheirFirstEighth)
{
	const fs::path png = dir / "tall.png";
	ASSERT_TRUE(WriteNoise(png, B_PNG_FORMAT, 300, 1600));
	std::shared_ptr<LoadJob> job = StartHeld(png, off_t(fs::file_size(png) * 6 / 10));
	// Held at the gate: the first picture is there, and its rows are the decode's so far (rows
	// are reported once their colours are converted too, which may come just after the read).
	EXPECT_TRUE(HeadlessDriver::WaitFor([&] { return job->FirstPictureReady(); }));
	EXPECT_FALSE(job->Finished());
	EXPECT_GE(job->RowsReady(), 1600 / 8);
	EXPECT_LT(job->RowsReady(), 1600);
	gate.Open();
	EXPECT_EQ(job->Wait(), B_OK);
}

TEST_F(FittedFirstPicture, RowsFinalOnlyAtTheEndWaitForIt)
{
	const fs::path tiff = dir / "tall.tif";
	ASSERT_TRUE(WriteNoise(tiff, B_TIFF_FORMAT, 300, 1600));
	std::shared_ptr<LoadJob> job = StartHeld(tiff, off_t(fs::file_size(tiff) * 6 / 10));
	EXPECT_FALSE(job->FirstPictureReady());
	gate.Open();
	EXPECT_EQ(job->Wait(), B_OK);
	EXPECT_TRUE(job->FirstPictureReady());
}

} // namespace

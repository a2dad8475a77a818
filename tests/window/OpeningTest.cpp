// A window whose first image takes long to decode (a file held at a gate in the middle of its
// decode, for as long as the test likes): the window shows after a short wait, without the
// image but titled with the file, and answers meanwhile: it closes at once (its decode is
// cancelled, never waited for), commands on pixels do nothing, and when the image comes the
// window sizes itself to it; a file that fails late is reported and the window goes.
#include <gtest/gtest.h>

#include <fstream>

#include "../view/GatedFile.h"
#include "AppDefs.h"
#include "DocumentWindowFixture.h"
#include "PictraMessages.h"
#include "PictraStatusView.h"
#include "PictraView.h"
#include "TiffPages.h"

namespace fs = std::filesystem;
using pictra_test::DocumentWindowFixture;

namespace
{

class OpeningTest : public DocumentWindowFixture
{
protected:
	void TearDown() override
	{
		gate.Open();
		harness.reset(); // the application goes, and its loader with it
	}
	// Every read of `file` past its first bytes waits at the gate; Pictra is started on it.
	void OpenHeld(const fs::path& file)
	{
		ASSERT_EQ(get_ref_for_path(file.c_str(), &held), B_OK);
		harness->SetDecodeWrap([this](const entry_ref& ref, BPositionIO* source,
		                              const DecodeObserver*) -> BPositionIO* {
			return ref == held ? new pictra_test::GatedFile(source, &gate, 8) : nullptr;
		});
		Open({file}, false);
	}
	bool Opening()
	{
		return Read<bool>([](PictraWindow* w) { return w->ImageView()->IsOpening(); });
	}
	bool HasImage()
	{
		return Read<bool>([](PictraWindow* w) { return w->ImageView()->GetBitmap() != nullptr; });
	}
	std::string Title()
	{
		return Read<std::string>([](PictraWindow* w) { return std::string(w->Title()); });
	}
	BRect Frame()
	{
		return Read<BRect>([](PictraWindow* w) { return w->Frame(); });
	}

	pictra_test::Gate gate;
	entry_ref held;
};

} // namespace

TEST_F(OpeningTest, AWindowWaitingForItsImageClosesAtOnce)
{
	const fs::path tiff = folder / "slow.tif";
	ASSERT_TRUE(pictra_test::WriteTiffPages(tiff.c_str(), 3, 300, 200));
	OpenHeld(tiff);
	ASSERT_TRUE(Opening());
	EXPECT_FALSE(HasImage());
	EXPECT_EQ(Title(), tiff.string());
	EXPECT_EQ(Frame(), BRect(5, 24, 250, 100)) << "not sized before its image";
	// The surround, where the image will be.
	EXPECT_EQ(Driver().PixelAt(id, 100, 60), ui_color(B_PANEL_BACKGROUND_COLOR));

	// Commands on the pixels find none and do nothing; the others go on.
	for (uint32 command : {kMsgSelectAll, kMsgRotate90, kMsgInvert, kMsgZoomIn, kMsgNextPage})
		ASSERT_TRUE(Driver().ChooseMenuItem(id, command));
	Driver().MouseDown(id, BPoint(100, 60));
	Driver().MouseUp(id, BPoint(100, 60));
	Driver().KeyDown(id, "\x1c");
	Settle();
	EXPECT_TRUE(Opening());
	EXPECT_TRUE(Alerts().empty());

	// Command+W while the decode is held: the window goes, and the program with it.
	Driver().KeyDown(id, "w", B_COMMAND_KEY);
	EXPECT_TRUE(harness->WaitForExit());
	gate.Open();
}

TEST_F(OpeningTest, TheImageThatComesLateSizesTheWindowAndFillsItsMenus)
{
	const fs::path tiff = folder / "slow.tif";
	ASSERT_TRUE(pictra_test::WriteTiffPages(tiff.c_str(), 3, 300, 200));
	OpenHeld(tiff);
	ASSERT_TRUE(Opening());
	gate.Open();
	SettleLoads();
	EXPECT_FALSE(Opening());
	ASSERT_TRUE(HasImage());
	// As a window made with its image: 300 x 200 at 1:1 with the scroll bars and the menu bar,
	// scrolled to the image's corner.
	EXPECT_EQ(Frame(), BRect(5, 24, 5 + 299 + 14, 24 + 199 + 14 + 21));
	EXPECT_EQ(Read<BPoint>([](PictraWindow* w) { return w->ImageView()->Bounds().LeftTop(); }),
	          BPoint(17, 17));
	kit::MenuState::Item pages;
	ASSERT_TRUE(Driver().FindMenuItem(id, "Browse/Go To Page", &pages));
	ASSERT_NE(pages.submenu, nullptr);
	EXPECT_EQ(pages.submenu->items.size(), 3u);
	EXPECT_EQ(Read<std::string>([](PictraWindow* w) { return w->StatusView()->Text().Std(); }),
	          "TIFF image");
	// Editing works on it now.
	ASSERT_TRUE(Choose(kMsgSelectAll));
	EXPECT_TRUE(Read<bool>([](PictraWindow* w) { return w->ImageView()->HasSelection(); }));
}

TEST_F(OpeningTest, AFileThatFailsAfterTheWindowShowedIsReportedAndTheWindowGoes)
{
	const fs::path file = folder / "broken.tif";
	std::ofstream(file) << "no picture in here\n";
	Driver().ScriptAlertAnswers({0});
	OpenHeld(file);
	ASSERT_TRUE(Opening());
	gate.Open();
	EXPECT_TRUE(harness->WaitForExit());
	ASSERT_EQ(Alerts().size(), 1u);
	EXPECT_EQ(
	    Alerts()[0].params.text,
	    "Could not load image! Either the file or an image translator for it does not exist.");
}

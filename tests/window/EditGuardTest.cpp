// No edit is lost: every way the user can replace an edited image in its window — the browsing
// keys, the page keys and menus, the file commands, the slide show's steps, a step whose file
// was still decoding when the edit was made — asks the close prompt first, as Browse > Next
// File does. "Cancel" keeps the edited image (and stops a slide show on it), "Close" moves on.
#include <gtest/gtest.h>

#include "../view/GatedFile.h"
#include "AppDefs.h"
#include "DocumentWindowFixture.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "TiffPages.h"

namespace fs = std::filesystem;
using pictra_test::DocumentWindowFixture;

namespace
{

class EditGuardTest : public DocumentWindowFixture
{
protected:
	void TearDown() override { harness->SetDecodeWrap(nullptr); }
	std::string Shown()
	{
		return Read<std::string>([](PictraWindow* w) {
			BString name;
			w->ImageView()->GetName(&name);
			return name.Std();
		});
	}
	int32 Page()
	{
		return Read<int32>([](PictraWindow* w) { return w->ImageView()->CurrentPage(); });
	}
	bool Modified()
	{
		return Read<bool>([](PictraWindow* w) { return w->IsModified(); });
	}
	bool SlideShow()
	{
		return Read<bool>([](PictraWindow* w) { return w->ImageView()->SlideShowStarted(); });
	}
	bool SlideShowMarked()
	{
		kit::MenuState::Item item;
		EXPECT_TRUE(Driver().FindMenuItem(id, kMsgSlideShow, &item));
		return item.marked;
	}
	// A real edit: everything selected, and Escape whitens it.
	void Edit()
	{
		ASSERT_TRUE(Choose(kMsgSelectAll));
		Key("\x1b");
		ASSERT_TRUE(Modified());
	}
	static std::string Prompt(const std::string& name, int32 page = 0)
	{
		std::string text = "The document '" + name + "'";
		if (page > 0)
			text += " (page " + std::to_string(page) + ")";
		return text + " has been changed. Do you want to close the document?";
	}
	// a.png, b.png and c.png, plain; b.png is opened.
	void OpenMiddle()
	{
		Image("a.png");
		Image("b.png");
		Image("c.png");
		Open({folder / "b.png"});
	}
};

struct Way {
	const char* name;
	bool pages; // on page 3 of a five-page file; else on b.png of a.png, b.png, c.png
	const char* key;
	uint32 modifiers;
	const char* menu; // a menu path instead of the key
	std::string shown;
	int32 page;
};

void PrintTo(const Way& way, std::ostream* os)
{
	*os << way.name;
}

class EveryWayTest : public EditGuardTest, public testing::WithParamInterface<Way>
{
};

} // namespace

TEST_P(EveryWayTest, AsksBeforeAnEditedImageIsReplaced)
{
	const Way& way = GetParam();
	if (way.pages) {
		ASSERT_TRUE(pictra_test::WriteTiffPages((folder / "scan.tif").c_str(), 5, 30, 20));
		Open({folder / "scan.tif"});
		Key("3", B_COMMAND_KEY);
		ASSERT_EQ(Page(), 3);
	} else {
		OpenMiddle();
	}
	const std::string before = Shown();
	const int32 page = Page();
	auto leave = [&] {
		if (way.menu != nullptr)
			ASSERT_TRUE(Choose(way.menu));
		else
			Key(way.key, way.modifiers);
		SettleLoads();
	};
	Edit();

	Driver().ScriptAlertAnswers({0});
	leave();
	ASSERT_EQ(Alerts().size(), 1u) << "no prompt";
	EXPECT_EQ(Alerts()[0].params.title, "Close document");
	EXPECT_EQ(Alerts()[0].params.text, Prompt(before, way.pages ? page : 0));
	EXPECT_EQ(Shown(), before) << "Cancel left the edited image";
	EXPECT_EQ(Page(), page);
	EXPECT_TRUE(Modified());

	Driver().ScriptAlertAnswers({1});
	leave();
	EXPECT_EQ(Alerts().size(), 2u);
	EXPECT_EQ(Shown(), way.shown);
	EXPECT_EQ(Page(), way.page);
	EXPECT_FALSE(Modified());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EveryWayTest,
    testing::Values(
        Way{"Space", false, " ", 0, nullptr, "c.png", 1},
        Way{"ShiftSpace", false, " ", B_SHIFT_KEY, nullptr, "c.png", 1},
        Way{"Return", false, "\n", 0, nullptr, "c.png", 1},
        Way{"Backspace", false, "\x08", 0, nullptr, "a.png", 1},
        Way{"NextFileMenu", false, nullptr, 0, "Browse/Next File", "c.png", 1},
        Way{"PreviousFileKey", false, "\x1e", B_COMMAND_KEY, nullptr, "a.png", 1},
        Way{"NextPageKey", true, "\x1d", B_COMMAND_KEY, nullptr, "scan.tif", 4},
        Way{"PreviousPageKey", true, "\x1c", B_COMMAND_KEY, nullptr, "scan.tif", 2},
        Way{"LastPageKey", true, "\x1d", B_COMMAND_KEY | B_SHIFT_KEY, nullptr, "scan.tif", 5},
        Way{"FirstPageKey", true, "\x1c", B_COMMAND_KEY | B_SHIFT_KEY, nullptr, "scan.tif", 1},
        Way{"GoToPageKey", true, "2", B_COMMAND_KEY, nullptr, "scan.tif", 2},
        Way{"NextPageMenu", true, nullptr, 0, "Browse/Next Page", "scan.tif", 4},
        Way{"GoToPageMenu", true, nullptr, 0, "Browse/Go To Page/5", "scan.tif", 5}),
    [](const testing::TestParamInfo<Way>& info) { return info.param.name; });

// The slide show's step asks too; the show waits for the answer. "Cancel" keeps the edited image
// and stops the show on it (unmarked in the menu), instead of asking again at every slide;
// "Close" goes on to the next slide and the show runs on.
TEST_F(EditGuardTest, ASlideShowStepAsksAndACancelStopsTheShowOnTheEditedImage)
{
	OpenMiddle();
	BMessage delay(kMsgSlideShowDelay);
	delay.AddFloat("value", 0.1f); // a slide every pulse
	messenger.SendMessage(&delay);
	ASSERT_TRUE(Choose(kMsgSlideShow));
	ASSERT_TRUE(SlideShow());

	// Marked as edited while the slides go by; the next step asks about the image shown then.
	Driver().ScriptAlertAnswers({0});
	messenger.SendMessage(kMsgModified);
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return Alerts().size() == 1; }, 20000000));
	Settle();
	const std::string text = Alerts()[0].params.text;
	const std::string kept = Shown();
	EXPECT_EQ(text, Prompt(kept));
	EXPECT_FALSE(SlideShow());
	EXPECT_FALSE(SlideShowMarked());
	EXPECT_TRUE(Modified());

	// Started again (which asks, as it leaves the image), then edited again: "Close" at the step
	// moves on, and the show keeps running.
	Driver().ScriptAlertAnswers({1});
	ASSERT_TRUE(Choose(kMsgSlideShow));
	ASSERT_EQ(Alerts().size(), 2u);
	ASSERT_TRUE(SlideShow());
	Driver().ScriptAlertAnswers({1});
	messenger.SendMessage(kMsgModified);
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return Alerts().size() == 3; }, 20000000));
	const std::string left = Alerts()[2].params.text;
	ASSERT_TRUE(HeadlessDriver::WaitFor([&] { return Prompt(Shown()) != left; }, 20000000));
	EXPECT_TRUE(SlideShow());
	EXPECT_TRUE(SlideShowMarked());
	Choose(kMsgSlideShow);
	EXPECT_FALSE(SlideShow());
}

class PendingTest : public EditGuardTest, public testing::WithParamInterface<int32>
{
};

// Space on an unedited image starts decoding the next file; the image is edited before that
// decode ends. When it does, the prompt asks: "Cancel" (0) keeps the edit, "Close" (1) shows the
// file.
TEST_P(PendingTest, AnEditMadeWhileTheNextFileDecodesIsAskedAboutWhenItIsReady)
{
	const int32 answer = GetParam();
	OpenMiddle();
	SettleLoads();
	// c.png written anew after its preload, which is then of no use: only a decode through the
	// gate shows it.
	Image("c.png", 41, 30);
	pictra_test::Gate gate;
	entry_ref slow;
	ASSERT_EQ(get_ref_for_path((folder / "c.png").c_str(), &slow), B_OK);
	harness->SetDecodeWrap(
	    [&](const entry_ref& ref, BPositionIO* source, const DecodeObserver*) -> BPositionIO* {
		    return ref == slow ? new pictra_test::GatedFile(source, &gate, 8) : nullptr;
	    });
	Driver().KeyDown(id, " ");
	gate.WaitForReader();
	// The edit, while the decode waits (so without waiting for the loader).
	ASSERT_TRUE(Driver().ChooseMenuItem(id, kMsgSelectAll));
	Settle();
	Driver().KeyDown(id, "\x1b");
	Settle();
	EXPECT_EQ(Shown(), "b.png");
	ASSERT_TRUE(Modified());
	Driver().ScriptAlertAnswers({answer});
	gate.Open();
	SettleLoads();
	harness->SetDecodeWrap(nullptr);
	ASSERT_EQ(Alerts().size(), 1u);
	EXPECT_EQ(Alerts()[0].params.text, Prompt("b.png"));
	EXPECT_EQ(Shown(), answer == 0 ? "b.png" : "c.png");
	EXPECT_EQ(Modified(), answer == 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, PendingTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int32>& info) {
	                         return info.param == 0 ? std::string("Cancel") : std::string("Close");
                         });

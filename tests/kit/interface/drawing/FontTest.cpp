// BFont: metrics with and without a QGuiApplication, family and style, size limits.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <cstdlib>

#include "Font.h"
#include "GuiApp.h"

// Before any QGuiApplication exists the system fonts still answer, with estimated metrics. Run in
// a fresh process so that no other test's application is around.
TEST(FontWithoutDisplay, EstimatedMetrics)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
	    {
		    bool ok = !kit::HaveFontMetrics() && be_plain_font != nullptr &&
		              be_bold_font != nullptr && be_fixed_font != nullptr;
		    BFont font(be_plain_font);
		    font.SetSize(10);
		    font_height h;
		    font.GetHeight(&h);
		    ok = ok && font.StringWidth("abcd") == 24 && font.StringWidth("abcd", 2) == 12;
		    ok = ok && font.StringWidth("\xC3\xA9t\xC3\xA9") == 18; // three characters
		    ok = ok && h.ascent == 8 && h.descent == 2 && h.leading == 0;
		    std::exit(ok ? 0 : 1);
	    },
	    testing::ExitedWithCode(0), "");
}

class Font : public GuiAppTest
{
};

TEST_F(Font, SystemFontsFollowTheDesktop)
{
	ASSERT_TRUE(kit::HaveFontMetrics());
	std::string family, style;
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_EQ(family, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString());
	EXPECT_GT(be_plain_font->Size(), 4.0f);
	EXPECT_TRUE(be_bold_font->Face() & B_BOLD_FACE);
	BFont copy; // a default font is the plain font
	EXPECT_EQ(copy, *be_plain_font);
}

TEST_F(Font, StringWidth)
{
	BFont font(be_plain_font);
	font.SetSize(20);
	float a = font.StringWidth("a");
	float ab = font.StringWidth("ab");
	EXPECT_GT(a, 3.0f);
	EXPECT_GT(ab, a);
	EXPECT_EQ(font.StringWidth(""), 0.0f);
	EXPECT_EQ(font.StringWidth(nullptr), 0.0f);
	EXPECT_EQ(font.StringWidth("abc", 2), ab);
	EXPECT_EQ(font.StringWidth("ab\0cd", 5), ab);
	// A length that cuts a two-byte character measures only the whole characters before it.
	EXPECT_EQ(font.StringWidth("a\xC3\xA9", 2), a);
	EXPECT_GT(font.StringWidth("a\xC3\xA9"), a);
	BFont big(font);
	big.SetSize(40);
	EXPECT_NEAR(big.StringWidth("abcdefgh"), 2 * font.StringWidth("abcdefgh"), 3.0f);
}

TEST_F(Font, HeightAndStyle)
{
	BFont font(be_plain_font);
	font.SetSize(20);
	font_height h;
	font.GetHeight(&h);
	EXPECT_GT(h.ascent, 10.0f);
	EXPECT_LT(h.ascent, 30.0f);
	EXPECT_GT(h.descent, 1.0f);
	EXPECT_GE(h.leading, 0.0f);

	EXPECT_EQ(font.SetFamilyAndStyle("DejaVu Sans", "Bold"), B_OK);
	EXPECT_TRUE(font.Face() & B_BOLD_FACE);
	BFont regular(font);
	EXPECT_EQ(regular.SetFamilyAndStyle("DejaVu Sans", "Book"), B_OK);
	EXPECT_GT(font.StringWidth("mmmm"), regular.StringWidth("mmmm"));
	EXPECT_EQ(font.SetFamilyAndStyle("No Such Family Here", "Bold"), B_BAD_VALUE);
	EXPECT_EQ(font.SetFamilyAndStyle(nullptr, nullptr), B_BAD_VALUE);
	std::string family;
	font.GetFamilyAndStyle(&family, nullptr);
	EXPECT_EQ(family, "DejaVu Sans");

	// Sizes that make no sense are ignored.
	font.SetSize(-3);
	font.SetSize(0);
	EXPECT_EQ(font.Size(), 20.0f);
}

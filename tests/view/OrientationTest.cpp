// Turning, mirroring and inverting the shown image, the orientation attribute that remembers it
// ("user.Pictra:orientation" on the file) and its replay when the file is loaded again.
#include <cstring>
#include <optional>
#include <sys/xattr.h>

#include "PictraMessages.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

using namespace view_test;

namespace
{

// The value is a four-byte int32: the low byte holds the orientation code 0 to 7 and 0x100 marks
// an inverted image, so 0x105 is code 5 inverted. An upright, uninverted image has its attribute
// removed by the view, not set to 0.
constexpr const char* kAttribute = "user.Pictra:orientation";
// The sides must differ: with a square image, the bounds check in ShowsPattern could not tell a
// quarter turn from none.
constexpr int32 kWidth = 5;
constexpr int32 kHeight = 3;
constexpr uint32 kSeed = 4;

// Keeps three outcomes apart: nullopt when the attribute cannot be read, as when it is absent, -1
// when fewer than four bytes came back, and otherwise the stored value.
std::optional<int32> ReadOrientation(const fs::path& path)
{
	int32 value = 0;
	ssize_t n = getxattr(path.c_str(), kAttribute, &value, sizeof(value));
	if (n < 0)
		return std::nullopt;
	return n == ssize_t(sizeof(value)) ? std::optional<int32>(value) : std::optional<int32>(-1);
}

// Takes raw bytes and a size, not an int32, so that a test can store a value of the wrong length.
// Flags of 0 let it create the attribute or replace an existing one.
void WriteOrientation(const fs::path& path, const void* value, size_t size)
{
	ASSERT_EQ(setxattr(path.c_str(), kAttribute, value, size, 0), 0);
}

// Where stored pixel (x, y) of a W × H image is shown in orientation `code`.
BPoint Shown(int32 code, int32 x, int32 y, int32 w, int32 h)
{
	// w and h are the stored size, even for the odd codes, whose result lies in an image h wide
	// and w high. For 5 × 3, stored (0, 0) goes to (2, 0) under code 1 and to (2, 4) under code 5.
	switch (code) {
	case 1:
		return BPoint(h - 1 - y, x);
	case 2:
		return BPoint(w - 1 - x, h - 1 - y);
	case 3:
		return BPoint(y, w - 1 - x);
	case 4:
		return BPoint(x, h - 1 - y);
	case 5:
		return BPoint(h - 1 - y, w - 1 - x);
	case 6:
		return BPoint(w - 1 - x, y);
	case 7:
		return BPoint(y, x);
	default:
		return BPoint(x, y);
	}
}

// The bitmap shows the stored pattern in orientation `code`, inverted or not.
testing::AssertionResult ShowsPattern(const BBitmap* bitmap, int32 code, bool inverted)
{
	const bool turned = code == 1 || code == 3 || code == 5 || code == 7;
	const int32 w = turned ? kHeight : kWidth, h = turned ? kWidth : kHeight;
	// BRect edges are inclusive, so 5 × 3 pixels have the bounds (0, 0, 4, 2). This check also
	// keeps the pixel reads below inside the bitmap.
	if (bitmap == nullptr || bitmap->Bounds() != BRect(0, 0, w - 1, h - 1))
		return testing::AssertionFailure() << "wrong size";
	// Walks the stored pixels and looks each one up where it should be shown. The mapping is one
	// to one, so this covers the whole shown image as well.
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++) {
			rgb_color c = PatternColor(x, y, kSeed);
			if (inverted)
				c = make_color(255 - c.red, 255 - c.green, 255 - c.blue);
			const BPoint p = Shown(code, x, y, kWidth, kHeight);
			// Rows are stepped by BytesPerRow because they may be padded. Pixels are four bytes in
			// the order blue, green, red; the fourth byte is not compared.
			const uint8* q = static_cast<const uint8*>(bitmap->Bits()) +
			                 int32(p.y) * bitmap->BytesPerRow() + int32(p.x) * 4;
			if (q[2] != c.red || q[1] != c.green || q[0] != c.blue)
				return testing::AssertionFailure()
				       << "stored (" << x << ", " << y << ") not at (" << p.x << ", " << p.y << ")";
		}
	}
	return testing::AssertionSuccess();
}

class OrientationTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		// GTEST_SKIP returns from SetUp and keeps the test body from running, so no test sees the
		// unset path or a missing host.
		if (!SupportsUserXattrs(dir))
			GTEST_SKIP() << "no user extended attributes on " << dir;
		MakeHost(200, 150);
		path = dir / "picture.png";
		ASSERT_TRUE(WriteImage(path, B_PNG_FORMAT, kWidth, kHeight, kSeed));
	}
	// Checks the pixels as well as the reported state, so a code that changes without its image,
	// or the reverse, fails. The locals start at values that cannot match, and the bitmap is
	// examined inside Run while the view's state is held still.
	void Expect(int32 code, bool inverted, const char* what)
	{
		int32 orientation = -1;
		bool isInverted = !inverted;
		const BBitmap* bitmap = nullptr;
		Run([&] {
			orientation = View()->GetImageOrientation();
			isInverted = View()->IsInverted();
			bitmap = View()->GetBitmap();
			EXPECT_TRUE(ShowsPattern(bitmap, code, inverted)) << what;
		});
		EXPECT_EQ(orientation, code) << what;
		EXPECT_EQ(isInverted, inverted) << what;
	}
	void Do(const std::function<void(PictraView*)>& operation)
	{
		Run([&] { operation(View()); });
		Settle();
	}

	fs::path path;
};

} // namespace

TEST_F(OrientationTest, StoredValuesAreReplayedOnLoad)
{
	// Unknown bits are dropped one part at a time: 0x1ff has the low byte 255, which is no code
	// and becomes 0, yet its 0x100 still inverts. 0x7fff0002 keeps only its low 2, and 0x10107
	// gives 7 inverted.
	struct Case {
		int32 stored;
		int32 code;
		bool inverted;
	};
	const Case cases[] = {
	    {0, 0, false},    {1, 1, false},          {2, 2, false},      {3, 3, false},
	    {4, 4, false},    {5, 5, false},          {6, 6, false},      {7, 7, false},
	    {0x105, 5, true}, {0x103, 3, true},       {0x100, 0, true},   {8, 0, false},
	    {0x1ff, 0, true}, {0x7fff0002, 2, false}, {0x10107, 7, true},
	};
	for (const Case& c : cases) {
		WriteOrientation(path, &c.stored, sizeof(c.stored));
		ASSERT_EQ(Load(path), B_OK);
		Expect(c.code, c.inverted, ("stored " + std::to_string(c.stored)).c_str());
		// Replaying writes nothing back.
		EXPECT_EQ(ReadOrientation(path), std::optional<int32>(c.stored));
	}
}

TEST_F(OrientationTest, AShortOrUnreadableAttributeIsIgnored)
{
	const uint16 half = 1;
	WriteOrientation(path, &half, sizeof(half));
	ASSERT_EQ(Load(path), B_OK);
	Expect(0, false, "two bytes");
}

TEST_F(OrientationTest, UserOperationsWriteAndRemoveTheAttribute)
{
	ASSERT_EQ(Load(path), B_OK);
	// The steps run in order on one view, so each row gives the total state after it, not its own
	// effect. Inserting or moving a step changes what the later rows must expect.
	struct Step {
		const char* name;
		std::function<void(PictraView*)> operation;
		int32 code;
		bool inverted;
		std::optional<int32> attribute;
	};
	const std::optional<int32> none;
	const Step steps[] = {
	    // Four clockwise turns come back to the stored image and remove the attribute.
	    {"cw", [](PictraView* v) { v->Rotate(90); }, 1, false, 1},
	    {"cw", [](PictraView* v) { v->Rotate(90); }, 2, false, 2},
	    {"cw", [](PictraView* v) { v->Rotate(90); }, 3, false, 3},
	    {"cw", [](PictraView* v) { v->Rotate(90); }, 0, false, none},
	    // Left-right twice.
	    {"mirror lr", [](PictraView* v) { v->Mirror(PictraView::MirrorAxis::kVertical); }, 6, false,
	     6},
	    {"mirror lr", [](PictraView* v) { v->Mirror(PictraView::MirrorAxis::kVertical); }, 0, false,
	     none},
	    // A turn and its reverse.
	    {"cw", [](PictraView* v) { v->Rotate(90); }, 1, false, 1},
	    {"ccw", [](PictraView* v) { v->Rotate(270); }, 0, false, none},
	    // Invert twice at orientation 0, then at orientation 1.
	    {"invert", [](PictraView* v) { v->Invert(); }, 0, true, 0x100},
	    {"invert", [](PictraView* v) { v->Invert(); }, 0, false, none},
	    {"cw", [](PictraView* v) { v->Rotate(90); }, 1, false, 1},
	    {"invert", [](PictraView* v) { v->Invert(); }, 1, true, 0x101},
	    {"invert", [](PictraView* v) { v->Invert(); }, 1, false, 1},
	    // Clockwise then top-bottom: the anti-diagonal mirror.
	    {"mirror tb", [](PictraView* v) { v->Mirror(PictraView::MirrorAxis::kHorizontal); }, 5,
	     false, 5},
	};
	for (const Step& s : steps) {
		Do(s.operation);
		Expect(s.code, s.inverted, s.name);
		EXPECT_EQ(ReadOrientation(path), s.attribute) << s.name;
	}
	// Reloading the file shows the same image again.
	Run([&] { EXPECT_EQ(View()->SetImage(nullptr), B_OK); });
	// The orientation can only come from the attribute here: had the turn also been written into
	// the file's pixels, replaying 5 would apply it twice and the pattern would not match.
	Expect(5, false, "reloaded");
}

TEST_F(OrientationTest, AStoredValueAboveSevenIsRewrittenByTheNextTurn)
{
	// The turn starts from the orientation in effect, 0, and not from the stored 8, so it writes
	// 1.
	const int32 eight = 8;
	WriteOrientation(path, &eight, sizeof(eight));
	ASSERT_EQ(Load(path), B_OK);
	Expect(0, false, "loaded");
	Do([](PictraView* v) { v->Rotate(90); });
	EXPECT_EQ(ReadOrientation(path), std::optional<int32>(1));
}

TEST_F(OrientationTest, OperationsTellTheWindowButNeverMarkTheImageModified)
{
	ASSERT_EQ(Load(path), B_OK);
	recorder.Take();
	Do([](PictraView* v) { v->Rotate(90); });
	EXPECT_EQ(recorder.Codes(),
	          (std::vector<uint32>{kMsgUndoState, kMsgSelectionChanged, kMsgUpdateStatus}));
	BMessage status = recorder.Last(kMsgUpdateStatus);
	EXPECT_FALSE(status.HasString("status"));
	EXPECT_EQ(status.GetInt32("colors", -1), int32(B_RGB32));
	EXPECT_EQ(recorder.Count(kMsgModified), 0u);
}

TEST_F(OrientationTest, RefusedOperationsDoNothingAtAll)
{
	ASSERT_EQ(Load(path), B_OK);
	const BBitmap* before = View()->GetBitmap();
	recorder.Take();
	// Rotate takes 90 and 270 only. A half turn needs two calls, and -90 is not read as 270.
	Do([](PictraView* v) {
		v->Rotate(0);
		v->Rotate(180);
		v->Rotate(-90);
	});
	EXPECT_TRUE(recorder.Codes().empty());
	// The same pointer shows that the bitmap was not even replaced by an equal copy.
	EXPECT_EQ(View()->GetBitmap(), before);
	EXPECT_EQ(ReadOrientation(path), std::nullopt);
}

TEST_F(OrientationTest, APaletteImageTurnsButDoesNotInvert)
{
	BBitmap palette(BRect(0, 0, 3, 1), B_CMAP8);
	// Fills 4 × 2 pixels with the indices 0 to 7, row by row: i = 5 lands in row 1, column 1.
	// Distinct values let the turn below be followed by index.
	for (int32 i = 0; i < 8; i++)
		static_cast<uint8*>(palette.Bits())[(i / 4) * palette.BytesPerRow() + i % 4] = uint8(i);
	const fs::path bits = dir / "palette.bits";
	ASSERT_TRUE(WriteBitmap(bits, &palette, B_TRANSLATOR_BITMAP));
	recorder.Take();
	ASSERT_EQ(Load(bits), B_OK);
	// Confirms that the image is still in palette form after loading; otherwise the refused
	// inversion below would prove nothing.
	EXPECT_EQ(recorder.Last(kMsgUpdateStatus).GetInt32("colors", -1), int32(B_CMAP8));

	recorder.Take();
	Do([](PictraView* v) { v->Invert(); });
	EXPECT_TRUE(recorder.Codes().empty()); // not even the undo record was cleared
	EXPECT_EQ(ReadOrientation(bits), std::nullopt);

	Do([](PictraView* v) { v->Rotate(270); });
	const BBitmap* turned = View()->GetBitmap();
	ASSERT_EQ(turned->Bounds(), BRect(0, 0, 1, 3));
	EXPECT_EQ(turned->ColorSpace(), B_CMAP8);
	// Stored (3, 0) = 3 is shown at (0, 0) after a counter-clockwise turn.
	EXPECT_EQ(static_cast<const uint8*>(turned->Bits())[0], 3);
	EXPECT_EQ(ReadOrientation(bits), std::optional<int32>(3));
}

TEST_F(OrientationTest, AnImageTheProcessorCannotTakeStaysAsItIs)
{
	BBitmap mono(BRect(0, 0, 15, 3), B_GRAY1);
	const fs::path bits = dir / "mono.bits";
	ASSERT_TRUE(WriteBitmap(bits, &mono, B_TRANSLATOR_BITMAP));
	ASSERT_EQ(Load(bits), B_OK);
	const BBitmap* before = View()->GetBitmap();
	Do([](PictraView* v) {
		v->Rotate(90);
		v->Mirror(PictraView::MirrorAxis::kVertical);
		v->Invert();
	});
	int32 orientation = -1;
	Run([&] { orientation = View()->GetImageOrientation(); });
	EXPECT_EQ(View()->GetBitmap(), before);
	// Code and attribute must stay at the stored state along with the pixels; a code recorded for
	// a turn that failed would describe an image that is not shown.
	EXPECT_EQ(orientation, 0);
	EXPECT_EQ(ReadOrientation(bits), std::nullopt);
}

TEST_F(OrientationTest, TheAttributeBelongsToTheFileNotThePage)
{
	const fs::path tiff = dir / "pages.tif";
	ASSERT_TRUE(WriteMultiPageTiff(tiff, 2, 20, 10));
	ASSERT_EQ(Load(tiff), B_OK);
	Run([&] { View()->GoToPage(2); });
	SettleLoads();
	// The turn is made on page 2 but saved on the file, so loading page 1 replays it there.
	Do([](PictraView* v) { v->Rotate(90); });
	Run([&] { View()->GoToPage(1); });
	SettleLoads();
	BRect bounds;
	int32 orientation = -1;
	Run([&] {
		bounds = View()->GetBitmap()->Bounds();
		orientation = View()->GetImageOrientation();
	});
	EXPECT_EQ(bounds, BRect(0, 0, 9, 20)); // page 1 is 21 × 10, shown turned
	EXPECT_EQ(orientation, 1);
}

TEST(OrientationTable, EveryOperationMatchesTheCodesItLeadsTo)
{
	// Applying op to an image in orientation c must show it as orientation fTransformation[op][c]
	// does: check the table against the pixel mapping itself.
	auto compose = [](int32 code, int32 op, int32 x, int32 y) {
		// The operation acts on the image as shown, so its size is swapped first for odd codes.
		// Operation 0 on code 1: stored (0, 0) is shown at (2, 0) in a 3 × 5 image and moves to
		// (4, 2), which is where code 2 puts it.
		const bool turned = code == 1 || code == 3 || code == 5 || code == 7;
		const int32 w = turned ? kHeight : kWidth, h = turned ? kWidth : kHeight;
		BPoint p = Shown(code, x, y, kWidth, kHeight);
		// The case numbers are the table's row order: clockwise, counter-clockwise, left-right
		// mirror, top-bottom mirror.
		switch (op) {
		case 0:
			return BPoint(h - 1 - p.y, p.x);
		case 1:
			return BPoint(p.y, w - 1 - p.x);
		case 2:
			return BPoint(w - 1 - p.x, p.y);
		default:
			return BPoint(p.x, h - 1 - p.y);
		}
	};
	for (int32 op = 0; op < 4; op++) {
		for (int32 c = 0; c < 8; c++) {
			const int32 next = PictraView::fTransformation[op][c];
			// One pixel would not be enough: codes 0 and 7 both leave (0, 0) in place and differ
			// only elsewhere.
			for (int32 y = 0; y < kHeight; y++)
				for (int32 x = 0; x < kWidth; x++)
					EXPECT_EQ(compose(c, op, x, y), Shown(next, x, y, kWidth, kHeight))
					    << "op " << op << " from " << c;
		}
	}
}

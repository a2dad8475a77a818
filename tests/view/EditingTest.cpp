// Editing through the clipboard: cut, copy, paste and clear with their reports to the window,
// where a paste lands, merging (twice, and past the image's edge), the undo ping-pong, images in
// every colour space a raw bitmap stream carries, the drag image, Escape, and what other programs
// may leave on the clipboard.
#include <cmath>
#include <cstring>

#include "BitmapStream.h"
#include "EditTestSupport.h"
#include "SystemPalette.h"

using namespace view_test;

namespace
{

constexpr rgb_color kWhite = {255, 255, 255, 255};

class EditingTest : public EditTest
{
};

} // namespace

TEST_F(EditingTest, CutPutsTheAreaOnTheClipboardWhitensItAndReportsInOrder)
{
	LoadPattern(60, 50);
	Select(20, 30, 29, 39);
	Reports();
	Run([&] { View()->Cut(); });
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mSEL false", "mMOD", "mUNS true"}));

	BMessage clip = ClipboardMessage();
	const char* className = "";
	clip.FindString("class", &className);
	EXPECT_STREQ(className, "BBitmap");
	BPoint location;
	ASSERT_EQ(clip.FindPoint("be:location", &location), B_OK);
	EXPECT_EQ(location, BPoint(20, 30));
	std::unique_ptr<BBitmap> cut = ClipboardBitmap();
	ASSERT_NE(cut, nullptr);
	EXPECT_EQ(cut->Bounds(), BRect(0, 0, 9, 9));
	EXPECT_EQ(cut->ColorSpace(), B_RGB32);
	for (int32 y = 0; y < 10; y++)
		for (int32 x = 0; x < 10; x++)
			ASSERT_EQ(Pixel32(cut.get(), x, y), PatternColor(20 + x, 30 + y, 0)) << x << ", " << y;

	EXPECT_TRUE(ImageAreaIs(BRect(20, 30, 29, 39), kWhite));
	EXPECT_TRUE(ImageArea(BRect(0, 0, 59, 29), 0));
	EXPECT_TRUE(ImageArea(BRect(30, 30, 59, 49), 0));
	EXPECT_EQ(ViewPixel(17 + 25, 17 + 35), kWhite);
	EXPECT_FALSE(Selection().has);

	// Without a selection, Cut, Copy and Clear do nothing and the clipboard keeps its content.
	const std::string before = Driver().ClipboardBytes();
	Run([&] {
		View()->Cut();
		View()->CopySelectionToClipboard();
		View()->ClearSelection();
	});
	EXPECT_TRUE(Reports().empty());
	EXPECT_EQ(Driver().ClipboardBytes(), before);
}

TEST_F(EditingTest, CopyLeavesTheImageAndTheSelectionAlone)
{
	LoadPattern(60, 50);
	Select(3, 4, 12, 8);
	Reports();
	Run([&] { View()->CopySelectionToClipboard(); });
	EXPECT_TRUE(Reports().empty());
	std::unique_ptr<BBitmap> copy = ClipboardBitmap();
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->Bounds(), BRect(0, 0, 9, 4));
	EXPECT_EQ(Pixel32(copy.get(), 9, 4), PatternColor(12, 8, 0));
	EXPECT_TRUE(Selection().has);
	EXPECT_TRUE(ImageArea(BRect(0, 0, 59, 49), 0));
}

TEST_F(EditingTest, UndoPingPongBringsTheSelectionBackAndNeverTheWhite)
{
	LoadPattern(60, 50);
	Select(20, 30, 29, 39);
	Run([&] { View()->Cut(); });
	Reports();

	// The first undo puts the pixels back, the cut area floating at its place.
	Run([&] { View()->Undo(); });
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mMOD", "mSEL true"}));
	EXPECT_TRUE(ImageArea(BRect(0, 0, 59, 49), 0));
	SelectionState state = Selection();
	EXPECT_TRUE(state.floating);
	EXPECT_EQ(state.rect, BRect(20, 30, 29, 39));
	EXPECT_EQ(state.copyFrom, BRect(0, 0, -1, -1));
	EXPECT_EQ(FloatingPixel(0, 0), PatternColor(20, 30, 0));
	EXPECT_EQ(FloatingPixel(9, 9), PatternColor(29, 39, 0));

	// Then it only swaps: the floating selection goes, comes back, goes...; pixels never change.
	for (int i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		Run([&] { View()->Undo(); });
		const bool back = i % 2 == 1;
		EXPECT_EQ(Reports(), std::vector<std::string>{back ? "mSEL true" : "mSEL false"});
		state = Selection();
		EXPECT_EQ(state.has, back);
		EXPECT_EQ(state.floating, back);
		if (back) {
			EXPECT_EQ(state.rect, BRect(20, 30, 29, 39));
			EXPECT_EQ(FloatingPixel(5, 5), PatternColor(25, 35, 0));
		}
		EXPECT_TRUE(ImageArea(BRect(0, 0, 59, 49), 0));
	}
	EXPECT_EQ(View()->GetUndo().GetState(), kUndoUndone);
}

TEST_F(EditingTest, ClearWhitensASelectedAreaAndDropsAFloatingOneWithUndo)
{
	LoadPattern(60, 50);
	Select(2, 2, 5, 5);
	Reports();
	Run([&] { View()->ClearSelection(); });
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mSEL false", "mMOD", "mUNS true"}));
	EXPECT_TRUE(ImageAreaIs(BRect(2, 2, 5, 5), kWhite));
	const std::string clipboard = Driver().ClipboardBytes();
	EXPECT_TRUE(clipboard.empty()) << "Clear leaves the clipboard alone";

	// A pasted (floating) selection is dropped: the image stays, no 'mMOD'; undo brings it back.
	std::unique_ptr<BBitmap> clip(MakeSolid(6, 4, make_color(9, 99, 199)));
	BPoint at(30, 20);
	PutBitmapOnClipboard(clip.get(), &at);
	Run([&] { View()->Paste(); });
	Reports();
	Run([&] { View()->ClearSelection(); });
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mSEL false", "mUNS true"}));
	EXPECT_TRUE(ImageArea(BRect(30, 20, 35, 23), 0));
	Run([&] { View()->Undo(); });
	EXPECT_EQ(Reports(), std::vector<std::string>{"mSEL true"});
	EXPECT_EQ(Selection().rect, BRect(30, 20, 35, 23));
	EXPECT_EQ(FloatingPixel(2, 2), make_color(9, 99, 199));
	EXPECT_TRUE(ImageArea(BRect(30, 20, 35, 23), 0));
}

TEST_F(EditingTest, WhereAPasteLands)
{
	LoadPattern(60, 50);
	struct Case {
		const char* name;
		int32 width, height;
		bool hasLocation;
		BPoint location;
		BRect landed;
	};
	const float nan = std::nanf("");
	const float inf = INFINITY;
	const Case cases[] = {
	    {"at its location", 10, 10, true, BPoint(20, 30), BRect(20, 30, 29, 39)},
	    {"hanging over the right and bottom edges", 10, 10, true, BPoint(55, 45),
	     BRect(55, 45, 64, 54)},
	    {"hanging over the left and top edges", 10, 10, true, BPoint(-5, -3), BRect(-5, -3, 4, 6)},
	    {"entirely outside: at (0, 0)", 10, 10, true, BPoint(60, 10), BRect(0, 0, 9, 9)},
	    {"far outside: at (0, 0)", 10, 10, true, BPoint(-1e30f, 1e30f), BRect(0, 0, 9, 9)},
	    {"without a location: at (0, 0)", 4, 3, false, BPoint(), BRect(0, 0, 3, 2)},
	    {"a location that is no place: at (0, 0)", 4, 3, true, BPoint(nan, 5), BRect(0, 0, 3, 2)},
	    {"an infinite location: at (0, 0)", 4, 3, true, BPoint(inf, inf), BRect(0, 0, 3, 2)},
	    {"between pixels: on whole pixels", 4, 3, true, BPoint(7.5f, 8.25f), BRect(7, 8, 10, 10)},
	    {"larger than the image", 100, 80, true, BPoint(-20, -10), BRect(-20, -10, 79, 69)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		Run([&] { View()->SetHasSelection(false); });
		std::unique_ptr<BBitmap> clip(MakePattern(c.width, c.height, 7));
		PutBitmapOnClipboard(clip.get(), c.hasLocation ? &c.location : nullptr);
		Reports();
		Run([&] { View()->Paste(); });
		EXPECT_EQ(Reports(), std::vector<std::string>{"mSEL true"});
		const SelectionState state = Selection();
		EXPECT_TRUE(state.floating);
		EXPECT_EQ(state.rect, c.landed);
		EXPECT_EQ(FloatingPixel(c.width - 1, c.height - 1),
		          PatternColor(c.width - 1, c.height - 1, 7));
	}
	// Shown over the image where it landed, only inside the image.
	EXPECT_EQ(ViewPixel(17 + 0, 17 + 0), PatternColor(20, 10, 7));
	EXPECT_EQ(ViewPixel(17 + 59, 17 + 49), PatternColor(79, 59, 7));
	// The image itself has not changed: nothing was merged.
	EXPECT_TRUE(ImageArea(BRect(0, 0, 59, 49), 0));
}

TEST_F(EditingTest, WhatOtherProgramsLeaveOnTheClipboardIsCheckedBeforeItIsPasted)
{
	LoadPattern(30, 20);
	Select(1, 1, 4, 4);
	Reports();
	auto archive = [](const BBitmap* bitmap) {
		BMessage data;
		bitmap->Archive(&data, true);
		return data;
	};
	std::unique_ptr<BBitmap> small(MakeSolid(3, 2, make_color(1, 2, 3)));
	struct Case {
		const char* name;
		std::function<void(BMessage*)> spoil;
	};
	const Case cases[] = {
	    {"no class", [](BMessage* m) { m->RemoveName("class"); }},
	    {"another class", [](BMessage* m) { m->ReplaceString("class", "BView"); }},
	    {"no pixels", [](BMessage* m) { m->RemoveName("_data"); }},
	    {"fewer pixels than the frame needs",
	     [](BMessage* m) {
		     m->RemoveName("_data");
		     m->AddData("_data", B_RAW_TYPE, "\1\2\3", 3);
	     }},
	    {"a frame of a billion rows",
	     [](BMessage* m) { m->ReplaceRect("_frame", BRect(0, 0, 2, 1e9f)); }},
	    {"an unknown colour space", [](BMessage* m) { m->ReplaceInt32("_cspace", 0x7777); }},
	    {"a row size too small", [](BMessage* m) { m->ReplaceInt32("_rowbytes", 4); }},
	    {"a frame that is no rectangle",
	     [](BMessage* m) { m->ReplaceRect("_frame", BRect(0, 0, NAN, 1)); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BMessage data = archive(small.get());
		c.spoil(&data);
		PutOnClipboard(data);
		Run([&] { View()->Paste(); });
		EXPECT_TRUE(Reports().empty());
		EXPECT_EQ(Selection().rect, BRect(1, 1, 4, 4));
		EXPECT_FALSE(Selection().floating);
	}
	// An empty clipboard, and one with an empty message, paste nothing.
	Driver().SetClipboardFromOutside("");
	Run([&] { View()->Paste(); });
	PutOnClipboard(BMessage('abcd'));
	Run([&] { View()->Paste(); });
	EXPECT_TRUE(Reports().empty());

	// A bitmap archived with its frame away from the origin pastes with its size and pixels.
	BBitmap offset(BRect(5, 7, 7, 8), B_RGB32);
	std::memcpy(offset.Bits(), small->Bits(), size_t(small->BitsLength()));
	BMessage data = archive(&offset);
	data.AddPoint("be:location", BPoint(10, 10));
	PutOnClipboard(data);
	Run([&] { View()->Paste(); });
	EXPECT_EQ(Selection().rect, BRect(10, 10, 12, 11));
	EXPECT_EQ(FloatingPixel(2, 1), make_color(1, 2, 3));
}

TEST_F(EditingTest, PastingTwiceMergesTheFirstAndAnOverhangIsClipped)
{
	LoadPattern(60, 50);
	std::unique_ptr<BBitmap> first(MakePattern(10, 10, 3));
	BPoint right(55, 10);
	PutBitmapOnClipboard(first.get(), &right);
	Run([&] { View()->Paste(); });
	EXPECT_EQ(Reports(), std::vector<std::string>{"mSEL true"});

	std::unique_ptr<BBitmap> second(MakePattern(10, 10, 4));
	BPoint left(-3, -4);
	PutBitmapOnClipboard(second.get(), &left);
	Run([&] { View()->Paste(); });
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mUNS true", "mMOD", "mSEL true"}));
	// The first is in the image: only its five columns inside; nothing wrapped to the left edge.
	EXPECT_TRUE(ImageArea(BRect(55, 10, 59, 19), 3, BPoint(55, 10)));
	EXPECT_TRUE(ImageArea(BRect(0, 10, 54, 19), 0));
	EXPECT_TRUE(ImageArea(BRect(0, 20, 59, 49), 0));
	EXPECT_EQ(Selection().rect, BRect(-3, -4, 6, 5));

	// The second, hanging over the top-left corner, merges its part inside.
	Run([&] { View()->SelectAll(); });
	EXPECT_TRUE(ImageArea(BRect(0, 0, 6, 5), 4, BPoint(-3, -4)));
	EXPECT_TRUE(ImageArea(BRect(7, 0, 59, 5), 0));
	EXPECT_TRUE(ImageArea(BRect(0, 6, 54, 9), 0));

	// Undo of that merge puts back what it covered, and floats the second paste again.
	Reports();
	Run([&] { View()->Undo(); });
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mMOD", "mSEL true"}));
	EXPECT_TRUE(ImageArea(BRect(0, 0, 54, 9), 0));
	EXPECT_EQ(Selection().rect, BRect(-3, -4, 6, 5));
	EXPECT_EQ(FloatingPixel(0, 0), PatternColor(0, 0, 4));
}

TEST_F(EditingTest, UndoRightAfterLoadingDoesNothing)
{
	LoadPattern(20, 20);
	Run([&] { View()->Undo(); });
	EXPECT_TRUE(Reports().empty());
	EXPECT_FALSE(Selection().has);
	EXPECT_TRUE(ImageArea(BRect(0, 0, 19, 19), 0));
}

TEST_F(EditingTest, EscapeClearsTheSelectionAsClearDoes)
{
	LoadPattern(40, 30);
	Run([&] { View()->MakeFocus(true); });
	Select(5, 5, 9, 9);
	Reports();
	Driver().KeyDown(WindowId(), "\x1b");
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mSEL false", "mMOD", "mUNS true"}));
	EXPECT_TRUE(ImageAreaIs(BRect(5, 5, 9, 9), kWhite));
	Run([&] { View()->Undo(); });
	EXPECT_TRUE(ImageArea(BRect(0, 0, 39, 29), 0));
	// Now floating: Escape drops it and leaves the image.
	ASSERT_TRUE(Selection().floating);
	Reports();
	Driver().KeyDown(WindowId(), "\x1b");
	EXPECT_EQ(Reports(), (std::vector<std::string>{"mSEL false", "mUNS true"}));
	EXPECT_TRUE(ImageArea(BRect(0, 0, 39, 29), 0));
}

TEST_F(EditingTest, TheDragImageIsHalfTransparentAtTheSizeShownOnScreen)
{
	LoadPattern(120, 80);
	Run([&] { View()->SetZoom(2.0f); });
	Settle();
	Select(10, 10, 59, 34); // 50 x 25 image pixels
	struct Case {
		float zoom;
		BRect bounds;
	};
	for (const Case& c : {Case{2.0f, BRect(0, 0, 99, 49)}, Case{1.0f, BRect(0, 0, 49, 24)},
	                      Case{0.25f, BRect(0, 0, 11, 5)}}) {
		SCOPED_TRACE(c.zoom);
		Run([&] { View()->SetZoom(c.zoom); });
		Settle();
		BBitmap* drag = nullptr;
		Run([&] { drag = View()->CopySelection(128, PictraView::CopySize::kShown); });
		ASSERT_NE(drag, nullptr);
		EXPECT_EQ(drag->ColorSpace(), B_RGBA32);
		EXPECT_EQ(drag->Bounds(), c.bounds);
		// Scaled by nearest neighbour: the first pixel shows the source pixel under its centre.
		const int32 sx = int32(0.5 * 50 / (c.bounds.Width() + 1));
		const int32 sy = int32(0.5 * 25 / (c.bounds.Height() + 1));
		rgb_color want = PatternColor(10 + sx, 10 + sy, 0);
		want.alpha = 128;
		EXPECT_EQ(Pixel32(drag, 0, 0), want);
		delete drag;
	}
	// However far zoomed out, at least one pixel.
	Run([&] {
		View()->SetZoom(1.0f);
		View()->SetHasSelection(false);
	});
	Settle();
	Select(0, 0, 1, 1);
	Run([&] { View()->SetZoom(0.25f); });
	Settle();
	BBitmap* drag = nullptr;
	Run([&] { drag = View()->CopySelection(128, PictraView::CopySize::kShown); });
	ASSERT_NE(drag, nullptr);
	EXPECT_EQ(drag->Bounds(), BRect(0, 0, 0, 0));
	delete drag;
}

// Images in the colour spaces a raw bitmap stream can carry are copied, cut, merged and restored
// in their own space, pixel for pixel.
TEST_F(EditingTest, EveryColourSpaceIsCopiedCutMergedAndRestoredInItsOwnSpace)
{
	const color_space spaces[] = {B_CMAP8,     B_GRAY8,  B_GRAY1,     B_RGB24,
	                              B_RGB24_BIG, B_RGB16,  B_RGB16_BIG, B_RGB15,
	                              B_RGBA15,    B_RGBA32, B_RGB32_BIG, B_RGBA32_BIG};
	for (color_space space : spaces) {
		SCOPED_TRACE(testing::Message() << "colour space 0x" << std::hex << uint32(space));
		// Stored values the space holds exactly (no unused bits set), from a fixed noise.
		BBitmap image(BRect(0, 0, 39, 29), space);
		uint32 noise = 88172645u;
		auto* bits = static_cast<uint8*>(image.Bits());
		for (int32 i = 0; i < image.BitsLength(); i++) {
			noise ^= noise << 13;
			noise ^= noise >> 17;
			noise ^= noise << 5;
			bits[i] = uint8(noise);
		}
		for (int32 y = 0; y < 30; y++) {
			uint8* row = bits + y * image.BytesPerRow();
			for (int32 x = 0; x < 40; x++) {
				if (space == B_RGB15)
					row[x * 2 + 1] &= 0x7f;
				else if (space == B_RGB32_BIG)
					row[x * 4] = 0xff;
				else if (space == B_RGBA32 || space == B_RGBA32_BIG)
					row[x * 4 + (space == B_RGBA32 ? 3 : 0)] = 0xff; // opaque
			}
		}
		ASSERT_TRUE(WriteBitmap(dir / "image.bits", &image, B_TRANSLATOR_BITMAP));
		ASSERT_EQ(Load(dir / "image.bits"), B_OK);
		auto stored = [](const BBitmap* b, int32 x, int32 y) {
			const uint8* row = static_cast<const uint8*>(b->Bits()) + y * b->BytesPerRow();
			if (b->ColorSpace() == B_GRAY1)
				return uint32((row[x / 8] >> (7 - x % 8)) & 1);
			uint32 v = 0;
			for (int32 i = 0; i < bytes_per_pixel(b->ColorSpace()); i++)
				v = (v << 8) | row[x * bytes_per_pixel(b->ColorSpace()) + i];
			return v;
		};
		auto sameAs = [&](const BBitmap* b, BRect area, BPoint offset) {
			for (int32 y = int32(area.top); y <= int32(area.bottom); y++)
				for (int32 x = int32(area.left); x <= int32(area.right); x++)
					if (stored(b, x, y) != stored(&image, x + int32(offset.x), y + int32(offset.y)))
						return testing::AssertionFailure() << "differs at " << x << ", " << y;
			return testing::AssertionSuccess();
		};

		// The copy is in the image's space, with the image's stored values.
		Select(8, 6, 19, 13);
		Run([&] { View()->CopySelectionToClipboard(); });
		std::unique_ptr<BBitmap> copy = ClipboardBitmap();
		ASSERT_NE(copy, nullptr);
		EXPECT_EQ(copy->ColorSpace(), space);
		EXPECT_TRUE(sameAs(copy.get(), BRect(0, 0, 11, 7), BPoint(8, 6)));

		// Cut whitens in that space; undo restores every stored value.
		Run([&] { View()->Cut(); });
		Run([&] {
			BBitmap shown(View()->GetBitmap()->Bounds(), B_RGB32, true);
			auto* view = new BView(shown.Bounds(), nullptr, 0, B_WILL_DRAW);
			shown.Lock();
			shown.AddChild(view);
			view->DrawBitmap(View()->GetBitmap());
			view->Sync();
			shown.RemoveChild(view);
			shown.Unlock();
			delete view;
			EXPECT_EQ(make_color(Pixel32(&shown, 10, 10).red, Pixel32(&shown, 10, 10).green,
			                     Pixel32(&shown, 10, 10).blue),
			          kWhite);
			EXPECT_EQ(View()->GetBitmap()->ColorSpace(), space);
		});
		Run([&] { View()->Undo(); });
		Run([&] { EXPECT_TRUE(sameAs(View()->GetBitmap(), BRect(0, 0, 39, 29), BPoint(0, 0))); });

		// The floating copy, moved by a paste of it elsewhere and merged, lands value for value.
		Run([&] {
			View()->SetHasSelection(false);
			View()->Paste();
		});
		Run([&] {
			View()->PasteBitmap(new BBitmap(copy.get()), BPoint(25, 20));
			View()->SelectAll();
		});
		Run([&] {
			EXPECT_TRUE(sameAs(View()->GetBitmap(), BRect(25, 20, 36, 27), BPoint(-17, -14)));
			EXPECT_TRUE(sameAs(View()->GetBitmap(), BRect(0, 0, 39, 5), BPoint(0, 0)));
		});
		Run([&] { View()->SetHasSelection(false); });
	}
}

TEST_F(EditingTest, AnEditStopsTheScalerBeforeTheImageGoesAndTheNextOneScalesTheEdit)
{
	Run([&] {
		View()->SetScaleBilinear(true);
		View()->SetZoom(2.0f);
	});
	LoadPattern(80, 60);
	Select(10, 10, 29, 19);
	Pulse(3); // a scaler starts on the image as loaded, and may still be running
	Run([&] { View()->Cut(); });
	Settle();
	const int32 done = host->View()->ScalerDoneCount();
	Pulse(3);
	ASSERT_TRUE(host->View()->WaitForScalerDone(done + 1));
	Settle();
	// The bilinear result of the edited image: white inside the cut area.
	EXPECT_EQ(ViewPixel(17 + 2 * 15, 17 + 2 * 14), kWhite);
	EXPECT_EQ(ViewPixel(17 + 2 * 20, 17 + 2 * 15), kWhite);
}

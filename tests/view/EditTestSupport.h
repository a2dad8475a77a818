// What the selection and editing tests share: a view showing a pattern image at 1:1, the mouse
// played on image pixels, the view's selection state read on the window's thread, the pixels of
// the image and of the floating selection, the clipboard as other programs see and fill it, and
// the state reports the view sent ('mSEL', 'mMOD', 'mUNS') in order.
#pragma once

#include <string>
#include <vector>

#include "AppDefs.h"
#include "OS.h"
#include "PictraMessages.h"
#include "TranslatorFormats.h"
#include "ViewTestSupport.h"

namespace view_test
{

struct SelectionState {
	bool has = false;
	BRect rect;
	BRect copyFrom;
	bool floating = false;
};

// Stored pixel (x, y) of a B_RGB32 or B_RGBA32 bitmap, alpha included.
inline rgb_color Pixel32(const BBitmap* bitmap, int32 x, int32 y)
{
	const uint8* p = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
	return make_color(p[2], p[1], p[0], p[3]);
}

class EditTest : public ViewTest
{
protected:
	void SetUp() override
	{
		ViewTest::SetUp();
		MakeHost(200, 150);
	}

	// Shows a `width` x `height` pattern image (PatternColor with `seed`); the reports of the
	// load are dropped.
	void LoadPattern(int32 width, int32 height, uint32 seed = 0)
	{
		ASSERT_TRUE(WriteImage(dir / "image.png", B_PNG_FORMAT, width, height, seed));
		ASSERT_EQ(Load(dir / "image.png"), B_OK);
		recorder.Take();
	}

	// The window point over the left-top of image pixel (x, y), plus `inside` view units.
	BPoint At(float x, float y, BPoint inside = BPoint(0, 0))
	{
		BPoint point;
		Run([&] { point = View()->ConvertToWindow(View()->ImageToView(BPoint(x, y)) + inside); });
		return point;
	}
	void Press(BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON)
	{
		Driver().MouseDown(WindowId(), where, buttons);
		Settle();
	}
	void Move(BPoint where)
	{
		Driver().MouseMoved(WindowId(), where);
		Settle();
	}
	void Release(BPoint where)
	{
		Driver().MouseUp(WindowId(), where);
		Settle();
	}
	// Draws a selection with the mouse from image pixel (x0, y0) to (x1, y1).
	void Select(float x0, float y0, float x1, float y1)
	{
		Press(At(x0, y0));
		Move(At(x1, y1));
		Release(At(x1, y1));
	}
	// A press inside the selection at `from` (window coordinates) holds the window until the
	// release: the pointer moves to `to` and is released there only once the window waits for it.
	void DragSelection(BPoint from, BPoint to, uint32 buttons = B_PRIMARY_MOUSE_BUTTON)
	{
		kit_testing::CountSnoozes(host->Thread());
		Driver().MouseDown(WindowId(), from, buttons);
		EXPECT_TRUE(WaitFor([] { return kit_testing::SnoozeCount() > 0; }));
		Driver().MouseMoved(WindowId(), to);
		Driver().MouseUp(WindowId(), to);
		Settle();
		kit_testing::CountSnoozes(-1);
	}

	SelectionState Selection()
	{
		SelectionState state;
		Run([&] {
			state.has = View()->HasSelection();
			state.rect = View()->GetSelectionRect();
			state.copyFrom = View()->GetCopyFromRect();
			state.floating = View()->GetSelBitmap() != nullptr;
		});
		return state;
	}
	rgb_color ImagePixel(int32 x, int32 y)
	{
		rgb_color c;
		Run([&] { c = Pixel32(View()->GetBitmap(), x, y); });
		return c;
	}
	rgb_color FloatingPixel(int32 x, int32 y)
	{
		rgb_color c = {0, 0, 0, 0};
		Run([&] {
			if (const BBitmap* floating = View()->GetSelBitmap())
				c = Pixel32(floating, x, y);
		});
		return c;
	}
	// Whether the image's area `rect` shows the pattern `seed` shifted by `offset` (its pixel
	// (x, y) is the pattern's (x - offset.x, y - offset.y)), or is all `plain` when given.
	testing::AssertionResult ImageArea(BRect rect, uint32 seed, BPoint offset = BPoint(0, 0))
	{
		for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++)
			for (int32 x = int32(rect.left); x <= int32(rect.right); x++) {
				const rgb_color want = PatternColor(x - int32(offset.x), y - int32(offset.y), seed);
				if (ImagePixel(x, y) != want)
					return testing::AssertionFailure() << "differs at (" << x << ", " << y << ")";
			}
		return testing::AssertionSuccess();
	}
	testing::AssertionResult ImageAreaIs(BRect rect, rgb_color plain)
	{
		for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++)
			for (int32 x = int32(rect.left); x <= int32(rect.right); x++)
				if (ImagePixel(x, y) != plain)
					return testing::AssertionFailure() << "differs at (" << x << ", " << y << ")";
		return testing::AssertionSuccess();
	}

	// The state reports since the last call, in order: "mSEL true", "mMOD", "mUNS false", ...
	std::vector<std::string> Reports()
	{
		Settle();
		std::vector<std::string> reports;
		for (const BMessage& m : recorder.Take()) {
			if (m.what == kMsgSelectionChanged)
				reports.push_back(std::string("mSEL ") +
				                  (m.GetBool("has_selection", false) ? "true" : "false"));
			else if (m.what == kMsgUndoState)
				reports.push_back(std::string("mUNS ") +
				                  (m.GetBool("can_undo", false) ? "true" : "false"));
			else if (m.what == kMsgModified)
				reports.push_back("mMOD");
		}
		return reports;
	}

	// The clipboard as one flattened message, as another program would put it there.
	void PutOnClipboard(const BMessage& data)
	{
		std::string bytes(size_t(data.FlattenedSize()), '\0');
		ASSERT_EQ(data.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
		Driver().SetClipboardFromOutside(bytes);
	}
	// An archived bitmap, with "be:location" unless `location` is NULL.
	void PutBitmapOnClipboard(const BBitmap* bitmap, const BPoint* location)
	{
		BMessage data;
		ASSERT_EQ(bitmap->Archive(&data, true), B_OK);
		if (location != nullptr)
			data.AddPoint("be:location", *location);
		PutOnClipboard(data);
	}
	// What the clipboard holds: its message, and the bitmap in it (NULL when there is none).
	BMessage ClipboardMessage()
	{
		BMessage data;
		const std::string bytes = Driver().ClipboardBytes();
		if (!bytes.empty())
			data.Unflatten(bytes.data(), bytes.size());
		return data;
	}
	std::unique_ptr<BBitmap> ClipboardBitmap()
	{
		BMessage data = ClipboardMessage();
		return std::unique_ptr<BBitmap>(dynamic_cast<BBitmap*>(BBitmap::Instantiate(&data)));
	}
};

} // namespace view_test

/*
 * Wraps a target view in an optional border and scroll bars. FrameFor grows the target's frame to
 * make room for them, then the constructor moves the target inside the border and places the bars
 * along the bottom and right edges. Each bar receives the target as it is created and scrolls it
 * directly, leaving this view only the border to draw.
 */
#include "ScrollView.h"

#include "ScrollBar.h"

namespace
{
float BorderWidth(border_style border)
{
	switch (border) {
	case B_PLAIN_BORDER:
		return 1;
	case B_FANCY_BORDER:
		return 2;
	default:
		return 0;
	}
}
} // namespace

BRect BScrollView::FrameFor(BView* target, bool horizontal, bool vertical, border_style border)
{
	BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 0, 0);
	float b = BorderWidth(border);
	// Negative insets enlarge: with a fancy border, (10, 10, 109, 109) becomes (8, 8, 111, 111)
	// before room for the bars is added.
	frame.InsetBy(-b, -b);
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	return frame;
}

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
                         bool horizontal, bool vertical, border_style border)
    : BView(FrameFor(target, horizontal, vertical, border), name, resizingMode,
            flags | B_WILL_DRAW | B_FRAME_EVENTS),
      fTarget(target), fBorder(border)
{
	SetViewColor(B_TRANSPARENT_COLOR);
	float b = BorderWidth(border);
	if (target != nullptr) {
		// The base class has already used the target's old frame for this view's position, so the
		// target can now move to local coordinates.
		target->MoveTo(b, b);
		AddChild(target);
	}
	BRect bounds = Bounds();
	// The + 1 accounts for inclusive edges and starts the bar just below the target. With both
	// bars present, each stops short of the corner where they would overlap.
	if (horizontal) {
		fHorizontal = new BScrollBar(BRect(b - 1 + 1, bounds.bottom - b - B_H_SCROLL_BAR_HEIGHT + 1,
		                                   bounds.right - b - (vertical ? B_V_SCROLL_BAR_WIDTH : 0),
		                                   bounds.bottom - b),
		                             "_HSB_", target, 0, 1000, B_HORIZONTAL);
		AddChild(fHorizontal);
	}
	if (vertical) {
		fVertical =
		    new BScrollBar(BRect(bounds.right - b - B_V_SCROLL_BAR_WIDTH + 1, b, bounds.right - b,
		                         bounds.bottom - b - (horizontal ? B_H_SCROLL_BAR_HEIGHT : 0)),
		                   "_VSB_", target, 0, 1000, B_VERTICAL);
		AddChild(fVertical);
	}
}

BScrollView::~BScrollView() = default;

void BScrollView::Draw(BRect updateRect)
{
	if (fBorder == B_NO_BORDER)
		return;
	rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
	BRect bounds = Bounds();
	SetHighColor(tint_color(panel, B_DARKEN_2_TINT));
	StrokeRect(bounds);
	// A plain border is the outer line alone; the fancy one adds a second line one pixel further
	// in.
	if (fBorder == B_FANCY_BORDER) {
		bounds.InsetBy(1, 1);
		SetHighColor(tint_color(panel, B_DARKEN_1_TINT));
		StrokeRect(bounds);
	}
}

BScrollBar* BScrollView::ScrollBar(orientation direction) const
{
	return direction == B_HORIZONTAL ? fHorizontal : fVertical;
}

// BScrollView: a frame around a target view, optionally with scroll bars of its own. The target
// keeps its place in window coordinates: the scroll view's frame is the target's grown by the
// border (one unit for B_PLAIN_BORDER, two for B_FANCY_BORDER, none for B_NO_BORDER) plus the
// bars, and the target moves inside it.
#pragma once

#include "View.h"

class BScrollBar;

class BScrollView : public BView
{
public:
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	            uint32 flags = 0, bool horizontal = false, bool vertical = false,
	            border_style border = B_FANCY_BORDER);
	~BScrollView() override;

	void Draw(BRect updateRect) override;
	BScrollBar* ScrollBar(orientation direction) const;
	BView* Target() const { return fTarget; }
	border_style Border() const { return fBorder; }

private:
	static BRect FrameFor(BView* target, bool horizontal, bool vertical, border_style border);

	BView* fTarget;
	BScrollBar* fHorizontal = nullptr;
	BScrollBar* fVertical = nullptr;
	border_style fBorder;
};

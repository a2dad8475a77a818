// BBox: a frame around a group of views, with an optional label; B_PLAIN_BORDER is a one-unit
// line, B_FANCY_BORDER a two-unit groove, B_NO_BORDER none. Its children are ordinary views.
#pragma once

#include <string>

#include "View.h"

class BBox : public BView
{
public:
	explicit BBox(BRect frame, const char* name = nullptr,
	              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	              uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
	              border_style border = B_FANCY_BORDER);
	~BBox() override;

	virtual void SetBorder(border_style border);
	border_style Border() const { return fBorder; }
	void SetLabel(const char* label);
	const char* Label() const { return fLabel.empty() ? nullptr : fLabel.c_str(); }

private:
	bool IsNativeWidget() const override { return true; }
	void GetWidgetState(kit::WidgetState* state) const override;

	border_style fBorder;
	std::string fLabel;
};

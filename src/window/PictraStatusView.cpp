#include "PictraStatusView.h"

PictraStatusView::PictraStatusView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
{
}

PictraStatusView::~PictraStatusView() {}

void PictraStatusView::SetText(BString& text)
{
	fText = text;
	Invalidate();
}

void PictraStatusView::Draw(BRect updateRect)
{
	// The baseline sits at y = 11, three units in from the left edge.
	DrawString(fText.String(), BPoint(3, 11));
}

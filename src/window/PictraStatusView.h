// PictraStatusView: the document window's status bar, a line of text (the shown image's format
// name) drawn at the bottom-left corner beside the horizontal scroll bar. It keeps a copy of the
// text and redraws whenever the text is set.
#pragma once

#include "String.h"
#include "View.h"

class PictraStatusView : public BView
{
public:
	PictraStatusView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~PictraStatusView() override;

	void Draw(BRect updateRect) override;

	void SetText(BString& text);
	const BString& Text() const { return fText; }

private:
	BString fText;
};

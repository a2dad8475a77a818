/*
 * Holds a box's border and label and hands both over in GetWidgetState; a NULL label is stored as
 * empty, and Label() turns empty back into NULL.
 */
#include "Box.h"

#include "DisplayServer.h"

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
    : BView(frame, name, resizingMode, flags), fBorder(border)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

BBox::~BBox() = default;

void BBox::SetBorder(border_style border)
{
	fBorder = border;
}

void BBox::SetLabel(const char* label)
{
	fLabel = label != nullptr ? label : "";
}

void BBox::GetWidgetState(kit::WidgetState* state) const
{
	state->kind = kit::kWidgetBox;
	state->border = fBorder;
	state->label = fLabel;
}

// BView's accessibility: the role, name and description assistive technology presents a view
// with, the text a view the kit draws drew (its name when it was given none), and what the window
// sends the display about them with its native widgets (kit::WidgetState).
#include "DisplayServer.h"
#include "View.h"
#include "Window.h"

void BView::SetAccessibleRole(accessible_role role)
{
	fAccessibleRole = role;
}

void BView::SetAccessibleName(const char* name)
{
	fAccessibleName = name != nullptr ? name : "";
}

void BView::SetAccessibleDescription(const char* description)
{
	fAccessibleDescription = description != nullptr ? description : "";
}

bool BView::IsAccessible() const
{
	return fAccessibleRole != B_ACCESSIBLE_NONE || !fAccessibleName.empty() || !fDrawnText.empty();
}

void BView::GetAccessibleState(kit::WidgetState* state) const
{
	// What was set here wins over what a native widget gives itself (GetWidgetState).
	if (!fAccessibleName.empty())
		state->accessibleName = fAccessibleName;
	if (!fAccessibleDescription.empty())
		state->accessibleDescription = fAccessibleDescription;
	if (fAccessibleRole != B_ACCESSIBLE_NONE)
		state->accessibleRole = fAccessibleRole;
	state->focused = fWindow != nullptr && fWindow->CurrentFocus() == this;
	if (IsNativeWidget())
		return;
	// A view the kit draws is read as the text it shows when it was given no name, and counts
	// as a label when it has no role of its own.
	if (state->accessibleName.empty())
		state->accessibleName = fDrawnText;
	if (state->accessibleRole == B_ACCESSIBLE_NONE)
		state->accessibleRole = fDrawnText.empty() ? B_ACCESSIBLE_PANE : B_ACCESSIBLE_LABEL;
}

void BView::NoteDrawnText(const char* text, int32 length)
{
	if (fDrawing == nullptr)
		return;
	if (!fDrawing->empty())
		fDrawing->push_back(' ');
	fDrawing->append(text, size_t(length));
}

// BWindow's native widgets: their states sent to the display when they change, and the user's
// actions on them handed back to their views.
#include "DisplayServer.h"
#include "Message.h"
#include "View.h"
#include "Window.h"

void BWindow::SendWidgets()
{
	if (!fPeer || fOffscreen)
		return;
	std::vector<kit::WidgetState> widgets;
	for (BView* child : fChildren)
		child->CollectWidgets(&widgets);
	if (fWidgetsSent && widgets == fSentWidgets)
		return;
	fPeer->SetWidgets(widgets);
	fSentWidgets = std::move(widgets);
	fWidgetsSent = true;
}

void BWindow::HandleWidgetEvent(BMessage* message)
{
	int32 token = -1;
	message->FindInt32("token", &token);
	if (BView* view = FindToken(token))
		view->WidgetEvent(message);
}

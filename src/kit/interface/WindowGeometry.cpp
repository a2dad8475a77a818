// BWindow's geometry: moving and resizing (by the program and by the user), size limits, the
// full-screen state a screen-covering frame brings, and screen coordinates.
#include <algorithm>

#include "DisplayServer.h"
#include "Message.h"
#include "View.h"
#include "Window.h"

void BWindow::MoveTo(BPoint where)
{
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	if (fPeer)
		fPeer->SetFrame(fFrame);
	UpdateFullScreen();
	FrameMoved(where);
}

void BWindow::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

void BWindow::ResizeTo(float width, float height)
{
	width = std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth));
	height = std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight));
	float oldWidth = fFrame.Width(), oldHeight = fFrame.Height();
	if (width == oldWidth && height == oldHeight)
		return;
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	SizeChanged(oldWidth, oldHeight, false);
}

void BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BWindow::SizeChanged(float oldWidth, float oldHeight, bool fromUser)
{
	float dw = fFrame.Width() - oldWidth, dh = fFrame.Height() - oldHeight;
	AllocateBuffer();
	for (BView* child : fChildren)
		child->ParentResized(dw, dh);
	fInvalid.Set(Bounds());
	if (fRunning && !fUpdatePosted) {
		fUpdatePosted = true;
		PostMessage(kit::kMsgUpdate);
	}
	if (fPeer && !fromUser)
		fPeer->SetFrame(fFrame);
	UpdateFullScreen();
	FrameResized(fFrame.Width(), fFrame.Height());
}

void BWindow::UpdateFullScreen()
{
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr || fOffscreen)
		return;
	BRect screen = server->ScreenFrame();
	bool full = fFrame.Contains(screen);
	if (full == fFullScreen)
		return;
	fFullScreen = full;
	if (fPeer)
		fPeer->SetFullScreen(full, ConvertFromScreen(screen));
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	fMinWidth = minWidth;
	fMaxWidth = maxWidth;
	fMinHeight = minHeight;
	fMaxHeight = maxHeight;
	if (fPeer)
		fPeer->SetSizeLimits(minWidth, maxWidth, minHeight, maxHeight);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}

BPoint BWindow::ConvertToScreen(BPoint p) const
{
	return p + fFrame.LeftTop();
}
BPoint BWindow::ConvertFromScreen(BPoint p) const
{
	return p - fFrame.LeftTop();
}
BRect BWindow::ConvertToScreen(BRect r) const
{
	return r.OffsetByCopy(fFrame.LeftTop());
}
BRect BWindow::ConvertFromScreen(BRect r) const
{
	return r.OffsetByCopy(-fFrame.left, -fFrame.top);
}

void BWindow::HandleResized(BMessage* message)
{
	// The program's geometry wins over a display that could not follow it at once.
	if (fFullScreen || (fFlags & B_NOT_RESIZABLE) != 0)
		return;
	float width = fFrame.Width(), height = fFrame.Height();
	message->FindFloat("width", &width);
	message->FindFloat("height", &height);
	float oldWidth = fFrame.Width(), oldHeight = fFrame.Height();
	if (width == oldWidth && height == oldHeight)
		return; // the display confirming a size the window already has
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	SizeChanged(oldWidth, oldHeight, true);
}

void BWindow::HandleMoved(BMessage* message)
{
	if (fFullScreen || (fFlags & B_NOT_MOVABLE) != 0)
		return;
	BPoint where;
	if (message->FindPoint("where", &where) == B_OK && where != fFrame.LeftTop()) {
		fFrame.OffsetTo(where);
		UpdateFullScreen();
		FrameMoved(where);
	}
}

// BWindow's geometry: moving and resizing (by the program and by the user), size limits, the
// full-screen state a screen-covering frame brings, and screen coordinates.
//
// The display hears of the frame and the full-screen state once per message, after it (or at
// once while the window has no thread), so the steps a program takes between two frames (move,
// then resize) are never shown; going full screen it hears of the state before the frame, and
// leaving it of the frame before the state, so a frame that covers the screen is never shown as
// a normal window.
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
	UpdateFullScreen();
	GeometryChanged();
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
	SizeChanged(oldWidth, oldHeight);
}

void BWindow::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BWindow::SizeChanged(float oldWidth, float oldHeight)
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
	UpdateFullScreen();
	GeometryChanged();
	FrameResized(fFrame.Width(), fFrame.Height());
}

void BWindow::UpdateFullScreen()
{
	DisplayServer* server = DisplayServer::Current();
	if (server == nullptr || fOffscreen)
		return;
	BRect screen = server->ScreenFrame();
	fFullScreen = fFrame.Contains(screen);
	fScreenPart = ConvertFromScreen(screen);
}

void BWindow::GeometryChanged()
{
	if (!fRunning) {
		SendGeometry();
	} else if (!fUpdatePosted) {
		// From another thread (with the lock): the window's thread tells the display.
		fUpdatePosted = true;
		PostMessage(kit::kMsgUpdate);
	}
}

void BWindow::SendGeometry()
{
	if (!fPeer)
		return;
	bool entering = fFullScreen && !fPeerFullScreen;
	bool leaving = !fFullScreen && fPeerFullScreen;
	if (entering || (fFullScreen && fScreenPart != fPeerScreenPart))
		fPeer->SetFullScreen(true, fScreenPart);
	if (fFrame != fPeerFrame)
		fPeer->SetFrame(fFrame);
	if (leaving)
		fPeer->SetFullScreen(false, fScreenPart);
	fPeerFrame = fFrame;
	fPeerFullScreen = fFullScreen;
	fPeerScreenPart = fScreenPart;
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
	// The display has this size now; within the limits it becomes the window's, and a size
	// outside them goes back to the display clamped.
	fPeerFrame = BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height);
	width = std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth));
	height = std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight));
	float oldWidth = fFrame.Width(), oldHeight = fFrame.Height();
	if (width == oldWidth && height == oldHeight)
		return; // the display confirming a size the window already has (or one it may not take)
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	SizeChanged(oldWidth, oldHeight);
}

void BWindow::HandleMoved(BMessage* message)
{
	if (fFullScreen || (fFlags & B_NOT_MOVABLE) != 0)
		return;
	BPoint where;
	if (message->FindPoint("where", &where) == B_OK && where != fFrame.LeftTop()) {
		fPeerFrame.OffsetTo(where); // the display is there already
		fFrame.OffsetTo(where);
		UpdateFullScreen();
		GeometryChanged();
		FrameMoved(where);
	}
}

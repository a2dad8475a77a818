// BWindow's back buffer and what happens after every message: the invalid area is drawn by the
// views, and the rectangles drawn since the last time are presented through the display peer.
#include <algorithm>

#include "AppDefs.h"
#include "Bitmap.h"
#include "DisplayServer.h"
#include "Painter.h"
#include "PixelStore.h"
#include "View.h"
#include "Window.h"

namespace
{

// The back buffer never grows past this many pixels a side; a window larger than that (only
// possible far beyond any screen) shows nothing past it.
constexpr int32 kMaxBufferSide = 8192;

} // namespace

void BWindow::AllocateBuffer()
{
	if (fOffscreen)
		return;
	int32 width = std::clamp(int32(fFrame.Width()) + 1, 1, kMaxBufferSide);
	int32 height = std::clamp(int32(fFrame.Height()) + 1, 1, kMaxBufferSide);
	if (width == fBufferWidth && height == fBufferHeight && fPainter)
		return;
	fBufferWidth = width;
	fBufferHeight = height;
	fBuffer.assign(size_t(width) * size_t(height) * 4, 0xff);
	fPainter = std::make_unique<kit::Painter>(fBuffer.data(), width, height, width * 4);
	fInvalid.Set(Bounds());
}

void BWindow::InvalidateWindowRect(BRect rect)
{
	if (fOffscreen)
		return;
	rect = rect & Bounds();
	if (!rect.IsValid())
		return;
	fInvalid.Include(rect);
	if (fRunning && !fUpdatePosted) {
		fUpdatePosted = true;
		PostMessage(kit::kMsgUpdate);
	}
}

void BWindow::NoteDrawn(BRect rect)
{
	// Offscreen windows drawing straight into their bitmap have nothing to present or store.
	if (fOffscreen && fOffscreenCopy == nullptr)
		return;
	rect = rect & BRect(0, 0, float(fBufferWidth - 1), float(fBufferHeight - 1));
	if (!rect.IsValid())
		return;
	fDirty.push_back(rect);
	if (fDirty.size() > 64) {
		// Many small rectangles: present their bounding box instead.
		BRect all = fDirty.front();
		for (const BRect& r : fDirty)
			all = all | r;
		fDirty.assign(1, all);
	}
}

void BWindow::DrawPending()
{
	if (fOffscreen || fInvalid.CountRects() == 0)
		return;
	BRegion update = fInvalid;
	fInvalid.MakeEmpty();
	for (BView* child : fChildren)
		child->DrawTree(update);
	for (int32 i = 0; i < update.CountRects(); i++)
		NoteDrawn(update.RectAt(i));
}

void BWindow::PresentDirty()
{
	if (fDirty.empty())
		return;
	if (fPeer && !IsHidden())
		fPeer->Present(fBuffer.data(), fBufferWidth, fBufferHeight, fBufferWidth * 4, fDirty);
	fDirty.clear();
}

void BWindow::UpdateIfNeeded()
{
	if (fOffscreen) {
		StoreOffscreen();
		return;
	}
	SendGeometry();
	if (!IsHidden())
		DrawPending();
	PresentDirty();
	SendWidgets();
}

void BWindow::Sync() const
{
	const_cast<BWindow*>(this)->UpdateIfNeeded();
}

void BWindow::Flush() const
{
	const_cast<BWindow*>(this)->UpdateIfNeeded();
}

void BWindow::LoadOffscreen()
{
	fDirty.clear();
	if (fOffscreenCopy == nullptr || fBitmap == nullptr)
		return;
	// A painter of its own: the window's may be in the middle of a view's drawing state.
	kit::Painter loader;
	if (loader.SetSurface(fOffscreenCopy.get()) != B_OK)
		return;
	loader.SetDrawingMode(B_OP_COPY);
	const BRect pixels(0, 0, float(fBitmap->Width() - 1), float(fBitmap->Height() - 1));
	loader.DrawBitmap(fBitmap, pixels, pixels);
}

void BWindow::StoreOffscreen()
{
	if (fOffscreenCopy != nullptr && fBitmap != nullptr) {
		const auto* surface = static_cast<const uint8*>(fOffscreenCopy->Bits());
		for (const BRect& rect : fDirty)
			kit::StorePixels(surface, fOffscreenCopy->BytesPerRow(), BRegion::ToClipping(rect),
			                 fBitmap);
	}
	fDirty.clear();
}

// BWindow's back buffer and what happens after every message: the invalid area is drawn by the
// views, and the rectangles drawn since the last time are presented through the display peer.
// The buffer is in device pixels at the window's ratio; the invalid area and what views report as
// drawn are in window units until they are presented.
#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "Bitmap.h"
#include "DisplayServer.h"
#include "Painter.h"
#include "PixelStore.h"
#include "View.h"
#include "Window.h"

namespace
{

// The back buffer never grows past this many device pixels a side; a window larger than that
// (only possible far beyond any screen) shows nothing past it.
constexpr int32 kMaxBufferSide = 8192;

// A ratio the buffer can be made at: what the display reports, within what the painter maps.
float UsableRatio(float ratio)
{
	if (std::isnan(ratio) || ratio <= 0 || ratio > kit::Painter::kMaxRatio)
		return 1.0f;
	return ratio;
}

// Whole window units from a coordinate, clamped far inside int32.
int32 Unit(float v)
{
	return int32(std::clamp(std::floor(double(v)), -1073741824.0, 1073741824.0));
}

} // namespace

void BWindow::FollowDevicePixelRatio(bool quiet)
{
	if (fOffscreen || !fPeer)
		return;
	const float ratio = UsableRatio(fPeer->DevicePixelRatio());
	if (ratio == fRatio)
		return;
	fRatio = ratio;
	if (fPainter)
		AllocateBuffer(); // made anew at the ratio, all invalid
	if (!quiet)
		DevicePixelRatioChanged(ratio);
}

void BWindow::AllocateBuffer()
{
	if (fOffscreen)
		return;
	// The buffer's device size: the device pixels of the units 0 to Width() (a window of
	// fractional size has as many units as the integer part says, as ever).
	auto lastUnit = [](float side) {
		return std::isnan(side) ? 0 : int32(std::clamp(side, 0.0f, 65536.0f));
	};
	clipping_rect device = kit::Painter::DeviceRect(
	    {0, 0, lastUnit(fFrame.Width()), lastUnit(fFrame.Height())}, fRatio);
	int32 width = std::clamp(device.right + 1, 1, kMaxBufferSide);
	int32 height = std::clamp(device.bottom + 1, 1, kMaxBufferSide);
	if (width == fBufferWidth && height == fBufferHeight && fPainter &&
	    fPainter->DeviceRatio() == fRatio)
		return;
	fBufferWidth = width;
	fBufferHeight = height;
	fBuffer.assign(size_t(width) * size_t(height) * 4, 0xff);
	fPainter = std::make_unique<kit::Painter>(fBuffer.data(), width, height, width * 4);
	fPainter->SetDeviceRatio(fRatio);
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
	if (!rect.IsValid())
		return;
	// The device pixels of the window units the rectangle touches (the units from floor(left) to
	// floor(right)).
	clipping_rect device = kit::Painter::DeviceRect(
	    {Unit(rect.left), Unit(rect.top), Unit(rect.right), Unit(rect.bottom)}, fRatio);
	device.left = std::max(device.left, 0);
	device.top = std::max(device.top, 0);
	device.right = std::min(device.right, fBufferWidth - 1);
	device.bottom = std::min(device.bottom, fBufferHeight - 1);
	if (device.left > device.right || device.top > device.bottom)
		return;
	fDirty.push_back(
	    BRect(float(device.left), float(device.top), float(device.right), float(device.bottom)));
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
		fPeer->Present(fBuffer.data(), fBufferWidth, fBufferHeight, fBufferWidth * 4, fRatio,
		               fDirty);
	fDirty.clear();
}

void BWindow::UpdateIfNeeded()
{
	if (fOffscreen) {
		StoreOffscreen();
		return;
	}
	SendGeometry();
	FollowDevicePixelRatio();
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

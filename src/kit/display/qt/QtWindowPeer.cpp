/*
 * Turns a window's calls into closures posted to the display server, each capturing its arguments
 * by value and looking up the widget in the shared state only when it runs. The constructor posts
 * the widget's creation and Close its removal, so calls in between count on closures running in
 * the order posted. Present and GetMouse also work on the shared state directly, under its lock.
 * The closures hold that state by shared_ptr, so it outlives a peer destroyed while some are still
 * queued.
 */
#include "QtWindowPeer.h"

#include <QRegion>
#include <cstring>

#include "KitWindowWidget.h"
#include "Message.h"
#include "QtDisplayServer.h"
#include "QtDragDrop.h"

namespace kit
{

namespace
{
std::atomic<float> gScreenRatio{0};
} // namespace

float LastScreenRatio()
{
	return gScreenRatio.load();
}

void NoteScreenRatio(float ratio)
{
	gScreenRatio.store(ratio);
}

void WindowShared::Send(BMessage* message)
{
	BMessenger to;
	{
		std::lock_guard<std::mutex> l(lock);
		if (closed)
			return;
		// Copied out so that the send runs with the leaf lock released. A Close that comes after
		// this point does not stop the message.
		to = target;
	}
	to.SendMessage(message);
}

QtWindowPeer::QtWindowPeer(QtDisplayServer* server, const WindowParams& params)
    : fServer(server), fShared(std::make_shared<WindowShared>())
{
	fShared->target = params.target;
	fShared->ratio = LastScreenRatio();
	// Captured as a local: capturing the member would capture `this`, and the peer may be gone
	// when the closure runs.
	std::shared_ptr<WindowShared> shared = fShared;
	WindowParams copy = params;
	fServer->Post([server, shared, copy] {
		auto* widget = new KitWindowWidget(shared, copy);
		shared->widget = widget;
		server->RegisterWidget(copy.target, widget);
	});
}

QtWindowPeer::~QtWindowPeer()
{
	Close();
}

void QtWindowPeer::OnWidget(const std::function<void(KitWindowWidget*)>& change)
{
	std::shared_ptr<WindowShared> shared = fShared;
	fServer->Post([shared, change] {
		// Tested when the closure runs, not when it is posted: a call that arrives after the
		// widget's removal is dropped silently.
		if (shared->widget != nullptr)
			change(shared->widget);
	});
}

void QtWindowPeer::SetTitle(const char* title)
{
	// Converted before posting, since the caller's string need not last until the closure runs.
	// Null gives an empty title.
	QString text = QString::fromUtf8(title != nullptr ? title : "");
	OnWidget([text](KitWindowWidget* w) { w->setWindowTitle(text); });
}

void QtWindowPeer::SetFrame(BRect frame)
{
	OnWidget([frame](KitWindowWidget* w) { w->ApplyFrame(frame); });
}

void QtWindowPeer::SetLookFeelFlags(window_look look, window_feel feel, uint32 flags)
{
	OnWidget([look, feel, flags](KitWindowWidget* w) { w->ApplyLookFeelFlags(look, feel, flags); });
}

void QtWindowPeer::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	OnWidget(
	    [=](KitWindowWidget* w) { w->ApplySizeLimits(minWidth, maxWidth, minHeight, maxHeight); });
}

void QtWindowPeer::AddToSubset(const BMessenger& owner)
{
	QtDisplayServer* server = fServer;
	OnWidget([server, owner](KitWindowWidget* w) { w->ApplySubset(server->WidgetFor(owner)); });
}

void QtWindowPeer::Show()
{
	OnWidget([](KitWindowWidget* w) { w->ShowWindow(); });
}

void QtWindowPeer::Hide()
{
	OnWidget([](KitWindowWidget* w) { w->hide(); });
}

void QtWindowPeer::Activate(bool active)
{
	OnWidget([active](KitWindowWidget* w) {
		if (active) {
			w->raise();
			w->activateWindow();
		}
	});
}

void QtWindowPeer::SetFullScreen(bool fullScreen, BRect visible)
{
	OnWidget(
	    [fullScreen, visible](KitWindowWidget* w) { w->ApplyFullScreen(fullScreen, visible); });
}

float QtWindowPeer::DevicePixelRatio()
{
	return fShared->ratio.load();
}

void QtWindowPeer::Present(const uint8* bits, int32 width, int32 height, int32 bytesPerRow,
                           float ratio, const std::vector<BRect>& dirty)
{
	QRegion region; // device pixels
	{
		std::lock_guard<std::mutex> l(fShared->lock);
		QImage& front = fShared->front;
		// A fresh image is white and only the dirty rectangles are copied into it, so after a
		// change of size or ratio the caller has to pass the whole content as dirty.
		if (front.width() != width || front.height() != height || fShared->frontRatio != ratio) {
			front = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
			front.fill(Qt::white);
			fShared->frontRatio = ratio;
		}
		for (const BRect& r : dirty) {
			// BRect edges are inclusive. With a 640 x 480 image, (-5, 10, 700, 20) is clipped to
			// (0, 10, 639, 20): 11 rows of 640 pixels, 2560 bytes each.
			int32 left = std::max(0, int32(r.left)), top = std::max(0, int32(r.top));
			int32 right = std::min(width - 1, int32(r.right));
			int32 bottom = std::min(height - 1, int32(r.bottom));
			if (left > right || top > bottom)
				continue;
			for (int32 y = top; y <= bottom; y++) {
				uint8* dst = front.scanLine(y) + size_t(left) * 4;
				const uint8* src = bits + size_t(y) * size_t(bytesPerRow) + size_t(left) * 4;
				// The painter keeps B_RGB32 alpha at 255: opaque premultiplied pixels, which the
				// backing store takes without a conversion pass.
				std::memcpy(dst, src, size_t(right - left + 1) * 4);
			}
			region += QRect(left, top, right - left + 1, bottom - top + 1);
		}
	}
	OnWidget([region, ratio](KitWindowWidget* w) { w->RepaintContent(region, ratio); });
}

void QtWindowPeer::SetWidgets(const std::vector<WidgetState>& widgets)
{
	OnWidget([widgets](KitWindowWidget* w) { w->ApplyWidgets(widgets); });
}

void QtWindowPeer::GetMouse(BPoint* where, uint32* buttons)
{
	std::lock_guard<std::mutex> l(fShared->lock);
	if (where != nullptr)
		*where = fShared->pointer;
	if (buttons != nullptr)
		*buttons = fShared->buttons;
}

void QtWindowPeer::StartDrag(const DragParams& drag)
{
	OnWidget([drag](KitWindowWidget* w) { RunDrag(w, drag); });
}

void QtWindowPeer::Close()
{
	{
		// Testing and setting the flag under one lock lets only the first call post the removal,
		// so the destructor may call Close again. Send stops delivering from here on, before the
		// widget is gone.
		std::lock_guard<std::mutex> l(fShared->lock);
		if (fShared->closed)
			return;
		fShared->closed = true;
	}
	std::shared_ptr<WindowShared> shared = fShared;
	QtDisplayServer* server = fServer;
	fServer->Post([shared, server] {
		if (shared->widget != nullptr) {
			// Unregistered first, so that WidgetFor no longer finds a widget due for deletion.
			// deleteLater leaves the deletion to the event loop, and the null pointer turns
			// closures still queued into no-ops.
			server->UnregisterWidget(shared->widget);
			shared->widget->deleteLater();
			shared->widget = nullptr;
		}
	});
}

} // namespace kit

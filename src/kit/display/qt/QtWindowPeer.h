// QtWindowPeer: a window's side of the Qt display, used by the window's thread. It copies dirty
// rectangles of the back buffer into the shared front buffer under a short lock and asks the
// main thread to repaint just them; every other call becomes a closure for the main thread.
//
// WindowShared is what the peer and the main thread's widget share: the front buffer (device
// pixels, at the ratio the window presented it at), the pointer and the messenger to the window,
// under one leaf mutex, and the device pixel ratio the window is shown at (atomic: the main thread
// writes it, the window's thread reads it). `widget` is touched on the main thread only.
#pragma once

#include <QImage>
#include <atomic>
#include <memory>
#include <mutex>

#include "DisplayServer.h"

namespace kit
{

class KitWindowWidget;
class QtDisplayServer;

struct WindowShared {
	std::mutex lock; // leaf
	QImage front;    // the window's content: B_RGB32 bytes (opaque), as Format_ARGB32_Premultiplied
	float frontRatio = 1; // device pixels per unit of `front`
	BPoint pointer;       // window coordinates
	uint32 buttons = 0;
	BMessenger target;
	bool closed = false;
	KitWindowWidget* widget = nullptr; // main thread only
	// Where the window is shown (0: not known yet). Not under `lock`.
	std::atomic<float> ratio{0};

	// Posts to the window unless it has gone (any thread).
	void Send(BMessage* message);
};

// The ratio of the screen the last window was shown on (0 before any): a new window's best guess
// until its own widget knows (any thread). NoteScreenRatio: main thread.
float LastScreenRatio();
void NoteScreenRatio(float ratio);

class QtWindowPeer : public WindowPeer
{
public:
	QtWindowPeer(QtDisplayServer* server, const WindowParams& params);
	~QtWindowPeer() override;

	void SetTitle(const char* title) override;
	void SetFrame(BRect frame) override;
	void SetLookFeelFlags(window_look look, window_feel feel, uint32 flags) override;
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
	void SetWorkspaces(uint32 workspaces) override {}
	void AddToSubset(const BMessenger& owner) override;
	void Show() override;
	void Hide() override;
	void Activate(bool active) override;
	void SetFullScreen(bool fullScreen, BRect visible) override;
	void Present(const uint8* bits, int32 width, int32 height, int32 bytesPerRow, float ratio,
	             const std::vector<BRect>& dirty) override;
	float DevicePixelRatio() override;
	void SetWidgets(const std::vector<WidgetState>& widgets) override;
	void GetMouse(BPoint* where, uint32* buttons) override;
	void StartDrag(const DragParams& drag) override;
	void Close() override;

private:
	// Runs `change` on the main thread with the widget, if it still exists.
	void OnWidget(const std::function<void(KitWindowWidget*)>& change);

	QtDisplayServer* fServer;
	std::shared_ptr<WindowShared> fShared;
};

} // namespace kit

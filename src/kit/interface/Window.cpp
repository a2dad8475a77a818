#include "Window.h"

#include "Application.h"

namespace {

window_look LookFor(window_type type)
{
	switch (type) {
	case B_DOCUMENT_WINDOW: return B_DOCUMENT_WINDOW_LOOK;
	case B_MODAL_WINDOW: return B_MODAL_WINDOW_LOOK;
	case B_BORDERED_WINDOW: return B_BORDERED_WINDOW_LOOK;
	case B_FLOATING_WINDOW: return B_FLOATING_WINDOW_LOOK;
	case B_UNTYPED_WINDOW:
	case B_TITLED_WINDOW:
	default: return B_TITLED_WINDOW_LOOK;
	}
}

window_feel FeelFor(window_type type)
{
	switch (type) {
	case B_MODAL_WINDOW: return B_MODAL_APP_WINDOW_FEEL;
	case B_FLOATING_WINDOW: return B_FLOATING_APP_WINDOW_FEEL;
	default: return B_NORMAL_WINDOW_FEEL;
	}
}

std::string ThreadName(const char* title)
{
	std::string name = "w>";
	name += title != nullptr ? title : "";
	return name;
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
	: BLooper(ThreadName(title).c_str(), B_DISPLAY_PRIORITY)
{
	Init(frame, title, LookFor(type), FeelFor(type), flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspace)
	: BLooper(ThreadName(title).c_str(), B_DISPLAY_PRIORITY)
{
	Init(frame, title, look, feel, flags, workspace);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspace)
{
	fFrame = frame;
	fTitle = title != nullptr ? title : "";
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspace;
	if (be_app != nullptr)
		be_app->RegisterWindow(this);
}

BWindow::~BWindow()
{
	if (be_app != nullptr)
		be_app->UnregisterWindow(this);
}

void BWindow::Show()
{
	fShowLevel--;
	if (!fRunning) {
		fRunning = true;
		Run();
	}
}

void BWindow::Hide() { fShowLevel++; }

void BWindow::Quit()
{
	// Leave the application's list before the object goes, so nobody asks a dying window.
	if (be_app != nullptr)
		be_app->UnregisterWindow(this);
	BLooper::Quit();
}

void BWindow::MoveTo(BPoint where) { fFrame.OffsetTo(where); }

void BWindow::ResizeTo(float width, float height)
{
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
}

void BWindow::SetTitle(const char* title) { fTitle = title != nullptr ? title : ""; }

status_t BWindow::SetFlags(uint32 flags)
{
	fFlags = flags;
	return B_OK;
}

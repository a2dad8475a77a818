// The document window's sizing: the one resize to its image, the fit modes' menu states and
// full-screen mode.
#include <algorithm>

#include "Bitmap.h"
#include "InterfaceDefs.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "PictraWindow.h"
#include "Screen.h"

namespace
{

// The margin kept between the window and the screen's right and bottom edges.
constexpr float kScreenMargin = 5;

} // namespace

void PictraWindow::WindowRedimension(const BBitmap* bitmap)
{
	BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	if (screen.right == 0)
		return; // no usable screen
	// The image at 1:1, the vertical scroll bar beside it, the menu bar above and the row of the
	// horizontal scroll bar and the status bar below.
	BRect image = bitmap->Bounds();
	float width = image.Width() + B_V_SCROLL_BAR_WIDTH;
	float height = image.Height() + B_H_SCROLL_BAR_HEIGHT + fBar->Frame().Height() + 1;

	BRect frame = Frame();
	float maxWidth = screen.Width() + 1 - kScreenMargin - frame.left;
	float maxHeight = screen.Height() + 1 - kScreenMargin - frame.top;
	float minWidthLimit, maxWidthLimit, minHeightLimit, maxHeightLimit;
	GetSizeLimits(&minWidthLimit, &maxWidthLimit, &minHeightLimit, &maxHeightLimit);
	maxWidth = std::min(maxWidth, maxWidthLimit);
	maxHeight = std::min(maxHeight, maxHeightLimit);
	// The screen wins over the minimum size.
	width = std::min(std::max(width, minWidthLimit), maxWidth);
	height = std::min(std::max(height, minHeightLimit), maxHeight);
	ResizeTo(width, height);
}

void PictraWindow::ResizeToWindow(Fit fit, uint32 code)
{
	bool on = false;
	if (BMenuItem* item = fBar->FindItem(code)) {
		on = !item->IsMarked();
		item->SetMarked(on);
	}
	if (fit == Fit::kShrink)
		fImageView->SetShrinkToBounds(on);
	else
		fImageView->SetZoomToBounds(on);
	// The zoom commands mean nothing while the image is fitted.
	UpdateMenuStates(fBar);
}

void PictraWindow::ToggleFullScreen()
{
	fFullScreen = !fFullScreen;
	BRect frame;
	if (fFullScreen) {
		fWindowFrame = Frame();
		// The screen, grown so that the menu bar above and the scroll bars and status bar below
		// and to the right, and the window's border, all lie outside it: only the image view
		// covers the screen.
		frame = BScreen(B_MAIN_SCREEN_ID).Frame();
		frame.top -= fBar->Bounds().Height() + 1;
		frame.right += B_V_SCROLL_BAR_WIDTH;
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
		frame.InsetBy(-1, -1);
		SetFlags(Flags() | B_NOT_MOVABLE | B_NOT_RESIZABLE);
		fImageView->SetAlignment(B_ALIGN_CENTER, B_ALIGN_MIDDLE);
	} else {
		frame = fWindowFrame;
		SetFlags(Flags() & ~(B_NOT_MOVABLE | B_NOT_RESIZABLE));
		fImageView->SetAlignment(B_ALIGN_LEFT, B_ALIGN_TOP);
	}
	fImageView->SetBorder(!fFullScreen);
	fImageView->SetShowCaption(fFullScreen && fShowCaption);
	MoveTo(frame.left, frame.top);
	ResizeTo(frame.Width(), frame.Height());
}

void PictraWindow::FrameResized(float width, float height)
{
	// The views follow the window through their resizing modes; the image view relayouts in its
	// own FrameResized.
}

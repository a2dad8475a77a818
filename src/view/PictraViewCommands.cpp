// Commands the view takes itself: the wheel, the scaler's completion, drops and the answers to
// its drags (PictraViewDragDrop.cpp), its keys and the pop-up menu with the window's View menu.
#include "AppDefs.h"
#include "Menu.h"
#include "MenuItem.h"
#include "Message.h"
#include "Messenger.h"
#include "PictraMessages.h"
#include "PictraView.h"
#include "PictraViewOwner.h"
#include "PopUpMenu.h"
#include "Window.h"

namespace
{
constexpr float kKeyScrollStep = 10.0f;
} // namespace

void PictraView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_MOUSE_WHEEL_CHANGED:
		MouseWheelChanged(message);
		break;
	case kMsgScalerDone:
		// The next Draw picks up the scaler's result.
		Invalidate();
		break;
	case B_SIMPLE_DATA:
		// Only a drop: the selection of another window of this program.
		if (message->WasDropped())
			HandleSelectionDrop(message);
		break;
	case B_COPY_TARGET:
		HandleDrop(message);
		break;
	case kMsgSelectionBitmap:
		ReplySelectionBitmap(message);
		break;
	case kMsgLoadProgress:
	case kMsgLoadDone:
		LoadMessage(message);
		break;
	default:
		BView::MessageReceived(message);
		break;
	}
}

const std::vector<PictraView::ViewKey>& PictraView::Keys()
{
	static const std::vector<ViewKey> keys = {
	    {B_BACKSPACE, "the previous image file", &PictraView::PreviousFileKey},
	    {B_ENTER, "the next image file", &PictraView::NextFileKey},
	    {B_SPACE, "the next image file", &PictraView::NextFileKey},
	    {B_ESCAPE, "stops the slide show and clears the selection", &PictraView::EscapeKey},
	    {B_LEFT_ARROW, "scrolls left", &PictraView::ScrollLeftKey},
	    {B_RIGHT_ARROW, "scrolls right", &PictraView::ScrollRightKey},
	    {B_UP_ARROW, "scrolls up", &PictraView::ScrollUpKey},
	    {B_DOWN_ARROW, "scrolls down", &PictraView::ScrollDownKey},
	};
	return keys;
}

void PictraView::KeyDown(const char* bytes, int32 numBytes)
{
	// Single-byte keys only; the modifiers are not looked at (Shift+Space is Space).
	if (numBytes != 1)
		return;
	for (const ViewKey& key : Keys()) {
		if (key.key == bytes[0]) {
			(this->*key.action)();
			return;
		}
	}
}

void PictraView::PreviousFileKey()
{
	if (MayReplaceImage())
		StepFile(Direction::kPrevious, From::kCurrent, AtEnd::kStop);
}

void PictraView::NextFileKey()
{
	if (MayReplaceImage())
		StepFile(Direction::kNext, From::kCurrent, AtEnd::kStop);
}

void PictraView::EscapeKey()
{
	// The window owns the slide show's menu mark, so it is the one to stop it.
	if (fSlideShow)
		BMessenger(Window()).SendMessage(kMsgSlideShow);
	ClearSelection();
}

void PictraView::ScrollLeftKey()
{
	ScrollRestrictedBy(-kKeyScrollStep, 0);
}

void PictraView::ScrollRightKey()
{
	ScrollRestrictedBy(kKeyScrollStep, 0);
}

void PictraView::ScrollUpKey()
{
	ScrollRestrictedBy(0, -kKeyScrollStep);
}

void PictraView::ScrollDownKey()
{
	ScrollRestrictedBy(0, kKeyScrollStep);
}

bool PictraView::MayReplaceImage()
{
	auto* owner = dynamic_cast<PictraViewOwner*>(Window());
	if (owner == nullptr || owner->ClosePrompt())
		return true;
	// The edited image stays. A slide show stops on it rather than asking again at every slide;
	// the window owns its menu mark, so it is the one to stop it.
	if (fSlideShow)
		BMessenger(Window()).SendMessage(kMsgSlideShow);
	return false;
}

void PictraView::ShowPopUpMenu(BPoint screenWhere)
{
	auto* menu = new BPopUpMenu("PopUpMenu", true, true, B_ITEMS_IN_COLUMN);
	menu->SetAsyncAutoDestruct(true);
	menu->SetRadioMode(false);
	// The View menu's items keep the window as their target.
	if (auto* owner = dynamic_cast<PictraViewOwner*>(Window()); owner != nullptr)
		owner->BuildViewMenu(menu);
	menu->AddSeparatorItem();
	menu->AddItem(new BMenuItem("Cancel", nullptr));
	menu->Go(screenWhere - BPoint(10, 10), true, false, true);
}

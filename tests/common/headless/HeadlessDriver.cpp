/*
 * Plays the user and the rest of the desktop for a HeadlessServer: it reads the server's records
 * of windows, menus, widgets, pop-ups, dialogs and drags, and sends windows the messages that
 * input on a display would cause. The shared state is guarded by the server's fLock, a plain mutex
 * that one thread cannot take twice, so methods copy what they need under it and send messages or
 * run callbacks after releasing it. Clicks, keys and menu choices are posted and not waited for; a
 * test uses WaitFor to see their effect. Dialogs are answered ahead by the Script methods or while
 * open by the Answer methods.
 */
#include "HeadlessDriver.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "AppDefs.h"
#include "DragOffer.h"
#include "InterfaceDefs.h"
#include "LooperCore.h"
#include "Message.h"
#include "MessengerAccess.h"
#include "OS.h"

namespace
{

// Searches depth first, an item before its own submenu, and returns the first match. The result
// points into `menu`, so it is good only while that menu is unchanged; callers copy from it before
// they release the lock.
const kit::MenuState::Item* FindByCommand(const kit::MenuState& menu, uint32 command)
{
	for (const auto& item : menu.items) {
		// Command 0 stands for an item without a message, so asking for 0 finds nothing rather
		// than the first such item.
		if (!item.separator && item.command == command && command != 0)
			return &item;
		if (item.submenu != nullptr) {
			if (const auto* found = FindByCommand(*item.submenu, command))
				return found;
		}
	}
	return nullptr;
}

// Splits "File/Open" into its labels.
std::vector<std::string> SplitPath(const char* path)
{
	// There is one label more than there are slashes: "File/Open" gives "File" and "Open", and an
	// empty path gives one empty label. A label that itself contains a slash cannot be named.
	std::vector<std::string> parts;
	std::string current;
	for (const char* p = path; *p != '\0'; p++) {
		if (*p == '/') {
			parts.push_back(current);
			current.clear();
		} else {
			current += *p;
		}
	}
	parts.push_back(current);
	return parts;
}

// The item at `path` below the top-level menus; `opened` collects the menus passed on the way.
const kit::MenuState::Item* FindByPath(const std::vector<kit::MenuState>& menus,
                                       const std::vector<std::string>& path,
                                       std::vector<const kit::MenuState*>* opened)
{
	// The first label names a menu and not an item, so a path to an item needs at least two.
	if (path.size() < 2)
		return nullptr;
	const kit::MenuState* menu = nullptr;
	for (const auto& m : menus)
		if (m.title == path[0]) {
			menu = &m;
			break;
		}
	// For "File/Recent/a.png", i = 1 finds "Recent" in the menu "File" and steps into its submenu,
	// and i = 2 finds "a.png" there and returns it. An item without a submenu in mid-path leaves
	// `menu` null, which ends the loop with nothing found.
	for (size_t i = 1; menu != nullptr && i < path.size(); i++) {
		if (opened != nullptr)
			opened->push_back(menu);
		const kit::MenuState::Item* found = nullptr;
		for (const auto& item : menu->items)
			if (!item.separator && item.label == path[i]) {
				found = &item;
				break;
			}
		if (found == nullptr)
			return nullptr;
		if (i + 1 == path.size())
			return found;
		menu = found->submenu.get();
	}
	return nullptr;
}

} // namespace

// The server is used through this pointer by nearly every method, so it has to live as long as the
// driver is in use.
HeadlessDriver::HeadlessDriver(HeadlessServer* server) : fServer(server) {}

void HeadlessDriver::SetScreenSize(int32 width, int32 height)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	// A BRect includes its right and bottom edges, hence the - 1: a screen 1920 wide runs from 0
	// to 1919.
	fServer->fScreen = BRect(0, 0, float(width - 1), float(height - 1));
}

void HeadlessDriver::SetDevicePixelRatio(float ratio)
{
	// The targets are gathered under the lock and told after it is released, so no message is sent
	// with the lock held.
	std::vector<BMessenger> windows;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		// Setting the ratio it already has sends no messages, so a test must not wait for one
		// then.
		if (fServer->fRatio == ratio)
			return;
		fServer->fRatio = ratio;
		for (const auto& [id, record] : fServer->fWindows)
			if (!record.info.closed)
				windows.push_back(record.info.target);
	}
	for (const BMessenger& window : windows) {
		BMessage message(kit::kMsgDevicePixelRatio);
		message.AddFloat("ratio", ratio);
		window.SendMessage(&message);
	}
}

float HeadlessDriver::DevicePixelRatio()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	return fServer->fRatio;
}

std::vector<int32> HeadlessDriver::Windows()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	std::vector<int32> ids;
	for (const auto& [id, record] : fServer->fWindows)
		if (!record.info.closed)
			ids.push_back(id);
	return ids;
}

// Copies the record's info out, so the caller holds a snapshot that later changes do not reach. It
// makes no check of `closed` itself, unlike the searches below; callers look at info->closed.
bool HeadlessDriver::GetWindow(int32 id, HeadlessServer::WindowInfo* info)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	HeadlessServer::WindowRecord* record = fServer->RecordLocked(id);
	if (record == nullptr)
		return false;
	*info = record->info;
	return true;
}

// Closed windows are passed over, so a title used again finds the open window. With several open
// ones of the same title the first in the order of fWindows wins; -1 means none.
int32 HeadlessDriver::FindWindow(const char* title)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	for (const auto& [id, record] : fServer->fWindows)
		if (!record.info.closed && record.info.title == title)
			return id;
	return -1;
}

int32 HeadlessDriver::WindowFor(const BMessenger& target)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	for (const auto& [id, record] : fServer->fWindows)
		if (!record.info.closed && record.info.target == target)
			return id;
	return -1;
}

// Copies the window's front buffer with its size under one lock, so that pixels and dimensions
// belong together. The three outputs are left untouched when the window is unknown.
bool HeadlessDriver::Capture(int32 window, std::vector<uint32>* pixels, int32* width, int32* height)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
	if (record == nullptr)
		return false;
	*pixels = record->front;
	*width = record->frontWidth;
	*height = record->frontHeight;
	return true;
}

rgb_color HeadlessDriver::PixelAt(int32 window, int32 x, int32 y)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
	// A point outside the front buffer, or an unknown window, reads as transparent black, which a
	// caller cannot tell from a pixel that really is 0.
	if (record == nullptr || x < 0 || y < 0 || x >= record->frontWidth || y >= record->frontHeight)
		return make_color(0, 0, 0, 0);
	// Rows lie one after another without padding, and a pixel is 0xAARRGGBB: 0xFF102030 comes back
	// as red 16, green 32, blue 48, alpha 255.
	uint32 w = record->front[size_t(y) * size_t(record->frontWidth) + size_t(x)];
	return make_color(uint8(w >> 16), uint8(w >> 8), uint8(w), uint8(w >> 24));
}

// Takes over `message` and deletes it whether or not it was sent. A window that is unknown or
// closed leaves `target` invalid and the message is dropped silently, so callers that return true
// after Post do not promise delivery.
void HeadlessDriver::Post(int32 window, BMessage* message)
{
	BMessenger target;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
		if (record != nullptr && !record->info.closed)
			target = record->info.target;
	}
	if (target.IsValid())
		target.SendMessage(message);
	delete message;
}

void HeadlessDriver::SetModifiers(uint32 modifiers)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	fServer->fModifiers = modifiers;
}

// Builds the fields common to the mouse messages; the caller owns the result and normally hands it
// to Post. It takes the lock itself, so it must be called without it. The button state comes from
// fButtons, which therefore has to be set before the call.
BMessage* HeadlessDriver::MouseMessage(uint32 what, int32 window, BPoint where)
{
	auto* message = new BMessage(what);
	uint32 buttons, mods;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
		// The pointer is kept in screen coordinates while the message carries window ones: (10,
		// 20) in a window whose frame starts at (100, 50) puts the pointer at (110, 70).
		if (record != nullptr)
			fServer->fPointer = where + record->info.frame.LeftTop();
		buttons = fServer->fButtons;
		mods = fServer->fModifiers;
	}
	message->AddPoint("where", where);
	message->AddInt32("buttons", int32(buttons));
	message->AddInt32("modifiers", int32(mods));
	message->AddInt64("when", system_time());
	return message;
}

void HeadlessDriver::MouseDown(int32 window, BPoint where, uint32 buttons, int32 clicks)
{
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		// Set before MouseMessage, which copies fButtons into the message. The value stays until a
		// release, so moves in between report the button as held.
		fServer->fButtons = buttons;
	}
	BMessage* message = MouseMessage(B_MOUSE_DOWN, window, where);
	message->AddInt32("clicks", clicks);
	Post(window, message);
}

void HeadlessDriver::MouseMoved(int32 window, BPoint where)
{
	Post(window, MouseMessage(B_MOUSE_MOVED, window, where));
}

// An ordinary release clears the buttons first, so that the message reports none held. During a
// drag that is left to DropDrag, which sends the source window its own mouse up; a second one must
// not follow, hence the early return.
void HeadlessDriver::MouseUp(int32 window, BPoint where)
{
	bool dragging;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		dragging = fServer->fDrag.active;
		if (!dragging)
			fServer->fButtons = 0;
	}
	// The release that ends a drag drops it there, as on a display.
	if (dragging && DropDrag(window, where))
		return;
	Post(window, MouseMessage(B_MOUSE_UP, window, where));
}

// Sends a key down and then a key up for the same key, both with `mods` in the message.
void HeadlessDriver::KeyDown(int32 window, const char* bytes, uint32 mods)
{
	for (uint32 what : {uint32(B_KEY_DOWN), uint32(B_KEY_UP)}) {
		auto* message = new BMessage(what);
		message->AddString("bytes", bytes);
		// One "byte" entry for each byte of the character: a two-byte UTF-8 character such as C3
		// A9 adds two, and raw_char below is the first of them, 195.
		for (const char* p = bytes; *p != '\0'; p++)
			message->AddInt8("byte", int8(*p));
		message->AddInt32("raw_char", int32(uint8(bytes[0])));
		message->AddInt32("key", 0);
		message->AddInt32("modifiers", int32(mods));
		message->AddInt64("when", system_time());
		{
			std::lock_guard<std::mutex> lock(fServer->fLock);
			// The shared modifiers hold `mods` for the press and go back to 0 for the release, so
			// a value given to SetModifiers does not outlast a KeyDown.
			fServer->fModifiers = what == B_KEY_DOWN ? mods : 0;
		}
		Post(window, message);
	}
}

void HeadlessDriver::Wheel(int32 window, BPoint where, float dx, float dy)
{
	BMessage* message = MouseMessage(B_MOUSE_WHEEL_CHANGED, window, where);
	message->AddFloat("be:wheel_delta_x", dx);
	message->AddFloat("be:wheel_delta_y", dy);
	Post(window, message);
}

// Only asks the window to quit, as a click on the close box does; the window decides, so the test
// has to wait before it counts it as closed.
void HeadlessDriver::CloseBox(int32 window)
{
	Post(window, new BMessage(B_QUIT_REQUESTED));
}

// Does nothing for a window that may not be resized. The new size is only reported in a message;
// the record's frame is not changed here.
void HeadlessDriver::UserResize(int32 window, float width, float height)
{
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
		if (record == nullptr || (record->info.flags & B_NOT_RESIZABLE) != 0)
			return;
		const HeadlessServer::WindowInfo& info = record->info;
		// A maximum of 0 or less means that this dimension is not limited and the size goes out as
		// given. With limits of 200 and 800, a width of 1000 is sent as 800 and one of 50 as 200.
		if (info.maxWidth > 0)
			width = std::clamp(width, info.minWidth, info.maxWidth);
		if (info.maxHeight > 0)
			height = std::clamp(height, info.minHeight, info.maxHeight);
	}
	auto* message = new BMessage(B_WINDOW_RESIZED);
	message->AddFloat("width", width);
	message->AddFloat("height", height);
	Post(window, message);
}

// Like UserResize, reports the new place to the window and leaves the record alone; a window
// flagged as not movable gets no message.
void HeadlessDriver::UserMove(int32 window, BPoint leftTop)
{
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
		if (record == nullptr || (record->info.flags & B_NOT_MOVABLE) != 0)
			return;
	}
	auto* message = new BMessage(B_WINDOW_MOVED);
	message->AddPoint("where", leftTop);
	Post(window, message);
}

void HeadlessDriver::SetActive(int32 window, bool active)
{
	auto* message = new BMessage(B_WINDOW_ACTIVATED);
	message->AddBool("active", active);
	Post(window, message);
}

void HeadlessDriver::SetMinimized(int32 window, bool minimized)
{
	auto* message = new BMessage(B_MINIMIZE);
	message->AddBool("minimize", minimized);
	Post(window, message);
}

// Looks through the window's menu bars only; pop-ups are kept apart and reached through PopUpAt.
// The item is copied while the lock is held, because the match points into the server's record.
bool HeadlessDriver::FindMenuItem(int32 window, uint32 command, kit::MenuState::Item* item)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
	if (record == nullptr)
		return false;
	for (const auto& widget : record->info.widgets) {
		if (widget.kind != kit::kWidgetMenuBar)
			continue;
		for (const auto& menu : widget.menus)
			if (const auto* found = FindByCommand(menu, command)) {
				*item = *found;
				return true;
			}
	}
	return false;
}

bool HeadlessDriver::FindMenuItem(int32 window, const char* path, kit::MenuState::Item* item)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
	if (record == nullptr)
		return false;
	auto parts = SplitPath(path);
	for (const auto& widget : record->info.widgets) {
		if (widget.kind != kit::kWidgetMenuBar)
			continue;
		if (const auto* found = FindByPath(widget.menus, parts, nullptr)) {
			*item = *found;
			return true;
		}
	}
	return false;
}

// Finds the item in one locked step and posts its id in another. True means that the item existed
// and was enabled, not that the window has acted on it.
bool HeadlessDriver::ChooseMenuItem(int32 window, uint32 command)
{
	kit::MenuState::Item item;
	if (!FindMenuItem(window, command, &item) || !item.enabled)
		return false;
	auto* message = new BMessage(kit::kMsgMenuItemChosen);
	message->AddInt32("item", item.id);
	Post(window, message);
	return true;
}

bool HeadlessDriver::ChooseMenuItem(int32 window, const char* path)
{
	kit::MenuState::Item item;
	// An entry that stands for a submenu is chosen only when it has a message of its own.
	if (!FindMenuItem(window, path, &item) || !item.enabled ||
	    (item.submenu != nullptr && item.command == 0))
		return false;
	auto* message = new BMessage(kit::kMsgMenuItemChosen);
	message->AddInt32("item", item.id);
	Post(window, message);
	return true;
}

// Imitates pulling down a menu, without choosing anything. A single label names a top-level menu;
// a longer path names an item whose submenu is opened. A menu that is not dynamic needs no
// message, so true then only confirms that it exists.
bool HeadlessDriver::OpenMenu(int32 window, const char* path)
{
	std::vector<int32> dynamicMenus;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
		if (record == nullptr)
			return false;
		auto parts = SplitPath(path);
		bool found = false;
		for (const auto& widget : record->info.widgets) {
			if (widget.kind != kit::kWidgetMenuBar)
				continue;
			const kit::MenuState* menu = nullptr;
			if (parts.size() == 1) {
				for (const auto& m : widget.menus)
					if (m.title == parts[0])
						menu = &m;
			} else {
				const auto* item = FindByPath(widget.menus, parts, nullptr);
				if (item != nullptr)
					menu = item->submenu.get();
			}
			if (menu == nullptr)
				continue;
			found = true;
			if (menu->dynamic)
				dynamicMenus.push_back(menu->id);
			break;
		}
		if (!found)
			return false;
	}
	// Sent after the lock is released, since Post takes it again. The window may still be filling
	// the menu when this method returns, so a test waits for the items it expects.
	for (int32 id : dynamicMenus) {
		auto* message = new BMessage(kit::kMsgMenuOpening);
		message->AddInt32("menu", id);
		Post(window, message);
	}
	return true;
}

// The caller must hold fLock; FindWidget is the variant that takes it.
bool HeadlessDriver::FindWidgetLocked(int32 window, kit::WidgetKind kind, int32 index,
                                      kit::WidgetState* state)
{
	HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
	if (record == nullptr)
		return false;
	int32 n = 0;
	// `n` goes up only for widgets of the wanted kind, so the index counts within that kind: with
	// a button, a check box and a button, index 1 of the buttons is the third widget. A negative
	// index matches nothing.
	for (const auto& widget : record->info.widgets)
		if (widget.kind == kind && n++ == index) {
			*state = widget;
			return true;
		}
	return false;
}

bool HeadlessDriver::FindWidget(int32 window, kit::WidgetKind kind, int32 index,
                                kit::WidgetState* state)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	return FindWidgetLocked(window, kind, index, state);
}

// Widgets of all kinds share this search and the first of that name wins, so callers that need a
// certain kind check state.kind afterwards.
bool HeadlessDriver::FindWidget(int32 window, const char* name, kit::WidgetState* state)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
	if (record == nullptr || name == nullptr)
		return false;
	for (const auto& widget : record->info.widgets)
		if (widget.name == name) {
			*state = widget;
			return true;
		}
	return false;
}

bool HeadlessDriver::SetScrollBarValue(int32 window, const char* name, float value)
{
	kit::WidgetState state;
	if (!FindWidget(window, name, &state) || state.kind != kit::kWidgetScrollBar)
		return false;
	return PostScrollBarValue(window, state, value);
}

bool HeadlessDriver::SetScrollBarValue(int32 window, int32 index, float value)
{
	kit::WidgetState state;
	if (!FindWidget(window, kit::kWidgetScrollBar, index, &state))
		return false;
	return PostScrollBarValue(window, state, value);
}

// The token tells the window which widget the event is for. The value is held to the bar's range,
// as dragging the knob would be: with a range of 0 to 100, 250 is sent as 100.
bool HeadlessDriver::PostScrollBarValue(int32 window, const kit::WidgetState& state, float value)
{
	if (!state.enabled)
		return false;
	auto* message = new BMessage(kit::kMsgWidgetEvent);
	message->AddInt32("token", state.token);
	message->AddFloat("value", std::clamp(value, state.min, state.max));
	Post(window, message);
	return true;
}

bool HeadlessDriver::ClickWidget(int32 window, kit::WidgetKind kind, int32 index)
{
	kit::WidgetState state;
	if (!FindWidget(window, kind, index, &state))
		return false;
	return PostClick(window, state);
}

bool HeadlessDriver::ClickWidget(int32 window, const char* name)
{
	kit::WidgetState state;
	if (!FindWidget(window, name, &state))
		return false;
	return PostClick(window, state);
}

// Refuses a widget that is disabled or hidden, since a user could not click it either.
bool HeadlessDriver::PostClick(int32 window, const kit::WidgetState& state)
{
	if (!state.enabled || !state.visible)
		return false;
	auto* message = new BMessage(kit::kMsgWidgetEvent);
	message->AddInt32("token", state.token);
	// Only a radio button's event carries a value, and that is on: a click can select it but not
	// switch it off. For other kinds the token alone reports the click.
	if (state.kind == kit::kWidgetRadioButton)
		message->AddInt32("value", B_CONTROL_ON);
	Post(window, message);
	return true;
}

// Appends to the text the control had when the call began: typing "ab" after "x" sends "xa" and
// then "xab". The state is read once, so changes the window makes to the text meanwhile are not
// picked up. An empty `text` sends nothing and still returns true.
bool HeadlessDriver::TypeText(int32 window, int32 index, const char* text)
{
	kit::WidgetState state;
	if (!FindWidget(window, kit::kWidgetTextControl, index, &state) || !state.enabled)
		return false;
	// One event per keystroke, each carrying the text so far, as a line editor reports it.
	std::string current = state.text;
	for (const char* p = text; *p != '\0'; p++) {
		current += *p;
		auto* message = new BMessage(kit::kMsgWidgetEvent);
		message->AddInt32("token", state.token);
		message->AddString("text", current.c_str());
		Post(window, message);
	}
	return true;
}

// Sends the whole new text as a single event, where TypeText sends one for each keystroke, and so
// the old text does not matter.
bool HeadlessDriver::ReplaceText(int32 window, const char* name, const char* text)
{
	kit::WidgetState state;
	if (!FindWidget(window, name, &state) || state.kind != kit::kWidgetTextControl ||
	    !state.enabled)
		return false;
	auto* message = new BMessage(kit::kMsgWidgetEvent);
	message->AddInt32("token", state.token);
	message->AddString("text", text);
	Post(window, message);
	return true;
}

int32 HeadlessDriver::CountPopUps()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	return int32(fServer->fPopUps.size());
}

// Index 0 is the front of the queue, the pop-up that ChoosePopUpItem and DismissPopUp answer.
// Either output may be null when it is not wanted.
bool HeadlessDriver::PopUpAt(int32 index, kit::MenuState* menu, BPoint* where)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	if (index < 0 || index >= int32(fServer->fPopUps.size()))
		return false;
	if (menu != nullptr)
		*menu = fServer->fPopUps[size_t(index)].menu;
	if (where != nullptr)
		*where = fServer->fPopUps[size_t(index)].where;
	return true;
}

// Answers the front pop-up only. When the command is not in it or its item is disabled, the pop-up
// stays in the queue and can still be answered or dismissed.
bool HeadlessDriver::ChoosePopUpItem(uint32 command)
{
	HeadlessServer::PopUpRecord popUp;
	int32 item = -1;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		if (fServer->fPopUps.empty())
			return false;
		const auto* found = FindByCommand(fServer->fPopUps.front().menu, command);
		if (found == nullptr || !found->enabled)
			return false;
		// The id and the record are copied before pop_front, which destroys the menu `found`
		// points into.
		item = found->id;
		popUp = fServer->fPopUps.front();
		fServer->fPopUps.pop_front();
	}
	BMessage message(kit::kMsgPopUpDone);
	message.AddInt32("menu", popUp.menu.id);
	message.AddInt32("item", item);
	popUp.target.SendMessage(&message);
	return true;
}

bool HeadlessDriver::DismissPopUp()
{
	HeadlessServer::PopUpRecord popUp;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		if (fServer->fPopUps.empty())
			return false;
		popUp = fServer->fPopUps.front();
		fServer->fPopUps.pop_front();
	}
	BMessage message(kit::kMsgPopUpDone);
	message.AddInt32("menu", popUp.menu.id);
	// No item was chosen: -1 takes the place of the id that ChoosePopUpItem sends in the same
	// message.
	message.AddInt32("item", -1);
	popUp.target.SendMessage(&message);
	return true;
}

// Adds the answers behind those already queued, in the order given.
void HeadlessDriver::ScriptAlertAnswers(const std::vector<int32>& answers)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	for (int32 a : answers)
		fServer->fScriptedAlerts.push_back(a);
}

// Answering an alert marks it closed but leaves it in the list, so this includes answered ones;
// `open` and `answer` in each entry tell them apart.
std::vector<HeadlessServer::AlertInfo> HeadlessDriver::Alerts()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	std::vector<HeadlessServer::AlertInfo> result;
	for (const auto& record : fServer->fAlerts)
		result.push_back(record.info);
	return result;
}

// Answers the first alert still open. A button outside the alert's list returns false before
// anything is changed, so the alert can be answered again: with two buttons, 0 and 1 are accepted
// and 2 is not.
bool HeadlessDriver::AnswerAlert(int32 button)
{
	std::function<void(int32)> done;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		for (auto& record : fServer->fAlerts)
			if (record.info.open) {
				if (button < 0 || button >= int32(record.info.params.buttons.size()))
					return false;
				record.info.open = false;
				record.info.answer = button;
				// Moved out so that it can run below without the lock; a callback that came back
				// to the server would otherwise wait for a lock its own thread holds.
				done = std::move(record.done);
				break;
			}
	}
	if (!done)
		return false;
	done(button);
	return true;
}

void HeadlessDriver::SetThemeIcon(const std::string& name, const kit::IconImage& image)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	fServer->fThemeIcons[name] = image;
}

kit::IconImage HeadlessDriver::PlainIcon(rgb_color colour, int32 size)
{
	kit::IconImage image;
	image.width = size;
	image.height = size;
	// Packs the colour as 0xAARRGGBB, the layout PixelAt takes apart: red 16, green 32, blue 48
	// and alpha 255 make 0xFF102030. The casts to uint32 come before the shifts so that alpha does
	// not run into the sign bit of an int.
	image.pixels.assign(size_t(size) * size_t(size), uint32(colour.alpha) << 24 |
	                                                     uint32(colour.red) << 16 |
	                                                     uint32(colour.green) << 8 | colour.blue);
	return image;
}

std::vector<std::vector<std::string>> HeadlessDriver::ThemeIconRequests()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	return fServer->fThemeIconRequests;
}

void HeadlessDriver::ScriptPanelAnswer(const kit::PanelResult& result)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	fServer->fScriptedPanels.push_back(result);
}

std::vector<HeadlessServer::PanelInfo> HeadlessDriver::Panels()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	std::vector<HeadlessServer::PanelInfo> result;
	for (const auto& record : fServer->fPanels)
		result.push_back(record.info);
	return result;
}

// Works as AnswerAlert does, on the first panel still open and with the callback run outside the
// lock. The result goes to the callback only and is not kept in the panel's info.
bool HeadlessDriver::AnswerPanel(const kit::PanelResult& result)
{
	std::function<void(const kit::PanelResult&)> done;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		for (auto& record : fServer->fPanels)
			if (record.info.open) {
				record.info.open = false;
				done = std::move(record.done);
				break;
			}
	}
	if (!done)
		return false;
	done(result);
	return true;
}

void HeadlessDriver::ScriptPrintDialogAnswer(const kit::PrintDialogResult& result)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	fServer->fScriptedPrintDialogs.push_back(result);
}

std::vector<HeadlessServer::PrintDialogInfo> HeadlessDriver::PrintDialogs()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	std::vector<HeadlessServer::PrintDialogInfo> result;
	for (const auto& record : fServer->fPrintDialogs)
		result.push_back(record.info);
	return result;
}

bool HeadlessDriver::AnswerPrintDialog(const kit::PrintDialogResult& result)
{
	std::function<void(const kit::PrintDialogResult&)> done;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		for (auto& record : fServer->fPrintDialogs)
			if (record.info.open) {
				record.info.open = false;
				// Kept in the record as well as passed on, so that PrintDialogs shows afterwards
				// how the dialog was answered.
				record.info.answer = result;
				done = std::move(record.done);
				break;
			}
	}
	if (!done)
		return false;
	done(result);
	return true;
}

// The list is copied but the jobs are shared and const, so a test can go on reading a job without
// the lock.
std::vector<std::shared_ptr<const kit::PrintJobData>> HeadlessDriver::PrintJobs()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	return fServer->fPrintJobs;
}

void HeadlessDriver::SetPrintResult(status_t status)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	fServer->fPrintStatus = status;
}

void HeadlessDriver::SetClipboardFromOutside(const std::string& flattened)
{
	// Called without taking fLock here, unlike the direct reads and writes of the server's fields
	// in the other methods.
	fServer->WriteClipboard(flattened);
}

std::string HeadlessDriver::ClipboardBytes()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	return fServer->fClipboard;
}

// Polls about once a millisecond; `timeout` is in microseconds, as system_time() is. The condition
// is tested before the clock, so it runs at least once even with a timeout of 0. No lock is held
// meanwhile, so it may call the driver's own methods.
bool HeadlessDriver::WaitFor(const std::function<bool()>& condition, bigtime_t timeout)
{
	bigtime_t end = system_time() + timeout;
	while (!condition()) {
		if (system_time() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// --- Drags ---------------------------------------------------------------------------------------

HeadlessDriver::~HeadlessDriver() = default;

bool HeadlessDriver::LastDrag(HeadlessServer::DragInfo* drag)
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	// Serial 0 means that there has been no drag yet. A finished drag is still returned, with
	// `active` false, so its contents can be examined after the drop.
	if (fServer->fDrag.serial == 0)
		return false;
	*drag = fServer->fDrag;
	return true;
}

bool HeadlessDriver::WaitForDrag(HeadlessServer::DragInfo* drag, bigtime_t timeout)
{
	// LastDrag fills `drag` on each try, so after a timeout it may hold an earlier drag that has
	// ended.
	return WaitFor([&] { return LastDrag(drag) && drag->active; }, timeout);
}

namespace
{

// Unlike MouseMessage this reads no server state: the buttons are 0 because the release has
// happened, and `where` is already in the source window's coordinates. The caller owns the
// message.
BMessage* MouseUpAt(BPoint where)
{
	auto* message = new BMessage(B_MOUSE_UP);
	message->AddPoint("where", where);
	message->AddInt32("buttons", 0);
	message->AddInt32("modifiers", 0);
	message->AddInt64("when", system_time());
	return message;
}

// Delivers `message` to `target` as a message from another program, and waits for the reply.
BMessage DeliverFromOutside(const BMessenger& target, std::unique_ptr<BMessage> message)
{
	// Posts straight to the target's looper instead of using the messenger, because the message
	// has to be marked as remote and given a reply channel first. The calling thread blocks for
	// the reply, so it must not be the one that runs the target's looper.
	std::shared_ptr<kit::LooperCore> core =
	    kit::FindLooper(kit::MessengerAccess::LooperToken(target));
	if (!core)
		return BMessage(B_NO_REPLY);
	const int32 handler = kit::MessengerAccess::HandlerToken(target);
	kit::MessageAccess::SetTarget(message.get(), handler, handler < 0);
	kit::MessageAccess::SetRemote(message.get(), true);
	auto channel = std::make_shared<kit::ReplyChannel>();
	kit::MessageAccess::SetReplyChannel(message.get(), channel);
	// Everything is set on the message before this, since Post takes it over. B_NO_REPLY stands
	// here for a message that could not be delivered.
	if (core->Post(std::move(message)) != B_OK)
		return BMessage(B_NO_REPLY);
	// A handled message that was not answered answers B_NO_REPLY when it goes.
	std::unique_ptr<BMessage> reply;
	if (channel->Wait(10000000, &reply) != B_OK || reply == nullptr)
		return BMessage(B_TIMED_OUT);
	return *reply;
}

} // namespace

// Ends the drag with a drop on `window`: the target gets the drop report and then the source
// window gets its mouse up. Returns false when no drag is active.
bool HeadlessDriver::DropDrag(int32 window, BPoint where)
{
	// Only what the drop report carries is copied: the image and the snapshot may be large.
	std::string message;
	BPoint hotSpot;
	BMessenger dragSource;
	BMessenger sourceWindow, targetWindow;
	BPoint screen, sourceWhere;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		if (!fServer->fDrag.active)
			return false;
		// Cleared in the same locked step that tested it, so one drag cannot be dropped twice.
		fServer->fDrag.active = false;
		message = fServer->fDrag.params.message;
		hotSpot = fServer->fDrag.params.hotSpot;
		dragSource = fServer->fDrag.params.source;
		HeadlessServer::WindowRecord* target = fServer->RecordLocked(window);
		HeadlessServer::WindowRecord* source = fServer->RecordLocked(fServer->fDrag.window);
		// A drop at (10, 10) in a target whose frame starts at (300, 100) is at (310, 110) on the
		// screen; for a source window at (50, 60) the mouse up then says (260, 50).
		if (target != nullptr && !target->info.closed) {
			targetWindow = target->info.target;
			screen = where + target->info.frame.LeftTop();
		}
		if (source != nullptr && !source->info.closed) {
			sourceWindow = source->info.target;
			sourceWhere = screen - source->info.frame.LeftTop();
		}
		fServer->fPointer = screen;
		fServer->fButtons = 0;
	}
	// A target that is gone gets no report, but the source is still told below that the button was
	// released.
	if (targetWindow.IsValid()) {
		BMessage report(kit::kMsgDropped);
		report.AddPoint("where", where);
		report.AddPoint("screen_where", screen);
		report.AddPoint("offset", hotSpot);
		report.AddData("message", B_RAW_TYPE, message.data(), ssize_t(message.size()), false);
		report.AddMessenger("source", dragSource);
		targetWindow.SendMessage(&report);
	}
	if (sourceWindow.IsValid()) {
		std::unique_ptr<BMessage> up(MouseUpAt(sourceWhere));
		sourceWindow.SendMessage(up.get());
	}
	return true;
}

// Ends the drag without a drop report, as when the button is released over something that is not
// one of the server's windows. The point is in screen coordinates and is turned into the source
// window's for its mouse up.
bool HeadlessDriver::EndDrag(BPoint screenWhere)
{
	BMessenger sourceWindow;
	BPoint sourceWhere;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		if (!fServer->fDrag.active)
			return false;
		fServer->fDrag.active = false;
		HeadlessServer::WindowRecord* source = fServer->RecordLocked(fServer->fDrag.window);
		if (source != nullptr && !source->info.closed) {
			sourceWindow = source->info.target;
			sourceWhere = screenWhere - source->info.frame.LeftTop();
		}
		fServer->fPointer = screenWhere;
		fServer->fButtons = 0;
	}
	if (sourceWindow.IsValid()) {
		std::unique_ptr<BMessage> up(MouseUpAt(sourceWhere));
		sourceWindow.SendMessage(up.get());
	}
	return true;
}

// Gives the dragged data in one format, as a program receiving the drop would ask for it. It also
// works after the drag has ended, since it looks at the serial and not at `active`.
bool HeadlessDriver::TakeDragData(const char* mime, std::string* data, std::string* file)
{
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		if (fServer->fDrag.serial == 0)
			return false;
		// One offer serves all requests for the same drag and is replaced when the serial changes.
		// It is used below without the lock, so calls to this method must not overlap.
		if (fOffer == nullptr || fOfferSerial != fServer->fDrag.serial) {
			fOffer = std::make_unique<kit::DragOffer>(fServer->fDrag.params);
			fOfferSerial = fServer->fDrag.serial;
		}
	}
	// Made outside the server's lock: the translators run here.
	if (!fOffer->Data(mime, data))
		return false;
	if (file != nullptr)
		*file = fOffer->FilePath();
	return true;
}

// Uses an offer of its own just for the list, so the one TakeDragData keeps is not touched.
std::vector<std::string> HeadlessDriver::DragFormats()
{
	std::lock_guard<std::mutex> lock(fServer->fLock);
	if (fServer->fDrag.serial == 0)
		return {};
	return kit::DragOffer(fServer->fDrag.params).Formats();
}

// Sends `answer` to the drag's source as the reply of a program that took the drop, and returns
// what the source says to it. The parameters are copied first, because the wait for that reply
// must not hold the server's lock.
BMessage HeadlessDriver::AnswerDrag(const BMessage& answer)
{
	kit::DragParams params;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		if (fServer->fDrag.serial == 0)
			return BMessage(B_NO_REPLY);
		params = fServer->fDrag.params;
	}
	// The drag is stored flattened; it is rebuilt here because SetIsReply needs the message that
	// is being answered.
	BMessage dragged;
	dragged.Unflatten(params.message.data(), params.message.size());
	auto message = std::make_unique<BMessage>(answer);
	kit::MessageAccess::SetIsReply(message.get(), &dragged);
	return DeliverFromOutside(params.source, std::move(message));
}

// A drop from another program: the server's drag, pointer and buttons are not involved, and the
// report has no "source", which DropDrag does add. `flattened` is the dragged message as bytes;
// Post takes over the report.
void HeadlessDriver::DropFromOutside(int32 window, BPoint where, const std::string& flattened)
{
	BPoint screen = where;
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		HeadlessServer::WindowRecord* record = fServer->RecordLocked(window);
		if (record != nullptr)
			screen = where + record->info.frame.LeftTop();
	}
	auto* report = new BMessage(kit::kMsgDropped);
	report->AddPoint("where", where);
	report->AddPoint("screen_where", screen);
	report->AddPoint("offset", BPoint());
	report->AddData("message", B_RAW_TYPE, flattened.data(), ssize_t(flattened.size()), false);
	Post(window, report);
}

// Sends a copy, so `message` stays the caller's, and waits for the reply. The result is B_NO_REPLY
// when the target's looper is gone and B_TIMED_OUT when no answer came in time.
BMessage HeadlessDriver::SendFromOutside(const BMessenger& target, const BMessage& message)
{
	return DeliverFromOutside(target, std::make_unique<BMessage>(message));
}

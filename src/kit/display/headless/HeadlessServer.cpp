/*
 * Simulates a display in memory so that tests can drive windows and inspect them without a screen.
 * Output comes in through the Peer that CreateWindow hands out: it stores properties, widget
 * states and copied pixels in the record with its window id, and queries such as Capture or
 * FindWidget read that record. Input goes the other way: methods such as MouseDown and ClickWidget
 * build a message and give it to Post, which sends it to the window's target. An injected event
 * does not itself change the window's record; that happens when the window answers through its
 * Peer. Scripted answers must be queued before the alert or panel they are meant for is shown.
 */
#include "HeadlessServer.h"

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "AppDefs.h"
#include "Font.h"
#include "Message.h"
#include "OS.h"

namespace
{

// The QGuiApplication the headless server made, if it made one (main thread only).
QGuiApplication* gOwnApplication = nullptr;

// Fonts need a QGuiApplication; without a screen the "offscreen" platform serves.
void EnsureGuiApplication()
{
	// An application made by the host program or by an earlier server is used as it is.
	// gOwnApplication is then left alone, so ReleaseGuiApplication never deletes an application
	// that was not made here.
	if (QCoreApplication::instance() != nullptr)
		return;
	// QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
	// must be static and not locals of this function.
	static int argc = 1;
	static char name[] = "pictra-headless";
	static char* argv[] = {name, nullptr};
	// The platform plugin is picked while the QGuiApplication is constructed, so the variable has
	// to be set before that.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	gOwnApplication = new QGuiApplication(argc, argv);
	kit::InitSystemFonts();
}

// Depth-first search: an item is tested before the items of its own submenu, and the first match
// wins. The returned pointer points into `menu`, so callers copy what they need before they
// release the lock that protects the menu.
const kit::MenuState::Item* FindByCommand(const kit::MenuState& menu, uint32 command)
{
	for (const auto& item : menu.items) {
		// Command 0 never matches, because it marks an item without a message of its own;
		// otherwise a search for 0 would return the first such item.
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
	// The result has at least one label: an empty path gives one empty label, and "File/" gives
	// "File" and an empty one. There is no escape for the slash, so a label that contains one
	// cannot be reached by path.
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
	// A single label names a top-level menu, which is not an item. OpenMenu handles that case
	// itself.
	if (path.size() < 2)
		return nullptr;
	const kit::MenuState* menu = nullptr;
	for (const auto& m : menus)
		if (m.title == path[0]) {
			menu = &m;
			break;
		}
	// For {"File", "Recent", "a.txt"}, i = 1 finds "Recent" in the File menu and steps into its
	// submenu, and i = 2 finds "a.txt", which is the last label and is returned. If a label on the
	// way has no submenu, `menu` becomes null and the loop ends without a result.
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

uint32 ToWord(const uint8* p)
{
	// The bytes come in the order blue, green, red, and the fourth is ignored: the stored pixel is
	// always opaque. Bytes 0x10, 0x20, 0x30 give 0xff302010.
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | 0xff000000u;
}

} // namespace

// The window's side: records what the kit says about the window.
class HeadlessServer::Peer : public kit::WindowPeer
{
public:
	// The peer keeps the window's id and not a pointer to its record, and looks the record up
	// under the lock on each call.
	Peer(HeadlessServer* server, int32 id) : fServer(server), fId(id) {}
	// Dropping the peer counts as closing the window. An earlier explicit Close does no harm,
	// since a second one finds record->peer already null.
	~Peer() override { Close(); }

	void SetTitle(const char* title) override
	{
		Update([&](WindowInfo& info) { info.title = title != nullptr ? title : ""; });
	}
	void SetFrame(BRect frame) override
	{
		Update([&](WindowInfo& info) { info.frame = frame; });
	}
	void SetLookFeelFlags(window_look look, window_feel feel, uint32 flags) override
	{
		Update([&](WindowInfo& info) {
			info.look = look;
			info.feel = feel;
			info.flags = flags;
		});
	}
	void SetSizeLimits(float minW, float maxW, float minH, float maxH) override
	{
		Update([&](WindowInfo& info) {
			info.minWidth = minW;
			info.maxWidth = maxW;
			info.minHeight = minH;
			info.maxHeight = maxH;
		});
	}
	void SetWorkspaces(uint32 workspaces) override
	{
		Update([&](WindowInfo& info) { info.workspaces = workspaces; });
	}
	void AddToSubset(const BMessenger& owner) override
	{
		Update([&](WindowInfo& info) { info.subsetOwners.push_back(owner); });
	}
	void Show() override
	{
		Update([&](WindowInfo& info) { info.visible = true; });
	}
	void Hide() override
	{
		Update([&](WindowInfo& info) { info.visible = false; });
	}
	void Activate(bool active) override
	{
		Update([&](WindowInfo& info) { info.active = active; });
	}
	void SetFullScreen(bool fullScreen, BRect visible) override
	{
		Update([&](WindowInfo& info) {
			info.fullScreen = fullScreen;
			info.fullScreenVisible = visible;
		});
	}
	void Present(const uint8* bits, int32 width, int32 height, int32 bytesPerRow,
	             const std::vector<BRect>& dirty) override
	{
		// Present does not go through Update because it also changes the front buffer, which is
		// outside WindowInfo. The pixels are copied under the lock, so Capture and PixelAt never
		// see half a frame, and `bits` is not needed after the call.
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		if (record == nullptr || record->info.closed)
			return;
		// A new size throws the old picture away and starts from opaque black. Whatever the dirty
		// rectangles do not cover stays black until a later Present covers it.
		if (record->frontWidth != width || record->frontHeight != height) {
			record->frontWidth = width;
			record->frontHeight = height;
			record->front.assign(size_t(width) * size_t(height), 0xff000000u);
		}
		for (const BRect& r : dirty) {
			// BRect edges are inclusive, hence the "- 1" here and the "<=" in the loops. In an 8 x
			// 4 buffer a dirty rectangle (-3, 0, 10, 5) is cut to columns 0..7 and rows 0..3; one
			// that lies wholly outside leaves an empty range and copies nothing.
			int32 l = std::max(0, int32(r.left)), t = std::max(0, int32(r.top));
			int32 rr = std::min(width - 1, int32(r.right)),
			      b = std::min(height - 1, int32(r.bottom));
			for (int32 y = t; y <= b; y++) {
				// Source rows are bytesPerRow apart and may have padding, while the front buffer
				// is packed at exactly `width` words a row, so the two offsets are computed
				// separately.
				const uint8* src = bits + size_t(y) * size_t(bytesPerRow) + size_t(l) * 4;
				uint32* dst = record->front.data() + size_t(y) * size_t(width);
				for (int32 x = l; x <= rr; x++, src += 4)
					dst[x] = ToWord(src);
			}
		}
		// Counted once per call, even when `dirty` is empty, but not for a closed window.
		record->info.presents++;
	}
	void SetWidgets(const std::vector<kit::WidgetState>& widgets) override
	{
		Update([&](WindowInfo& info) { info.widgets = widgets; });
	}
	void GetMouse(BPoint* where, uint32* buttons) override
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		// fPointer is in screen coordinates and the caller wants window coordinates: with the
		// frame at (100, 50) and the pointer at (110, 70) the answer is (10, 20). Without a record
		// the screen position is returned unchanged.
		BPoint origin = record != nullptr ? record->info.frame.LeftTop() : BPoint();
		if (where != nullptr)
			*where = fServer->fPointer - origin;
		if (buttons != nullptr)
			*buttons = fServer->fButtons;
	}
	void Close() override
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		// Only the link to the peer is cut. Title, widgets and front buffer stay in the record for
		// later inspection.
		if (record != nullptr && record->peer == this) {
			record->info.closed = true;
			record->info.visible = false;
			record->peer = nullptr;
		}
	}

private:
	// The common path of the setters: lock, find the record, apply `change`. Changes to a closed
	// window are dropped, so its record keeps the last state from before the close. `change` runs
	// with fLock held, so it must not call a server method that locks, as std::mutex is not
	// recursive.
	template <typename F> void Update(F change)
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		if (record != nullptr && !record->info.closed)
			change(record->info);
	}

	HeadlessServer* fServer;
	int32 fId;
};

HeadlessServer::HeadlessServer(int32 screenWidth, int32 screenHeight)
    : fScreen(0, 0, float(screenWidth - 1), float(screenHeight - 1))
{
	EnsureGuiApplication();
}

void HeadlessServer::ReleaseGuiApplication()
{
	// Does nothing when no application was made here. Afterwards there is no application instance,
	// so the next server constructed makes a new one.
	delete gOwnApplication;
	gOwnApplication = nullptr;
}

HeadlessServer::~HeadlessServer()
{
	std::lock_guard<std::mutex> lock(fLock);
	for (auto& [id, record] : fWindows)
		record.peer = nullptr;
}

void HeadlessServer::Run(void (*started)(void*), void* cookie)
{
	// Runs on the calling thread before the wait and without the lock, so `started` may call back
	// into the server. It may even call Quit: fQuit then is already set and the wait returns at
	// once.
	if (started != nullptr)
		started(cookie);
	std::unique_lock<std::mutex> lock(fLock);
	fQuitCondition.wait(lock, [this] { return fQuit; });
	// Cleared so that Run can be called again on the same server.
	fQuit = false;
}

void HeadlessServer::Quit()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fQuit = true;
	}
	fQuitCondition.notify_all();
}

BRect HeadlessServer::ScreenFrame()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fScreen;
}

void HeadlessServer::SetScreenSize(int32 width, int32 height)
{
	std::lock_guard<std::mutex> lock(fLock);
	fScreen = BRect(0, 0, float(width - 1), float(height - 1));
}

uint32 HeadlessServer::Modifiers()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fModifiers;
}

std::unique_ptr<kit::WindowPeer> HeadlessServer::CreateWindow(const kit::WindowParams& params)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Ids start at 1 and are not reused. fWindows is a map sorted by id, so walking it gives
	// creation order; Windows and FindWindow depend on that.
	int32 id = fNextWindow++;
	WindowRecord& record = fWindows[id];
	record.info.id = id;
	record.info.target = params.target;
	record.info.title = params.title;
	record.info.frame = params.frame;
	record.info.look = params.look;
	record.info.feel = params.feel;
	record.info.flags = params.flags;
	record.info.workspaces = params.workspaces;
	auto peer = std::make_unique<Peer>(this, id);
	// The caller owns the peer, and the record only borrows a pointer to it. Peer::Close clears
	// that pointer before the peer goes away.
	record.peer = peer.get();
	return peer;
}

HeadlessServer::WindowRecord* HeadlessServer::RecordLocked(int32 id)
{
	// The caller must hold fLock and may use the returned pointer only while it does. Closed
	// windows are found too, so a caller that cares has to test info.closed.
	auto it = fWindows.find(id);
	return it != fWindows.end() ? &it->second : nullptr;
}

std::vector<int32> HeadlessServer::Windows()
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<int32> ids;
	for (const auto& [id, record] : fWindows)
		if (!record.info.closed)
			ids.push_back(id);
	return ids;
}

bool HeadlessServer::GetWindow(int32 id, WindowInfo* info)
{
	std::lock_guard<std::mutex> lock(fLock);
	WindowRecord* record = RecordLocked(id);
	if (record == nullptr)
		return false;
	*info = record->info;
	return true;
}

int32 HeadlessServer::FindWindow(const char* title)
{
	std::lock_guard<std::mutex> lock(fLock);
	for (const auto& [id, record] : fWindows)
		if (!record.info.closed && record.info.title == title)
			return id;
	return -1;
}

int32 HeadlessServer::WindowFor(const BMessenger& target)
{
	std::lock_guard<std::mutex> lock(fLock);
	for (const auto& [id, record] : fWindows)
		if (!record.info.closed && record.info.target == target)
			return id;
	return -1;
}

bool HeadlessServer::Capture(int32 window, std::vector<uint32>* pixels, int32* width, int32* height)
{
	// Works for closed windows as well. Before the first Present it succeeds with no pixels and a
	// size of 0 x 0.
	std::lock_guard<std::mutex> lock(fLock);
	WindowRecord* record = RecordLocked(window);
	if (record == nullptr)
		return false;
	*pixels = record->front;
	*width = record->frontWidth;
	*height = record->frontHeight;
	return true;
}

rgb_color HeadlessServer::PixelAt(int32 window, int32 x, int32 y)
{
	std::lock_guard<std::mutex> lock(fLock);
	WindowRecord* record = RecordLocked(window);
	// The sizes are 0 until the first Present, so until then every position counts as outside.
	if (record == nullptr || x < 0 || y < 0 || x >= record->frontWidth || y >= record->frontHeight)
		return make_color(0, 0, 0, 0);
	uint32 w = record->front[size_t(y) * size_t(record->frontWidth) + size_t(x)];
	return make_color(uint8(w >> 16), uint8(w >> 8), uint8(w), uint8(w >> 24));
}

void HeadlessServer::Post(int32 window, BMessage* message)
{
	// Post takes over `message` and deletes it on every path, so callers must not touch it
	// afterwards. The target is copied under the lock and used after it. For an unknown or closed
	// window the message is dropped, and the caller is not told.
	BMessenger target;
	{
		std::lock_guard<std::mutex> lock(fLock);
		WindowRecord* record = RecordLocked(window);
		if (record != nullptr && !record->info.closed)
			target = record->info.target;
	}
	if (target.IsValid())
		target.SendMessage(message);
	delete message;
}

void HeadlessServer::SetModifiers(uint32 modifiers)
{
	std::lock_guard<std::mutex> lock(fLock);
	fModifiers = modifiers;
}

BMessage* HeadlessServer::MouseMessage(uint32 what, int32 window, BPoint where)
{
	auto* message = new BMessage(what);
	uint32 buttons, mods;
	{
		std::lock_guard<std::mutex> lock(fLock);
		WindowRecord* record = RecordLocked(window);
		// Injecting a mouse event also moves the shared pointer, so that GetMouse agrees with the
		// message. A `where` of (10, 20) in a window at (100, 50) puts it at (110, 70) on the
		// screen.
		if (record != nullptr)
			fPointer = where + record->info.frame.LeftTop();
		buttons = fButtons;
		mods = fModifiers;
	}
	message->AddPoint("where", where);
	message->AddInt32("buttons", int32(buttons));
	message->AddInt32("modifiers", int32(mods));
	message->AddInt64("when", system_time());
	return message;
}

void HeadlessServer::MouseDown(int32 window, BPoint where, uint32 buttons, int32 clicks)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Set before MouseMessage is called, because that reads fButtons into the message.
		fButtons = buttons;
	}
	BMessage* message = MouseMessage(B_MOUSE_DOWN, window, where);
	message->AddInt32("clicks", clicks);
	Post(window, message);
}

void HeadlessServer::MouseMoved(int32 window, BPoint where)
{
	Post(window, MouseMessage(B_MOUSE_MOVED, window, where));
}

void HeadlessServer::MouseUp(int32 window, BPoint where)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// A release lets go of all buttons at once. It comes before the message is built, so
		// B_MOUSE_UP carries "buttons" 0.
		fButtons = 0;
	}
	Post(window, MouseMessage(B_MOUSE_UP, window, where));
}

void HeadlessServer::KeyDown(int32 window, const char* bytes, uint32 mods)
{
	for (uint32 what : {uint32(B_KEY_DOWN), uint32(B_KEY_UP)}) {
		auto* message = new BMessage(what);
		message->AddString("bytes", bytes);
		// One "byte" entry for each byte of the key's text: a two-byte character such as 0xC3 0xA9
		// adds two. "raw_char" is the first byte alone, taken as unsigned so that 0xC3 becomes 195
		// and not a negative number.
		for (const char* p = bytes; *p != '\0'; p++)
			message->AddInt8("byte", int8(*p));
		message->AddInt32("raw_char", int32(uint8(bytes[0])));
		message->AddInt32("key", 0);
		message->AddInt32("modifiers", int32(mods));
		message->AddInt64("when", system_time());
		{
			std::lock_guard<std::mutex> lock(fLock);
			// Modifiers() reports `mods` from the press on and 0 once the release is sent,
			// whatever SetModifiers had set before. Both messages carry `mods` themselves.
			fModifiers = what == B_KEY_DOWN ? mods : 0;
		}
		Post(window, message);
	}
}

void HeadlessServer::Wheel(int32 window, BPoint where, float dx, float dy)
{
	BMessage* message = MouseMessage(B_MOUSE_WHEEL_CHANGED, window, where);
	message->AddFloat("be:wheel_delta_x", dx);
	message->AddFloat("be:wheel_delta_y", dy);
	Post(window, message);
}

void HeadlessServer::CloseBox(int32 window)
{
	// This only asks. The record is marked closed when the window closes or drops its peer.
	Post(window, new BMessage(B_QUIT_REQUESTED));
}

void HeadlessServer::UserResize(int32 window, float width, float height)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		WindowRecord* record = RecordLocked(window);
		if (record == nullptr || (record->info.flags & B_NOT_RESIZABLE) != 0)
			return;
		const WindowInfo& info = record->info;
		// A maximum of 0 is the initial value and means that no limits were set, so the size
		// passes unchanged. With limits 100 to 400, a width of 50 becomes 100. info.frame is not
		// touched here; it follows when the window calls SetFrame.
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

void HeadlessServer::UserMove(int32 window, BPoint leftTop)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		WindowRecord* record = RecordLocked(window);
		if (record == nullptr || (record->info.flags & B_NOT_MOVABLE) != 0)
			return;
	}
	auto* message = new BMessage(B_WINDOW_MOVED);
	message->AddPoint("where", leftTop);
	Post(window, message);
}

void HeadlessServer::SetActive(int32 window, bool active)
{
	auto* message = new BMessage(B_WINDOW_ACTIVATED);
	message->AddBool("active", active);
	Post(window, message);
}

bool HeadlessServer::FindMenuItem(int32 window, uint32 command, kit::MenuState::Item* item)
{
	std::lock_guard<std::mutex> lock(fLock);
	WindowRecord* record = RecordLocked(window);
	if (record == nullptr)
		return false;
	// Searches the menus as they were in the last SetWidgets. The item is copied out while the
	// lock is held, since the next SetWidgets replaces the list `found` points into. Whether the
	// item is enabled is left to the caller to check.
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

bool HeadlessServer::FindMenuItem(int32 window, const char* path, kit::MenuState::Item* item)
{
	std::lock_guard<std::mutex> lock(fLock);
	WindowRecord* record = RecordLocked(window);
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

bool HeadlessServer::ChooseMenuItem(int32 window, uint32 command)
{
	kit::MenuState::Item item;
	if (!FindMenuItem(window, command, &item) || !item.enabled)
		return false;
	auto* message = new BMessage(kit::kMsgMenuItemChosen);
	message->AddInt32("item", item.id);
	Post(window, message);
	return true;
}

bool HeadlessServer::ChooseMenuItem(int32 window, const char* path)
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

bool HeadlessServer::OpenMenu(int32 window, const char* path)
{
	// Filled under the lock and posted from after it, because Post takes fLock itself and would
	// deadlock here.
	std::vector<int32> dynamicMenus;
	{
		std::lock_guard<std::mutex> lock(fLock);
		WindowRecord* record = RecordLocked(window);
		if (record == nullptr)
			return false;
		auto parts = SplitPath(path);
		bool found = false;
		for (const auto& widget : record->info.widgets) {
			if (widget.kind != kit::kWidgetMenuBar)
				continue;
			const kit::MenuState* menu = nullptr;
			// One label means a top-level menu; a longer path must lead to an item with a submenu.
			// A plain item gives a null menu, and the search goes on with the next menu bar.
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
			// A menu with fixed content needs no message, and the call still returns true.
			if (menu->dynamic)
				dynamicMenus.push_back(menu->id);
			break;
		}
		if (!found)
			return false;
	}
	for (int32 id : dynamicMenus) {
		auto* message = new BMessage(kit::kMsgMenuOpening);
		message->AddInt32("menu", id);
		Post(window, message);
	}
	return true;
}

bool HeadlessServer::FindWidgetLocked(int32 window, kit::WidgetKind kind, int32 index,
                                      kit::WidgetState* state)
{
	WindowRecord* record = RecordLocked(window);
	if (record == nullptr)
		return false;
	// n goes up only for widgets of the wanted kind, because && skips the n++ for others. With
	// button, scroll bar, button, index 1 of the button kind is the third widget.
	int32 n = 0;
	for (const auto& widget : record->info.widgets)
		if (widget.kind == kind && n++ == index) {
			*state = widget;
			return true;
		}
	return false;
}

bool HeadlessServer::FindWidget(int32 window, kit::WidgetKind kind, int32 index,
                                kit::WidgetState* state)
{
	std::lock_guard<std::mutex> lock(fLock);
	return FindWidgetLocked(window, kind, index, state);
}

bool HeadlessServer::FindWidget(int32 window, const char* name, kit::WidgetState* state)
{
	std::lock_guard<std::mutex> lock(fLock);
	WindowRecord* record = RecordLocked(window);
	if (record == nullptr || name == nullptr)
		return false;
	for (const auto& widget : record->info.widgets)
		if (widget.name == name) {
			*state = widget;
			return true;
		}
	return false;
}

bool HeadlessServer::SetScrollBarValue(int32 window, const char* name, float value)
{
	kit::WidgetState state;
	if (!FindWidget(window, name, &state) || state.kind != kit::kWidgetScrollBar)
		return false;
	return PostScrollBarValue(window, state, value);
}

bool HeadlessServer::SetScrollBarValue(int32 window, int32 index, float value)
{
	kit::WidgetState state;
	if (!FindWidget(window, kit::kWidgetScrollBar, index, &state))
		return false;
	return PostScrollBarValue(window, state, value);
}

bool HeadlessServer::PostScrollBarValue(int32 window, const kit::WidgetState& state, float value)
{
	// `state` is a copy taken earlier, so no lock is needed here. The value is clamped to the
	// bar's range: 150 on a bar from 0 to 100 posts 100.
	if (!state.enabled)
		return false;
	auto* message = new BMessage(kit::kMsgWidgetEvent);
	message->AddInt32("token", state.token);
	message->AddFloat("value", std::clamp(value, state.min, state.max));
	Post(window, message);
	return true;
}

bool HeadlessServer::ClickWidget(int32 window, kit::WidgetKind kind, int32 index)
{
	kit::WidgetState state;
	if (!FindWidget(window, kind, index, &state) || !state.enabled || !state.visible)
		return false;
	auto* message = new BMessage(kit::kMsgWidgetEvent);
	message->AddInt32("token", state.token);
	// A click on a radio button can only turn it on, so the event says so. Other kinds send just
	// the token.
	if (kind == kit::kWidgetRadioButton)
		message->AddInt32("value", B_CONTROL_ON);
	Post(window, message);
	return true;
}

bool HeadlessServer::TypeText(int32 window, int32 index, const char* text)
{
	kit::WidgetState state;
	if (!FindWidget(window, kit::kWidgetTextControl, index, &state) || !state.enabled)
		return false;
	// One event per keystroke, each carrying the text so far, as a line editor reports it.
	std::string current = state.text;
	// Typing "ab" into a control that holds "x" posts "xa" and then "xab". `current` is built up
	// locally from the text found at the start and does not wait for the window to handle the
	// events. An empty `text` posts nothing and still returns true.
	for (const char* p = text; *p != '\0'; p++) {
		current += *p;
		auto* message = new BMessage(kit::kMsgWidgetEvent);
		message->AddInt32("token", state.token);
		message->AddString("text", current.c_str());
		Post(window, message);
	}
	return true;
}

void HeadlessServer::ShowPopUp(const kit::MenuState& menu, BPoint screenWhere,
                               const BMessenger& target)
{
	// Returns at once. The outcome reaches `target` later as kMsgPopUpDone, from ChoosePopUpItem
	// or DismissPopUp.
	std::lock_guard<std::mutex> lock(fLock);
	fPopUps.push_back(PopUpRecord{menu, screenWhere, target});
}

int32 HeadlessServer::CountPopUps()
{
	std::lock_guard<std::mutex> lock(fLock);
	return int32(fPopUps.size());
}

bool HeadlessServer::PopUpAt(int32 index, kit::MenuState* menu, BPoint* where)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (index < 0 || index >= int32(fPopUps.size()))
		return false;
	if (menu != nullptr)
		*menu = fPopUps[size_t(index)].menu;
	if (where != nullptr)
		*where = fPopUps[size_t(index)].where;
	return true;
}

bool HeadlessServer::ChoosePopUpItem(uint32 command)
{
	PopUpRecord popUp;
	int32 item = -1;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fPopUps.empty())
			return false;
		const auto* found = FindByCommand(fPopUps.front().menu, command);
		// A command that is missing or disabled leaves the pop-up open, so the test can try
		// another or dismiss it.
		if (found == nullptr || !found->enabled)
			return false;
		// The id is read before pop_front, which destroys the menu that `found` points into.
		item = found->id;
		popUp = fPopUps.front();
		fPopUps.pop_front();
	}
	BMessage message(kit::kMsgPopUpDone);
	message.AddInt32("menu", popUp.menu.id);
	message.AddInt32("item", item);
	popUp.target.SendMessage(&message);
	return true;
}

bool HeadlessServer::DismissPopUp()
{
	PopUpRecord popUp;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fPopUps.empty())
			return false;
		popUp = fPopUps.front();
		fPopUps.pop_front();
	}
	BMessage message(kit::kMsgPopUpDone);
	message.AddInt32("menu", popUp.menu.id);
	// Item -1 says that the menu was closed without a choice.
	message.AddInt32("item", -1);
	popUp.target.SendMessage(&message);
	return true;
}

void HeadlessServer::ShowAlert(const kit::AlertParams& params, std::function<void(int32)> done)
{
	int32 answer = -1;
	bool answered = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		AlertRecord record;
		record.info.params = params;
		if (!fScriptedAlerts.empty()) {
			answer = fScriptedAlerts.front();
			fScriptedAlerts.pop_front();
			record.info.open = false;
			record.info.answer = answer;
			answered = true;
		} else {
			// Without a scripted answer the callback stays in the record, and ShowAlert returns
			// with the alert open until AnswerAlert picks it up.
			record.done = done;
		}
		fAlerts.push_back(std::move(record));
	}
	// Answered from the script: reported after the lock is released.
	if (answered && done)
		done(answer);
}

void HeadlessServer::ScriptAlertAnswers(const std::vector<int32>& answers)
{
	// Answers are added behind those still unused, so several calls add up.
	std::lock_guard<std::mutex> lock(fLock);
	for (int32 a : answers)
		fScriptedAlerts.push_back(a);
}

std::vector<HeadlessServer::AlertInfo> HeadlessServer::Alerts()
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<AlertInfo> result;
	for (const auto& record : fAlerts)
		result.push_back(record.info);
	return result;
}

bool HeadlessServer::AnswerAlert(int32 button)
{
	std::function<void(int32)> done;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (auto& record : fAlerts)
			if (record.info.open) {
				// A button the alert does not have is refused, and the alert stays open with its
				// callback in place.
				if (button < 0 || button >= int32(record.info.params.buttons.size()))
					return false;
				record.info.open = false;
				record.info.answer = button;
				// Moved out so that it can run after the lock is released and may use the server
				// itself, for example to show another alert.
				done = std::move(record.done);
				break;
			}
	}
	// Empty when no alert was open or when the alert was shown without a callback; both report
	// false.
	if (!done)
		return false;
	done(button);
	return true;
}

int32 HeadlessServer::ShowPanel(const kit::PanelParams& params,
                                std::function<void(const kit::PanelResult&)> done)
{
	kit::PanelResult scripted;
	bool answered = false;
	int32 id;
	{
		std::lock_guard<std::mutex> lock(fLock);
		id = fNextPanel++;
		PanelRecord record;
		record.info.id = id;
		record.info.params = params;
		if (!fScriptedPanels.empty()) {
			scripted = fScriptedPanels.front();
			fScriptedPanels.pop_front();
			record.info.open = false;
			answered = true;
		} else {
			record.done = done;
		}
		fPanels.push_back(std::move(record));
	}
	// With a scripted answer the callback runs before ShowPanel returns, so at that moment the
	// caller does not know the panel's id yet.
	if (answered && done)
		done(scripted);
	return id;
}

void HeadlessServer::HidePanel(int32 id)
{
	std::function<void(const kit::PanelResult&)> done;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (auto& record : fPanels)
			if (record.info.id == id && record.info.open) {
				// Hiding an open panel still completes it: `done` gets a default PanelResult. An
				// unknown id or a panel already closed does nothing, so the callback is not called
				// twice.
				record.info.open = false;
				done = std::move(record.done);
			}
	}
	if (done)
		done(kit::PanelResult());
}

void HeadlessServer::ScriptPanelAnswer(const kit::PanelResult& result)
{
	std::lock_guard<std::mutex> lock(fLock);
	fScriptedPanels.push_back(result);
}

std::vector<HeadlessServer::PanelInfo> HeadlessServer::Panels()
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<PanelInfo> result;
	for (const auto& record : fPanels)
		result.push_back(record.info);
	return result;
}

bool HeadlessServer::AnswerPanel(const kit::PanelResult& result)
{
	std::function<void(const kit::PanelResult&)> done;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (auto& record : fPanels)
			if (record.info.open) {
				// Marked closed before the callback runs, so a callback that hides its own panel
				// finds nothing left to do.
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

status_t HeadlessServer::ReadClipboard(std::string* flattened)
{
	std::lock_guard<std::mutex> lock(fLock);
	// The flag tells a clipboard that was never written, which is an error, from one that was
	// written with an empty string.
	if (!fHasClipboard)
		return B_ERROR;
	*flattened = fClipboard;
	return B_OK;
}

status_t HeadlessServer::WriteClipboard(const std::string& flattened)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fClipboard = flattened;
		fHasClipboard = true;
	}
	// Called after the lock is released, so that code reacting to the change can read the
	// clipboard, which takes the same lock.
	ClipboardChanged();
	return B_OK;
}

void HeadlessServer::SetClipboardFromOutside(const std::string& flattened)
{
	WriteClipboard(flattened);
}

std::string HeadlessServer::ClipboardBytes()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fClipboard;
}

bool HeadlessServer::WaitFor(const std::function<bool()>& condition, bigtime_t timeout)
{
	// Times are in microseconds, so the default timeout of 5000000 is five seconds. The condition
	// runs on the calling thread without the lock, so it may call server methods. It is tested at
	// least once, even with a timeout of 0, and a slow condition can make the wait run past the
	// end.
	bigtime_t end = system_time() + timeout;
	while (!condition()) {
		if (system_time() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

/*
 * Plays the display for the kit in memory: every window created becomes a record in a map, which a
 * per-window peer fills in as the kit calls it. Peers look their record up by id under the
 * server's one lock, and changes to a window already closed are dropped. Alerts, panels and print
 * dialogs take a queued answer if there is one, else their record keeps the completion callback.
 * Callbacks run with the lock released, so they may call the server again. Run blocks its thread
 * until Quit sets a flag.
 */
#include "HeadlessServer.h"

#include <QGuiApplication>
#include <algorithm>

#include "DragOffer.h"
#include "Font.h"

namespace
{

// The QGuiApplication the headless server made, if it made one (main thread only).
QGuiApplication* gOwnApplication = nullptr;

// Fonts need a QGuiApplication; without a screen the "offscreen" platform serves.
void EnsureGuiApplication()
{
	// Qt allows one application object per process. One made elsewhere is used as it is, and
	// gOwnApplication stays null, so ReleaseGuiApplication leaves it alone.
	if (QCoreApplication::instance() != nullptr)
		return;
	// Static because QGuiApplication keeps references to argc and argv for as long as it lives;
	// plain locals would dangle once this function returns.
	static int argc = 1;
	static char name[] = "pictra-headless";
	static char* argv[] = {name, nullptr};
	// Has to come before the constructor below, which is where Qt picks its platform plugin.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	gOwnApplication = new QGuiApplication(argc, argv);
	kit::InitSystemFonts();
}

// Bytes lie blue, green, red in memory; the fourth is ignored and alpha forced to 0xff. Bytes 10
// 20 30 00 (hex) give 0xff302010.
uint32 ToWord(const uint8* p)
{
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | 0xff000000u;
}

} // namespace

// The window's side: records what the kit says about the window.
class HeadlessServer::Peer : public kit::WindowPeer
{
public:
	Peer(HeadlessServer* server, int32 id) : fServer(server), fId(id) {}
	// Covers a window dropped without Close; after an explicit Close the second one changes
	// nothing.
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
	// Copies only the dirty rectangles, so pixels outside them keep what earlier calls left there.
	void Present(const uint8* bits, int32 width, int32 height, int32 bytesPerRow, float ratio,
	             const std::vector<BRect>& dirty) override
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		if (record == nullptr || record->info.closed)
			return;
		// A new size or ratio makes the old pixels meaningless: the buffer restarts as opaque
		// black, and whatever the dirty list leaves out stays black.
		if (record->frontWidth != width || record->frontHeight != height ||
		    record->info.ratio != ratio) {
			record->frontWidth = width;
			record->frontHeight = height;
			record->front.assign(size_t(width) * size_t(height), 0xff000000u);
			record->info.ratio = ratio;
		}
		// Rectangles include their right and bottom pixel, hence the limit of width - 1. At width
		// 100, left -5 and right 120 become 0 and 99; a rectangle wholly outside ends up with its
		// start past its end and copies nothing.
		for (const BRect& r : dirty) {
			int32 l = std::max(0, int32(r.left)), t = std::max(0, int32(r.top));
			int32 rr = std::min(width - 1, int32(r.right)),
			      b = std::min(height - 1, int32(r.bottom));
			for (int32 y = t; y <= b; y++) {
				// Source rows may be padded, so they advance by bytesPerRow, while front is packed
				// at exactly width words a row.
				const uint8* src = bits + size_t(y) * size_t(bytesPerRow) + size_t(l) * 4;
				uint32* dst = record->front.data() + size_t(y) * size_t(width);
				for (int32 x = l; x <= rr; x++, src += 4)
					dst[x] = ToWord(src);
			}
		}
		record->info.presents++;
	}
	float DevicePixelRatio() override
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		return fServer->fRatio;
	}
	void SetWidgets(const std::vector<kit::WidgetState>& widgets) override
	{
		Update([&](WindowInfo& info) { info.widgets = widgets; });
	}
	// The pointer is kept in screen coordinates: at (150, 120), with the window's corner at (100,
	// 100), the result is (50, 20). Either argument may be null.
	void GetMouse(BPoint* where, uint32* buttons) override
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		BPoint origin = record != nullptr ? record->info.frame.LeftTop() : BPoint();
		if (where != nullptr)
			*where = fServer->fPointer - origin;
		if (buttons != nullptr)
			*buttons = fServer->fButtons;
	}
	void StartDrag(const kit::DragParams& drag) override
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		// As on a desktop: a drag needs a held button, and one drag runs at a time.
		if (record == nullptr || record->info.closed || fServer->fButtons == 0 ||
		    fServer->fDrag.active)
			return;
		fServer->fDrag.params = drag;
		fServer->fDrag.window = fId;
		// Goes up only for drags that start, so a changed serial tells a new drag from the last
		// one; a refused drag leaves the previous record untouched.
		fServer->fDrag.serial++;
		fServer->fDrag.active = true;
	}
	void Close() override
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		// Close clears the peer pointer, so this test lets the body run once. The record itself
		// stays in the map, and its last title, frame and widgets can still be read.
		if (record != nullptr && record->peer == this) {
			record->info.closed = true;
			record->info.visible = false;
			record->peer = nullptr;
			// A closed window shows nothing: its front buffer goes, as a display's would.
			std::vector<uint32>().swap(record->front);
			record->frontWidth = 0;
			record->frontHeight = 0;
		}
	}

private:
	// Runs the change with the lock held. The mutex is not recursive, so the change must only
	// touch the record and never call the server.
	template <typename F> void Update(F change)
	{
		std::lock_guard<std::mutex> lock(fServer->fLock);
		WindowRecord* record = fServer->RecordLocked(fId);
		if (record != nullptr && !record->info.closed)
			change(record->info);
	}

	// Not owned. Even the destructor locks through it, so the server has to outlive its peers.
	HeadlessServer* fServer;
	int32 fId;
};

// BRect edges are inclusive: a width of 1024 gives a right edge of 1023.
HeadlessServer::HeadlessServer(int32 screenWidth, int32 screenHeight)
    : fScreen(0, 0, float(screenWidth - 1), float(screenHeight - 1))
{
	EnsureGuiApplication();
}

void HeadlessServer::ReleaseGuiApplication()
{
	delete gOwnApplication;
	gOwnApplication = nullptr;
}

HeadlessServer::~HeadlessServer()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (auto& [id, record] : fWindows)
			record.peer = nullptr;
	}
	// The files the driver took from drags, as a display removes them at the program's end.
	kit::RemoveDragFiles();
}

// The started callback runs before the lock is taken, so it can create windows or even call Quit.
void HeadlessServer::Run(void (*started)(void*), void* cookie)
{
	if (started != nullptr)
		started(cookie);
	std::unique_lock<std::mutex> lock(fLock);
	// The flag is checked before sleeping, so a Quit that came earlier is not lost, and spurious
	// wake-ups go back to waiting.
	fQuitCondition.wait(lock, [this] { return fQuit; });
	// Reset so that a later Run waits again.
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

uint32 HeadlessServer::Modifiers()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fModifiers;
}

std::unique_ptr<kit::WindowPeer> HeadlessServer::CreateWindow(const kit::WindowParams& params)
{
	std::lock_guard<std::mutex> lock(fLock);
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
	// A plain pointer beside the owning one returned to the caller; Close resets it before the
	// peer is gone.
	record.peer = peer.get();
	return peer;
}

// The caller must hold fLock, and use the result only while holding it. Null for an unknown id.
HeadlessServer::WindowRecord* HeadlessServer::RecordLocked(int32 id)
{
	auto it = fWindows.find(id);
	return it != fWindows.end() ? &it->second : nullptr;
}

void HeadlessServer::ShowPopUp(const kit::MenuState& menu, BPoint screenWhere,
                               const BMessenger& target)
{
	std::lock_guard<std::mutex> lock(fLock);
	fPopUps.push_back(PopUpRecord{menu, screenWhere, target});
}

// The first name with a picture wins, whatever the later ones have. The size is not used, so the
// image may come in another size; when nothing matches, the image is left as it was.
bool HeadlessServer::ThemeIcon(const std::vector<std::string>& names, int32 size,
                               kit::IconImage* image)
{
	std::lock_guard<std::mutex> lock(fLock);
	fThemeIconRequests.push_back(names);
	for (const std::string& name : names) {
		auto found = fThemeIcons.find(name);
		if (found != fThemeIcons.end()) {
			*image = found->second;
			return true;
		}
	}
	return false;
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
			record.done = done;
		}
		// Stored before the callback runs, so a callback that looks at the alerts already finds
		// this one answered.
		fAlerts.push_back(std::move(record));
	}
	// Answered from the script: reported after the lock is released.
	if (answered && done)
		done(answer);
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
	// A scripted answer arrives before the caller has the id returned below.
	if (answered && done)
		done(scripted);
	return id;
}

// Hiding an open panel reports a default PanelResult. The callback is moved out under the lock, so
// it cannot run twice; a closed or unknown panel is ignored.
void HeadlessServer::HidePanel(int32 id)
{
	std::function<void(const kit::PanelResult&)> done;
	{
		std::lock_guard<std::mutex> lock(fLock);
		for (auto& record : fPanels)
			if (record.info.id == id && record.info.open) {
				record.info.open = false;
				done = std::move(record.done);
			}
	}
	if (done)
		done(kit::PanelResult());
}

void HeadlessServer::ShowPrintDialog(const kit::PrintDialogParams& params,
                                     std::function<void(const kit::PrintDialogResult&)> done)
{
	kit::PrintDialogResult scripted;
	bool answered = false;
	{
		std::lock_guard<std::mutex> lock(fLock);
		PrintDialogRecord record;
		record.info.params = params;
		if (!fScriptedPrintDialogs.empty()) {
			scripted = fScriptedPrintDialogs.front();
			fScriptedPrintDialogs.pop_front();
			record.info.open = false;
			record.info.answer = scripted;
			answered = true;
		} else {
			record.done = done;
		}
		fPrintDialogs.push_back(std::move(record));
	}
	if (answered && done)
		done(scripted);
}

void HeadlessServer::Print(std::shared_ptr<const kit::PrintJobData> job,
                           std::function<void(status_t)> done)
{
	status_t status;
	{
		std::lock_guard<std::mutex> lock(fLock);
		status = fPrintStatus;
		// A null job is not kept, yet the callback still gets the status.
		if (status == B_OK && job != nullptr)
			fPrintJobs.push_back(std::move(job));
	}
	if (done)
		done(status);
}

status_t HeadlessServer::ReadClipboard(std::string* flattened)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Fails only until something is written; an empty string written counts as content.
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
	// Called after the lock is released, so that handling the change can read the clipboard.
	ClipboardChanged();
	return B_OK;
}

// QtDisplayServer: the display server on Qt 6 widgets.
//
// Threads: Run() creates the QApplication on the main thread and runs its event loop there; every
// QObject (windows, widgets, menus, dialogs, the clipboard) lives on the main thread. Calls from
// loopers never touch a QObject: they queue a closure (Post) and wake the main thread through an
// eventfd that a QSocketNotifier watches, or read
// state kept under a mutex (pointer, modifiers, screen, the clipboard's last content). Closures
// posted before the QApplication exists wait and run as soon as it does. The main thread talks
// to loopers only by posting messages (BMessenger::SendMessage, which never waits), so it never
// waits on a looper.
//
// End: Run() returns only after Quit(), which the application calls once its loop and its windows
// have ended; when Qt ends its loop by itself, the application is told to quit and the loop runs
// on until then. The files given to other programs' drop targets (DragOffer) are removed then.
// The threads of the loopers that have ended are joined (kit::JoinEndedLoopers) before any Qt
// object goes; the QApplication (and with it the connection to the window system) goes last.
//
// Clipboard: what this process wrote is offered as our own type (the flattened message) and, for
// a bitmap, as image/png, encoded only when another program asks for it (on the main thread,
// once). What another program offers is known by its types alone (Offer(), kept when the
// clipboard changes) until a thread reads it: then the main thread fetches the bytes whole (our
// own type from another Pictra, else the first image type in our order of preference) and the
// reading thread takes them (Fetch) or decodes them through the translators, bounded by their
// decode limit (ReadClipboard). Nothing of another program's content is kept after a read. A
// reader waits for the fetch at most kClipboardFetchTimeout.
//
// Locks: fLock (the closure queue and the shared state) is a leaf lock.
#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DisplayServer.h"

class QApplication;
class QFileDialog;
class QMessageBox;
class QRect;
class QWidget;

namespace kit
{

class QtWindowPeer;

class QtDisplayServer : public DisplayServer
{
public:
	QtDisplayServer();
	~QtDisplayServer() override;

	void Run(void (*started)(void*), void* cookie) override;
	void Quit() override;
	void CloseDialogs() override;
	BRect ScreenFrame() override;
	uint32 Modifiers() override;
	std::unique_ptr<WindowPeer> CreateWindow(const WindowParams& params) override;
	void ShowAlert(const AlertParams& params, std::function<void(int32)> done) override;
	int32 ShowPanel(const PanelParams& params,
	                std::function<void(const PanelResult&)> done) override;
	void HidePanel(int32 id) override;
	void ShowPopUp(const MenuState& menu, BPoint screenWhere, const BMessenger& target) override;
	// Asks QIcon::fromTheme on the main thread (Qt's icon loader is not thread-safe) and waits
	// for the answer, at most kThemeIconWait.
	bool ThemeIcon(const std::vector<std::string>& names, int32 size, IconImage* image) override;

	// In QtPrinting.cpp.
	void ShowPrintDialog(const PrintDialogParams& params,
	                     std::function<void(const PrintDialogResult&)> done) override;
	void Print(std::shared_ptr<const PrintJobData> job,
	           std::function<void(status_t)> done) override;
	status_t ReadClipboard(std::string* flattened) override;
	status_t WriteClipboard(const std::string& flattened) override;
	ClipboardOffer Offer() override;
	status_t Fetch(ClipboardData* data) override;

	// Runs `closure` on the main thread (soon; in order).
	void Post(std::function<void()> closure);
	void SetModifiers(uint32 modifiers) { fModifiers = modifiers; }
	// Main thread: the top-level widget of the window `target` addresses, or NULL.
	QWidget* WidgetFor(const BMessenger& target);
	void RegisterWidget(const BMessenger& target, QWidget* widget);
	void UnregisterWidget(QWidget* widget);

	static QtDisplayServer* Instance();

	static constexpr bigtime_t kThemeIconWait = 2000000;

private:
	void Drain();
	bool ClosingDialogs();
	void ClipboardChangedOnMain();
	void SetScreen(const QRect& geometry); // main thread

	std::mutex fLock;
	std::deque<std::function<void()>> fPending;
	bool fRunning = false; // the QApplication exists and its loop runs (or is about to)
	bool fQuitAsked = false;
	bool fClosingDialogs = false;   // every dialog is closed as soon as it shows (CloseDialogs)
	QObject* fDispatcher = nullptr; // main thread
	int fWakeFd = -1;               // eventfd the loopers write to wake the main thread
	BRect fScreen = BRect(0, 0, 1023, 767);
	std::atomic<uint32> fModifiers{0};
	// The clipboard's own content (NULL when it is another program's, or empty) and what it
	// offers.
	std::shared_ptr<const std::string> fClipboard;
	ClipboardOffer fOffer;
	std::thread::id fMainThread; // the thread that runs Qt, from Run() on
	// Main thread only.
	bool fSeenClipboard = false; // what the system clipboard held when last looked at
	size_t fSeenHash = 0;
	bool fSeenHas = false;
	QMetaObject::Connection fScreenWatch; // the primary screen's geometry changes
	std::map<int32, QWidget*> fWindows;   // looper token -> top-level widget
	std::map<int32, QFileDialog*> fPanels;
	std::vector<QMessageBox*> fAlerts;
	std::atomic<int32> fPanelIds{1};
};

} // namespace kit

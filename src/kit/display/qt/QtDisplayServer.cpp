#include "QtDisplayServer.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <sys/eventfd.h>
#include <unistd.h>

#include "AppDefs.h"
#include "Application.h"
#include "Bitmap.h"
#include "Font.h"
#include "KitWindowWidget.h"
#include "LooperCore.h"
#include "Message.h"
#include "MessengerAccess.h"
#include "QtDisplay.h"
#include "QtWindowPeer.h"

namespace kit
{

namespace
{

QtDisplayServer* gInstance = nullptr;

// Our own clipboard type: a flattened BMessage.
const char* kMessageMime = "application/x-vnd.pictra-message";

// An archived bitmap as an image other programs can take (straight alpha, 8 bits a channel).
QImage ImageFromArchive(BMessage* archive)
{
	BBitmap bitmap(archive);
	if (!bitmap.IsValid())
		return QImage();
	if (bitmap.ColorSpace() == B_RGB32 || bitmap.ColorSpace() == B_RGBA32) {
		QImage view(static_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
		            bitmap.BytesPerRow(),
		            bitmap.ColorSpace() == B_RGBA32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
		return view.copy();
	}
	BBitmap converted(bitmap.Bounds(), B_RGBA32);
	if (converted.ImportBits(&bitmap) != B_OK)
		return QImage();
	QImage view(static_cast<const uchar*>(converted.Bits()), converted.Width(), converted.Height(),
	            converted.BytesPerRow(), QImage::Format_ARGB32);
	return view.copy();
}

// An image from another program as the kit's clipboard content: an archived BBitmap.
bool ArchiveFromImage(const QImage& image, std::string* flattened)
{
	if (image.isNull() || image.width() <= 0 || image.height() <= 0)
		return false;
	QImage argb = image.convertToFormat(QImage::Format_ARGB32);
	BBitmap bitmap(BRect(0, 0, float(argb.width() - 1), float(argb.height() - 1)), B_RGBA32);
	if (!bitmap.IsValid())
		return false;
	for (int y = 0; y < argb.height(); y++)
		memcpy(static_cast<uint8*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow()),
		       argb.constScanLine(y), size_t(argb.width()) * 4);
	BMessage archive;
	if (bitmap.Archive(&archive, true) != B_OK)
		return false;
	ssize_t size = archive.FlattenedSize();
	if (size <= 0)
		return false;
	flattened->assign(size_t(size), '\0');
	return archive.Flatten(flattened->data(), size) == B_OK;
}

QMessageBox::Icon IconFor(alert_type type)
{
	switch (type) {
	case B_INFO_ALERT:
	case B_IDEA_ALERT:
		return QMessageBox::Information;
	case B_WARNING_ALERT:
		return QMessageBox::Warning;
	case B_STOP_ALERT:
		return QMessageBox::Critical;
	default:
		return QMessageBox::NoIcon;
	}
}

// Splits "/a/b/c" into the folder "/a/b" and the leaf "c".
entry_ref RefForPath(const QString& path)
{
	QByteArray utf8 = path.toUtf8();
	std::string p(utf8.constData(), size_t(utf8.size()));
	size_t slash = p.find_last_of('/');
	if (slash == std::string::npos)
		return entry_ref(".", p.c_str());
	return entry_ref(slash == 0 ? "/" : p.substr(0, slash).c_str(), p.substr(slash + 1).c_str());
}

// Set before the display starts, read when it does (both on the main thread).
std::string& DesktopEntry()
{
	static std::string id;
	return id;
}

} // namespace

void SetDesktopEntry(const char* id)
{
	DesktopEntry() = id != nullptr ? id : "";
}

DisplayServer* QtDisplay()
{
	static QtDisplayServer* server = new QtDisplayServer();
	return server;
}

QtDisplayServer::QtDisplayServer()
{
	gInstance = this;
}

QtDisplayServer::~QtDisplayServer()
{
	if (gInstance == this)
		gInstance = nullptr;
}

QtDisplayServer* QtDisplayServer::Instance()
{
	return gInstance;
}

void QtDisplayServer::Run(void (*started)(void*), void* cookie)
{
	static int argc = 1;
	static char name[] = "pictra";
	static char* argv[] = {name, nullptr};
	QApplication* app = qApp != nullptr ? qobject_cast<QApplication*>(qApp) : nullptr;
	bool ownApp = app == nullptr;
	if (!DesktopEntry().empty())
		QGuiApplication::setDesktopFileName(QString::fromStdString(DesktopEntry()));
	if (ownApp)
		app = new QApplication(argc, argv);
	QApplication::setQuitOnLastWindowClosed(false);
	kit::InitSystemFonts();
	fDispatcher = new QObject();
	fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	auto* notifier = new QSocketNotifier(fWakeFd, QSocketNotifier::Read, fDispatcher);
	QObject::connect(notifier, &QSocketNotifier::activated, fDispatcher, [this] { Drain(); });
	// The screen frame follows the primary screen: its geometry changes, or another becomes it.
	auto watchScreen = [this](QScreen* screen) {
		QObject::disconnect(fScreenWatch);
		if (screen == nullptr)
			return;
		SetScreen(screen->geometry());
		fScreenWatch = QObject::connect(screen, &QScreen::geometryChanged, fDispatcher,
		                                [this](const QRect& g) { SetScreen(g); });
	};
	watchScreen(QGuiApplication::primaryScreen());
	QObject::connect(app, &QGuiApplication::primaryScreenChanged, fDispatcher, watchScreen);
	QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, fDispatcher,
	                 [this] { ClipboardChangedOnMain(); });
	fSeenClipboard = false;
	ClipboardChangedOnMain(); // what was there before we started (no watchers yet)
	{
		std::lock_guard<std::mutex> l(fLock);
		fRunning = true;
	}
	Drain();
	if (started != nullptr)
		started(cookie);
	// The loop ends at Quit(), which the application calls once its loop and its windows have
	// ended. When Qt ends the loop by itself, the application is told to quit and the loop keeps
	// serving its windows until they are gone: no looper outlives the QApplication.
	auto quitAsked = [this] {
		std::lock_guard<std::mutex> l(fLock);
		return fQuitAsked;
	};
	while (!quitAsked()) {
		QApplication::exec();
		if (quitAsked() || be_app == nullptr)
			break;
		be_app->Quit(); // its loop ends, closes the windows, then calls Quit()
	}
	{
		std::lock_guard<std::mutex> l(fLock);
		fRunning = false;
		fQuitAsked = false; // a later Run starts afresh
		fPending.clear();
	}
	// The application's loop has ended (it asked us to quit as its last act) and so have its
	// windows': their threads finish before Qt's objects go, since they used some of them (the
	// MIME database, fonts, Qt's data for each thread).
	JoinEndedLoopers(kLooperEndTimeout);
	for (auto& [token, widget] : fWindows)
		delete widget;
	fWindows.clear();
	delete fDispatcher;
	fDispatcher = nullptr;
	{
		std::lock_guard<std::mutex> l(fLock);
		close(fWakeFd);
		fWakeFd = -1;
	}
	if (ownApp)
		delete app;
}

void QtDisplayServer::Quit()
{
	{
		std::lock_guard<std::mutex> l(fLock);
		fQuitAsked = true;
		if (!fRunning)
			return;
	}
	Post([] { QCoreApplication::quit(); });
}

void QtDisplayServer::Post(std::function<void()> closure)
{
	std::lock_guard<std::mutex> l(fLock);
	fPending.push_back(std::move(closure));
	if (!fRunning)
		return; // runs once the application exists
	// A plain write wakes the main thread: no Qt object is touched off the main thread. It never
	// blocks (a non-blocking eventfd), so it may happen under the leaf lock, which keeps the
	// descriptor open while it is written.
	uint64_t one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;
}

void QtDisplayServer::Drain()
{
	uint64_t count;
	ssize_t got = read(fWakeFd, &count, sizeof(count));
	(void)got;
	for (;;) {
		std::function<void()> next;
		{
			std::lock_guard<std::mutex> l(fLock);
			if (fPending.empty())
				return;
			next = std::move(fPending.front());
			fPending.pop_front();
		}
		next();
	}
}

void QtDisplayServer::SetScreen(const QRect& g)
{
	std::lock_guard<std::mutex> l(fLock);
	fScreen = BRect(float(g.left()), float(g.top()), float(g.right()), float(g.bottom()));
}

BRect QtDisplayServer::ScreenFrame()
{
	std::lock_guard<std::mutex> l(fLock);
	return fScreen;
}

uint32 QtDisplayServer::Modifiers()
{
	return fModifiers.load();
}

std::unique_ptr<WindowPeer> QtDisplayServer::CreateWindow(const WindowParams& params)
{
	return std::make_unique<QtWindowPeer>(this, params);
}

QWidget* QtDisplayServer::WidgetFor(const BMessenger& target)
{
	auto it = fWindows.find(kit::MessengerAccess::LooperToken(target));
	return it != fWindows.end() ? it->second : nullptr;
}

void QtDisplayServer::RegisterWidget(const BMessenger& target, QWidget* widget)
{
	fWindows[kit::MessengerAccess::LooperToken(target)] = widget;
}

void QtDisplayServer::UnregisterWidget(QWidget* widget)
{
	for (auto it = fWindows.begin(); it != fWindows.end();) {
		if (it->second == widget)
			it = fWindows.erase(it);
		else
			++it;
	}
}

// --- Dialogs -------------------------------------------------------------------------------------

void QtDisplayServer::ShowAlert(const AlertParams& params, std::function<void(int32)> done)
{
	Post([this, params, done] {
		QWidget* owner = params.owner.IsValid() ? WidgetFor(params.owner) : nullptr;
		auto* box =
		    new QMessageBox(IconFor(params.type), QString::fromUtf8(params.title.c_str()),
		                    QString::fromUtf8(params.text.c_str()), QMessageBox::NoButton, owner);
		std::vector<QAbstractButton*> buttons;
		for (const std::string& label : params.buttons)
			buttons.push_back(
			    box->addButton(QString::fromUtf8(label.c_str()), QMessageBox::AcceptRole));
		if (!buttons.empty())
			box->setDefaultButton(static_cast<QPushButton*>(buttons.back()));
		box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
		auto answered = std::make_shared<bool>(false);
		QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done, answered] {
			if (*answered)
				return;
			*answered = true;
			int32 index = -1;
			for (size_t i = 0; i < buttons.size(); i++)
				if (box->clickedButton() == buttons[i])
					index = int32(i);
			// Closed without a button: the last (default) one, as Escape would choose.
			if (index < 0)
				index = int32(buttons.size()) - 1;
			done(index);
			box->deleteLater();
		});
		// open(), not exec(): no nested event loop on the main thread.
		box->open();
	});
}

int32 QtDisplayServer::ShowPanel(const PanelParams& params,
                                 std::function<void(const PanelResult&)> done)
{
	int32 id = fPanelIds++;
	Post([this, id, params, done] {
		auto* dialog = new QFileDialog(nullptr, QString::fromUtf8(params.title.c_str()),
		                               QString::fromUtf8(params.directory.c_str()));
		if (params.mode == kSavePanel) {
			dialog->setAcceptMode(QFileDialog::AcceptSave);
			dialog->setFileMode(QFileDialog::AnyFile);
			if (!params.saveName.empty())
				dialog->selectFile(QString::fromUtf8(params.saveName.c_str()));
		} else {
			dialog->setAcceptMode(QFileDialog::AcceptOpen);
			dialog->setFileMode(params.directoriesOnly ? QFileDialog::Directory
			                    : params.allowMultiple ? QFileDialog::ExistingFiles
			                                           : QFileDialog::ExistingFile);
		}
		fPanels[id] = dialog;
		QObject::connect(dialog, &QFileDialog::finished, dialog,
		                 [this, id, dialog, params, done](int result) {
			                 PanelResult outcome;
			                 outcome.confirmed =
			                     result == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
			                 if (outcome.confirmed) {
				                 if (params.mode == kSavePanel) {
					                 entry_ref ref = RefForPath(dialog->selectedFiles().first());
					                 outcome.directory = ref.directory;
					                 outcome.name = ref.name != nullptr ? ref.name : "";
				                 } else {
					                 for (const QString& path : dialog->selectedFiles())
						                 outcome.refs.push_back(RefForPath(path));
				                 }
			                 }
			                 fPanels.erase(id);
			                 dialog->deleteLater();
			                 done(outcome);
		                 });
		dialog->open();
	});
	return id;
}

void QtDisplayServer::HidePanel(int32 id)
{
	Post([this, id] {
		auto it = fPanels.find(id);
		if (it != fPanels.end())
			it->second->reject(); // finished() reports it
	});
}

namespace
{

// The first of `names` the icon theme has, as a `size` x `size` picture. Main thread.
bool LoadThemeIcon(const std::vector<std::string>& names, int32 size, IconImage* image)
{
	for (const std::string& name : names) {
		QIcon icon = QIcon::fromTheme(QString::fromUtf8(name.c_str()));
		if (icon.isNull())
			continue;
		QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
		if (pixmap.isNull())
			continue;
		QImage picture = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
		if (picture.width() > size || picture.height() > size)
			picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
		QImage square(size, size, QImage::Format_ARGB32);
		square.fill(Qt::transparent);
		for (int y = 0; y < picture.height(); y++)
			memcpy(square.scanLine((size - picture.height()) / 2 + y) +
			           (size - picture.width()) / 2 * 4,
			       picture.constScanLine(y), size_t(picture.width()) * 4);
		image->width = size;
		image->height = size;
		image->pixels.resize(size_t(size) * size_t(size));
		for (int y = 0; y < size; y++)
			memcpy(image->pixels.data() + size_t(y) * size_t(size), square.constScanLine(y),
			       size_t(size) * 4);
		return true;
	}
	return false;
}

// One request for a theme icon, shared by the waiting looper and the closure on the main
// thread. The closure's Answer is done when it is destroyed, run or not (a loop that ends drops
// its closures), so the waiter never waits for a closure that is gone.
struct IconRequest {
	std::mutex mutex;
	std::condition_variable answered;
	bool done = false;
	bool found = false;
	IconImage image;
};

struct IconAnswer {
	std::shared_ptr<IconRequest> request;
	bool found = false;
	IconImage image;
	~IconAnswer()
	{
		std::lock_guard<std::mutex> lock(request->mutex);
		request->found = found;
		request->image = std::move(image);
		request->done = true;
		request->answered.notify_all();
	}
};

} // namespace

bool QtDisplayServer::ThemeIcon(const std::vector<std::string>& names, int32 size, IconImage* image)
{
	if (image == nullptr || size <= 0 || size > 1024 || names.empty())
		return false;
	{
		std::lock_guard<std::mutex> l(fLock);
		if (!fRunning || fQuitAsked)
			return false;
	}
	// While the loop runs the application exists; its own thread asks without waiting.
	if (QThread::currentThread() == qApp->thread())
		return LoadThemeIcon(names, size, image);
	auto request = std::make_shared<IconRequest>();
	auto answer = std::make_shared<IconAnswer>();
	answer->request = request;
	Post([answer, names, size] { answer->found = LoadThemeIcon(names, size, &answer->image); });
	answer.reset();
	std::unique_lock<std::mutex> lock(request->mutex);
	if (!request->answered.wait_for(lock, std::chrono::microseconds(kThemeIconWait),
	                                [&] { return request->done; }) ||
	    !request->found)
		return false;
	*image = std::move(request->image);
	return true;
}

void QtDisplayServer::ShowPopUp(const MenuState& menu, BPoint screenWhere, const BMessenger& target)
{
	Post([this, menu, screenWhere, target] {
		// Over its window, where that window is: the kit's screen point is the frame's, which
		// is not where the window is on Wayland. Parented, the menu has the window as its
		// transient parent there too.
		auto* owner = static_cast<KitWindowWidget*>(WidgetFor(target));
		QPoint where = owner != nullptr ? owner->MapFromKitScreen(screenWhere)
		                                : QPoint(int(screenWhere.x), int(screenWhere.y));
		auto* qmenu = new QMenu(owner);
		auto chosenId = std::make_shared<int32>(-1);
		std::map<int32, QAction*> actions;
		std::map<int32, QMenu*> menus;
		const BMessenger& window = target;
		FillQMenu(
		    qmenu, menu, &actions, &menus, [chosenId](int32 id) { *chosenId = id; },
		    [window](int32 id) {
			    BMessage message(kMsgMenuOpening);
			    message.AddInt32("menu", id);
			    window.SendMessage(&message);
		    },
		    nullptr);
		int32 menuId = menu.id;
		QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [qmenu, chosenId, window, menuId] {
			// The chosen action fires after the menu hides: report once the event loop is back.
			QTimer::singleShot(0, qmenu, [qmenu, chosenId, window, menuId] {
				BMessage message(kMsgPopUpDone);
				message.AddInt32("menu", menuId);
				message.AddInt32("item", *chosenId);
				window.SendMessage(&message);
				qmenu->deleteLater();
			});
		});
		qmenu->popup(where);
	});
}

// --- Clipboard -----------------------------------------------------------------------------------

void QtDisplayServer::ClipboardChangedOnMain()
{
	const QMimeData* data = QGuiApplication::clipboard()->mimeData();
	std::string bytes;
	bool has = false;
	if (data != nullptr && data->hasFormat(kMessageMime)) {
		QByteArray raw = data->data(kMessageMime);
		bytes.assign(raw.constData(), size_t(raw.size()));
		has = true;
	} else if (data != nullptr && data->hasImage()) {
		has = ArchiveFromImage(qvariant_cast<QImage>(data->imageData()), &bytes);
	}
	{
		std::lock_guard<std::mutex> l(fLock);
		fClipboard = bytes;
		fHasClipboard = has;
	}
	// Wayland offers the same content again each time a window gains the keyboard: only a
	// change is one.
	size_t seen = has ? std::hash<std::string>()(bytes) : 0;
	if (fSeenClipboard && seen == fSeenHash && has == fSeenHas)
		return;
	fSeenClipboard = true;
	fSeenHash = seen;
	fSeenHas = has;
	ClipboardChanged();
}

status_t QtDisplayServer::ReadClipboard(std::string* flattened)
{
	std::lock_guard<std::mutex> l(fLock);
	if (!fHasClipboard)
		return B_ERROR;
	*flattened = fClipboard;
	return B_OK;
}

status_t QtDisplayServer::WriteClipboard(const std::string& flattened)
{
	{
		// Readers in this process see the new content at once.
		std::lock_guard<std::mutex> l(fLock);
		fClipboard = flattened;
		fHasClipboard = true;
	}
	Post([this, flattened] {
		fSeenClipboard = false; // a commit is a change, even of the same content
		auto* data = new QMimeData();
		data->setData(kMessageMime, QByteArray(flattened.data(), qsizetype(flattened.size())));
		BMessage message;
		const char* cls = nullptr;
		if (message.Unflatten(flattened.data(), flattened.size()) == B_OK &&
		    message.FindString("class", &cls) == B_OK && strcmp(cls, "BBitmap") == 0) {
			QImage image = ImageFromArchive(&message);
			if (!image.isNull())
				data->setImageData(image); // offered as image/png and the other image types
		}
		QGuiApplication::clipboard()->setMimeData(data);
	});
	return B_OK;
}

} // namespace kit

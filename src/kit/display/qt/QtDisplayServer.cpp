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
#include <QMimeDatabase>
#include <QPointer>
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
#include "ClipboardImages.h"
#include "DesktopIdentity.h"
#include "DragOffer.h"
#include "Font.h"
#include "KitAccessible.h"
#include "KitWindowWidget.h"
#include "LooperCore.h"
#include "Message.h"
#include "MessengerAccess.h"
#include "QtDisplay.h"
#include "QtLanguage.h"
#include "QtWindowPeer.h"
#include "StartupLog.h"
#include "TranslatorFormats.h"

namespace kit
{

namespace
{

QtDisplayServer* gInstance = nullptr;

// Our own clipboard type: a flattened BMessage.
const char* kMessageMime = "application/x-vnd.pictra-message";
const char* kPngMime = "image/png";

// How long a looper waits for the main thread to fetch another program's clipboard content (Qt
// itself gives each request to the other program a few seconds).
constexpr auto kClipboardFetchTimeout = std::chrono::seconds(12);

// Image types other programs offer, in the order they are taken: lossless first.
const char* const kImageMimes[] = {"image/png",  "image/bmp",  "image/x-bmp", "image/x-MS-bmp",
                                   "image/tiff", "image/webp", "image/gif",   "image/jpeg"};

// What this process put on the clipboard: the flattened message, and for a bitmap the PNG other
// programs may ask for, encoded on their first request. Main thread only (Qt asks there).
class ClipboardMimeData : public QMimeData
{
public:
	ClipboardMimeData(std::shared_ptr<const std::string> flattened, bool bitmap)
	    : fFlattened(std::move(flattened)), fBitmap(bitmap)
	{
	}
	const std::shared_ptr<const std::string>& Flattened() const { return fFlattened; }

	QStringList formats() const override
	{
		QStringList list{QString::fromLatin1(kMessageMime)};
		if (fBitmap)
			list << QString::fromLatin1(kPngMime);
		return list;
	}
	bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }

protected:
	QVariant retrieveData(const QString& mimeType, QMetaType) const override
	{
		if (mimeType == QLatin1String(kMessageMime))
			return QByteArray(fFlattened->data(), qsizetype(fFlattened->size()));
		if (mimeType != QLatin1String(kPngMime) || !fBitmap)
			return QVariant();
		if (!fEncoded) {
			fEncoded = true;
			std::string png;
			if (ClipboardImages::ToImageFile(*fFlattened, B_PNG_FORMAT, &png) == B_OK)
				fPng = QByteArray(png.data(), qsizetype(png.size()));
		}
		return fPng.isEmpty() ? QVariant() : QVariant(fPng);
	}

private:
	std::shared_ptr<const std::string> fFlattened;
	bool fBitmap;
	mutable bool fEncoded = false;
	mutable QByteArray fPng;
};

// One fetch of another program's clipboard bytes, shared by the thread that waits for it and the
// closure that does it on the main thread; finished when the closure has run or was dropped.
struct ClipboardFetch {
	std::mutex lock;
	std::condition_variable done;
	bool finished = false;
	bool message = false; // our own type (from another Pictra), else an image file
	std::shared_ptr<QByteArray> bytes;
};
struct ClipboardFetchGuard {
	std::shared_ptr<ClipboardFetch> fetch;
	~ClipboardFetchGuard()
	{
		std::lock_guard<std::mutex> l(fetch->lock);
		fetch->finished = true;
		fetch->done.notify_all();
	}
};

// The type we take from clipboard content of `formats`: our own (from another Pictra), else the
// first image type in our order of preference, else any image type; empty when there is none.
QString ChosenType(const QStringList& formats)
{
	if (formats.contains(QLatin1String(kMessageMime)))
		return QString::fromLatin1(kMessageMime);
	for (const char* mime : kImageMimes)
		if (formats.contains(QLatin1String(mime)))
			return QString::fromLatin1(mime);
	// Any other image type: the translators know formats by their content, not their name.
	for (const QString& format : formats)
		if (format.startsWith(QLatin1String("image/")))
			return format;
	return QString();
}

// Main thread: the bytes of the type we take from the clipboard as it is now, or none. Qt reads
// them from the other program to the end before it returns.
void FetchClipboard(ClipboardFetch* fetch)
{
	const QMimeData* data = QGuiApplication::clipboard()->mimeData();
	if (data == nullptr)
		return;
	if (auto* own = dynamic_cast<const ClipboardMimeData*>(data)) {
		fetch->message = true;
		fetch->bytes = std::make_shared<QByteArray>(own->Flattened()->data(),
		                                            qsizetype(own->Flattened()->size()));
		return;
	}
	const QString chosen = ChosenType(data->formats());
	if (chosen.isEmpty() && data->hasImage()) {
		// A picture put there by this process through Qt (no file type): as a PNG file.
		auto png = std::make_shared<QByteArray>();
		QBuffer buffer(png.get());
		const QImage image = qvariant_cast<QImage>(data->imageData());
		if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
			fetch->bytes = std::move(png);
		return;
	}
	if (chosen.isEmpty())
		return;
	fetch->message = chosen == QLatin1String(kMessageMime);
	fetch->bytes = std::make_shared<QByteArray>(data->data(chosen));
}

// What clipboard content offers, from its types alone (main thread).
ClipboardOffer OfferOf(const QMimeData* data)
{
	ClipboardOffer offer;
	if (data == nullptr)
		return offer;
	if (auto* own = dynamic_cast<const ClipboardMimeData*>(data)) {
		offer.bitmap = own->formats().contains(QLatin1String(kPngMime));
		return offer;
	}
	const QStringList formats = data->formats();
	offer.remote = !formats.isEmpty();
	// Another Pictra offers a PNG beside its own type exactly when it holds a bitmap.
	offer.bitmap =
	    data->hasImage() || std::any_of(formats.begin(), formats.end(), [](const QString& format) {
		    return format.startsWith(QLatin1String("image/"));
	    });
	return offer;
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

// The QApplication made by StartQt or Run (theirs to delete), and the arguments it was made with:
// Qt keeps both for the application's life.
QApplication* gOwnApp = nullptr;
int gQtArgc = 0;
char** gQtArgv = nullptr;

QApplication* StartApplication(int userArgc, char** userArgv)
{
	DesktopIdentity::Prepare(QString::fromStdString(DesktopEntry()), userArgc, userArgv, &gQtArgc,
	                         &gQtArgv);
	gOwnApp = new QApplication(gQtArgc, gQtArgv);
	return gOwnApp;
}

} // namespace

void StartQt(int* argc, char** argv)
{
	if (QCoreApplication::instance() != nullptr)
		return;
	StartApplication(*argc, argv);
	const std::vector<char*> left = DesktopIdentity::LeftByQt(gQtArgc, gQtArgv);
	for (size_t i = 0; i < left.size(); i++)
		argv[i] = left[i];
	argv[left.size()] = nullptr;
	*argc = int(left.size());
}

void StopQt()
{
	delete gOwnApp;
	gOwnApp = nullptr;
}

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
	const QString id = QString::fromStdString(DesktopEntry());
	QApplication* app = qApp != nullptr ? qobject_cast<QApplication*>(qApp) : nullptr;
	if (app == nullptr) {
		app = StartApplication(0, nullptr);
	} else if (app != gOwnApp) {
		// A test's own application: only the identity is taken from Prepare.
		static int argc = 0;
		static char** argv = nullptr;
		DesktopIdentity::Prepare(id, 0, nullptr, &argc, &argv);
	}
	const bool ownApp = app == gOwnApp;
	kit::NotePhase("qt-application");
	QApplication::setQuitOnLastWindowClosed(false);
	DesktopIdentity::Apply();
	// Qt's own dialogs in the language of the kit's messages; assistive technology's view of the
	// kit's windows, made only if it asks. The application's name for people is the last part of
	// the desktop entry's id ("Pictra").
	InstallQtTranslations();
	InstallAccessibility(id.section(QLatin1Char('.'), -1));
	kit::InitSystemFonts();
	kit::NotePhase("fonts");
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
		NoteScreenRatio(float(screen->devicePixelRatio())); // new windows' ratio until they know
		fScreenWatch = QObject::connect(screen, &QScreen::geometryChanged, fDispatcher,
		                                [this](const QRect& g) { SetScreen(g); });
	};
	watchScreen(QGuiApplication::primaryScreen());
	QObject::connect(app, &QGuiApplication::primaryScreenChanged, fDispatcher, watchScreen);
	{
		std::lock_guard<std::mutex> l(fLock);
		fMainThread = std::this_thread::get_id();
	}
	QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, fDispatcher,
	                 [this] { ClipboardChangedOnMain(); });
	fSeenClipboard = false;
	ClipboardChangedOnMain(); // what was there before we started (no watchers yet)
	{
		std::lock_guard<std::mutex> l(fLock);
		fRunning = true;
	}
	Drain();
	kit::NotePhase("display-started");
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
		fClosingDialogs = false;
		fPending.clear();
	}
	// The application's loop has ended (it asked us to quit as its last act) and so have its
	// windows': their threads finish before Qt's objects go, since they used some of them (the
	// MIME database, fonts, Qt's data for each thread).
	JoinEndedLoopers(kLooperEndTimeout);
	// A window may hold another (a dialog modal to it), which goes with it.
	std::vector<QPointer<QWidget>> windows;
	for (auto& [token, widget] : fWindows)
		windows.emplace_back(widget);
	for (const QPointer<QWidget>& widget : windows)
		delete widget.data();
	fWindows.clear();
	// The files dragged out to other programs go with the program.
	RemoveDragFiles();
	delete fDispatcher;
	fDispatcher = nullptr;
	{
		std::lock_guard<std::mutex> l(fLock);
		close(fWakeFd);
		fWakeFd = -1;
	}
	// Qt 6.4's Wayland client can hang in its display's destructor: one of its two event threads
	// may end with a read it prepared and never cancelled, and the other then waits in
	// wl_display_read_events for ever (about one quit in twenty under sway). On Wayland the
	// application object is kept, every window and thread of ours being gone already, and the
	// connection ends with the process.
	if (ownApp && QGuiApplication::platformName() != QLatin1String("wayland")) {
		delete app;
		gOwnApp = nullptr;
	}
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

void QtDisplayServer::CloseDialogs()
{
	{
		std::lock_guard<std::mutex> l(fLock);
		fClosingDialogs = true;
	}
	Post([this] {
		// Rejected, as the close box rejects them: an alert answers its default button, a panel
		// is cancelled.
		for (QMessageBox* box : std::vector<QMessageBox*>(fAlerts))
			box->reject();
		for (auto& [id, dialog] : std::map<int32, QFileDialog*>(fPanels))
			dialog->reject();
	});
}

bool QtDisplayServer::ClosingDialogs()
{
	std::lock_guard<std::mutex> l(fLock);
	return fClosingDialogs;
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
		fAlerts.push_back(box);
		QObject::connect(box, &QObject::destroyed, fDispatcher, [this, box] {
			fAlerts.erase(std::remove(fAlerts.begin(), fAlerts.end(), box), fAlerts.end());
		});
		QObject::connect(box, &QMessageBox::finished, box, [this, box, buttons, done, answered] {
			if (*answered)
				return;
			*answered = true;
			fAlerts.erase(std::remove(fAlerts.begin(), fAlerts.end(), box), fAlerts.end());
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
		if (ClosingDialogs())
			box->reject();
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
			// The type's files (by its name patterns), or every file; Qt names both in the
			// user's language.
			const QString type = QString::fromUtf8(params.saveType.c_str());
			if (!type.isEmpty() && QMimeDatabase().mimeTypeForName(type).isValid()) {
				dialog->setMimeTypeFilters({type, QStringLiteral("application/octet-stream")});
				dialog->selectMimeTypeFilter(type);
			}
			// Added to a name typed without an extension, before the dialog asks whether to
			// replace a file of that name.
			dialog->setDefaultSuffix(QString::fromUtf8(params.defaultSuffix.c_str()));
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
		if (ClosingDialogs())
			dialog->reject();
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
	auto* own = dynamic_cast<const ClipboardMimeData*>(data);
	const ClipboardOffer offer = OfferOf(data);
	{
		std::lock_guard<std::mutex> l(fLock);
		// Another program's content is only fetched when it is read.
		fClipboard = own != nullptr ? own->Flattened() : nullptr;
		fOffer = offer;
	}
	// Wayland offers the same content again each time a window gains the keyboard: only a
	// change is one. Ours, and a picture put there through Qt in this process (offered as no file
	// type), are compared by their bytes; another program's by the types it offers, since its
	// bytes are fetched only when read (and a read always fetches them afresh).
	const bool has = data != nullptr && !data->formats().isEmpty();
	std::string identity;
	if (own != nullptr && own->Flattened() != nullptr) {
		identity = *own->Flattened();
	} else if (data != nullptr && data->hasImage() &&
	           data->formats().filter(QLatin1String("image/")).isEmpty()) {
		const QImage image = qvariant_cast<QImage>(data->imageData());
		identity.assign(reinterpret_cast<const char*>(image.constBits()),
		                size_t(image.sizeInBytes()));
		identity += std::to_string(image.width()) + "x" + std::to_string(image.height());
	} else if (data != nullptr) {
		identity = data->formats().join('\n').toStdString();
	}
	size_t seen = has ? std::hash<std::string>()(identity) : 0;
	if (fSeenClipboard && seen == fSeenHash && has == fSeenHas)
		return;
	fSeenClipboard = true;
	fSeenHash = seen;
	fSeenHas = has;
	ClipboardChanged();
}

ClipboardOffer QtDisplayServer::Offer()
{
	std::lock_guard<std::mutex> l(fLock);
	return fOffer;
}

status_t QtDisplayServer::Fetch(ClipboardData* data)
{
	bool onMain;
	{
		std::lock_guard<std::mutex> l(fLock);
		if (!fRunning || fQuitAsked || !fOffer.remote)
			return B_ERROR;
		onMain = std::this_thread::get_id() == fMainThread;
	}
	auto fetch = std::make_shared<ClipboardFetch>();
	if (onMain) {
		FetchClipboard(fetch.get());
	} else {
		auto guard = std::make_shared<ClipboardFetchGuard>();
		guard->fetch = fetch;
		Post([guard] { FetchClipboard(guard->fetch.get()); });
		guard.reset();
		std::unique_lock<std::mutex> l(fetch->lock);
		if (!fetch->done.wait_for(l, kClipboardFetchTimeout, [&] { return fetch->finished; }))
			return B_ERROR;
	}
	if (fetch->bytes == nullptr || fetch->bytes->isEmpty())
		return B_ERROR;
	data->message = fetch->message;
	data->bytes = fetch->bytes->constData();
	data->size = size_t(fetch->bytes->size());
	data->keep = std::move(fetch->bytes);
	return B_OK;
}

status_t QtDisplayServer::ReadClipboard(std::string* flattened)
{
	{
		std::lock_guard<std::mutex> l(fLock);
		if (fClipboard != nullptr) {
			*flattened = *fClipboard;
			return B_OK;
		}
	}
	// Another program's: fetched afresh, and not kept (it may be a large image).
	ClipboardData data;
	if (Fetch(&data) != B_OK)
		return B_ERROR;
	if (data.message) {
		// Another Pictra's message: checked like any other when it is unflattened and pasted.
		flattened->assign(data.bytes, data.size);
		return B_OK;
	}
	return ClipboardImages::FromImageFile(data.bytes, data.size, flattened) == B_OK ? B_OK
	                                                                                : B_ERROR;
}

status_t QtDisplayServer::WriteClipboard(const std::string& flattened)
{
	auto content = std::make_shared<const std::string>(flattened);
	// Looked at here, on the writing looper, so that the main thread only hands it to Qt.
	ClipboardOffer offer;
	offer.bitmap = ClipboardBackend::HoldsBitmap(content->data(), content->size());
	{
		// Readers in this process see the new content at once.
		std::lock_guard<std::mutex> l(fLock);
		fClipboard = content;
		fOffer = offer;
	}
	Post([this, content, bitmap = offer.bitmap] {
		fSeenClipboard = false; // a commit is a change, even of the same content
		QGuiApplication::clipboard()->setMimeData(new ClipboardMimeData(content, bitmap));
	});
	return B_OK;
}

} // namespace kit

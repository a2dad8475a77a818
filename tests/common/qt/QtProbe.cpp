/*
 * Drives and inspects the Qt windows, menus, dialogs, clipboard and drags from a test thread. The
 * functions put their work in a closure that OnMain runs on the main thread while the caller
 * waits; it looks its target up afresh, by title for windows and by type and visibility for
 * dialogs, and leaves the result at its default when there is none. Input is mostly sent as Qt
 * events straight to a widget or made by calling its methods. Menu paths are labels joined by '/',
 * without '&', starting at the menu bar entry. Sizes and hides are recorded from WatchSizes on, so
 * it has to come before WatchedSizes and WatchedHides.
 */
#include "QtProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <functional>
#include <future>

#include "AppDefs.h"
#include "InterfaceDefs.h"
#include "KitWindowWidget.h"
#include "QtDisplayServer.h"
#include "QtDragDrop.h"
#include "QtWindowPeer.h"

namespace kit::qt_probe
{

// The promise is fulfilled after `work` returns, so true means that all its effects are complete
// and visible to the calling thread. False without a display server, in which case `work` is not
// run. The promise is shared because the posted closure must be copyable and may outlive this
// call.
bool OnMain(const std::function<void()>& work, int seconds)
{
	QtDisplayServer* server = QtDisplayServer::Instance();
	if (server == nullptr)
		return false;
	auto done = std::make_shared<std::promise<void>>();
	std::future<void> finished = done->get_future();
	server->Post([work, done] {
		work();
		done->set_value();
	});
	return finished.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
}

namespace
{

// Main thread only. The whole title must match; hidden windows are found too. With equal titles
// the first in Qt's list wins, and that order is not specified, so tests should give their windows
// distinct titles.
KitWindowWidget* Find(const char* title)
{
	for (QWidget* widget : QApplication::topLevelWidgets()) {
		auto* window = dynamic_cast<KitWindowWidget*>(widget);
		if (window != nullptr && window->windowTitle() == QString::fromUtf8(title))
			return window;
	}
	return nullptr;
}

// Depth first, a submenu's entry before its contents: with the prefix "File", an action "&Recent"
// is listed as "File/Recent" and an item "One" below it as "File/Recent/One". Separators are left
// out, so positions in `out` are not positions in the menu.
void Collect(QMenu* menu, const std::string& prefix, QWidget* window, std::vector<Action>* out)
{
	for (QAction* action : menu->actions()) {
		if (action->isSeparator())
			continue;
		std::string label = action->text().remove('&').toStdString();
		std::string path = prefix + "/";
		path += label;
		Action a;
		a.path = path;
		a.shortcut = action->shortcut().toString(QKeySequence::PortableText).toStdString();
		a.enabled = action->isEnabled();
		a.checked = action->isChecked();
		// True when the action was also added to the window itself, which is what lets Qt fire its
		// shortcut from there.
		a.inWindow = window->actions().contains(action);
		a.submenu = action->menu() != nullptr;
		if (!action->icon().isNull()) {
			// Asks for the size this menu's style draws at, with a ratio of 1.0 so that the
			// screen's ratio does not change the pixel count. The pixmap may be smaller than
			// asked, so its own size is recorded. Pixels go row by row: in a 16 wide icon, (3, 2)
			// is at 2 * 16 + 3 = 35.
			int side = menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu);
			QImage icon = action->icon()
			                  .pixmap(QSize(side, side), 1.0)
			                  .toImage()
			                  .convertToFormat(QImage::Format_ARGB32);
			a.iconWidth = icon.width();
			a.iconHeight = icon.height();
			for (int y = 0; y < icon.height(); y++)
				for (int x = 0; x < icon.width(); x++)
					a.iconPixels.push_back(icon.pixel(x, y));
		}
		a.height = menu->actionGeometry(action).height();
		out->push_back(a);
		if (action->menu() != nullptr)
			Collect(action->menu(), path, window, out);
	}
}

// Returns leaves only: an entry with a submenu is searched but not matched itself, so the path of
// a submenu gives NULL.
QAction* FindAction(QMenu* menu, const std::string& prefix, const std::string& path)
{
	for (QAction* action : menu->actions()) {
		std::string here = prefix + "/" + action->text().remove('&').toStdString();
		if (action->menu() != nullptr) {
			if (QAction* found = FindAction(action->menu(), here, path))
				return found;
		} else if (here == path) {
			return action;
		}
	}
	return nullptr;
}

} // namespace

Window Query(const char* title, int32 pixelX, int32 pixelY)
{
	Window result;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		result.found = true;
		result.visible = window->isVisible();
		result.fullScreen = (window->windowState() & Qt::WindowFullScreen) != 0;
		// geometry() excludes the frame the window system draws around the window.
		QRect g = window->geometry();
		result.left = g.left();
		result.top = g.top();
		result.outerWidth = g.width();
		result.outerHeight = g.height();
		result.minWidth = window->minimumWidth();
		result.minHeight = window->minimumHeight();
		result.maxWidth = window->maximumWidth();
		result.maxHeight = window->maximumHeight();
		// findChildren searches the whole widget tree, so nested bars count as well. Menu bar
		// entries only give the prefix of their menu's actions and are not listed themselves.
		for (QMenuBar* bar : window->findChildren<QMenuBar*>())
			for (QAction* top : bar->actions())
				if (top->menu() != nullptr)
					Collect(top->menu(), top->text().remove('&').toStdString(), window,
					        &result.actions);
		// The values keep findChildren's order, which SetScrollBar and ClickScrollBarTrough index
		// too; `texts` matches the index of Type in the same way.
		for (QScrollBar* bar : window->findChildren<QScrollBar*>())
			result.scrollBarValues.push_back(bar->value());
		for (QLineEdit* edit : window->findChildren<QLineEdit*>())
			result.texts.push_back(edit->text().toStdString());
		for (QRadioButton* radio : window->findChildren<QRadioButton*>())
			result.radioChecked.push_back(radio->isChecked());
		// The front buffer is shared with the window, so its size and pixel are read under its
		// lock. They count the buffer's own pixels, which differ from the widget's size when the
		// display ratio is not 1. A position outside the buffer, such as -1, leaves `pixel` at its
		// default.
		std::shared_ptr<WindowShared> shared = window->Shared();
		std::lock_guard<std::mutex> l(shared->lock);
		result.width = shared->front.width();
		result.height = shared->front.height();
		if (pixelX >= 0 && pixelY >= 0 && pixelX < result.width && pixelY < result.height)
			result.pixel = shared->front.pixel(pixelX, pixelY);
	});
	return result;
}

// Replaces the whole list of search paths instead of adding to it. The strings are copied, so the
// closure does not depend on the caller's pointers.
bool SetIconTheme(const char* searchPath, const char* name)
{
	std::string path = searchPath, theme = name;
	return OnMain([path, theme] {
		QIcon::setThemeSearchPaths({QString::fromStdString(path)});
		QIcon::setThemeName(QString::fromStdString(theme));
	});
}

// Fires the action without opening its menu or sending mouse events; Click takes the way through
// the opened menus. False for a disabled action, a path that ends at a submenu or one that isn't
// there.
bool Trigger(const char* title, const char* path)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		for (QMenuBar* bar : window->findChildren<QMenuBar*>())
			for (QAction* top : bar->actions())
				if (top->menu() != nullptr) {
					QAction* action =
					    FindAction(top->menu(), top->text().remove('&').toStdString(), path);
					if (action != nullptr && action->isEnabled()) {
						action->trigger();
						done = true;
						// Leaves both loops at once: what the action triggered may have changed
						// the menus they walk over.
						return;
					}
				}
	});
	return done;
}

namespace
{

QString LabelOf(QAction* action)
{
	return action->text().remove('&');
}

// Looks in this one menu only, and unlike FindAction also returns entries that have a submenu,
// which MenuAt needs to descend.
QAction* ActionIn(QMenu* menu, const QString& label)
{
	for (QAction* action : menu->actions())
		if (!action->isSeparator() && LabelOf(action) == label)
			return action;
	return nullptr;
}

// The menu at parts[0] / ... / parts[count - 1] of the window's bar; with `open`, each one on
// the way pops up as when the user opens it.
QMenu* MenuAt(KitWindowWidget* window, const QStringList& parts, qsizetype count, bool open)
{
	if (count < 1)
		return nullptr;
	// There is no early exit, so of several bar entries with the same label the last one wins.
	QMenu* menu = nullptr;
	for (QMenuBar* bar : window->findChildren<QMenuBar*>())
		for (QAction* top : bar->actions())
			if (top->menu() != nullptr && LabelOf(top) == parts[0])
				menu = top->menu();
	if (menu == nullptr)
		return nullptr;
	// popup() returns at once, where exec() would block the main thread. It emits aboutToShow
	// before returning, so entries that a menu adds at that moment are there for the lookup below.
	if (open)
		menu->popup(window->mapToGlobal(QPoint(0, 0)));
	for (qsizetype i = 1; i < count; i++) {
		QAction* entry = ActionIn(menu, parts[i]);
		if (entry == nullptr || entry->menu() == nullptr)
			return nullptr;
		// The parent is already up here, so its coordinates place the submenu at the entry's right
		// edge. When a later part is missing, the menus opened so far stay open.
		if (open)
			entry->menu()->popup(menu->mapToGlobal(menu->actionGeometry(entry).topRight()));
		menu = entry->menu();
	}
	return menu;
}

} // namespace

// Opens the menus on the way and clicks the item with the mouse. For "File/Recent/One" MenuAt gets
// a count of 2 and opens File and Recent, then "One" is looked up in Recent. True means that the
// click was delivered, even if the item is disabled.
bool Click(const char* title, const char* path)
{
	QStringList parts = QString::fromUtf8(path).split('/');
	// A path needs at least a menu and an item; "File" alone has nothing to click.
	if (parts.size() < 2)
		return false;
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		QMenu* menu = window != nullptr ? MenuAt(window, parts, parts.size() - 1, true) : nullptr;
		QAction* action = menu != nullptr ? ActionIn(menu, parts.back()) : nullptr;
		if (action == nullptr)
			return;
		QPointF at = menu->actionGeometry(action).center();
		QPointF global = menu->mapToGlobal(at);
		QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
		                  Qt::NoModifier);
		QCoreApplication::sendEvent(menu, &press);
		// QMenu activates an item on release, so both events are needed, at the same place. The
		// button that went up is no longer among the held ones.
		QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
		                    Qt::NoModifier);
		QCoreApplication::sendEvent(menu, &release);
		done = true;
	});
	return done;
}

// Here all parts are menus: "File/Recent" opens both, and they are left open for the caller.
bool OpenMenu(const char* title, const char* path)
{
	QStringList parts = QString::fromUtf8(path).split('/');
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		done = window != nullptr && MenuAt(window, parts, parts.size(), true) != nullptr;
	});
	return done;
}

// Looks at a menu without opening it, so `visible` tells whether something else has.
Menu FindMenu(const char* title, const char* path)
{
	QStringList parts = QString::fromUtf8(path).split('/');
	Menu result;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		QMenu* menu = window != nullptr ? MenuAt(window, parts, parts.size(), false) : nullptr;
		if (menu == nullptr)
			return;
		// The number is stored on the QMenu itself: the same object keeps it across calls, while a
		// menu that was built anew gets the next one, even at a reused address. The counter is
		// touched on the main thread only and needs no lock.
		static int32 serials = 0;
		if (!menu->property("probeSerial").isValid())
			menu->setProperty("probeSerial", ++serials);
		result.found = true;
		result.serial = menu->property("probeSerial").toInt();
		result.visible = menu->isVisible();
		// Separators stay in the list as "-", so indexes here equal positions in the menu.
		for (QAction* action : menu->actions())
			result.items.push_back(action->isSeparator() ? "-" : LabelOf(action).toStdString());
	});
	return result;
}

bool SetScrollBar(const char* title, int32 index, int32 value)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		QList<QScrollBar*> bars = window->findChildren<QScrollBar*>();
		if (index < 0 || index >= bars.size())
			return;
		// Qt limits the value to the bar's range.
		bars[index]->setSliderPosition(value); // as the knob follows the mouse
		done = true;
	});
	return done;
}

// 'c' with B_COMMAND_KEY becomes key 67 ('C') with ControlModifier and the text "c": the key code
// is upper-case, while the text stays as given. Modifiers other than the three below are ignored.
bool Key(const char* title, char character, uint32 modifiers)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		Qt::KeyboardModifiers held;
		if (modifiers & B_COMMAND_KEY)
			held |= Qt::ControlModifier;
		if (modifiers & B_SHIFT_KEY)
			held |= Qt::ShiftModifier;
		if (modifiers & B_OPTION_KEY)
			held |= Qt::AltModifier;
		// Qt's codes of printable keys are their upper-case characters.
		int key = QChar(uint8(character)).toUpper().unicode();
		QString text = QString(QChar(uint8(character)));
		// Sent to the content widget directly, whichever widget has the focus.
		QWidget* content = window->Content();
		QKeyEvent press(QEvent::KeyPress, key, held, text);
		QCoreApplication::sendEvent(content, &press);
		QKeyEvent release(QEvent::KeyRelease, key, held, text);
		QCoreApplication::sendEvent(content, &release);
		done = true;
	});
	return done;
}

// Clicks the trough behind the knob when `after` is set, otherwise the part before it, as a user
// does to scroll by a page.
bool ClickScrollBarTrough(const char* title, int32 index, bool after)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		QList<QScrollBar*> bars = window->findChildren<QScrollBar*>();
		if (index < 0 || index >= bars.size())
			return;
		QScrollBar* bar = bars[index];
		// The bar's own initStyleOption is protected, so the option is filled by hand. The style
		// computes the trough from these values; a field left out could put the click in the wrong
		// place.
		QStyleOptionSlider option;
		option.initFrom(bar);
		option.orientation = bar->orientation();
		option.minimum = bar->minimum();
		option.maximum = bar->maximum();
		option.sliderPosition = bar->sliderPosition();
		option.sliderValue = bar->value();
		option.singleStep = bar->singleStep();
		option.pageStep = bar->pageStep();
		option.upsideDown = bar->invertedAppearance();
		QRect trough = bar->style()->subControlRect(
		    QStyle::CC_ScrollBar, &option,
		    after ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage, bar);
		// With the knob at that end of its range there is no trough left to click, and the result
		// is false.
		if (!trough.isValid())
			return;
		QPointF at = trough.center();
		QPointF global = bar->mapToGlobal(at);
		QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
		                  Qt::NoModifier);
		QCoreApplication::sendEvent(bar, &press);
		// The release also ends the auto-repeat that the press starts in the bar.
		QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
		                    Qt::NoModifier);
		QCoreApplication::sendEvent(bar, &release);
		done = true;
	});
	return done;
}

// Sends a key press for each UTF-16 unit. The key code is 0 because the line edit inserts the
// event's text, at its cursor and in place of a selection; other text already there stays.
bool Type(const char* title, int32 index, const char* text)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		QList<QLineEdit*> edits = window->findChildren<QLineEdit*>();
		if (index < 0 || index >= edits.size())
			return;
		for (QChar c : QString::fromUtf8(text)) {
			QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
			QCoreApplication::sendEvent(edits[index], &press);
		}
		done = true;
	});
	return done;
}

// True means the window was asked to close; its close handler may still refuse.
bool Close(const char* title)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		window->close();
		done = true;
	});
	return done;
}

bool Minimize(const char* title, bool minimize)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		// Changes the minimized bit alone, so a maximized or full screen window is still that when
		// it comes back.
		window->setWindowState(minimize ? (window->windowState() | Qt::WindowMinimized)
		                                : (window->windowState() & ~Qt::WindowMinimized));
		done = true;
	});
	return done;
}

bool Mouse(const char* title, uint32 what, int32 x, int32 y, uint32 buttons)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		QWidget* content = window->Content();
		Qt::MouseButtons held;
		if (buttons & B_PRIMARY_MOUSE_BUTTON)
			held |= Qt::LeftButton;
		if (buttons & B_SECONDARY_MOUSE_BUTTON)
			held |= Qt::RightButton;
		QEvent::Type type = what == B_MOUSE_DOWN ? QEvent::MouseButtonPress
		                    : what == B_MOUSE_UP ? QEvent::MouseButtonRelease
		                                         : QEvent::MouseMove;
		Qt::MouseButton button = what == B_MOUSE_MOVED ? Qt::NoButton : Qt::LeftButton;
		QPointF local(x, y);
		// A move has no button that caused it, hence NoButton above; `held` carries the buttons
		// that are down. The position is given both in the content's coordinates and in global
		// ones.
		QMouseEvent event(type, local, content->mapToGlobal(local), button, held, Qt::NoModifier);
		QCoreApplication::sendEvent(content, &event);
		done = true;
	});
	return done;
}

// Moves the real pointer, unlike Mouse, which only sends an event to the content.
bool MovePointer(const char* title, int32 x, int32 y)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		const QPoint global = window->Content()->mapToGlobal(QPoint(x, y));
		QCursor::setPos(global);
		// Some window systems ignore a program's request to move the pointer, so the position is
		// read back.
		done = QCursor::pos() == global;
	});
	return done;
}

bool UserResize(const char* title, int32 width, int32 height)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		// resize() keeps the size within the widget's minimum and maximum, so the window may end
		// up at another size than asked although the result is true.
		window->resize(width, height);
		done = true;
	});
	return done;
}

namespace
{

// Collects the sizes of the widget it filters.
class SizeWatch : public QObject
{
public:
	// The watch is a child of the widget it filters: the widget deletes it, and WatchOf finds it
	// among the children.
	explicit SizeWatch(QWidget* widget) : QObject(widget), fWidget(widget)
	{
		widget->installEventFilter(this);
	}
	std::vector<Size> sizes;
	int32 hides = 0;

protected:
	// Runs before the widget handles the event, so the full screen flag is the state at that
	// moment. Returning false passes the event on; true would swallow it and the window would miss
	// its own resizes.
	bool eventFilter(QObject* watched, QEvent* event) override
	{
		if (watched == fWidget && event->type() == QEvent::Resize) {
			QSize s = static_cast<QResizeEvent*>(event)->size();
			sizes.push_back(
			    {s.width(), s.height(), (fWidget->windowState() & Qt::WindowFullScreen) != 0});
		}
		if (watched == fWidget && event->type() == QEvent::Hide)
			hides++;
		return false;
	}

private:
	QWidget* fWidget;
};

// The class has no Q_OBJECT macro, so qobject_cast and findChild can't tell it apart; dynamic_cast
// can.
SizeWatch* WatchOf(QWidget* window)
{
	for (QObject* child : window->children())
		if (auto* watch = dynamic_cast<SizeWatch*>(child))
			return watch;
	return nullptr;
}

} // namespace

bool WatchSizes(const char* title)
{
	bool done = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		// A repeated call keeps the first watch and what it has recorded, instead of adding a
		// second filter.
		if (WatchOf(window) == nullptr)
			new SizeWatch(window);
		done = true;
	});
	return done;
}

// A copy of the sizes so far, oldest first. Empty also when the window is missing or was not
// watched; reading does not clear the record.
std::vector<Size> WatchedSizes(const char* title)
{
	std::vector<Size> sizes;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (SizeWatch* watch = window != nullptr ? WatchOf(window) : nullptr)
			sizes = watch->sizes;
	});
	return sizes;
}

int32 WatchedHides(const char* title)
{
	int32 hides = 0;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (SizeWatch* watch = window != nullptr ? WatchOf(window) : nullptr)
			hides = watch->hides;
	});
	return hides;
}

// Only emits the signal: the screen keeps its real geometry, so a listener sees the new rectangle
// in the signal's argument but not by asking the screen.
bool ChangeScreen(int32 left, int32 top, int32 width, int32 height)
{
	bool done = false;
	OnMain([&] {
		QScreen* screen = QGuiApplication::primaryScreen();
		if (screen == nullptr)
			return;
		emit screen->geometryChanged(QRect(left, top, width, height));
		done = true;
	});
	return done;
}

bool OfferClipboardImage(int32 width, int32 height, uint32 argb)
{
	return OnMain([width, height, argb] {
		QImage image(width, height, QImage::Format_ARGB32);
		// fromRgba keeps the alpha of `argb`; the QColor constructor that takes a QRgb would make
		// it opaque.
		image.fill(QColor::fromRgba(argb));
		auto* data = new QMimeData();
		data->setImageData(image);
		// The clipboard takes ownership of the data, so it is not deleted here.
		QGuiApplication::clipboard()->setMimeData(data);
	});
}

// Reports the first visible message box. Its buttons are listed in the order PressAlertButton
// counts them in.
Alert FindAlert()
{
	Alert result;
	OnMain([&] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* box = qobject_cast<QMessageBox*>(widget);
			if (box == nullptr || !box->isVisible())
				continue;
			result.found = true;
			result.title = box->windowTitle().toStdString();
			result.text = box->text().toStdString();
			for (QAbstractButton* button : box->buttons())
				result.buttons.push_back(button->text().toStdString());
			result.windowModal = box->windowModality() == Qt::WindowModal;
			return;
		}
	});
	return result;
}

bool PressAlertButton(int32 index)
{
	bool done = false;
	OnMain([&] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* box = qobject_cast<QMessageBox*>(widget);
			if (box == nullptr || !box->isVisible())
				continue;
			QList<QAbstractButton*> buttons = box->buttons();
			// An index out of range ends the search; other open boxes are not tried.
			if (index < 0 || index >= buttons.size())
				return;
			// click() runs the button's handlers before it returns, and they may do away with the
			// box, so nothing touches it afterwards.
			buttons[index]->click();
			done = true;
			return;
		}
	});
	return done;
}

// A NULL path cancels the dialog. `saveDialog` may be NULL and is written only when a visible
// dialog was found.
bool AnswerFileDialog(const char* path, bool* saveDialog)
{
	bool done = false;
	OnMain([&] {
		for (QWidget* widget : QApplication::topLevelWidgets()) {
			auto* dialog = qobject_cast<QFileDialog*>(widget);
			if (dialog == nullptr || !dialog->isVisible())
				continue;
			if (saveDialog != nullptr)
				*saveDialog = dialog->acceptMode() == QFileDialog::AcceptSave;
			if (path == nullptr) {
				dialog->reject();
			} else {
				// "/tmp/a.txt" is split into "/tmp" and "a.txt"; the directory is set first, since
				// the bare name is taken relative to it.
				QFileInfo info(QString::fromUtf8(path));
				dialog->setDirectory(info.absolutePath());
				dialog->selectFile(info.fileName());
				// selectFile leaves the name field alone while it has the focus (the dialog may
				// or may not have been given it yet): the name typed there, as a user would.
				if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
					name->setText(info.fileName());
				// QFileDialog makes accept() protected while it is public in QDialog; the cast
				// gives access, and the virtual call still reaches QFileDialog's version.
				static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button would
			}
			done = true;
			return;
		}
	});
	return done;
}

namespace
{

// Finds the first visible page setup or print dialog and tells which through `pageSetup`, which
// may be NULL and is left alone when there is none. Class names are compared as strings, so the
// print dialogs' headers aren't needed; the other page setup dialog is known by its object name.
QDialog* OpenPrintDialog(bool* pageSetup)
{
	for (QWidget* widget : QApplication::topLevelWidgets()) {
		auto* dialog = qobject_cast<QDialog*>(widget);
		if (dialog == nullptr || !dialog->isVisible())
			continue;
		bool setup = dialog->inherits("QPageSetupDialog") ||
		             dialog->objectName() == QLatin1String("pdf_page_setup");
		if (setup || dialog->inherits("QPrintDialog")) {
			if (pageSetup != nullptr)
				*pageSetup = setup;
			return dialog;
		}
	}
	return nullptr;
}

} // namespace

PrintDialog FindPrintDialog()
{
	PrintDialog result;
	OnMain([&] {
		QDialog* dialog = OpenPrintDialog(&result.pageSetup);
		if (dialog == nullptr)
			return;
		result.found = true;
		result.windowModal = dialog->windowModality() == Qt::WindowModal;
	});
	return result;
}

// A NULL `paper` keeps the selected size. False when a print dialog is found instead, or when the
// paper or the orientation button is missing; the dialog then stays open.
bool AcceptPageSetup(const char* paper, bool landscape)
{
	bool done = false;
	OnMain([&] {
		bool setup = false;
		QDialog* dialog = OpenPrintDialog(&setup);
		if (dialog == nullptr || !setup)
			return;
		// Qt's dialog names its paper list "pageSizeCombo", the kit's "paper".
		auto* sizes = dialog->findChild<QComboBox*>("pageSizeCombo");
		if (sizes == nullptr)
			sizes = dialog->findChild<QComboBox*>("paper");
		if (paper != nullptr) {
			// Matching the start lets "A4" find an entry such as "A4 (210 x 297 mm)"; the first
			// match is taken.
			int index = sizes != nullptr
			                ? sizes->findText(QString::fromUtf8(paper), Qt::MatchStartsWith)
			                : -1;
			if (index < 0)
				return;
			sizes->setCurrentIndex(index);
		}
		auto* orientation = dialog->findChild<QRadioButton*>(landscape ? "landscape" : "portrait");
		if (orientation == nullptr)
			return;
		orientation->setChecked(true);
		dialog->accept();
		done = true;
	});
	return done;
}

// A NULL `pdfPath` accepts the dialog with the printer it has selected. False when the dialog
// found is a page setup.
bool AcceptPrintDialog(const char* pdfPath)
{
	bool done = false;
	OnMain([&] {
		bool setup = true;
		QDialog* dialog = OpenPrintDialog(&setup);
		if (dialog == nullptr || setup)
			return;
		if (pdfPath != nullptr) {
			auto* printers = dialog->findChild<QComboBox*>("printers");
			auto* file = dialog->findChild<QLineEdit*>("filename");
			if (printers == nullptr || file == nullptr)
				return;
			// Qt lists the PDF file as the last choice.
			printers->setCurrentIndex(printers->count() - 1);
			// The name belongs to the PDF choice, so it is set after that has been selected.
			file->setText(QString::fromUtf8(pdfPath));
		}
		dialog->accept();
		done = true;
	});
	return done;
}

bool RejectPrintDialog()
{
	bool done = false;
	OnMain([&] {
		// Either kind of dialog may be cancelled, so which one it is isn't asked.
		QDialog* dialog = OpenPrintDialog(nullptr);
		if (dialog == nullptr)
			return;
		dialog->reject();
		done = true;
	});
	return done;
}

// Builds the drag the kit would start and takes it apart without running it. `take` names the
// types whose bytes are fetched; a type without data gets no entry in the result.
Drag MakeDrag(const char* title, const DragParams& params, const std::vector<std::string>& take)
{
	Drag result;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		// Qualified because this function has the same name in the inner namespace.
		QDrag* drag = kit::MakeDrag(window->Content(), params);
		QImage image = drag->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
		result.made = true;
		result.width = image.width();
		result.height = image.height();
		if (!image.isNull())
			result.pixel = image.pixel(0, 0);
		result.hotX = drag->hotSpot().x();
		result.hotY = drag->hotSpot().y();
		for (const QString& format : drag->mimeData()->formats())
			result.formats.push_back(format.toStdString());
		for (const std::string& type : take) {
			QByteArray bytes = drag->mimeData()->data(QString::fromStdString(type));
			if (!bytes.isEmpty())
				result.data[type] = std::string(bytes.constData(), size_t(bytes.size()));
		}
		// Qt disposes of a QDrag after exec(), which isn't called here. The mime data goes with
		// it, so all of it has been copied out above.
		delete drag;
	});
	return result;
}

// With `local` the data is the kit's own drag object and `mime` and `bytes` are ignored; otherwise
// it is plain data of one type, as from another program.
bool Drop(const char* title, int32 x, int32 y, const DragParams* local, const char* mime,
          const std::string& bytes)
{
	bool taken = false;
	OnMain([&] {
		KitWindowWidget* window = Find(title);
		if (window == nullptr)
			return;
		// The events only borrow this pointer, so the data must live until both have been handled.
		std::unique_ptr<QMimeData> data;
		if (local != nullptr) {
			data = std::make_unique<KitDragMimeData>(*local);
		} else {
			data = std::make_unique<QMimeData>();
			data->setData(QString::fromUtf8(mime),
			              QByteArray(bytes.data(), qsizetype(bytes.size())));
		}
		QWidget* content = window->Content();
		QPoint at(x, y);
		QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
		QCoreApplication::sendEvent(content, &enter);
		// Qt drops only on a widget that accepted the drag's entry, so a refusal ends here and
		// nothing counts as taken.
		if (!enter.isAccepted())
			return;
		QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
		QCoreApplication::sendEvent(content, &drop);
		taken = drop.isAccepted();
	});
	return taken;
}

std::vector<std::string> ClipboardFormats()
{
	std::vector<std::string> formats;
	OnMain([&] {
		if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
			for (const QString& format : data->formats())
				formats.push_back(format.toStdString());
	});
	return formats;
}

// An empty string means that the type isn't offered or that it has no bytes. The explicit size
// keeps zero bytes inside the data.
std::string ClipboardData(const char* mimeType)
{
	std::string bytes;
	// Encoding a large image may take a while.
	OnMain(
	    [&] {
		    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
			    const QByteArray raw = data->data(QString::fromLatin1(mimeType));
			    bytes.assign(raw.constData(), size_t(raw.size()));
		    }
	    },
	    10);
	return bytes;
}

bool SetClipboard(const std::vector<std::pair<std::string, std::string>>& content)
{
	return OnMain([&] {
		// All types go into one object and are set together: setMimeData replaces the whole
		// clipboard, so setting them one by one would leave just the last.
		auto* data = new QMimeData();
		for (const auto& [mimeType, bytes] : content)
			data->setData(QString::fromStdString(mimeType),
			              QByteArray(bytes.data(), qsizetype(bytes.size())));
		QGuiApplication::clipboard()->setMimeData(data);
	});
}

} // namespace kit::qt_probe

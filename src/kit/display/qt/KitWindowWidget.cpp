#include "KitWindowWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "AppDefs.h"
#include "FrameLog.h"
#include "GestureInput.h"
#include "InterfaceDefs.h"
#include "KitAccessible.h"
#include "Message.h"
#include "OS.h"
#include "QtDisplayServer.h"
#include "QtDragDrop.h"
#include "QtWindowPeer.h"
#include "StartupLog.h"
#include "WindowPlacement.h"

namespace kit
{

uint32 KitModifiers(Qt::KeyboardModifiers modifiers)
{
	uint32 result = 0;
	if (modifiers & Qt::ShiftModifier)
		result |= B_SHIFT_KEY;
	if (modifiers & Qt::ControlModifier)
		result |= B_COMMAND_KEY | B_CONTROL_KEY;
	if (modifiers & Qt::AltModifier)
		result |= B_OPTION_KEY;
	if (modifiers & Qt::MetaModifier)
		result |= B_MENU_KEY;
	return result;
}

uint32 KitButtons(Qt::MouseButtons buttons)
{
	uint32 result = 0;
	if (buttons & Qt::LeftButton)
		result |= B_PRIMARY_MOUSE_BUTTON;
	if (buttons & Qt::RightButton)
		result |= B_SECONDARY_MOUSE_BUTTON;
	if (buttons & Qt::MiddleButton)
		result |= B_TERTIARY_MOUSE_BUTTON;
	return result;
}

std::string KeyBytes(int key, const QString& text, Qt::KeyboardModifiers modifiers)
{
	switch (key) {
	case Qt::Key_Backspace:
		return "\x08";
	case Qt::Key_Tab:
		return "\x09";
	case Qt::Key_Return:
	case Qt::Key_Enter:
		return "\x0a";
	case Qt::Key_Escape:
		return "\x1b";
	case Qt::Key_Left:
		return "\x1c";
	case Qt::Key_Right:
		return "\x1d";
	case Qt::Key_Up:
		return "\x1e";
	case Qt::Key_Down:
		return "\x1f";
	case Qt::Key_Space:
		return " ";
	case Qt::Key_Delete:
		return "\x7f";
	case Qt::Key_Home:
		return "\x01";
	case Qt::Key_End:
		return "\x04";
	case Qt::Key_PageUp:
		return "\x0b";
	case Qt::Key_PageDown:
		return "\x0c";
	case Qt::Key_Insert:
		return "\x05";
	default:
		break;
	}
	if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
		return "\x10"; // B_FUNCTION_KEY; "key" tells which
	// With Ctrl held the text is a control character; the kit wants the key itself.
	if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
		char c = char('a' + (key - Qt::Key_A));
		if (modifiers & Qt::ShiftModifier)
			c = char(c - 'a' + 'A');
		return std::string(1, c);
	}
	if ((modifiers & Qt::ControlModifier) && key >= 0x20 && key < 0x7f)
		return std::string(1, char(key));
	QByteArray utf8 = text.toUtf8();
	if (utf8.isEmpty() || uint8(utf8[0]) < 0x20)
		return std::string();
	return std::string(utf8.constData(), size_t(utf8.size()));
}

bool PlatformPlacesWindows()
{
	static const bool places = !QGuiApplication::platformName().startsWith("wayland");
	return places;
}

namespace
{

// The window's content: the front buffer, and the pointer, the wheel, gestures, touches and keys
// over it.
class ContentWidget : public QWidget
{
public:
	ContentWidget(KitWindowWidget* window) : QWidget(window), fWindow(window)
	{
		setAttribute(Qt::WA_OpaquePaintEvent);
		setAttribute(Qt::WA_NoSystemBackground);
		setAttribute(Qt::WA_AcceptTouchEvents);
		setMouseTracking(true);
		setFocusPolicy(Qt::StrongFocus);
		setAcceptDrops(true);
	}

protected:
	bool event(QEvent* event) override
	{
		std::vector<BMessage> messages;
		switch (event->type()) {
		case QEvent::NativeGesture: {
			auto* gesture = static_cast<QNativeGestureEvent*>(event);
			fGestures.NativeGesture(*gesture, DevicePrecise(gesture->position(), Ratio()),
			                        KitModifiers(gesture->modifiers()), &messages);
			break;
		}
		case QEvent::TouchBegin:
		case QEvent::TouchUpdate:
		case QEvent::TouchEnd:
		case QEvent::TouchCancel: {
			auto* touch = static_cast<QTouchEvent*>(event);
			if (!fGestures.Touch(*touch, mapToGlobal(QPointF(0, 0)), Ratio(),
			                     KitModifiers(touch->modifiers()), &messages))
				return QWidget::event(event);
			break;
		}
		default:
			return QWidget::event(event);
		}
		for (BMessage& message : messages) {
			if (message.what == B_MOUSE_DOWN || message.what == B_MOUSE_UP)
				NotePointer(message);
			fWindow->Send(&message);
		}
		event->accept();
		return true;
	}
	void paintEvent(QPaintEvent* event) override
	{
		fWindow->FollowRatio();
		QPainter painter(this);
		painter.setCompositionMode(QPainter::CompositionMode_Source);
		std::shared_ptr<WindowShared> shared = fWindow->Shared();
		std::lock_guard<std::mutex> l(shared->lock);
		if (shared->front.isNull()) {
			painter.fillRect(event->rect(), Qt::white);
			return;
		}
		const double ratio = Ratio();
		QImage front = shared->front; // shares the pixels
		if (shared->frontRatio != float(ratio)) {
			// Presented at another ratio than the one shown now: scaled until the window has
			// presented at this one.
			front.setDevicePixelRatio(shared->frontRatio);
			painter.drawImage(QPointF(0, 0), front);
			return;
		}
		// One buffer pixel per device pixel: each rectangle's device pixels (the outermost ones
		// of a fractional edge too, which Qt's own clip trims) drawn at their own size.
		front.setDevicePixelRatio(ratio);
		for (const QRect& r : event->region()) {
			const int left = int(std::floor(r.left() * ratio));
			const int top = int(std::floor(r.top() * ratio));
			QRect device(left, top, int(std::ceil((r.right() + 1) * ratio)) - left,
			             int(std::ceil((r.bottom() + 1) * ratio)) - top);
			device &= front.rect();
			if (device.isEmpty())
				continue;
			painter.drawImage(QRectF(device.left() / ratio, device.top() / ratio,
			                         device.width() / ratio, device.height() / ratio),
			                  front, QRectF(device));
		}
		NoteContentPainted();
	}
	void mousePressEvent(QMouseEvent* event) override { Mouse(B_MOUSE_DOWN, event); }
	void mouseReleaseEvent(QMouseEvent* event) override { Mouse(B_MOUSE_UP, event); }
	void mouseMoveEvent(QMouseEvent* event) override { Mouse(B_MOUSE_MOVED, event); }
	void mouseDoubleClickEvent(QMouseEvent* event) override { Mouse(B_MOUSE_DOWN, event, 2); }
	void wheelEvent(QWheelEvent* event) override
	{
		BMessage message = WheelMessage(*event, DevicePrecise(event->position(), Ratio()),
		                                KitModifiers(event->modifiers()));
		fWindow->Send(&message);
		event->accept();
	}
	void focusInEvent(QFocusEvent* event) override
	{
		QWidget::focusInEvent(event);
		// After Qt has told of the content itself: the view in it that has the keys.
		QTimer::singleShot(0, this, [this] { fWindow->Accessibility()->FocusIn(); });
	}
	void keyPressEvent(QKeyEvent* event) override { Key(B_KEY_DOWN, event); }
	void keyReleaseEvent(QKeyEvent* event) override { Key(B_KEY_UP, event); }
	void dragEnterEvent(QDragEnterEvent* event) override { DragOver(event); }
	void dragMoveEvent(QDragMoveEvent* event) override { DragOver(event); }
	void dropEvent(QDropEvent* event) override
	{
		BMessage report;
		if (!DropReport(event->mimeData(), this, event->position().toPoint(), &report)) {
			event->ignore();
			return;
		}
		fWindow->Send(&report);
		event->setDropAction(Qt::CopyAction);
		event->accept();
	}

private:
	void DragOver(QDragMoveEvent* event)
	{
		if (TakesDrop(event->mimeData())) {
			event->setDropAction(Qt::CopyAction);
			event->accept();
		} else {
			event->ignore();
		}
	}
	double Ratio() const { return fWindow->Ratio(); }
	// The pointer and buttons GetMouse reads, from a mouse message about to be sent.
	void NotePointer(const BMessage& message)
	{
		BPoint where;
		int32 buttons = 0;
		message.FindPoint("where", &where);
		message.FindInt32("buttons", &buttons);
		std::shared_ptr<WindowShared> shared = fWindow->Shared();
		std::lock_guard<std::mutex> l(shared->lock);
		shared->pointer = where;
		shared->buttons = uint32(buttons);
	}
	void Mouse(uint32 what, QMouseEvent* event, int32 clicks = 1)
	{
		if (fWindow->IgnoresMouse(what)) {
			event->accept();
			return;
		}
		BPoint where = DevicePrecise(event->position(), Ratio());
		uint32 buttons = KitButtons(event->buttons());
		uint32 mods = KitModifiers(event->modifiers());
		QtDisplayServer::Instance()->SetModifiers(mods);
		std::shared_ptr<WindowShared> shared = fWindow->Shared();
		{
			std::lock_guard<std::mutex> l(shared->lock);
			shared->pointer = where;
			shared->buttons = buttons;
		}
		BMessage message(what);
		message.AddPoint("where", where);
		message.AddInt32("buttons", int32(buttons));
		message.AddInt32("modifiers", int32(mods));
		message.AddInt64("when", system_time());
		if (what == B_MOUSE_DOWN)
			message.AddInt32("clicks", clicks);
		fWindow->Send(&message);
		event->accept();
	}
	void Key(uint32 what, QKeyEvent* event)
	{
		uint32 mods = KitModifiers(event->modifiers());
		QtDisplayServer::Instance()->SetModifiers(what == B_KEY_DOWN ? mods : 0);
		std::string bytes = KeyBytes(event->key(), event->text(), event->modifiers());
		if (bytes.empty()) {
			QWidget::keyPressEvent(event);
			return;
		}
		BMessage message(what);
		message.AddString("bytes", bytes.c_str());
		for (char c : bytes)
			message.AddInt8("byte", int8(c));
		message.AddInt32("raw_char", int32(uint8(bytes[0])));
		// A function key says which it is; other keys give the keyboard's own code.
		const int qtKey = event->key();
		message.AddInt32("key", qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12
		                            ? int32(B_F1_KEY + (qtKey - Qt::Key_F1))
		                            : int32(event->nativeScanCode()));
		message.AddInt32("modifiers", int32(mods));
		message.AddInt64("when", system_time());
		fWindow->Send(&message);
		event->accept();
	}

	KitWindowWidget* fWindow;
	GestureInput fGestures;
};

// How long leaving full screen waits for the platform to report the normal state (a display
// without a window manager never does).
constexpr int kLeaveTimeoutMs = 1000;

QRect ToQRect(BRect r)
{
	return QRect(int(std::floor(r.left)), int(std::floor(r.top)), int(std::floor(r.Width())) + 1,
	             int(std::floor(r.Height())) + 1);
}

// A shortcut for Command (Ctrl) + key, plus Shift or Alt as given.
QKeySequence ShortcutFor(char key, uint32 modifiers)
{
	if (key == 0)
		return QKeySequence();
	int qtKey;
	switch (uint8(key)) {
	case B_ENTER:
		qtKey = Qt::Key_Return;
		break;
	case B_ESCAPE:
		qtKey = Qt::Key_Escape;
		break;
	case B_SPACE:
		qtKey = Qt::Key_Space;
		break;
	case B_LEFT_ARROW:
		qtKey = Qt::Key_Left;
		break;
	case B_RIGHT_ARROW:
		qtKey = Qt::Key_Right;
		break;
	case B_UP_ARROW:
		qtKey = Qt::Key_Up;
		break;
	case B_DOWN_ARROW:
		qtKey = Qt::Key_Down;
		break;
	case B_BACKSPACE:
		qtKey = Qt::Key_Backspace;
		break;
	default:
		qtKey = QChar(uint8(key)).toUpper().unicode();
		break;
	}
	int combination = Qt::CTRL | qtKey;
	if (modifiers & B_SHIFT_KEY)
		combination |= Qt::SHIFT;
	if (modifiers & B_OPTION_KEY)
		combination |= Qt::ALT;
	return QKeySequence(combination);
}

// A menu's own items by id and kind (not what its submenus hold): when it stays the same, the
// menu's actions are updated in place; else the menu is filled again.
std::string OwnShape(const MenuState& menu)
{
	std::string shape;
	for (const auto& item : menu.items) {
		shape += item.separator ? "-" : std::to_string(item.id);
		if (item.submenu != nullptr) {
			shape += "s" + std::to_string(item.submenu->id);
			if (item.command != 0)
				shape += "c"; // chosen like an item: wired differently
		}
		shape += ",";
	}
	return shape;
}

QString Label(const MenuState::Item& item)
{
	QString label = QString::fromUtf8(item.label.c_str());
	label.replace("&", "&&");
	if (item.trigger != 0) {
		int at = label.indexOf(QChar(uint8(item.trigger)), 0, Qt::CaseInsensitive);
		if (at >= 0)
			label.insert(at, '&');
	}
	return label;
}

// The pixels of the icon an action shows, to leave it alone while they stay the same.
constexpr const char* kIconPixels = "kitIconPixels";

void ApplyIcon(QAction* action, const MenuState::Item& item)
{
	QByteArray pixels;
	const IconImage* icon = item.icon.get();
	if (icon != nullptr && icon->width > 0 && icon->height > 0 &&
	    icon->pixels.size() == size_t(icon->width) * size_t(icon->height))
		pixels = QByteArray(reinterpret_cast<const char*>(icon->pixels.data()),
		                    qsizetype(icon->pixels.size() * sizeof(uint32)));
	if (action->property(kIconPixels).toByteArray() == pixels)
		return;
	action->setProperty(kIconPixels, pixels);
	if (pixels.isEmpty()) {
		action->setIcon(QIcon());
		return;
	}
	QImage image(reinterpret_cast<const uchar*>(icon->pixels.data()), icon->width, icon->height,
	             icon->width * 4, QImage::Format_ARGB32);
	action->setIcon(QIcon(QPixmap::fromImage(image.copy())));
}

void ApplyItem(QAction* action, const MenuState::Item& item, bool radio)
{
	ApplyIcon(action, item);
	action->setText(Label(item));
	action->setEnabled(item.enabled);
	action->setCheckable(item.marked || radio);
	action->setChecked(item.marked);
	action->setShortcut(ShortcutFor(item.shortcut, item.modifiers));
}

// Marks the entry of a submenu whose item has a message of its own: it is chosen like an item.
constexpr const char* kChoosable = "kitChoosable";
// The kit id of the item an action stands for, and of the menu a QMenu shows.
constexpr const char* kItemId = "kitItem";
constexpr const char* kMenuId = "kitMenu";
// Set on a menu once it has its SubmenuClicks filter.
constexpr const char* kWatchesClicks = "kitWatchesClicks";

// A click on a submenu's entry only opens the submenu in Qt; on an entry marked kChoosable it
// chooses the item instead, and the menus close as after any choice.
class SubmenuClicks : public QObject
{
public:
	using QObject::QObject;

protected:
	bool eventFilter(QObject* watched, QEvent* event) override
	{
		if (event->type() != QEvent::MouseButtonRelease)
			return false;
		auto* menu = qobject_cast<QMenu*>(watched);
		if (menu == nullptr)
			return false;
		QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
		if (action == nullptr || action->menu() == nullptr || !action->isEnabled() ||
		    !action->property(kChoosable).toBool())
			return false;
		for (QWidget* w = menu; w != nullptr; w = w->parentWidget()) {
			auto* open = qobject_cast<QMenu*>(w);
			if (open == nullptr)
				break;
			open->hide();
		}
		action->trigger();
		return true;
	}
};

void ApplySubmenuItem(QAction* action, const MenuState::Item& item)
{
	ApplyIcon(action, item);
	action->setText(Label(item));
	action->setEnabled(item.enabled);
	action->setShortcut(item.command != 0 ? ShortcutFor(item.shortcut, item.modifiers)
	                                      : QKeySequence());
}

} // namespace

namespace
{

// Adds the items of `state` to the end of `menu`. A submenu found in `reuse` (by its menu id) is
// put back and taken out of the map instead of being made anew; its own items are the caller's
// to bring up to date.
void AddMenuItems(QMenu* menu, const MenuState& state, std::map<int32, QAction*>* actions,
                  std::map<int32, QMenu*>* menus, const std::function<void(int32)>& chosen,
                  const std::function<void(int32)>& opening, QWidget* shortcutOwner,
                  std::map<int32, QMenu*>* reuse)
{
	for (const auto& item : state.items) {
		if (item.separator) {
			menu->addSeparator();
			continue;
		}
		if (item.submenu != nullptr) {
			QMenu* sub = nullptr;
			if (reuse != nullptr) {
				auto found = reuse->find(item.submenu->id);
				if (found != reuse->end()) {
					sub = found->second;
					reuse->erase(found);
					menu->addAction(sub->menuAction());
				}
			}
			bool made = sub == nullptr;
			if (made)
				sub = menu->addMenu(Label(item));
			sub->setEnabled(item.enabled);
			QAction* entry = sub->menuAction();
			entry->setProperty(kItemId, item.id);
			(*actions)[item.id] = entry;
			ApplySubmenuItem(entry, item);
			if (item.command == 0)
				entry->setProperty(kChoosable, false);
			else if (!entry->property(kChoosable).toBool()) {
				// An item with a submenu and a message of its own ("Open" with its recent
				// documents): its shortcut and a click on it choose it.
				entry->setProperty(kChoosable, true);
				int32 id = item.id;
				QObject::connect(entry, &QAction::triggered, entry, [chosen, id] { chosen(id); });
				if (shortcutOwner != nullptr)
					shortcutOwner->addAction(entry);
			}
			if (item.command != 0 && !menu->property(kWatchesClicks).toBool()) {
				menu->installEventFilter(new SubmenuClicks(menu));
				menu->setProperty(kWatchesClicks, true);
			}
			if (made)
				FillQMenu(sub, *item.submenu, actions, menus, chosen, opening, shortcutOwner);
			continue;
		}
		QAction* action = menu->addAction(Label(item));
		ApplyItem(action, item, state.radio);
		int32 id = item.id;
		action->setProperty(kItemId, id);
		// The kit decides what a choice does (radio marks included); the check shown is the
		// kit's, restored when its state comes back.
		QObject::connect(action, &QAction::triggered, action, [chosen, id] { chosen(id); });
		(*actions)[id] = action;
		// Shortcuts must work while the menu bar is hidden (full screen): the window owns them too.
		if (shortcutOwner != nullptr)
			shortcutOwner->addAction(action);
	}
}

} // namespace

void FillQMenu(QMenu* menu, const MenuState& state, std::map<int32, QAction*>* actions,
               std::map<int32, QMenu*>* menus, const std::function<void(int32)>& chosen,
               const std::function<void(int32)>& opening, QWidget* shortcutOwner)
{
	(*menus)[state.id] = menu;
	menu->setProperty(kMenuId, state.id);
	int32 menuId = state.id;
	if (state.dynamic)
		QObject::connect(menu, &QMenu::aboutToShow, menu, [opening, menuId] { opening(menuId); });
	AddMenuItems(menu, state, actions, menus, chosen, opening, shortcutOwner, nullptr);
}

KitWindowWidget::KitWindowWidget(std::shared_ptr<WindowShared> shared, const WindowParams& params)
    : QWidget(nullptr), fShared(std::move(shared))
{
	setWindowTitle(QString::fromUtf8(params.title.c_str()));
	setAttribute(Qt::WA_DeleteOnClose, false);
	fContent = new ContentWidget(this);
	fAccessibility = std::make_unique<WindowAccessibility>(this);
	fLeaveTimer = new QTimer(this);
	fLeaveTimer->setSingleShot(true);
	fLeaveTimer->setInterval(kLeaveTimeoutMs);
	QObject::connect(fLeaveTimer, &QTimer::timeout, this, [this] { FinishLeavingFullScreen(); });
	fFrame = params.frame;
	ApplyLookFeelFlags(params.look, params.feel, params.flags);
	ApplyFrame(params.frame);
	FollowRatio(); // the screen it will be shown on, as far as Qt knows before it is
}

KitWindowWidget::~KitWindowWidget()
{
	// Also when it goes with the window it is a dialog of (ApplySubset): its peer and the server
	// never reach it again.
	if (fShared->widget == this)
		fShared->widget = nullptr;
	if (QtDisplayServer* server = QtDisplayServer::Instance())
		server->UnregisterWidget(this);
	// The content and the native widgets on it go while the states assistive technology may
	// still read as they go are here.
	delete fContent;
	fContent = nullptr;
	fNatives.clear();
	fOrder.clear();
}

void KitWindowWidget::Send(BMessage* message)
{
	fShared->Send(message);
}

bool KitWindowWidget::IgnoresMouse(uint32 what)
{
	if (what == B_MOUSE_MOVED)
		return false;
	bool ignore = fIgnoreRelease && what == B_MOUSE_UP;
	fIgnoreRelease = false;
	return ignore;
}

void KitWindowWidget::ApplyFrame(BRect frame)
{
	fFrame = frame;
	QRect content = ToQRect(frame);
	fContent->resize(content.size());
	if (fFullScreen || fLeavingFullScreen)
		return; // shown when full screen ends
	fExpectedSize = content.size();
	fExpectedPosition = content.topLeft();
	// A shown window whose frame covers the screen is about to be full screen (the kit's rule,
	// told next): given that size as a normal window first, it would be what the window manager
	// gives back when full screen ends (on Wayland, cut to the screen).
	if (isVisible() && frame.Contains(QtDisplayServer::Instance()->ScreenFrame()))
		return;
	if (!fResizable)
		setFixedSize(content.size());
	// The content's geometry, not the decorated frame's (as move() would place it).
	setGeometry(content);
}

void KitWindowWidget::ApplyConstraints()
{
	if (fFullScreen || fLeavingFullScreen) {
		setMinimumSize(0, 0);
		setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
	} else if (!fResizable) {
		setFixedSize(ToQRect(fFrame).size());
	} else {
		setMinimumSize(fMinSize);
		setMaximumSize(fMaxSize);
	}
}

void KitWindowWidget::ApplyLookFeelFlags(window_look look, window_feel feel, uint32 flags)
{
	Qt::WindowFlags qtFlags = Qt::Window;
	if (look == B_MODAL_WINDOW_LOOK || feel == B_MODAL_SUBSET_WINDOW_FEEL ||
	    feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL)
		qtFlags = Qt::Dialog;
	if (look == B_NO_BORDER_WINDOW_LOOK)
		qtFlags |= Qt::FramelessWindowHint;
	qtFlags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
	           Qt::WindowMinimizeButtonHint;
	if ((flags & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE)) == 0)
		qtFlags |= Qt::WindowMaximizeButtonHint;
	if (flags & B_NOT_CLOSABLE)
		qtFlags &= ~Qt::WindowCloseButtonHint;
	bool visible = isVisible();
	if (windowFlags() != qtFlags) {
		if (windowHandle() != nullptr &&
		    (windowFlags() & Qt::WindowType_Mask) == (qtFlags & Qt::WindowType_Mask)) {
			// In place: setWindowFlags() would unmap the window and map it again, which on
			// Wayland is a new window to the compositor (placed anew, out of full screen).
			overrideWindowFlags(qtFlags);
			windowHandle()->setFlags(qtFlags);
		} else {
			// setWindowFlags() keeps the position as that of the decorated frame: placed by
			// the content again.
			setWindowFlags(qtFlags);
			if (fFrame.IsValid())
				ApplyFrame(fFrame);
			if (visible)
				show();
		}
	}
	if (feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL)
		setWindowModality(Qt::ApplicationModal);
	bool resizable = (flags & B_NOT_RESIZABLE) == 0;
	if (resizable != fResizable) {
		fResizable = resizable;
		ApplyConstraints();
	}
}

void KitWindowWidget::ApplySizeLimits(float minWidth, float maxWidth, float minHeight,
                                      float maxHeight)
{
	auto clampSide = [](float v) {
		return int(std::clamp(v + 1.0f, 1.0f, float(QWIDGETSIZE_MAX)));
	};
	fMinSize = QSize(clampSide(minWidth), clampSide(minHeight));
	fMaxSize = QSize(clampSide(maxWidth), clampSide(maxHeight));
	ApplyConstraints();
}

void KitWindowWidget::ApplySubset(QWidget* owner)
{
	if (owner == nullptr)
		return;
	bool visible = isVisible();
	QRect geometry = this->geometry();
	// Modal to its owner only: a dialog of that window.
	setParent(owner, windowFlags() | Qt::Dialog);
	setWindowModality(Qt::WindowModal);
	setGeometry(geometry);
	if (visible)
		show();
}

void KitWindowWidget::ApplyFullScreen(bool fullScreen, BRect visible)
{
	bool was = fFullScreen;
	fFullScreen = fullScreen;
	if (fullScreen) {
		bool leaving = fLeavingFullScreen;
		fLeavingFullScreen = false;
		fLeaveTimer->stop();
		ApplyConstraints();
		fContent->move(-int(visible.left), -int(visible.top));
		if (isVisible() && (!was || leaving))
			showFullScreen();
		return;
	}
	fContent->move(0, 0);
	if (!was)
		return;
	if (!isVisible() || windowHandle() == nullptr) {
		// Not mapped: no window manager to wait for.
		setWindowState(windowState() & ~Qt::WindowFullScreen);
		ApplyConstraints();
		ApplyFrame(fFrame);
		return;
	}
	// The window manager restores a geometry of its own as it leaves full screen; the kit's
	// frame (already here) and limits follow once it reports the normal state.
	fLeavingFullScreen = true;
	fRestoringSize = normalGeometry().size();
	fRestoringPosition = normalGeometry().topLeft();
	windowHandle()->installEventFilter(this);
	fLeaveTimer->start();
	showNormal();
}

void KitWindowWidget::FinishLeavingFullScreen()
{
	if (!fLeavingFullScreen)
		return;
	fLeavingFullScreen = false;
	fLeaveTimer->stop();
	ApplyConstraints();
	ApplyFrame(fFrame);
}

bool KitWindowWidget::eventFilter(QObject* watched, QEvent* event)
{
	// The platform's report of the window's state (the widget hears of it only when it differs
	// from the state asked for).
	if (fLeavingFullScreen && watched == windowHandle() &&
	    event->type() == QEvent::WindowStateChange &&
	    (windowHandle()->windowStates() & Qt::WindowFullScreen) == 0)
		FinishLeavingFullScreen();
	return QWidget::eventFilter(watched, event);
}

void KitWindowWidget::ShowWindow()
{
	// A new window that would open exactly over another goes down and right of it; where it ends
	// up is reported as a move, so the kit's frame follows.
	if (!fShownBefore && !fFullScreen && PlatformPlacesWindows() && windowType() == Qt::Window) {
		const QRect content = geometry();
		const QPoint place =
		    placement::Apart(content.topLeft(), placement::OthersTaken(this),
		                     placement::Measured(this), screen()->availableGeometry());
		if (place != content.topLeft())
			setGeometry(QRect(place, content.size()));
	}
	fShownBefore = true;
	kit::NotePhase("window-show");
	if (fFullScreen)
		showFullScreen();
	else
		show();
	FirstFocus()->setFocus();
	WatchScreen();
}

void KitWindowWidget::WatchScreen()
{
	QWindow* window = windowHandle();
	QScreen* screen = window != nullptr ? window->screen() : nullptr;
	if (window == fWatchedWindow && screen == fWatchedScreen)
		return;
	for (const QMetaObject::Connection& c : fScreenWatch)
		QObject::disconnect(c);
	fScreenWatch.clear();
	fWatchedWindow = window;
	fWatchedScreen = screen;
	// Queued: the platform updates its window's scale as it handles the same change.
	auto follow = [this] {
		QTimer::singleShot(0, this, [this] {
			WatchScreen();
			FollowRatio();
		});
	};
	if (window != nullptr)
		fScreenWatch.push_back(QObject::connect(window, &QWindow::screenChanged, this, follow));
	if (screen != nullptr) {
		fScreenWatch.push_back(QObject::connect(screen, &QScreen::geometryChanged, this, follow));
		fScreenWatch.push_back(
		    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, this, follow));
		fScreenWatch.push_back(
		    QObject::connect(screen, &QScreen::physicalDotsPerInchChanged, this, follow));
	}
}

QPoint KitWindowWidget::MapFromKitScreen(BPoint where) const
{
	QPoint local(int(std::floor(where.x - fFrame.left)), int(std::floor(where.y - fFrame.top)));
	return fContent->mapToGlobal(local);
}

void KitWindowWidget::RepaintContent(const QRegion& region, float ratio)
{
	if (ratio == 1.0f) {
		fContent->update(region);
		return;
	}
	// The units that hold the device pixels.
	QRegion units;
	for (const QRect& r : region) {
		const int left = int(std::floor(r.left() / ratio)), top = int(std::floor(r.top() / ratio));
		units += QRect(left, top, int(std::ceil((r.right() + 1) / ratio)) - left,
		               int(std::ceil((r.bottom() + 1) / ratio)) - top);
	}
	fContent->update(units);
}

double KitWindowWidget::Ratio() const
{
	// The platform window's: what its backing store is made at. (A widget's own ratio follows
	// its screen's, which on Wayland may change before the window's buffers do.)
	if (QWindow* window = windowHandle())
		return window->devicePixelRatio();
	return devicePixelRatioF();
}

void KitWindowWidget::FollowRatio()
{
	const float ratio = float(Ratio());
	if (!(ratio > 0))
		return;
	NoteScreenRatio(ratio);
	if (fShared->ratio.exchange(ratio) == ratio)
		return;
	BMessage message(kMsgDevicePixelRatio);
	message.AddFloat("ratio", ratio);
	Send(&message);
	fContent->update();
}

bool KitWindowWidget::event(QEvent* event)
{
	bool handled = QWidget::event(event);
	// The screen (and with it the ratio) may have changed, or become known as the window shows.
	if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show) {
		WatchScreen();
		FollowRatio();
	}
	return handled;
}

void KitWindowWidget::closeEvent(QCloseEvent* event)
{
	// The window decides: B_QUIT_REQUESTED asks QuitRequested; the kit closes us if it agrees.
	event->ignore();
	BMessage message(B_QUIT_REQUESTED);
	Send(&message);
}

void KitWindowWidget::resizeEvent(QResizeEvent* event)
{
	QWidget::resizeEvent(event);
	// Full screen, leaving it, or the platform still full screen after the kit left it: on
	// Wayland the compositor may size the window for full screen once more before it takes the
	// request to leave. None is a size the user gave.
	if (fFullScreen || fLeavingFullScreen || windowState().testFlag(Qt::WindowFullScreen))
		return;
	QSize size = event->size();
	if (size == fExpectedSize) {
		fRestoringSize.reset();
		return;
	}
	if (fRestoringSize == size) {
		fRestoringSize.reset();
		return;
	}
	fExpectedSize = size;
	fContent->resize(size);
	BMessage message(B_WINDOW_RESIZED);
	message.AddFloat("width", float(size.width() - 1));
	message.AddFloat("height", float(size.height() - 1));
	Send(&message);
}

void KitWindowWidget::moveEvent(QMoveEvent* event)
{
	QWidget::moveEvent(event);
	// Where no client knows where its windows are (Wayland), what Qt reports is no position: the
	// frame keeps the last one the program gave.
	if (fFullScreen || fLeavingFullScreen || !PlatformPlacesWindows())
		return;
	QPoint position = geometry().topLeft();
	if (position == fExpectedPosition) {
		fRestoringPosition.reset();
		return;
	}
	if (fRestoringPosition == position) {
		fRestoringPosition.reset();
		return;
	}
	fExpectedPosition = position;
	BMessage message(B_WINDOW_MOVED);
	message.AddPoint("where", BPoint(float(position.x()), float(position.y())));
	Send(&message);
}

void KitWindowWidget::changeEvent(QEvent* event)
{
	QWidget::changeEvent(event);
	if (event->type() == QEvent::ActivationChange) {
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", isActiveWindow());
		Send(&message);
	}
	if (event->type() == QEvent::WindowStateChange && isMinimized() != fMinimized) {
		fMinimized = isMinimized();
		BMessage message(B_MINIMIZE);
		message.AddBool("minimize", fMinimized);
		Send(&message);
	}
}

// --- Native widgets ------------------------------------------------------------------------------

QWidget* KitWindowWidget::Create(const WidgetState& state)
{
	int32 token = state.token;
	auto event = [this, token](const std::function<void(BMessage&)>& fill) {
		BMessage message(kMsgWidgetEvent);
		message.AddInt32("token", token);
		fill(message);
		Send(&message);
	};
	switch (state.kind) {
	case kWidgetMenuBar:
		return new QMenuBar(fContent);
	case kWidgetScrollBar: {
		auto* bar = new QScrollBar(state.direction == B_HORIZONTAL ? Qt::Horizontal : Qt::Vertical,
		                           fContent);
		// Only the user's own actions (drags, arrows, trough clicks, the wheel, keys) report a
		// value: what the kit sets is never echoed back rounded to the bar's whole numbers.
		QObject::connect(
		    bar, &QAbstractSlider::actionTriggered, bar, [this, token, bar, event](int action) {
			    if (action == QAbstractSlider::SliderNoAction)
				    return;
			    if (action == QAbstractSlider::SliderPageStepAdd ||
			        action == QAbstractSlider::SliderPageStepSub) {
				    // Qt's page step sizes the knob; a click in the trough moves by the big step.
				    auto it = fNatives.find(token);
				    int step = it != fNatives.end() ? int(std::lround(it->second.state.bigStep))
				                                    : bar->pageStep();
				    int to = action == QAbstractSlider::SliderPageStepAdd ? bar->value() + step
				                                                          : bar->value() - step;
				    bar->setSliderPosition(std::clamp(to, bar->minimum(), bar->maximum()));
			    }
			    int value = bar->sliderPosition();
			    event([value](BMessage& m) { m.AddFloat("value", float(value)); });
		    });
		return bar;
	}
	case kWidgetButton: {
		auto* button = new QPushButton(fContent);
		QObject::connect(button, &QPushButton::clicked, button,
		                 [event] { event([](BMessage&) {}); });
		return button;
	}
	case kWidgetRadioButton: {
		auto* radio = new QRadioButton(fContent);
		radio->setAutoExclusive(false); // the kit groups them by parent
		QObject::connect(radio, &QRadioButton::clicked, radio, [event] {
			event([](BMessage& m) { m.AddInt32("value", B_CONTROL_ON); });
		});
		return radio;
	}
	case kWidgetTextControl: {
		auto* box = new QWidget(fContent);
		auto* layout = new QHBoxLayout(box);
		layout->setContentsMargins(0, 0, 0, 0);
		layout->setSpacing(0);
		auto* label = new QLabel(box);
		auto* edit = new QLineEdit(box);
		label->setBuddy(edit); // names the field for assistive technology
		layout->addWidget(label);
		layout->addWidget(edit, 1);
		QObject::connect(edit, &QLineEdit::textEdited, edit, [event](const QString& text) {
			QByteArray utf8 = text.toUtf8();
			event([&utf8](BMessage& m) { m.AddString("text", utf8.constData()); });
		});
		QObject::connect(edit, &QLineEdit::returnPressed, edit,
		                 [event] { event([](BMessage& m) { m.AddBool("invoke", true); }); });
		return box;
	}
	case kWidgetBox: {
		auto* frame = new QGroupBox(fContent);
		return frame;
	}
	case kWidgetDrawn:
		break; // drawn into the front buffer: nothing native
	}
	return nullptr;
}

void KitWindowWidget::Update(Native& native, const WidgetState& state, bool created)
{
	QWidget* widget = native.widget;
	if (widget == nullptr) {
		native.state = state; // a drawn view: what assistive technology reads
		return;
	}
	const WidgetState& old = native.state;
	if (created || state.frame != old.frame)
		widget->setGeometry(ToQRect(state.frame));
	if (created || state.visible != old.visible)
		widget->setVisible(state.visible);
	if (created || state.enabled != old.enabled)
		widget->setEnabled(state.enabled || state.kind == kWidgetMenuBar);
	QSignalBlocker blocker(widget);
	switch (state.kind) {
	case kWidgetMenuBar:
		BuildMenuBar(native, state);
		break;
	case kWidgetScrollBar: {
		auto* bar = static_cast<QScrollBar*>(widget);
		QSignalBlocker barBlocker(bar);
		int min = int(std::lround(state.min)), max = int(std::lround(state.max));
		bar->setRange(min, max);
		// The handle shows the visible share: page / (range + page) = proportion.
		int page = int(std::lround(state.bigStep));
		if (state.proportion > 0 && state.proportion < 1)
			page = std::max(
			    1, int(std::lround(state.proportion * (max - min) / (1 - state.proportion))));
		bar->setPageStep(page);
		bar->setSingleStep(std::max(1, int(std::lround(state.smallStep))));
		bar->setValue(int(std::lround(state.fvalue)));
		break;
	}
	case kWidgetButton: {
		auto* button = static_cast<QPushButton*>(widget);
		button->setText(QString::fromUtf8(state.label.c_str()));
		button->setDefault(state.isDefault);
		break;
	}
	case kWidgetRadioButton: {
		auto* radio = static_cast<QRadioButton*>(widget);
		radio->setText(QString::fromUtf8(state.label.c_str()));
		radio->setChecked(state.value != B_CONTROL_OFF);
		break;
	}
	case kWidgetTextControl: {
		auto* label = widget->findChild<QLabel*>();
		auto* edit = widget->findChild<QLineEdit*>();
		QSignalBlocker editBlocker(edit);
		label->setText(QString::fromUtf8(state.label.c_str()));
		label->setFixedWidth(int(std::lround(state.divider)));
		label->setVisible(state.divider > 0);
		auto align = [](alignment a) {
			return a == B_ALIGN_RIGHT    ? Qt::AlignRight
			       : a == B_ALIGN_CENTER ? Qt::AlignHCenter
			                             : Qt::AlignLeft;
		};
		label->setAlignment(align(state.labelAlign) | Qt::AlignVCenter);
		edit->setAlignment(align(state.textAlign) | Qt::AlignVCenter);
		QString text = QString::fromUtf8(state.text.c_str());
		if (edit->text() != text)
			edit->setText(text);
		break;
	}
	case kWidgetBox: {
		auto* box = static_cast<QGroupBox*>(widget);
		box->setTitle(QString::fromUtf8(state.label.c_str()));
		box->setFlat(state.border != B_FANCY_BORDER);
		box->setStyleSheet(state.border == B_NO_BORDER ? "QGroupBox { border: none; }" : "");
		break;
	}
	case kWidgetDrawn:
		break;
	}
	ApplyAccessibleNames(native, state, created);
	native.state = state;
}

void KitWindowWidget::ApplyAccessibleNames(Native& native, const WidgetState& state, bool created)
{
	const WidgetState& old = native.state;
	if (!created && state.accessibleName == old.accessibleName &&
	    state.accessibleDescription == old.accessibleDescription && state.label == old.label)
		return;
	QWidget* target = native.widget;
	std::string name = state.accessibleName;
	if (state.kind == kWidgetTextControl) {
		// The field itself, named by its label unless the kit named it.
		target = native.widget->findChild<QLineEdit*>();
		if (name.empty())
			name = state.label;
	}
	// An empty name leaves the widget's own (a button's or a box's text).
	target->setAccessibleName(QString::fromUtf8(name.c_str()));
	target->setAccessibleDescription(QString::fromUtf8(state.accessibleDescription.c_str()));
}

const WidgetState* KitWindowWidget::StateOf(int32 token) const
{
	auto it = fNatives.find(token);
	return it != fNatives.end() ? &it->second.state : nullptr;
}

QWidget* KitWindowWidget::NativeOf(int32 token) const
{
	auto it = fNatives.find(token);
	return it != fNatives.end() ? it->second.widget : nullptr;
}

bool KitWindowWidget::HasDrawnViews() const
{
	return std::any_of(fNatives.begin(), fNatives.end(),
	                   [](const auto& entry) { return entry.second.kind == kWidgetDrawn; });
}

namespace
{
// The widget of a native view that takes the keys: a text control's field, else the widget.
QWidget* KeyTaker(QWidget* native, WidgetKind kind)
{
	if (native != nullptr && kind == kWidgetTextControl)
		return native->findChild<QLineEdit*>();
	return native;
}
} // namespace

void KitWindowWidget::FollowKitFocus(const WidgetState& state)
{
	if (state.kind == kWidgetDrawn) {
		fContent->setFocus();
		return;
	}
	QWidget* taker = KeyTaker(NativeOf(state.token), state.kind);
	if (taker != nullptr && taker->focusPolicy() != Qt::NoFocus)
		taker->setFocus();
}

QWidget* KitWindowWidget::FirstFocus() const
{
	for (int32 token : fOrder) {
		const Native& native = fNatives.at(token);
		if (!native.state.focused)
			continue;
		if (native.kind == kWidgetDrawn)
			return fContent;
		if (QWidget* taker = KeyTaker(native.widget, native.kind);
		    taker != nullptr && taker->focusPolicy() != Qt::NoFocus)
			return taker;
	}
	if (HasDrawnViews())
		return fContent;
	for (int32 token : fOrder) {
		const Native& native = fNatives.at(token);
		QWidget* taker = KeyTaker(native.widget, native.kind);
		if (taker != nullptr && (taker->focusPolicy() & Qt::TabFocus) != 0 &&
		    native.state.visible && native.state.enabled)
			return taker;
	}
	return fContent;
}

void KitWindowWidget::BuildMenuBar(Native& native, const WidgetState& state)
{
	auto* bar = static_cast<QMenuBar*>(native.widget);
	std::string top; // the top-level menus by id
	for (const MenuState& menu : state.menus)
		top += std::to_string(menu.id) + ",";
	if (top == native.shape) {
		// Menus change in place: an open one stays open and shows its new items.
		for (const MenuState& menu : state.menus) {
			QMenu* qmenu = native.menus[menu.id];
			if (qmenu == nullptr)
				continue;
			MenuState::Item title;
			title.label = menu.title;
			qmenu->setTitle(Label(title));
			SyncMenu(native, qmenu, menu);
		}
		return;
	}
	for (auto& [id, action] : native.actions)
		removeAction(action);
	bar->clear();
	native.actions.clear();
	native.menus.clear();
	native.shapes.clear();
	native.shape = top;
	for (const MenuState& menu : state.menus) {
		MenuState::Item title;
		title.label = menu.title;
		QMenu* qmenu = bar->addMenu(Label(title));
		FillQMenu(qmenu, menu, &native.actions, &native.menus, MenuChosen(), MenuOpening(), this);
		SyncMenu(native, qmenu, menu);
	}
}

std::function<void(int32)> KitWindowWidget::MenuChosen()
{
	return [this](int32 id) {
		BMessage message(kMsgMenuItemChosen);
		message.AddInt32("item", id);
		Send(&message);
	};
}

std::function<void(int32)> KitWindowWidget::MenuOpening()
{
	return [this](int32 id) {
		BMessage message(kMsgMenuOpening);
		message.AddInt32("menu", id);
		Send(&message);
	};
}

void KitWindowWidget::SyncMenu(Native& native, QMenu* menu, const MenuState& state)
{
	std::string shape = OwnShape(state);
	auto known = native.shapes.find(state.id);
	if (known != native.shapes.end() && known->second != shape) {
		RefillMenu(native, menu, state);
		return;
	}
	native.shapes[state.id] = shape;
	for (const auto& item : state.items) {
		if (item.separator)
			continue;
		auto it = native.actions.find(item.id);
		if (it == native.actions.end())
			continue;
		if (item.submenu != nullptr) {
			ApplySubmenuItem(it->second, item);
			if (QMenu* sub = it->second->menu())
				SyncMenu(native, sub, *item.submenu);
		} else {
			QSignalBlocker blocker(it->second);
			ApplyItem(it->second, item, state.radio);
		}
	}
}

void KitWindowWidget::RefillMenu(Native& native, QMenu* menu, const MenuState& state)
{
	// The submenus are kept for the items that still have them; everything else goes.
	std::map<int32, QMenu*> reuse;
	for (QAction* action : menu->actions()) {
		QVariant id = action->property(kItemId);
		if (id.isValid())
			native.actions.erase(id.toInt());
		menu->removeAction(action);
		if (QMenu* sub = action->menu())
			reuse[sub->property(kMenuId).toInt()] = sub;
		else
			delete action;
	}
	AddMenuItems(menu, state, &native.actions, &native.menus, MenuChosen(), MenuOpening(), this,
	             &reuse);
	for (auto& [id, gone] : reuse) {
		ForgetMenu(native, gone);
		gone->hide();
		gone->deleteLater();
	}
	native.shapes[state.id] = OwnShape(state);
	for (const auto& item : state.items)
		if (item.submenu != nullptr)
			if (QMenu* sub = native.menus[item.submenu->id])
				SyncMenu(native, sub, *item.submenu);
}

void KitWindowWidget::ForgetMenu(Native& native, QMenu* menu)
{
	native.menus.erase(menu->property(kMenuId).toInt());
	native.shapes.erase(menu->property(kMenuId).toInt());
	for (QAction* action : menu->actions()) {
		auto it = native.actions.find(action->property(kItemId).toInt());
		if (it != native.actions.end() && it->second == action) // not a separator's
			native.actions.erase(it);
		if (QMenu* sub = action->menu())
			ForgetMenu(native, sub);
	}
	QAction* entry = menu->menuAction();
	auto it = native.actions.find(entry->property(kItemId).toInt());
	if (it != native.actions.end() && it->second == entry)
		native.actions.erase(it);
}

void KitWindowWidget::ApplyWidgets(const std::vector<WidgetState>& widgets)
{
	std::map<int32, bool> present;
	fOrder.clear();
	for (const WidgetState& state : widgets)
		fOrder.push_back(state.token);
	for (const WidgetState& state : widgets) {
		present[state.token] = true;
		auto it = fNatives.find(state.token);
		bool created = false;
		if (it == fNatives.end() || it->second.kind != state.kind) {
			if (it != fNatives.end()) {
				fAccessibility->Removed(state.token);
				delete it->second.widget;
				fNatives.erase(it);
			}
			Native native;
			native.kind = state.kind;
			native.widget = Create(state);
			if (native.widget == nullptr && state.kind != kWidgetDrawn)
				continue;
			it = fNatives.emplace(state.token, std::move(native)).first;
			created = true;
		}
		Native& native = it->second;
		const bool focusMoved = state.focused && (created || !native.state.focused);
		if (native.kind == kWidgetDrawn) {
			if (created || !(native.state == state)) {
				const WidgetState before = native.state;
				Update(native, state, created);
				fAccessibility->Changed(created ? nullptr : &before, state);
			}
		} else if (created || !(native.state == state)) {
			Update(native, state, created);
		}
		if (focusMoved)
			FollowKitFocus(state);
		// Later widgets lie over earlier ones, as children over their parents.
		if (native.widget != nullptr)
			native.widget->raise();
	}
	for (auto it = fNatives.begin(); it != fNatives.end();) {
		if (present.count(it->first) == 0) {
			fAccessibility->Removed(it->first);
			for (auto& [id, action] : it->second.actions)
				removeAction(action);
			delete it->second.widget;
			it = fNatives.erase(it);
		} else {
			++it;
		}
	}
	// The content is a Tab stop where it shows views that take keys, or where nothing else can.
	QWidget* first = FirstFocus();
	fContent->setFocusPolicy(HasDrawnViews() || first == fContent ? Qt::StrongFocus
	                                                              : Qt::ClickFocus);
	// The views come after the window shows: the first of them decide where the keys start.
	if (!fFocusPlaced && !fOrder.empty()) {
		fFocusPlaced = true;
		first->setFocus();
	}
}

} // namespace kit

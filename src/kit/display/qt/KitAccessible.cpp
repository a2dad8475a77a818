/*
 * Answers Qt's accessibility questions about kit windows and sends the events that tell of changes
 * in the views the kit draws. Questions enter through the installed factory; from a window's
 * content they go on to its children, which are Qt's interfaces for native widgets and hand-made
 * ones for drawn views. The interfaces for drawn views hold no copy of the view: they look its
 * state up by token in the window at each question. Since no QObject stands behind them, each
 * window keeps their ids and has to delete them itself. The window stores a view's new state
 * before it reports the change, and reports a removal before it drops the state.
 */
#include "KitAccessible.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "KitWindowWidget.h"

namespace kit
{

namespace
{

QString gApplicationName;

QString FromUtf8(const std::string& text)
{
	return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The application, named for people.
class ApplicationAccessible : public QAccessibleApplication
{
public:
	QString text(QAccessible::Text t) const override
	{
		if (t == QAccessible::Name && !gApplicationName.isEmpty())
			return gApplicationName;
		return QAccessibleApplication::text(t);
	}
};

// A view the kit draws into the window's front buffer.
class DrawnAccessible : public QAccessibleInterface, public QAccessibleImageInterface
{
public:
	DrawnAccessible(KitWindowWidget* window, int32 token) : fWindow(window), fToken(token) {}

	// Turns false as soon as the window, its content or the token's state is gone; the other
	// answers then fall back to empty values.
	bool isValid() const override { return State() != nullptr; }
	QObject* object() const override { return nullptr; }
	QWindow* window() const override { return fWindow ? fWindow->windowHandle() : nullptr; }
	QAccessibleInterface* parent() const override
	{
		// isValid() has already made sure of the window and its content. The query comes back
		// through Factory, which makes the content's interface.
		return isValid() ? QAccessible::queryAccessibleInterface(fWindow->Content()) : nullptr;
	}
	QAccessibleInterface* child(int) const override { return nullptr; }
	int childCount() const override { return 0; }
	int indexOfChild(const QAccessibleInterface*) const override { return -1; }
	QAccessibleInterface* childAt(int, int) const override { return nullptr; }
	QAccessibleInterface* focusChild() const override { return nullptr; }

	QString text(QAccessible::Text t) const override
	{
		const WidgetState* state = State();
		if (state == nullptr)
			return QString();
		switch (t) {
		case QAccessible::Name:
			return FromUtf8(state->accessibleName);
		case QAccessible::Description:
			return FromUtf8(state->accessibleDescription);
		default:
			return QString();
		}
	}
	void setText(QAccessible::Text, const QString&) override {}

	QRect rect() const override
	{
		const WidgetState* state = State();
		if (state == nullptr)
			return QRect();
		// Width() and Height() are one less than the units covered, as both edges belong to the
		// frame: a Width() of 99 is 100 units wide.
		const QRect local(int(state->frame.left), int(state->frame.top),
		                  int(state->frame.Width()) + 1, int(state->frame.Height()) + 1);
		// Mapped through the content and not the window, because full screen can shift the content
		// inside the window.
		return QRect(fWindow->Content()->mapToGlobal(local.topLeft()), local.size());
	}

	QAccessible::Role role() const override
	{
		const WidgetState* state = State();
		return state != nullptr ? RoleFor(state->accessibleRole) : QAccessible::NoRole;
	}

	QAccessible::State state() const override
	{
		QAccessible::State flags;
		const WidgetState* state = State();
		if (state == nullptr) {
			flags.invalid = true;
			return flags;
		}
		flags.invisible = !state->visible || !fWindow->isVisible();
		// The views that take the keys: the picture, and whichever the kit gave the focus.
		flags.focusable = state->accessibleRole == B_ACCESSIBLE_IMAGE || state->focused;
		// The kit's focus mark stays on a view while a native widget or another window has the
		// keys, so the content must hold the keyboard focus too.
		flags.focused = state->focused && fWindow->Content()->hasFocus();
		flags.readOnly = true;
		return flags;
	}

	void* interface_cast(QAccessible::InterfaceType type) override
	{
		// The cast matters: the caller gets a bare pointer, which has to point at the image base
		// and not at the start of the object.
		if (type == QAccessible::ImageInterface && role() == QAccessible::Graphic)
			return static_cast<QAccessibleImageInterface*>(this);
		return nullptr;
	}

	// The picture: described as the view is, at the view's place and size.
	QString imageDescription() const override { return text(QAccessible::Description); }
	QSize imageSize() const override { return rect().size(); }
	QPoint imagePosition() const override { return rect().topLeft(); }

private:
	const WidgetState* State() const
	{
		// The window's destructor deletes the content and clears its pointer while the QPointer
		// still points at the window, hence both checks.
		return fWindow && fWindow->Content() != nullptr ? fWindow->StateOf(fToken) : nullptr;
	}

	QPointer<KitWindowWidget> fWindow;
	int32 fToken;
};

// A kit window's content: the native widgets and the drawn views, in the kit's view order.
class ContentAccessible : public QAccessibleWidget
{
public:
	ContentAccessible(QWidget* content, KitWindowWidget* window)
	    : QAccessibleWidget(content, QAccessible::Client), fWindow(window)
	{
	}

	int childCount() const override { return int(Children().size()); }
	QAccessibleInterface* child(int index) const override
	{
		const std::vector<QAccessibleInterface*> children = Children();
		return index >= 0 && index < int(children.size()) ? children[size_t(index)] : nullptr;
	}
	int indexOfChild(const QAccessibleInterface* child) const override
	{
		const std::vector<QAccessibleInterface*> children = Children();
		for (size_t i = 0; i < children.size(); i++)
			if (children[i] == child)
				return int(i);
		return -1;
	}
	QAccessibleInterface* childAt(int x, int y) const override
	{
		// Later views lie over earlier ones.
		const std::vector<QAccessibleInterface*> children = Children();
		for (auto it = children.rbegin(); it != children.rend(); ++it)
			if (!(*it)->state().invisible && (*it)->rect().contains(x, y))
				return *it;
		return nullptr;
	}
	QAccessibleInterface* focusChild() const override
	{
		// With the keys in a native widget, Qt's own search finds it. Only when the content itself
		// has them does the kit's focus mark decide.
		if (!fWindow || !widget()->hasFocus())
			return QAccessibleWidget::focusChild();
		for (QAccessibleInterface* child : Children())
			if (child->state().focused)
				return child;
		return nullptr;
	}

private:
	// Built anew for each question, so an index holds only until the window's views change.
	std::vector<QAccessibleInterface*> Children() const
	{
		std::vector<QAccessibleInterface*> children;
		// The window makes its content before its WindowAccessibility, so a question can come in
		// between.
		if (!fWindow || fWindow->Accessibility() == nullptr)
			return children;
		// ApplyWidgets fills the order before it makes the entries, so a token may have none yet.
		// Such tokens are left out and the later ones move up: with 5, 6, 7 and no entry for 6,
		// view 7 is child 1.
		for (int32 token : fWindow->WidgetOrder()) {
			QAccessibleInterface* child = nullptr;
			if (QWidget* native = fWindow->NativeOf(token))
				child = QAccessible::queryAccessibleInterface(native);
			else
				child = fWindow->Accessibility()->Drawn(token);
			if (child != nullptr)
				children.push_back(child);
		}
		return children;
	}

	QPointer<KitWindowWidget> fWindow;
};

// A kit radio button: Qt reads a radio button outside Qt's own grouping (the kit groups them) as
// a check box; it is a radio button, pressed by a click.
class RadioAccessible : public QAccessibleWidget
{
public:
	explicit RadioAccessible(QRadioButton* radio)
	    : QAccessibleWidget(radio, QAccessible::RadioButton)
	{
	}
	QString text(QAccessible::Text t) const override
	{
		QString text = QAccessibleWidget::text(t);
		// The label still carries its mnemonic mark: "&Left" is read as "Left".
		if (t == QAccessible::Name && text.isEmpty())
			text = Radio()->text().remove(QLatin1Char('&'));
		return text;
	}
	QAccessible::State state() const override
	{
		QAccessible::State flags = QAccessibleWidget::state();
		// QAccessibleWidget knows nothing of check marks, so both flags are set here.
		flags.checkable = true;
		flags.checked = Radio()->isChecked();
		return flags;
	}
	QStringList actionNames() const override
	{
		return QStringList(pressAction()) + QAccessibleWidget::actionNames();
	}
	void doAction(const QString& action) override
	{
		// click() emits clicked, so the kit gets the same widget event as from the mouse.
		if (action == pressAction())
			Radio()->click();
		else
			QAccessibleWidget::doAction(action);
	}

private:
	QRadioButton* Radio() const { return static_cast<QRadioButton*>(widget()); }
};

// Whether `widget` lies on a kit window's content (a native widget of the kit).
bool OnKitContent(const QWidget* widget)
{
	// Only direct children of the content count; a widget inside a text control's box does not.
	const QWidget* parent = widget->parentWidget();
	auto* window =
	    parent != nullptr ? dynamic_cast<KitWindowWidget*>(parent->parentWidget()) : nullptr;
	return window != nullptr && window->Content() == parent;
}

// Qt asks once for each class name, from the object's own class up through its bases, so the name
// tests pick the step at which to answer. Null passes the question on to Qt's other factories.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
	if (object == qApp && className == QLatin1String("QApplication"))
		return new ApplicationAccessible();
	if (auto* radio = qobject_cast<QRadioButton*>(object);
	    radio != nullptr && className == QLatin1String("QRadioButton") && OnKitContent(radio))
		return new RadioAccessible(radio);
	auto* widget = qobject_cast<QWidget*>(object);
	if (widget == nullptr || className != QLatin1String("QWidget"))
		return nullptr;
	// A kit window is a window (a dialog when it is modal), not a plain part of one.
	if (dynamic_cast<KitWindowWidget*>(widget) != nullptr)
		return new QAccessibleWidget(
		    widget, widget->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window);
	// A text control's box is a plain QWidget too, but its parent is the content, so this cast
	// fails and Qt's own interface serves it.
	auto* window = dynamic_cast<KitWindowWidget*>(widget->parentWidget());
	if (window != nullptr && window->Content() == widget)
		return new ContentAccessible(widget, window);
	return nullptr;
}

// Whether events about the window's views go out now: it is shown and a screen reader listens.
// (Asked only for a shown window: Qt's bridge starts as the first window shows, not before.)
bool Telling(KitWindowWidget* window)
{
	return window->isVisible() && QAccessible::isActive();
}

} // namespace

void InstallAccessibility(const QString& applicationName)
{
	gApplicationName = applicationName;
	// Again for every QApplication: Qt forgets the factories as one ends (and never installs one
	// twice).
	QAccessible::installFactory(Factory);
}

QAccessible::Role RoleFor(accessible_role role)
{
	switch (role) {
	case B_ACCESSIBLE_IMAGE:
		return QAccessible::Graphic;
	case B_ACCESSIBLE_LABEL:
		return QAccessible::StaticText;
	case B_ACCESSIBLE_STATUS_BAR:
		return QAccessible::StatusBar;
	case B_ACCESSIBLE_PANE:
		return QAccessible::Pane;
	case B_ACCESSIBLE_NONE:
		break;
	}
	return QAccessible::Client;
}

WindowAccessibility::WindowAccessibility(KitWindowWidget* window) : fWindow(window) {}

WindowAccessibility::~WindowAccessibility()
{
	// Qt drops interfaces by itself only when their QObject dies, and these have none.
	for (auto& [token, id] : fIds)
		QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* WindowAccessibility::Drawn(int32 token)
{
	auto found = fIds.find(token);
	// The state is not checked again here, so Removed() must run before a token goes or changes
	// its kind.
	if (found != fIds.end())
		return QAccessible::accessibleInterface(found->second);
	const WidgetState* state = fWindow->StateOf(token);
	if (state == nullptr || state->kind != kWidgetDrawn)
		return nullptr;
	auto* made = new DrawnAccessible(fWindow, token);
	// Registering hands the interface to Qt's cache; from here on it is deleted through its id
	// only.
	fIds[token] = QAccessible::registerAccessibleInterface(made);
	return made;
}

// `after` must already be stored in the window, since Drawn() and whoever reacts to an event read
// the state from there.
void WindowAccessibility::Changed(const WidgetState* before, const WidgetState& after)
{
	if (after.kind != kWidgetDrawn || !Telling(fWindow))
		return;
	QAccessibleInterface* view = Drawn(after.token);
	if (view == nullptr)
		return;
	auto tell = [view](QAccessible::Event what) {
		QAccessibleEvent event(view, what);
		QAccessible::updateAccessibility(&event);
	};
	if (before == nullptr) {
		tell(QAccessible::ObjectCreated);
		return;
	}
	if (before->accessibleName != after.accessibleName)
		tell(QAccessible::NameChanged);
	if (before->accessibleDescription != after.accessibleDescription)
		tell(QAccessible::DescriptionChanged);
	if (before->visible != after.visible)
		tell(after.visible ? QAccessible::ObjectShow : QAccessible::ObjectHide);
	if (before->frame != after.frame)
		tell(QAccessible::LocationChanged);
	// When the keys are still in a native widget, nothing is told here: ApplyWidgets then focuses
	// the content, and FocusIn() reports the view.
	if (after.focused && !before->focused && fWindow->Content()->hasFocus())
		tell(QAccessible::Focus);
}

void WindowAccessibility::FocusIn()
{
	if (!Telling(fWindow))
		return;
	for (int32 token : fWindow->WidgetOrder()) {
		const WidgetState* state = fWindow->StateOf(token);
		if (state == nullptr || state->kind != kWidgetDrawn || !state->focused)
			continue;
		if (QAccessibleInterface* view = Drawn(token)) {
			QAccessibleEvent event(view, QAccessible::Focus);
			QAccessible::updateAccessibility(&event);
		}
		// The first focused drawn view ends the search, so one call sends at most one event.
		return;
	}
}

void WindowAccessibility::Removed(int32 token)
{
	// Native views come through here as well; like drawn views nobody asked about, they have no id
	// and nothing to undo.
	auto found = fIds.find(token);
	if (found == fIds.end())
		return;
	// The event carries the interface, so it has to go out before the deletion.
	if (Telling(fWindow)) {
		QAccessibleEvent event(QAccessible::accessibleInterface(found->second),
		                       QAccessible::ObjectDestroyed);
		QAccessible::updateAccessibility(&event);
	}
	QAccessible::deleteAccessibleInterface(found->second);
	// Without this, a view that reuses the token would be looked up by a dead id.
	fIds.erase(found);
}

} // namespace kit

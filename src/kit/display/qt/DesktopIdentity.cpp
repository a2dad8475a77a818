#include "DesktopIdentity.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "KitWindowWidget.h"
#include "WaylandActivation.h"

namespace kit
{

namespace
{

QString gId;
QString gActivationToken; // Wayland's start-up token, until the first window has used it

// Waits for the first paint of any window, then hands that window on, once.
class FirstPaintWatch : public QObject
{
public:
	using QObject::QObject;

protected:
	bool eventFilter(QObject* watched, QEvent* event) override
	{
		if (event->type() != QEvent::Paint || fSeen)
			return false;
		auto* widget = qobject_cast<QWidget*>(watched);
		QWindow* window = widget != nullptr ? widget->window()->windowHandle() : nullptr;
		if (window == nullptr || !window->isVisible())
			return false;
		fSeen = true;
		// After this paint has gone to the window system, with the loop's next turn.
		QPointer<QWindow> painted = window;
		QTimer::singleShot(0, this, [this, painted] {
			qApp->removeEventFilter(this);
			if (painted != nullptr)
				DesktopIdentity::FirstWindowPainted(painted);
			deleteLater();
		});
		return false;
	}

private:
	bool fSeen = false;
};

} // namespace

void DesktopIdentity::Prepare(const QString& id, int* argc, char*** argv)
{
	static char program[] = "pictra";
	static char nameOption[] = "-name";
	static std::string instance;
	static char* arguments[4] = {program, nullptr, nullptr, nullptr};
	gId = id;
	instance = id.toStdString();
	int count = 1;
	if (!id.isEmpty()) {
		arguments[count++] = nameOption;
		arguments[count++] = instance.data();
	}
	arguments[count] = nullptr;
	static int given = 0;
	given = count;
	*argc = given;
	*argv = arguments;
	if (const char* token = std::getenv("XDG_ACTIVATION_TOKEN"); token != nullptr)
		gActivationToken = QString::fromUtf8(token);
	if (!id.isEmpty())
		QGuiApplication::setDesktopFileName(id);
}

void DesktopIdentity::Apply()
{
	if (!gId.isEmpty())
		QCoreApplication::setApplicationName(gId);
	qApp->installEventFilter(new FirstPaintWatch(qApp));
}

QIcon DesktopIdentity::ApplicationIcon(const QString& id)
{
	// The theme's own, else what the program carries: not both, since Qt's theme lookup would
	// take the carried one over an installed one of the same size.
	const QIcon themed = QIcon::fromTheme(id);
	QIcon chosen;
	for (int size : kIconSizes) {
		const QPixmap pixmap =
		    !themed.isNull() ? themed.pixmap(QSize(size, size), 1.0)
		                     : QPixmap(QStringLiteral(":/desktop/%1/%2.png").arg(id).arg(size));
		if (!pixmap.isNull())
			chosen.addPixmap(pixmap);
	}
	return chosen;
}

void DesktopIdentity::FirstWindowPainted(QWindow* window)
{
	if (!PlatformPlacesWindows()) {
		// Wayland: the compositor shows the desktop entry's icon; the start-up ends here.
		if (!gActivationToken.isEmpty())
			ActivateWithToken(window, gActivationToken);
		gActivationToken.clear();
		return;
	}
	if (gId.isEmpty())
		return;
	const QIcon icon = ApplicationIcon(gId);
	if (!icon.isNull())
		QApplication::setWindowIcon(icon);
}

} // namespace kit

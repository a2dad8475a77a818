#include "DesktopIdentity.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <string>

#include "KitWindowWidget.h"

namespace kit
{

namespace
{

QString gId;

// Waits for the first paint of a shown window, then (once that paint has gone to the window
// system, on the loop's next turn) tells DesktopIdentity, once.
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
		QTimer::singleShot(0, this, [this] {
			qApp->removeEventFilter(this);
			DesktopIdentity::FirstWindowPainted();
			deleteLater();
		});
		return false;
	}

private:
	bool fSeen = false;
};

} // namespace

namespace
{

char gProgram[] = "pictra";
char gNameOption[] = "-name";
std::string gInstance;

} // namespace

void DesktopIdentity::Prepare(const QString& id, int userArgc, char** userArgv, int* argc,
                              char*** argv)
{
	static std::vector<char*> arguments;
	gId = id;
	gInstance = id.toStdString();
	arguments.clear();
	arguments.push_back(userArgv != nullptr && userArgc > 0 ? userArgv[0] : gProgram);
	if (!id.isEmpty()) {
		arguments.push_back(gNameOption);
		arguments.push_back(gInstance.data());
	}
	for (int i = 1; userArgv != nullptr && i < userArgc; i++)
		arguments.push_back(userArgv[i]);
	arguments.push_back(nullptr);
	*argc = int(arguments.size()) - 1;
	*argv = arguments.data();
	if (!id.isEmpty())
		QGuiApplication::setDesktopFileName(id);
}

std::vector<char*> DesktopIdentity::LeftByQt(int argc, char** argv)
{
	std::vector<char*> left;
	for (int i = 0; i < argc; i++) {
		// Ours by address: a "-name" of the user's is another string.
		if (argv[i] == gNameOption && i + 1 < argc && argv[i + 1] == gInstance.data()) {
			i++;
			continue;
		}
		left.push_back(argv[i]);
	}
	return left;
}

void DesktopIdentity::Apply()
{
	if (gId.isEmpty())
		return;
	QCoreApplication::setApplicationName(gId);
	// Wayland windows show the desktop entry's icon: there is none to set there.
	if (PlatformPlacesWindows())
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

void DesktopIdentity::FirstWindowPainted()
{
	const QIcon icon = ApplicationIcon(gId);
	if (!icon.isNull())
		QApplication::setWindowIcon(icon);
}

} // namespace kit

// pictra-drop-target OUTDIR [TYPE...]: a small window ("Drop Target") that takes drops as another
// program on the desktop would, for the end-to-end tests. It accepts a drag that offers one of
// the TYPEs (by default text/uri-list, then image/png), takes the first of them offered and
// writes what it got into OUTDIR: for text/uri-list a copy of every local file the list names,
// under the file's own name, as a file manager does; for any other type the bytes as
// "drop.SUFFIX". Then it writes OUTDIR/received, the last step, with the type it took on the
// first line and every type offered on the next ones, and goes on taking drops. Each move of a
// drag it accepts prints "over" on the standard output once its answer has reached the window
// system, so that a script knows when a release there drops.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace
{

class DropTarget : public QLabel
{
public:
	DropTarget(const QString& folder, const QStringList& types)
	    : QLabel("drop here"), fFolder(folder), fTypes(types)
	{
		setWindowTitle("Drop Target");
		setAlignment(Qt::AlignCenter);
		setAcceptDrops(true);
		resize(300, 200);
	}

protected:
	void dragEnterEvent(QDragEnterEvent* event) override
	{
		if (Wanted(event->mimeData()).isEmpty())
			return event->ignore();
		event->acceptProposedAction();
	}
	void dragMoveEvent(QDragMoveEvent* event) override
	{
		if (Wanted(event->mimeData()).isEmpty())
			return event->ignore();
		event->acceptProposedAction();
		// The answer goes out when this returns; the round trip of sync() sees it through.
		QTimer::singleShot(0, this, [] {
			QGuiApplication::sync();
			std::printf("over\n");
			std::fflush(stdout);
		});
	}
	void dropEvent(QDropEvent* event) override
	{
		const QMimeData* data = event->mimeData();
		const QString type = Wanted(data);
		if (type.isEmpty())
			return event->ignore();
		const QByteArray bytes = data->data(type);
		bool ok = !bytes.isEmpty();
		if (ok && type == "text/uri-list") {
			for (const QByteArray& line : bytes.split('\n')) {
				const QUrl url(QString::fromUtf8(line.trimmed()));
				if (!url.isLocalFile())
					continue;
				const QString from = url.toLocalFile();
				const QString to = fFolder + "/" + QFileInfo(from).fileName();
				QFile::remove(to);
				ok = QFile::copy(from, to) && ok;
			}
		} else if (ok) {
			const QString suffix = QMimeDatabase().mimeTypeForName(type).preferredSuffix();
			ok = Write(fFolder + "/drop" + (suffix.isEmpty() ? "" : "." + suffix), bytes);
		}
		QByteArray received = (ok ? type : "failed " + type).toUtf8() + "\n";
		for (const QString& format : data->formats())
			received += format.toUtf8() + "\n";
		Write(fFolder + "/received", received);
		event->acceptProposedAction();
	}

private:
	QString Wanted(const QMimeData* data) const
	{
		for (const QString& type : fTypes)
			if (data != nullptr && data->hasFormat(type))
				return type;
		return QString();
	}
	static bool Write(const QString& path, const QByteArray& bytes)
	{
		QSaveFile file(path);
		return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
		       file.commit();
	}

	QString fFolder;
	QStringList fTypes;
};

} // namespace

int main(int argc, char** argv)
{
	QApplication app(argc, argv);
	QStringList args = QApplication::arguments();
	if (args.size() < 2 || !QDir(args[1]).exists()) {
		std::fprintf(stderr, "usage: pictra-drop-target OUTDIR [TYPE...]\n");
		return 2;
	}
	QStringList types = args.mid(2);
	if (types.isEmpty())
		types = {"text/uri-list", "image/png"};
	DropTarget target(QDir(args[1]).absolutePath(), types);
	target.show();
	return QApplication::exec();
}

/*
 * Carries a kit drag through Qt in both directions. Going out, RunDrag wraps the parameters in a
 * QDrag through MakeDrag, blocks in exec, then updates the pointer state shared under the window's
 * lock and sends the release itself. Coming in, DropReport uses TakesDrop as its gate and fills a
 * message from either the in-process parameters or the foreign bytes.
 */
#include "QtDragDrop.h"

#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "AppDefs.h"
#include "KitWindowWidget.h"
#include "Message.h"
#include "OS.h"
#include "QtWindowPeer.h"

namespace kit
{

QStringList KitDragMimeData::formats() const
{
	QStringList list;
	for (const std::string& format : fOffer.Formats())
		list << QString::fromStdString(format);
	return list;
}

bool KitDragMimeData::hasFormat(const QString& mimeType) const
{
	return fOffer.HasFormat(mimeType.toStdString());
}

QVariant KitDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
	(void)type;
	std::string data;
	// An invalid QVariant tells Qt that the offer could not supply this type.
	if (!fOffer.Data(mimeType.toStdString(), &data))
		return QVariant();
	// The explicit length keeps zero bytes inside the data.
	return QByteArray(data.data(), qsizetype(data.size()));
}

QDrag* MakeDrag(QWidget* source, const DragParams& drag)
{
	// The QDrag is a child of source and takes ownership of the mime data.
	auto* qdrag = new QDrag(source);
	qdrag->setMimeData(new KitDragMimeData(drag));
	if (!drag.image.empty() && drag.imageWidth > 0 && drag.imageHeight > 0) {
		// B_RGBA32 bytes (blue, green, red, alpha) are Qt's ARGB32 words on this byte order.
		QImage image(drag.image.data(), drag.imageWidth, drag.imageHeight, drag.imageWidth * 4,
		             drag.imageAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
		// The QImage above only borrows drag.image's bytes, so copy() gives the pixmap pixels with
		// their own memory.
		qdrag->setPixmap(QPixmap::fromImage(image.copy()));
		// floor rounds down for negatives too: -0.5 becomes -1, where a plain cast would give 0.
		qdrag->setHotSpot(QPoint(int(std::floor(drag.hotSpot.x)), int(std::floor(drag.hotSpot.y))));
	}
	return qdrag;
}

void RunDrag(KitWindowWidget* window, const DragParams& drag)
{
	std::shared_ptr<WindowShared> shared = window->Shared();
	{
		// The release may have come before the drag could begin: the window has had it.
		std::lock_guard<std::mutex> l(shared->lock);
		if (shared->buttons == 0)
			return;
	}
	// Events served during exec can delete the window; the QPointer then reads null and nothing
	// below touches it.
	QPointer<KitWindowWidget> guard(window);
	MakeDrag(window->Content(), drag)->exec(Qt::CopyAction, Qt::CopyAction);
	if (guard == nullptr)
		return;
	// The drag took the release: the window hears of it from here, with the pointer where it is.
	QPoint local = guard->Content()->mapFromGlobal(QCursor::pos());
	BPoint where(float(local.x()), float(local.y()));
	{
		std::lock_guard<std::mutex> l(shared->lock);
		shared->pointer = where;
		shared->buttons = 0;
	}
	guard->IgnoreNextRelease();
	BMessage up(B_MOUSE_UP);
	up.AddPoint("where", where);
	up.AddInt32("buttons", 0);
	up.AddInt32("modifiers", int32(KitModifiers(QGuiApplication::keyboardModifiers())));
	up.AddInt64("when", system_time());
	guard->Send(&up);
}

bool TakesDrop(const QMimeData* data)
{
	return data != nullptr && (dynamic_cast<const KitDragMimeData*>(data) != nullptr ||
	                           data->hasFormat(QString::fromUtf8(kDragMessageType)));
}

bool DropReport(const QMimeData* data, QWidget* content, QPoint position, BMessage* report)
{
	if (!TakesDrop(data))
		return false;
	report->what = kMsgDropped;
	report->AddPoint("where", BPoint(float(position.x()), float(position.y())));
	QPoint global = content->mapToGlobal(position);
	report->AddPoint("screen_where", BPoint(float(global.x()), float(global.y())));
	// The cast succeeds only for a drag of this process, whose parameters are read directly
	// without asking for a format.
	if (const auto* ours = dynamic_cast<const KitDragMimeData*>(data)) {
		const DragParams& drag = ours->Params();
		report->AddData("message", B_RAW_TYPE, drag.message.data(), ssize_t(drag.message.size()),
		                false);
		report->AddPoint("offset", drag.hotSpot);
		report->AddMessenger("source", drag.source);
		return true;
	}
	// Another program's: only its bytes; the window reads them as untrusted data.
	QByteArray bytes = data->data(QString::fromUtf8(kDragMessageType));
	// On this path report already holds its code and both points, so its contents count only when
	// the result is true.
	if (bytes.isEmpty())
		return false;
	report->AddData("message", B_RAW_TYPE, bytes.constData(), ssize_t(bytes.size()), false);
	// Foreign data brings no hot spot and no source, so the offset is a default point and "source"
	// is absent.
	report->AddPoint("offset", BPoint());
	return true;
}

} // namespace kit

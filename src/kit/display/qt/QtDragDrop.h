// Drag and drop on Qt (main thread only): the QDrag of a kit drag, whose data is a DragOffer
// asked lazily by Qt whenever a receiver takes a type, and the drops a window's content takes.
//
// A drag runs in QDrag::exec, which keeps serving the event loop (the loopers' closures
// included) until the buttons are released; then the window the drag started in gets B_MOUSE_UP
// at the pointer, and Qt's own late copy of that release is not passed on. A drop is taken when
// it is a drag of this process (its data is a KitDragMimeData) or carries kDragMessageType; its
// report (kMsgDropped) goes to the window it lands on.
#pragma once

#include <QMimeData>
#include <QPoint>

#include "DisplayServer.h"
#include "DragOffer.h"

class QDrag;
class QWidget;

namespace kit
{

class KitWindowWidget;

// The data of a drag of this process: the offer's formats, each made when first asked for.
class KitDragMimeData : public QMimeData
{
public:
	explicit KitDragMimeData(const DragParams& drag) : fOffer(drag) {}
	const DragParams& Params() const { return fOffer.Params(); }
	QStringList formats() const override;
	bool hasFormat(const QString& mimeType) const override;

protected:
	QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
	mutable DragOffer fOffer;
};

// The QDrag for `drag` from `source`: a KitDragMimeData, the image as its pixmap (with its alpha
// only when the drag asks for it) and the hot spot.
QDrag* MakeDrag(QWidget* source, const DragParams& drag);
// Runs the drag from `window` while a button is held there (else it does not start).
void RunDrag(KitWindowWidget* window, const DragParams& drag);
// Whether a window takes a drop of `data`.
bool TakesDrop(const QMimeData* data);
// The report of a drop of `data` at `position` of `content`; false when it is not taken.
bool DropReport(const QMimeData* data, QWidget* content, QPoint position, BMessage* report);

} // namespace kit

// Looking at a kit window's device pixels on the Qt display from tests, and handing its content
// widget input events a test makes (Qt Gui events, which tests may build; the widget itself stays
// behind this header). Like QtProbe, every call runs on the main thread and waits for it (at most
// kWait), so it is for test threads only.
#pragma once

#include <QImage>
#include <QPointF>
#include <functional>

#include "Messenger.h"

class QObject;

namespace kit::qt_probe
{

// The window's content as the display has it: the front buffer (a copy) and the ratio it was
// presented at, the ratio the widget is shown at, and what the widget paints, grabbed at its
// device resolution.
struct DeviceContent {
	bool found = false;
	QImage front;
	float frontRatio = 0;
	float ratio = 0;
	QImage painted;
};
DeviceContent Content(const BMessenger& window);

// Calls `send` on the main thread with the window's content widget (a QObject to send events
// to) and where its left-top corner lies in Qt's global coordinates. False when the window has
// no widget (or the main thread did not answer in time).
bool WithContent(const BMessenger& window,
                 const std::function<void(QObject* content, QPointF globalOrigin)>& send);

} // namespace kit::qt_probe

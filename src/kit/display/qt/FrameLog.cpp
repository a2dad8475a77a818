#include "FrameLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdlib>

#include "StartupLog.h"

namespace kit
{

void NoteContentPainted()
{
	static bool noted = false;
	if (noted)
		return;
	noted = true;
	const char* path = std::getenv("PICTRA_FRAME_LOG");
	if (path == nullptr || path[0] == '\0' || QCoreApplication::instance() == nullptr)
		return;
	// Queued: it runs once the paint that called here has been flushed to the window.
	QMetaObject::invokeMethod(
	    QCoreApplication::instance(), [] { AppendTimedLine("first-frame"); }, Qt::QueuedConnection);
}

} // namespace kit

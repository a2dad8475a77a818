#include "FrameLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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
	    QCoreApplication::instance(),
	    [path] {
		    timespec now;
		    clock_gettime(CLOCK_REALTIME, &now);
		    if (FILE* file = std::fopen(path, "a")) {
			    std::fprintf(file, "first-frame %lld\n",
			                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
			    std::fclose(file);
		    }
	    },
	    Qt::QueuedConnection);
}

} // namespace kit

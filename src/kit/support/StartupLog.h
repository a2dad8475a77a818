// StartupLog: for benchmarks that break a program's start into phases. When the environment
// variable PICTRA_FRAME_LOG names a file, NotePhase appends one line "phase NAME REALTIME_NS" to
// it the first time it is called with that name, and AppendTimedLine appends "KEY REALTIME_NS"
// (the first frame's line, kit/display/qt/FrameLog.h). Without the variable nothing is written.
// Any thread; the lines of one process are never interleaved.
#pragma once

namespace kit
{
void NotePhase(const char* name);
void AppendTimedLine(const char* key);
} // namespace kit

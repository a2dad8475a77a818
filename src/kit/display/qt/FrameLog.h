// FrameLog: for benchmarks that time a program up to its first frame. When the environment
// variable PICTRA_FRAME_LOG names a file, the first paint of a window's content from a front
// buffer that a window has presented (so its drawing is in it) appends one line to that file,
// "first-frame REALTIME_NS", written after the paint has been flushed to the window system.
// Without the variable nothing happens. Main thread only.
#pragma once

namespace kit
{
void NoteContentPainted();
}

// Running the Qt display server on Qt's "offscreen" platform for a test: the display keeps the
// test's (main) thread while the test's body drives the kit from a thread of its own, and looks
// at Qt's widgets on the display's thread (OnDisplay).
#pragma once

#include <functional>

namespace pictra_test
{

// Runs `drive` on a driver thread while the Qt display runs on this thread, with a fresh
// BApplication that quits when `drive` returns (after a failed assertion too).
void RunOnQtDisplay(const std::function<void()>& drive);

// Runs `work` on the display's thread and waits for it (ten seconds at most); false when it did
// not run in that time. For driver threads only.
bool OnDisplay(const std::function<void()>& work);

// Waits until `check` holds, asking again and again (three seconds at most).
bool Eventually(const std::function<bool()>& check);

} // namespace pictra_test

// Painting on the offscreen platform, Qt Gui hands work to its own worker pool through
// uninstrumented semaphores, which ThreadSanitizer cannot follow; these tests run on real
// displays under it instead (tests/scripts).
#ifdef PICTRA_TSAN
#define SKIP_QT_DISPLAY_UNDER_TSAN()                                                               \
	GTEST_SKIP() << "Qt's offscreen painting pool is opaque to ThreadSanitizer"
#else
#define SKIP_QT_DISPLAY_UNDER_TSAN() (void)0
#endif

/*
 * Keeps the installed main loop in one atomic pointer, null until Install.
 */
#include "MainLoop.h"

#include <atomic>

namespace kit
{

namespace
{
std::atomic<MainLoop*> gLoop{nullptr};
}

MainLoop* MainLoop::Current()
{
	return gLoop.load();
}

void MainLoop::Install(MainLoop* loop)
{
	gLoop.store(loop);
}

} // namespace kit

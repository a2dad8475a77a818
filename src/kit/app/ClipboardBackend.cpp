/*
 * Holds the installed backend and the change listener in two atomic pointers, so threads can swap
 * or read them without a lock; a null listener drops the report.
 */
#include "ClipboardBackend.h"

#include <atomic>

namespace kit
{

namespace
{
std::atomic<ClipboardBackend*> gBackend{nullptr};
std::atomic<void (*)()> gListener{nullptr};
} // namespace

ClipboardBackend* ClipboardBackend::Current()
{
	return gBackend.load();
}

void ClipboardBackend::Install(ClipboardBackend* backend)
{
	gBackend.store(backend);
}

void ClipboardBackend::SetChangeListener(void (*listener)())
{
	gListener.store(listener);
}

void ClipboardBackend::ClipboardChanged()
{
	if (void (*listener)() = gListener.load())
		listener();
}

} // namespace kit

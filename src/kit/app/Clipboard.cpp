/*
 * Moves a flattened BMessage between a working copy, guarded by the clipboard lock, and either the
 * backend or a string kept in this process. The outermost Lock() only marks the working copy as
 * stale; the first Data() or Commit() after it runs Read(), unless Clear() has cancelled that. A
 * change goes Lock, Clear, edits through Data(), Commit, Unlock, and edits left uncommitted are
 * lost at the next outermost Lock(). The watcher list has its own mutex, so watching needs no
 * clipboard lock.
 */
#include "Clipboard.h"

#include <algorithm>

#include "AppDefs.h"
#include "ClipboardBackend.h"

namespace
{
BClipboard* SystemClipboard();
}

namespace kit
{
// The backend's change listener: every watcher of the system clipboard is told.
struct ClipboardAccess {
	static void SystemChanged() { SystemClipboard()->Notify(); }
};
} // namespace kit

namespace
{
// Lives for the whole process: threads may still touch it while the process exits.
BClipboard* SystemClipboard()
{
	static BClipboard* clipboard = [] {
		auto* system = new BClipboard("system");
		kit::ClipboardBackend::SetChangeListener(&kit::ClipboardAccess::SystemChanged);
		return system;
	}();
	return clipboard;
}
} // namespace

BClipboard* be_clipboard = SystemClipboard();

BClipboard::BClipboard(const char* name, bool transient)
    : fName(name != nullptr ? name : ""), fLock("clipboard")
{
}

BClipboard::~BClipboard() = default;

// A nested Lock() brings the count to 2 or more and leaves fUnread alone, so edits made under the
// outer lock survive.
bool BClipboard::Lock()
{
	if (!fLock.Lock())
		return false;
	// Fresh content each time the clipboard is taken, read when it is first looked at.
	if (fLock.CountLocks() == 1)
		fUnread = true;
	return true;
}

void BClipboard::Read() const
{
	// Cleared whatever the outcome: a failed read leaves an empty message and is not tried again
	// under this lock unless Revert() asks.
	fUnread = false;
	std::string bytes;
	status_t result = B_ERROR;
	if (kit::ClipboardBackend* backend = kit::ClipboardBackend::Current())
		result = backend->ReadClipboard(&bytes);
	else if (fHasLocal) {
		bytes = fLocalBytes;
		result = B_OK;
	}
	fData.MakeEmpty();
	fData.what = 0;
	if (result == B_OK && !bytes.empty() && fData.Unflatten(bytes.data(), bytes.size()) != B_OK)
		fData.MakeEmpty();
}

void BClipboard::Unlock()
{
	fLock.Unlock();
}

bool BClipboard::IsLocked() const
{
	return fLock.IsLocked();
}

status_t BClipboard::Clear()
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	// What was there is not needed: it is never read.
	fUnread = false;
	fData.MakeEmpty();
	fData.what = 0;
	return B_OK;
}

status_t BClipboard::Revert()
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	// Nothing is read here; the next Data() or Commit() replaces the edits.
	fUnread = true;
	return B_OK;
}

BMessage* BClipboard::Data() const
{
	if (!fLock.IsLocked())
		return nullptr;
	if (fUnread)
		Read();
	return &fData;
}

bool BClipboard::HoldsBitmap() const
{
	if (!fLock.IsLocked())
		return false;
	if (kit::ClipboardBackend* backend = kit::ClipboardBackend::Current())
		return backend->Offer().bitmap;
	// Looks at the last committed bytes, not at fData, so uncommitted edits do not count.
	return fHasLocal && kit::ClipboardBackend::HoldsBitmap(fLocalBytes.data(), fLocalBytes.size());
}

bool BClipboard::IsRemote() const
{
	if (!fLock.IsLocked())
		return false;
	kit::ClipboardBackend* backend = kit::ClipboardBackend::Current();
	return backend != nullptr && backend->Offer().remote;
}

status_t BClipboard::Commit()
{
	if (!fLock.IsLocked())
		return B_NOT_ALLOWED;
	// Without this, a Commit() straight after Lock() would write out what an earlier lock left in
	// fData.
	if (fUnread)
		Read();
	// A negative size is itself the error code.
	ssize_t size = fData.FlattenedSize();
	if (size < 0)
		return status_t(size);
	std::string bytes(size_t(size), '\0');
	status_t result = fData.Flatten(bytes.data(), size);
	if (result != B_OK)
		return result;
	fCount++;
	if (kit::ClipboardBackend* backend = kit::ClipboardBackend::Current())
		return backend->WriteClipboard(bytes); // the backend reports the change
	fLocalBytes = std::move(bytes);
	fHasLocal = true;
	Notify();
	return B_OK;
}

uint32 BClipboard::LocalCount() const
{
	return fCount;
}
uint32 BClipboard::SystemCount() const
{
	return fCount;
}

status_t BClipboard::StartWatching(const BMessenger& target)
{
	if (!target.IsValid())
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fWatchLock);
	// A target added twice is kept once, so one StopWatching() removes it.
	if (std::find(fWatchers.begin(), fWatchers.end(), target) == fWatchers.end())
		fWatchers.push_back(target);
	return B_OK;
}

status_t BClipboard::StopWatching(const BMessenger& target)
{
	std::lock_guard<std::mutex> lock(fWatchLock);
	auto it = std::find(fWatchers.begin(), fWatchers.end(), target);
	if (it == fWatchers.end())
		return B_BAD_VALUE;
	fWatchers.erase(it);
	return B_OK;
}

void BClipboard::Notify()
{
	std::vector<BMessenger> watchers;
	{
		std::lock_guard<std::mutex> lock(fWatchLock);
		// Watchers whose loopers have gone are dropped.
		fWatchers.erase(std::remove_if(fWatchers.begin(), fWatchers.end(),
		                               [](const BMessenger& m) { return !m.IsValid(); }),
		                fWatchers.end());
		// Sending from a copy keeps fWatchLock free meanwhile; a watcher removed after this point
		// can still get one last message.
		watchers = fWatchers;
	}
	for (const BMessenger& watcher : watchers)
		watcher.SendMessage(B_CLIPBOARD_CHANGED);
}

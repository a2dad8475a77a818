// BClipboard: the system clipboard as a BMessage. be_clipboard is the one the program uses.
//
// Lock() takes the clipboard's lock and reads the current content from the clipboard backend (the
// display server, kit::ClipboardBackend) into Data(); Clear() empties it, Commit() hands it
// (flattened) to the backend, which offers it to every application. Data() is NULL unless the
// calling thread holds the lock. Watchers (StartWatching) get B_CLIPBOARD_CHANGED after every
// change, made here or by another application: the system clipboard registers itself as the
// backend's change listener. Without a backend the clipboard lives in this process only.
//
// Locks: the clipboard lock may be held while posting to watchers' queues; the watcher list has
// its own leaf mutex.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Locker.h"
#include "Message.h"
#include "Messenger.h"

namespace kit
{
struct ClipboardAccess;
}

class BClipboard
{
public:
	explicit BClipboard(const char* name, bool transient = false);
	~BClipboard();

	const char* Name() const { return fName.c_str(); }
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	status_t Clear();
	status_t Commit();
	status_t Revert();
	BMessage* Data() const;
	BMessenger DataSource() const { return BMessenger(); }
	uint32 LocalCount() const;
	uint32 SystemCount() const;

	status_t StartWatching(const BMessenger& target);
	status_t StopWatching(const BMessenger& target);

private:
	friend struct kit::ClipboardAccess;

	BClipboard(const BClipboard&) = delete;
	BClipboard& operator=(const BClipboard&) = delete;
	void Notify();

	std::string fName;
	mutable BLocker fLock;
	BMessage fData;
	std::string fLocalBytes; // without a backend
	bool fHasLocal = false;
	uint32 fCount = 0;
	std::mutex fWatchLock; // leaf
	std::vector<BMessenger> fWatchers;
};

extern BClipboard* be_clipboard;

// BClipboard: the system clipboard as a BMessage. be_clipboard is the one the program uses.
//
// Lock() takes the clipboard's lock; the current content is read from the clipboard backend (the
// display server, kit::ClipboardBackend) into Data() when it is first looked at under that lock,
// so a writer that clears it first never reads it. Clear() empties it, Commit() hands it
// (flattened) to the backend, which offers it to every application, Revert() goes back to what
// the backend holds. Data() is NULL unless the calling thread holds the lock. Watchers
// (StartWatching) get B_CLIPBOARD_CHANGED after every change, made here or by another application:
// the system clipboard registers itself as the backend's change listener. Without a backend the
// clipboard lives in this process only.
//
// HoldsBitmap() and IsRemote() tell what the clipboard offers from the types it offers alone:
// they read nothing, so watching the clipboard costs nothing whatever another program puts there.
// Data() of another program's content fetches it from that program and decodes an image file on
// the calling thread, which may take seconds: a window reads such content through
// kit::ClipboardImages::ReadBitmapAsync instead.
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
	// Whether the content is a bitmap: an archived BBitmap, or an image another program offers.
	// Lock held (false otherwise); nothing is read.
	bool HoldsBitmap() const;
	// Whether the content is another program's, so that Data() would fetch it. Lock held.
	bool IsRemote() const;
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
	void Read() const; // the backend's content into fData (lock held)

	std::string fName;
	mutable BLocker fLock;
	mutable BMessage fData;
	mutable bool fUnread = false; // fData still to be read under the lock held now
	std::string fLocalBytes;      // without a backend
	bool fHasLocal = false;
	uint32 fCount = 0;
	std::mutex fWatchLock; // leaf
	std::vector<BMessenger> fWatchers;
};

extern BClipboard* be_clipboard;

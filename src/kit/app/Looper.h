// BLooper: a thread with a message queue, a recursive lock and a list of handlers.
//
// Threads and ownership:
// - Run() starts the looper's thread; before that, posted messages wait in the queue.
// - Every message is dispatched with the looper locked, on the looper's thread, in the order it
//   was queued. A message posted from any thread is copied into the queue; the poster keeps its
//   own message.
// - Quit() from the looper's own thread ends the loop after the current message (the queue takes
//   nothing more from then on; an agreed B_QUIT_REQUESTED is answered after that), and the
//   looper deletes itself. From another thread (which must hold the lock) it asks the loop to end
//   and returns once the looper is deleted and its thread has ended (joined: the caller is ordered
//   after everything the thread did); a looper that never ran is deleted at once. Threads of
//   loopers that quit on their own are joined later (kit::JoinEndedLoopers, LooperCore.h). Messages
//   still queued are deleted unhandled (a synchronous sender then gets B_NO_REPLY).
// - The queue lives in a shared core object so that messengers never touch a dead looper: posting
//   to a looper that has quit fails with B_BAD_PORT_ID. Queue locks are leaf locks: nothing else is
//   locked while one is held, and no user code runs under one.
// - A pulse (SetPulseInterval) delivers B_PULSE at that period, never more than one at a time; a
//   due pulse goes before queued messages, so a looper busy with a full queue still pulses.
// - The kit's dialogs (alerts, synchronous pop-up menus) wait on a looper's thread through
//   kit::LooperAccess (LooperAccess.h).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Handler.h"
#include "OS.h"
#include "SupportDefs.h"

class BMessage;
class BMessenger;

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

namespace kit
{
class LooperCore;
struct LooperAccess;
} // namespace kit

class BLooper : public BHandler
{
public:
	explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
	                 int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	~BLooper() override;

	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	// Hands one message to its handler. Default: B_QUIT_REQUESTED to the looper itself asks
	// QuitRequested() and quits when it agrees; everything else goes to handler->MessageReceived.
	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	BMessage* CurrentMessage() const { return fCurrentMessage; }
	BMessage* DetachCurrentMessage();
	bool IsMessageWaiting() const;

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const { return fPreferred; }
	void SetPreferredHandler(BHandler* handler);

	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();

	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	thread_id Thread() const { return fThread.load(); }
	thread_id LockingThread() const;
	bool IsLocked() const; // by the calling thread
	int32 CountLocks() const;

	// The looper whose thread is the calling thread, or NULL.
	static BLooper* LooperForThread(thread_id thread);

protected:
	std::shared_ptr<kit::LooperCore> Core() const { return fCore; }

	// Pulse: B_PULSE is queued every `interval` microseconds; 0 switches it off.
	void SetPulseInterval(bigtime_t interval);
	bigtime_t PulseInterval() const;

	// For loopers that wait for something else on their own thread (an alert, a dialog): handles
	// queued messages accepted by `accept` (others stay queued, in order) until `done` returns true
	// or the timeout passes. Returns true when `done` became true. Called with the looper locked,
	// on the looper's thread.
	bool DispatchWhileWaiting(bool (*accept)(const BMessage*, void*), bool (*done)(void*),
	                          void* cookie, bigtime_t timeout);

	// Runs the loop on the calling thread (BApplication on its own thread uses this too).
	void Loop();
	// Called on the looper's thread when the loop has ended, before the looper is deleted.
	virtual void LoopEnded() {}
	// Whether Quit() on the looper's own thread deletes the object (BApplication: no).
	virtual bool DeletesItselfOnQuit() const { return true; }

private:
	friend class BMessenger;
	friend class BHandler;
	friend struct kit::LooperAccess;
	BLooper(const BLooper&) = delete;
	BLooper& operator=(const BLooper&) = delete;

	static int32 ThreadEntry(void* data);
	void DispatchOne(BMessage* message);
	BHandler* ResolveHandler(BMessage* message);

	std::shared_ptr<kit::LooperCore> fCore;
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;
	bool fCurrentDetached = false;
	std::atomic<thread_id> fThread{-1}; // read by any thread (messengers), set once by Run
	int32 fPriority;
	bool fQuitting = false;
	bool fRunCalled = false;
};

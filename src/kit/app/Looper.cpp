/*
 * Runs a looper: posting copies a message into the shared LooperCore queue, Loop() takes it out,
 * and DispatchOne() finds its handler and calls DispatchMessage() with the looper locked. Messages
 * name their handler by token, which is looked up only at dispatch. Quitting closes the queue,
 * ends the loop, normally deletes the looper and last marks the core as exited, which Quit() on
 * another thread waits for. Code that runs across the deletion therefore holds its own reference
 * to the core. A global map, guarded by its own mutex, leads from threads to loopers.
 */
#include "Looper.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "AppDefs.h"
#include "LooperCore.h"
#include "Message.h"

using kit::LooperCore;
using kit::MessageAccess;

namespace
{

// Never destroyed: looper threads may still leave it while the process exits.
std::mutex& gThreadLoopersLock = *new std::mutex;
std::map<thread_id, BLooper*>& gThreadLoopers = *new std::map<thread_id, BLooper*>;

// Destroys messages outside every queue lock; each unanswered one answers its waiting sender.
void DiscardMessages(std::deque<std::unique_ptr<BMessage>> messages)
{
	messages.clear();
}

} // namespace

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
    : BHandler(name), fPriority(priority)
{
	fCore = std::make_shared<LooperCore>(this, Token());
	kit::RegisterLooper(fCore);
	// The looper is its own first handler. This needs fCore, where AddHandler() records the token.
	AddHandler(this);
}

BLooper::~BLooper()
{
	// Whoever deletes a looper holds its lock (Quit does); take it in case they don't, so that
	// LockTarget callers waiting for it see the looper gone afterwards.
	std::shared_ptr<LooperCore> core = fCore;
	core->Lock().Lock();
	DiscardMessages(core->Close());
	// Handlers are only detached, not deleted: the looper does not own them.
	for (BHandler* handler : fHandlers)
		handler->SetLooper(nullptr);
	fHandlers.clear();
	core->DetachLooper();
	kit::UnregisterLooper(Token());
	{
		std::lock_guard<std::mutex> l(gThreadLoopersLock);
		if (fThread >= 0)
			gThreadLoopers.erase(fThread.load());
	}
	// The lock is recursive, so every level is released. When Loop() deletes the looper, its own
	// Lock() and the one above make two.
	while (core->Lock().IsLocked())
		core->Lock().Unlock();
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	auto copy = std::make_unique<BMessage>(*message);
	// Addressed to the looper itself. The overload with a NULL handler goes to the preferred
	// handler instead, and to the looper only when none is set.
	MessageAccess::SetTarget(copy.get(), Token(), false);
	return fCore->Post(std::move(copy));
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	auto copy = std::make_unique<BMessage>(*message);
	if (handler != nullptr)
		MessageAccess::SetTarget(copy.get(), handler->Token(), false);
	else
		MessageAccess::SetTarget(copy.get(), -1, true);
	if (replyTo != nullptr)
		MessageAccess::SetReplyTo(copy.get(), BMessenger(replyTo));
	return fCore->Post(std::move(copy));
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == nullptr || handler == nullptr)
		return;
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		// On the looper's own running thread BLooper::Quit() only closes the queue and marks the
		// loop, so the looper and the message still exist for the reply below.
		bool agreed = QuitRequested();
		// An agreed request is answered once the looper takes no more messages.
		if (agreed)
			Quit();
		if (message->IsSourceWaiting()) {
			BMessage reply(B_REPLY);
			reply.AddBool("result", agreed);
			message->SendReply(&reply);
		}
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

BMessage* BLooper::DetachCurrentMessage()
{
	BMessage* message = fCurrentMessage;
	// The flag tells DispatchOne() not to delete the message, which now belongs to the caller. A
	// second call during the same dispatch returns NULL.
	if (message != nullptr)
		fCurrentDetached = true;
	fCurrentMessage = nullptr;
	return message;
}

bool BLooper::IsMessageWaiting() const
{
	return fCore->HasMessages();
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	handler->SetLooper(this);
	fHandlers.push_back(handler);
	fCore->AddHandlerToken(handler->Token());
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this || handler->Looper() != this)
		return false;
	auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
	if (it == fHandlers.end())
		return false;
	fHandlers.erase(it);
	fCore->RemoveHandlerToken(handler->Token());
	handler->SetLooper(nullptr);
	handler->SetNextHandler(nullptr);
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

int32 BLooper::CountHandlers() const
{
	return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fHandlers.size())
		return nullptr;
	return fHandlers[size_t(index)];
}

int32 BLooper::IndexOf(BHandler* handler) const
{
	auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
	return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() == this)
		fPreferred = handler;
}

int32 BLooper::ThreadEntry(void* data)
{
	static_cast<BLooper*>(data)->Loop();
	return 0;
}

thread_id BLooper::Run()
{
	if (fRunCalled)
		return B_ALREADY_RUNNING;
	fRunCalled = true;
	// Loopers that ended on their own threads since the last Run are released now.
	kit::JoinEndedLoopers(0);
	const char* name = Name() != nullptr ? Name() : "looper";
	thread_id thread = spawn_thread(ThreadEntry, name, fPriority, this);
	if (thread < 0) {
		// Cleared so that Run() can be tried again, and so that Quit() deletes the looper at once
		// and does not wait for a loop that never started.
		fRunCalled = false;
		return thread;
	}
	kit::KeepForJoining(thread);
	kit::KeepLooperThread(thread, fCore);
	fThread = thread;
	fCore->SetThread(thread);
	{
		std::lock_guard<std::mutex> l(gThreadLoopersLock);
		gThreadLoopers[thread] = this;
	}
	// The spawned thread stays suspended until here. Its id is stored first, so Loop() does not
	// take its branch for a foreign thread and LooperForThread() works from the first message.
	resume_thread(thread);
	return thread;
}

void BLooper::Loop()
{
	// `delete this` below destroys the fCore member; this reference keeps the core alive for
	// MarkExited().
	std::shared_ptr<LooperCore> core = fCore;
	if (fThread < 0) {
		// Run on a thread the kit did not spawn for us (BApplication).
		fThread = find_thread(nullptr);
		core->SetThread(fThread);
		std::lock_guard<std::mutex> l(gThreadLoopersLock);
		gThreadLoopers[fThread.load()] = this;
	}
	while (!fQuitting) {
		std::unique_ptr<BMessage> message = core->Next(B_INFINITE_TIMEOUT);
		if (!message)
			break;
		if (message->what == _QUIT_) {
			Lock();
			fQuitting = true;
			Unlock();
			break;
		}
		Lock();
		DispatchOne(message.release());
		Unlock();
	}
	Lock();
	fQuitting = true;
	// Quit() from another thread leaves the queue open, so what was waiting behind _QUIT_ is
	// dropped here.
	DiscardMessages(core->Close());
	LoopEnded();
	if (DeletesItselfOnQuit()) {
		delete this; // unlocks and detaches the core
	} else {
		while (core->Lock().IsLocked())
			core->Lock().Unlock();
	}
	core->MarkExited();
}

void BLooper::DispatchOne(BMessage* message)
{
	std::unique_ptr<BMessage> owned(message);
	BHandler* handler = ResolveHandler(message);
	if (handler == nullptr)
		return; // its handler left the looper; the message is dropped (a sync sender: B_NO_REPLY)
	MessageAccess::SetDelivered(message);
	// Dispatches nest: a handler inside DispatchWhileWaiting() gets here again. If A is being
	// handled and B arrives, CurrentMessage() is B during the inner call and must be A again
	// afterwards.
	BMessage* previous = fCurrentMessage;
	bool previousDetached = fCurrentDetached;
	fCurrentMessage = message;
	fCurrentDetached = false;
	DispatchMessage(message, handler);
	if (fCurrentDetached)
		(void)owned.release(); // the handler took it
	fCurrentMessage = previous;
	fCurrentDetached = previousDetached;
}

// Compares tokens, not stored pointers, so a handler that left after the message was posted gives
// NULL and is never dereferenced.
BHandler* BLooper::ResolveHandler(BMessage* message)
{
	if (MessageAccess::TargetsPreferred(message))
		return fPreferred != nullptr ? fPreferred : this;
	int32 token = MessageAccess::TargetToken(message);
	if (token < 0 || token == Token())
		return this;
	for (BHandler* handler : fHandlers)
		if (handler->Token() == token)
			return handler;
	return nullptr;
}

void BLooper::Quit()
{
	std::shared_ptr<LooperCore> core = fCore;
	if (!fRunCalled) {
		// Never ran: nothing else can be inside it.
		delete this;
		return;
	}
	if (fThread == find_thread(nullptr)) {
		// On our own thread: the loop ends after the current message, and nothing more is taken.
		fQuitting = true;
		DiscardMessages(core->Close());
		return;
	}
	// From another thread: ask the loop to end, give up our lock so it can, and wait until its
	// thread has ended.
	thread_id thread = fThread;
	// Posted at the front, so the loop ends before it handles the messages already queued. The
	// thread id was copied first because the looper may be deleted once the lock is released.
	core->Post(std::make_unique<BMessage>(_QUIT_), true);
	// Every level the caller holds must go, or Loop() would block in Lock() and WaitForExit()
	// would never return.
	while (core->Lock().IsLocked())
		core->Lock().Unlock();
	core->WaitForExit();
	kit::JoinLooperThread(thread, kit::kLooperEndTimeout);
}

bool BLooper::QuitRequested()
{
	return true;
}

bool BLooper::Lock()
{
	return fCore->Lock().Lock();
}

void BLooper::Unlock()
{
	fCore->Lock().Unlock();
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return fCore->Lock().LockWithTimeout(timeout);
}

thread_id BLooper::LockingThread() const
{
	return fCore->Lock().LockingThread();
}

bool BLooper::IsLocked() const
{
	return fCore->Lock().IsLocked();
}

int32 BLooper::CountLocks() const
{
	return fCore->Lock().CountLocks();
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
	std::lock_guard<std::mutex> l(gThreadLoopersLock);
	auto it = gThreadLoopers.find(thread);
	return it == gThreadLoopers.end() ? nullptr : it->second;
}

void BLooper::SetPulseInterval(bigtime_t interval)
{
	fCore->SetPulseInterval(interval);
}

bigtime_t BLooper::PulseInterval() const
{
	return fCore->PulseInterval();
}

bool BLooper::DispatchWhileWaiting(bool (*accept)(const BMessage*, void*), bool (*done)(void*),
                                   void* cookie, bigtime_t timeout)
{
	// The timeout becomes an absolute time, so handling messages does not extend the wait. With a
	// timeout of 0 nothing is dispatched: the result is true only if `done` already holds.
	bigtime_t deadline =
	    timeout == B_INFINITE_TIMEOUT ? B_INFINITE_TIMEOUT : system_time() + timeout;
	while (!done(cookie)) {
		if (deadline != B_INFINITE_TIMEOUT && system_time() >= deadline)
			return false;
		// Returns after at most 10 ms without a match, so `done` is checked again even when no
		// message arrives.
		std::unique_ptr<BMessage> message = fCore->NextMatching(accept, cookie, deadline);
		if (message)
			DispatchOne(message.release());
		// A closed queue delivers nothing more, so waiting on would be pointless; `done` is asked
		// a last time because the message just handled may have satisfied it.
		if (fCore->IsClosed())
			return done(cookie);
	}
	return true;
}

/*
 * Gives a handler its token, its name and its place in the chain an unhandled message walks down,
 * and locks the looper it belongs to. The looper sets fLooper when it adds or removes the handler.
 */
#include "Handler.h"

#include "AppDefs.h"

#include "Looper.h"
#include "LooperCore.h"
#include "Message.h"

BHandler::BHandler(const char* name) : fToken(kit::NewHandlerToken())
{
	SetName(name);
}

BHandler::~BHandler()
{
	if (fLooper != nullptr && fLooper != this)
		fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != nullptr) {
		fNextHandler->MessageReceived(message);
		return;
	}
	if (message != nullptr && message->IsSourceWaiting()) {
		BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
		message->SendReply(&reply);
	}
}

void BHandler::SetName(const char* name)
{
	fHasName = name != nullptr;
	fName = name != nullptr ? name : "";
}

void BHandler::SetNextHandler(BHandler* handler)
{
	if (handler != this)
		fNextHandler = handler;
}

bool BHandler::LockLooper()
{
	return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
	BLooper* looper = fLooper;
	if (looper == nullptr)
		return B_BAD_VALUE;
	// The shared pointer keeps the core, and with it the lock, alive if the looper is deleted
	// while this thread waits.
	std::shared_ptr<kit::LooperCore> core = looper->Core();
	status_t err = core->Lock().LockWithTimeout(timeout);
	if (err != B_OK)
		return err;
	// The handler may have moved or its looper died while we waited.
	if (core->Looper() != looper || fLooper != looper) {
		core->Lock().Unlock();
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

void BHandler::UnlockLooper()
{
	if (fLooper != nullptr)
		fLooper->Unlock();
}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper = looper;
}

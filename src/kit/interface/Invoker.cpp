/*
 * Keeps a message and a target together and sends the one to the other. Both SetTarget() forms
 * record in fHasTarget whether the target is usable; Invoke() and Target() consult that flag and
 * otherwise ask DefaultTarget() on each call, so a default can change with the object's
 * surroundings.
 */
#include "Invoker.h"

#include "Handler.h"
#include "Looper.h"
#include "Message.h"

BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message)
{
	SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, const BMessenger& target) : fMessage(message)
{
	SetTarget(target);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
	// Resetting to the pointer already held would delete the message and leave it dangling.
	if (message != fMessage.get())
		fMessage.reset(message);
	return B_OK;
}

uint32 BInvoker::Command() const
{
	return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
	if (handler == nullptr && looper == nullptr) {
		fTarget = BMessenger();
		fHasTarget = false;
		return B_OK;
	}
	status_t result = B_OK;
	fTarget = BMessenger(handler, looper, &result);
	// After a failure the default target applies again.
	fHasTarget = result == B_OK;
	return result;
}

status_t BInvoker::SetTarget(const BMessenger& messenger)
{
	fTarget = messenger;
	fHasTarget = messenger.IsValid();
	return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
	BMessenger target = fHasTarget ? fTarget : DefaultTarget();
	return target.Target(looper);
}

status_t BInvoker::Invoke(BMessage* message)
{
	BMessage* toSend = message != nullptr ? message : fMessage.get();
	if (toSend == nullptr)
		return B_BAD_VALUE;
	BMessenger target = fHasTarget ? fTarget : DefaultTarget();
	if (!target.IsValid())
		return B_BAD_PORT_ID;
	return target.SendMessage(toSend);
}

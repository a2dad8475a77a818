/*
 * Binds a messenger to a looper's shared core plus two tokens, then uses that trio to check, lock,
 * find or message the target. The asynchronous sends end in the overload taking a reply messenger,
 * and the synchronous ones in the overload with two timeouts. Both go through PrepareCopy, which
 * checks the target and makes the addressed copy that is handed to the core's Post. The
 * synchronous path also attaches a reply channel to that copy and blocks on it.
 */
#include "Messenger.h"

#include "Application.h"
#include "Handler.h"
#include "Looper.h"
#include "LooperCore.h"
#include "Message.h"
#include "OS.h"

using kit::LooperCore;
using kit::MessageAccess;

BMessenger::BMessenger() = default;

// With a handler, the looper argument only cross-checks the handler's owner; with a looper alone,
// the handler token stays -1. On an error the members keep their defaults, so the messenger has no
// core and IsValid() is false even when the caller passes no `result`.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t error = B_OK;
	if (handler != nullptr) {
		BLooper* owner = handler->Looper();
		// A looper is its own handler even before it is attached to itself.
		if (owner == nullptr)
			owner = dynamic_cast<BLooper*>(const_cast<BHandler*>(handler));
		if (owner == nullptr || (looper != nullptr && looper != owner)) {
			error = owner == nullptr ? B_BAD_HANDLER : B_MISMATCHED_VALUES;
		} else {
			fCore = owner->Core();
			fLooperToken = owner->Token();
			fHandlerToken = handler->Token();
		}
	} else if (looper != nullptr) {
		fCore = looper->Core();
		fLooperToken = looper->Token();
		fHandlerToken = -1;
	} else {
		error = B_BAD_VALUE;
	}
	if (result != nullptr)
		*result = error;
}

BMessenger::BMessenger(const BMessenger& other) = default;
BMessenger& BMessenger::operator=(const BMessenger& other) = default;
BMessenger::~BMessenger() = default;

// The tokens are kept even when no looper is found for them, so such a messenger still compares
// equal to others with the same tokens although it cannot send.
BMessenger BMessenger::FromTokens(int32 looperToken, int32 handlerToken)
{
	BMessenger messenger;
	messenger.fLooperToken = looperToken;
	messenger.fHandlerToken = handlerToken;
	messenger.fCore = kit::FindLooper(looperToken);
	return messenger;
}

bool BMessenger::IsValid() const
{
	if (!fCore || fCore->IsClosed())
		return false;
	return fHandlerToken < 0 || fCore->HasHandlerToken(fHandlerToken);
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	BLooper* owner = fCore ? fCore->Looper() : nullptr;
	if (looper != nullptr)
		*looper = owner;
	if (owner == nullptr)
		return nullptr;
	// `*looper` is already set here, so a caller can tell this case (looper set, NULL returned)
	// from a vanished looper (both NULL).
	if (fHandlerToken < 0)
		return nullptr; // the preferred handler, chosen at dispatch
	if (fHandlerToken == owner->Token())
		return owner;
	for (int32 i = 0; i < owner->CountHandlers(); i++)
		if (owner->HandlerAt(i)->Token() == fHandlerToken)
			return owner->HandlerAt(i);
	return nullptr;
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

// On B_OK the looper's lock is left held and the caller must release it; on any error it is not
// held.
status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (!fCore)
		return B_BAD_VALUE;
	status_t err = fCore->Lock().LockWithTimeout(timeout);
	if (err != B_OK)
		return err;
	// The core can outlive its looper, so getting the lock does not prove the looper still exists;
	// this has to be tested while holding it.
	if (fCore->Looper() == nullptr) {
		fCore->Lock().Unlock();
		return B_BAD_PORT_ID;
	}
	return B_OK;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const
{
	BMessenger replyMessenger;
	// A `replyTo` that belongs to no looper gives a messenger without a core; the message is then
	// still sent, but with no reply address set. The same happens when there is neither a
	// `replyTo` nor a be_app.
	if (replyTo != nullptr)
		replyMessenger = BMessenger(replyTo);
	else if (be_app != nullptr)
		replyMessenger = be_app_messenger;
	return SendMessage(message, replyMessenger, timeout);
}

namespace
{

// A copy of `message` addressed to the messenger's target, or an error when it is gone.
status_t PrepareCopy(const std::shared_ptr<LooperCore>& core, int32 handlerToken,
                     const BMessage* message, std::unique_ptr<BMessage>* out)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (!core || core->IsClosed())
		return B_BAD_PORT_ID;
	if (handlerToken >= 0 && !core->HasHandlerToken(handlerToken))
		return B_BAD_HANDLER;
	// The caller keeps its own message unchanged; target, reply address and reply channel are set
	// on the copy alone.
	auto copy = std::make_unique<BMessage>(*message);
	MessageAccess::SetTarget(copy.get(), handlerToken, handlerToken < 0);
	// A reply stays a reply on its way (copies drop delivery state).
	if (message->IsReply())
		MessageAccess::SetIsReply(copy.get(), nullptr);
	*out = std::move(copy);
	return B_OK;
}

} // namespace

status_t BMessenger::SendMessage(BMessage* message, const BMessenger& replyTo,
                                 bigtime_t timeout) const
{
	std::unique_ptr<BMessage> copy;
	status_t err = PrepareCopy(fCore, fHandlerToken, message, &copy);
	if (err != B_OK)
		return err;
	if (replyTo.fCore)
		MessageAccess::SetReplyTo(copy.get(), replyTo);
	// The looper may close after PrepareCopy's check, so Post's own status is what counts.
	return fCore->Post(std::move(copy));
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t deliveryTimeout,
                                 bigtime_t replyTimeout) const
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	std::unique_ptr<BMessage> copy;
	status_t err = PrepareCopy(fCore, fHandlerToken, message, &copy);
	if (err != B_OK)
		return err;
	// Waiting for our own looper's reply would wait for ever: it cannot run while we wait.
	const thread_id target = fCore->Thread();
	if (target >= 0 && target == find_thread(nullptr))
		return B_MESSAGE_TO_SELF;
	// Shared, because a wait that times out returns while the posted message may still refer to
	// the channel.
	auto channel = std::make_shared<kit::ReplyChannel>();
	MessageAccess::SetReplyChannel(copy.get(), channel);
	err = fCore->Post(std::move(copy));
	if (err != B_OK)
		return err;
	std::unique_ptr<BMessage> answer;
	err = channel->Wait(replyTimeout, &answer);
	if (err != B_OK)
		return err;
	*reply = *answer;
	// These marks must follow the assignment, since copying a message drops its delivery state.
	MessageAccess::SetIsReply(reply, nullptr);
	MessageAccess::SetDelivered(reply);
	return B_OK;
}

// Tokens alone decide, not the core: (5, -1) and (5, 7) differ even if handler 7 is the preferred
// one of looper 5.
bool BMessenger::operator==(const BMessenger& other) const
{
	return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken;
}

// Orders by looper token, then handler token, in agreement with ==: (3, 9) < (4, -1) < (4, 2).
bool BMessenger::operator<(const BMessenger& other) const
{
	if (fLooperToken != other.fLooperToken)
		return fLooperToken < other.fLooperToken;
	return fHandlerToken < other.fHandlerToken;
}

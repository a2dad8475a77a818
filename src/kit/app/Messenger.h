// BMessenger: an address of a handler in a looper (or of the looper's preferred handler).
//
// It holds the target's tokens and a shared reference to the looper's queue, never a raw pointer,
// so a messenger outlives its target safely: once the looper is gone, IsValid() is false and every
// send fails with B_BAD_PORT_ID; once the handler left its looper, B_BAD_HANDLER.
// SendMessage only queues: it never runs the target's code on the caller's thread. A synchronous
// send (with a reply message) waits for the reply; a reply that does not come before the timeout
// gives B_TIMED_OUT, and a target that deletes the message unanswered replies B_NO_REPLY.
// The kit flattens messengers into messages by their tokens (kit::MessengerAccess,
// MessengerAccess.h).
#pragma once

#include <memory>

#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

namespace kit
{
class LooperCore;
struct MessengerAccess;
} // namespace kit

class BMessenger
{
public:
	BMessenger();
	BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
	           status_t* result = nullptr);
	BMessenger(const BMessenger& other);
	BMessenger& operator=(const BMessenger& other);
	~BMessenger();

	bool IsValid() const;
	bool IsTargetLocal() const { return true; }
	// The target; NULL when gone. Only safe while the target's looper is locked.
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;

	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
	                     bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(BMessage* message, const BMessenger& replyTo,
	                     bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	status_t SendMessage(uint32 command, BMessage* reply) const;
	status_t SendMessage(BMessage* message, BMessage* reply,
	                     bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
	                     bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }
	bool operator<(const BMessenger& other) const;

private:
	friend class BLooper;
	friend struct kit::MessengerAccess;

	static BMessenger FromTokens(int32 looperToken, int32 handlerToken);

	std::shared_ptr<kit::LooperCore> fCore;
	int32 fLooperToken = -1;
	int32 fHandlerToken = -1; // -1: the looper's preferred handler
};

// BInvoker: a message and a target to send it to. The invoker owns its message; Invoke() sends a
// copy (or the message it is given) to the target through a BMessenger, so the target's code
// never runs on the caller's thread. Without a target Invoke fails with B_BAD_PORT_ID; classes
// that have a natural default (menu items, controls: their window) override DefaultTarget().
#pragma once

#include <memory>

#include "Messenger.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BInvoker
{
public:
	BInvoker();
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	BInvoker(BMessage* message, const BMessenger& target);
	virtual ~BInvoker();

	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage.get(); }
	uint32 Command() const;

	virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	virtual status_t SetTarget(const BMessenger& messenger);
	bool IsTargetLocal() const { return true; }
	BHandler* Target(BLooper** looper = nullptr) const;
	BMessenger Messenger() const { return fTarget; }

	virtual status_t Invoke(BMessage* message = nullptr);

protected:
	// Where messages go when no target was set.
	virtual BMessenger DefaultTarget() const { return BMessenger(); }

private:
	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

	std::unique_ptr<BMessage> fMessage;
	BMessenger fTarget;
	bool fHasTarget = false;
};

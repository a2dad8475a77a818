// The delivery side of BMessage: replies and what a receiver may ask about the sender.
#include <memory>

#include "Handler.h"
#include "LooperCore.h"
#include "Message.h"
#include "Messenger.h"

using kit::MessageAccess;

bool BMessage::WasDelivered() const
{
	return fDelivered;
}

bool BMessage::IsSourceWaiting() const
{
	return fReplyChannel && fReplyChannel->IsWaiting();
}

bool BMessage::IsSourceRemote() const
{
	return fRemote;
}

BMessenger BMessage::ReturnAddress() const
{
	// Without a reply address the result is a default messenger, which has no looper core and so
	// reports itself as not valid.
	return fReplyTo ? *fReplyTo : BMessenger();
}

const BMessage* BMessage::Previous() const
{
	return fOriginal.get();
}

bool BMessage::IsReply() const
{
	return fIsReply;
}

bool BMessage::WasDropped() const
{
	return fDropped;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
	if (offset != nullptr)
		*offset = fDropOffset;
	return fDropPoint;
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	BMessenger messenger;
	if (replyTo != nullptr)
		messenger = BMessenger(replyTo);
	return SendReply(reply, messenger, timeout);
}

status_t BMessage::SendReply(BMessage* reply, const BMessenger& replyTo, bigtime_t timeout)
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	// A reply channel belongs to a sender that waits synchronously, so it is tried before the
	// reply address. The caller keeps its own reply: the channel takes ownership of a copy, marked
	// as a reply after copying because copies drop delivery state.
	if (fReplyChannel) {
		auto copy = std::make_unique<BMessage>(*reply);
		MessageAccess::SetIsReply(copy.get(), nullptr);
		if (replyTo.IsValid())
			MessageAccess::SetReplyTo(copy.get(), replyTo);
		return fReplyChannel->Deliver(std::move(copy));
	}
	if (fReplyTo && fReplyTo->IsValid()) {
		BMessage copy(*reply);
		MessageAccess::SetIsReply(&copy, nullptr);
		// SendMessage makes one more copy and carries the reply mark over to it, so marking this
		// local copy is enough.
		return fReplyTo->SendMessage(&copy, replyTo, timeout);
	}
	// Neither route exists: there is no channel and no valid return address.
	return B_BAD_REPLY;
}

status_t BMessage::SendReply(uint32 command, BMessage* replyToReply)
{
	// The local reply may go away when this returns, because SendMessage posts a copy of it.
	BMessage reply(command);
	return SendReply(&reply, replyToReply);
}

status_t BMessage::SendReply(BMessage* reply, BMessage* replyToReply, bigtime_t sendTimeout,
                             bigtime_t replyTimeout)
{
	if (reply == nullptr || replyToReply == nullptr)
		return B_BAD_VALUE;
	// Only an asynchronous sender has a handler that can answer our reply.
	if (fReplyTo && fReplyTo->IsValid())
		return fReplyTo->SendMessage(reply, replyToReply, sendTimeout, replyTimeout);
	return B_BAD_REPLY;
}

void BMessage::ClearDelivery()
{
	// A synchronous sender still waiting gets B_NO_REPLY when its message dies unanswered.
	if (fReplyChannel && fReplyChannel->IsWaiting())
		fReplyChannel->Deliver(std::make_unique<BMessage>(B_NO_REPLY));
	// Reset only after the delivery above, which still needs the channel.
	fReplyChannel.reset();
	fReplyTo.reset();
	fOriginal.reset();
}

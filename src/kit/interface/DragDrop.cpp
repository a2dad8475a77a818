/*
 * Rebuilds a dragged message from the flattened bytes in a display report, returning NULL when a
 * check fails.
 */
#include "DragDrop.h"

#include "AppDefs.h"
#include "LooperCore.h"
#include "Message.h"
#include "Messenger.h"

namespace kit
{

std::unique_ptr<BMessage> DroppedMessage(const BMessage& report)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (report.FindData("message", B_RAW_TYPE, &data, &size) != B_OK || size <= 0)
		return nullptr;
	auto dropped = std::make_unique<BMessage>();
	if (dropped->Unflatten(static_cast<const char*>(data), size_t(size)) != B_OK)
		return nullptr;
	BMessenger source;
	// A source messenger in the report is what makes a drop count as local.
	const bool local = report.FindMessenger("source", &source) == B_OK;
	if (!local && dropped->what != B_SIMPLE_DATA)
		return nullptr;
	BPoint point = report.GetPoint("screen_where", BPoint());
	BPoint offset = report.GetPoint("offset", BPoint());
	// Set after Unflatten, so these values come from the report, not from the bytes.
	MessageAccess::SetDelivered(dropped.get());
	MessageAccess::SetDropped(dropped.get(), point, offset);
	MessageAccess::SetRemote(dropped.get(), !local);
	if (local)
		MessageAccess::SetReplyTo(dropped.get(), source);
	return dropped;
}

} // namespace kit

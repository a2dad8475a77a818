// The receiving side of drag and drop: the message a window delivers for a drop its display
// reports (kMsgDropped, DisplayServer.h).
//
// A drop from this process is the dragged message as it was sent, with the drag's source as its
// ReturnAddress (receivers answer B_COPY_TARGET there); IsSourceRemote is false. A drop from
// another program is untrusted data: its bytes must read as a whole flattened message, and only
// a B_SIMPLE_DATA message is taken, since its `what` would otherwise reach the window's own
// commands through the handler chain; it has no ReturnAddress and IsSourceRemote is true. Both
// are marked WasDropped, with DropPoint the screen point of the drop and its offset the point of
// the drag image under the pointer.
#pragma once

#include <memory>

class BMessage;

namespace kit
{

// The dropped message for `report`, or NULL when the report is refused.
std::unique_ptr<BMessage> DroppedMessage(const BMessage& report);

} // namespace kit

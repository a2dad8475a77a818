// BView::DragMessage: a drag of a message handed to the display, with its image, and the
// source's data taken at once for receivers that cannot wait for the source's looper.
#include <cstring>
#include <memory>

#include "AppDefs.h"
#include "Bitmap.h"
#include "DisplayServer.h"
#include "LooperCore.h"
#include "Message.h"
#include "Messenger.h"
#include "View.h"
#include "Window.h"
#include "WindowAccess.h"

namespace
{

// The translation kit's raw bitmap stream (B_TRANSLATOR_BITMAP data).
constexpr const char* kBitmapStreamType = "image/x-be-bitmap";

// `image` as B_RGBA32 rows of width * 4 bytes: copied when it is a 32-bit bitmap, drawn into a
// B_RGBA32 bitmap otherwise.
bool ImagePixels(const BBitmap* image, kit::DragParams* drag)
{
	if (image == nullptr || !image->IsValid())
		return false;
	std::unique_ptr<BBitmap> converted;
	const BBitmap* rgba = image;
	if (image->ColorSpace() != B_RGBA32) {
		converted = std::make_unique<BBitmap>(image->Bounds(), B_RGBA32, true);
		if (!converted->IsValid())
			return false;
		if (converted->ImportBits(image) != B_OK) {
			auto* view = new BView(image->Bounds(), nullptr, 0, B_WILL_DRAW);
			if (!converted->Lock()) {
				delete view;
				return false;
			}
			converted->AddChild(view);
			view->DrawBitmap(image, image->Bounds(), image->Bounds());
			view->Sync();
			converted->RemoveChild(view);
			converted->Unlock();
			delete view;
		}
		rgba = converted.get();
	}
	const size_t row = size_t(rgba->Width()) * 4;
	drag->image.resize(row * size_t(rgba->Height()));
	for (int32 y = 0; y < rgba->Height(); y++)
		std::memcpy(
		    drag->image.data() + row * size_t(y),
		    static_cast<const uint8*>(rgba->Bits()) + size_t(y) * size_t(rgba->BytesPerRow()), row);
	drag->imageWidth = rgba->Width();
	drag->imageHeight = rgba->Height();
	return true;
}

// Asks `handler` (of the calling thread's locked window) for its data as a raw bitmap stream,
// the way a receiver asks in a message; "" when it gives none.
std::string AskForSnapshot(BHandler* handler)
{
	BMessage request(B_COPY_TARGET);
	request.AddString("be:types", kBitmapStreamType);
	auto channel = std::make_shared<kit::ReplyChannel>();
	kit::MessageAccess::SetReplyChannel(&request, channel);
	kit::MessageAccess::SetDelivered(&request);
	handler->MessageReceived(&request);
	std::unique_ptr<BMessage> reply;
	if (channel->Wait(0, &reply) != B_OK || reply == nullptr || reply->what != B_MIME_DATA)
		return std::string();
	const void* data = nullptr;
	ssize_t size = 0;
	if (reply->FindData(kBitmapStreamType, B_MIME_TYPE, &data, &size) != B_OK || size <= 0)
		return std::string();
	return std::string(static_cast<const char*>(data), size_t(size));
}

} // namespace

void BView::DragMessage(BMessage* message, BBitmap* image, drawing_mode dragMode, BPoint offset,
                        BHandler* replyTo)
{
	std::unique_ptr<BBitmap> owned(image);
	if (message == nullptr || fWindow == nullptr || kit::WindowAccess::IsOffscreen(fWindow))
		return;
	kit::DragParams drag;
	const ssize_t size = message->FlattenedSize();
	if (size <= 0)
		return;
	drag.message.resize(size_t(size));
	if (message->Flatten(drag.message.data(), size) != B_OK)
		return;
	const char* type = nullptr;
	for (int32 i = 0; message->FindString("be:types", i, &type) == B_OK; i++)
		drag.types.push_back(type);
	const char* clipName = nullptr;
	if (message->FindString("be:clip_name", &clipName) == B_OK)
		drag.clipName = clipName;
	if (ImagePixels(owned.get(), &drag))
		drag.imageAlpha = dragMode == B_OP_ALPHA;
	drag.hotSpot = offset;
	BHandler* answerer = replyTo != nullptr ? replyTo : this;
	drag.source = BMessenger(answerer);
	// Only a handler of this window can answer now, on this thread, without waiting for a
	// looper; the answer of another one would come too late for the receivers that take it.
	if (!drag.types.empty() && answerer->Looper() == fWindow)
		drag.snapshot = AskForSnapshot(answerer);
	kit::WindowAccess::StartDrag(fWindow, drag);
}

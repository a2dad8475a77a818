/*
 * Holds the decoder's side of one conversation: it sends Hello, takes a single request, describes
 * the page, translates it unless only an identify was asked for, and ends with Done. A refused
 * request or a failed description goes straight to Done, while a socket failure ends the process
 * on the spot. One BMessage runs through the engine calls, carrying the page index in and the page
 * count out. PixelPublisher watches the bitmap stream during translation and supplies the row
 * count for Done.
 */
#include "DecodeServer.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "DecodeEngine.h"
#include "DecoderSocket.h"
#include "DescriptorIO.h"
#include "PixelPublisher.h"
#include "SyscallFilter.h"
#include "translators/Translator.h"

// The protocol's page cap is the translators' own.
static_assert(decoder::kMaxPageCount == B_TRANSLATOR_MAX_DOCUMENT_COUNT);

namespace decoder
{

namespace
{

// The file attribute that remembers how the user turned the image, as the storage kit names it
// on Linux (BNode's "Pictra:orientation").
constexpr const char* kOrientationXattr = "user.Pictra:orientation";

void Send(const auto& message)
{
	if (SendMessage(kSocketDescriptor, message) != B_OK)
		_exit(1); // the viewer is gone
}

// The page count the translator left in `extension`, capped; *flags gets kCountCapped.
int32 PageCount(const BMessage& extension, uint32* flags)
{
	int32 count = 1;
	if (extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &count) != B_OK || count < 1)
		count = 1;
	bool capped = false;
	if (extension.FindBool(B_TRANSLATOR_EXT_DOCUMENT_COUNT_CAPPED, &capped) != B_OK)
		capped = false;
	// A count equal to the cap is exact unless the translator says it was capped. One above the
	// cap is cut to it and flagged; a capped mark on a smaller count is dropped, since the viewer
	// accepts the flag only with kMaxPageCount.
	if (count >= kMaxPageCount && (capped || count > kMaxPageCount)) {
		count = kMaxPageCount;
		*flags |= kCountCapped;
	}
	return count;
}

void SendDone(status_t status, int32 rows, int32 documentCount, uint32 flags)
{
	DoneMessage done = MakeMessage<DoneMessage>(kDone);
	// The viewer accepts only B_OK or a negative error, so a positive status is sent as B_ERROR.
	done.status = status > 0 ? B_ERROR : status;
	done.rows = rows;
	done.documentCount = documentCount;
	done.flags = flags;
	done.refusedCount = uint32(RefusedCalls(done.refused, kMaxRefusedCalls));
	Send(done);
}

// The request and the image's descriptor, moved to kImageDescriptor; false for a request that
// does not fit (answered already).
bool TakeRequest(RequestMessage* request)
{
	Packet packet;
	if (ReceivePacket(kSocketDescriptor, &packet) != B_OK)
		_exit(1);
	const bool fits = packet.size == sizeof(*request) && packet.descriptor >= 0;
	if (fits)
		std::memcpy(request, packet.bytes, sizeof(*request));
	struct stat st;
	// The fits test must come first: without it the request was never filled in. Only a regular
	// file passes.
	if (!fits || request->header.kind != kRequest || request->header.version != kProtocolVersion ||
	    request->page < 1 || request->page > kMaxPageCount || request->reduceBy < 0 ||
	    request->reduceBy > 3 || request->regionWidth < 0 || request->regionWidth > kMaxSide ||
	    request->regionHeight < 0 || request->regionHeight > kMaxSide ||
	    (request->flags & ~uint32(kIdentifyOnly)) != 0 || fstat(packet.descriptor, &st) != 0 ||
	    !S_ISREG(st.st_mode)) {
		CloseDescriptor(&packet.descriptor);
		SendDone(B_BAD_VALUE, 0, 1, 0);
		return false;
	}
	// dup3 fails when both numbers are equal, so a descriptor that already arrived in the right
	// place is left alone.
	if (packet.descriptor != kImageDescriptor) {
		if (dup3(packet.descriptor, kImageDescriptor, O_CLOEXEC) != kImageDescriptor)
			_exit(1);
		close(packet.descriptor);
	}
	return true;
}

} // namespace

void Serve(DecodeEngine& engine, uint32 confinement, int32 landlockAbi)
{
	HelloMessage hello = MakeMessage<HelloMessage>(kHello);
	hello.confinement = confinement;
	hello.landlockAbi = landlockAbi;
	Send(hello);

	RequestMessage request{};
	if (!TakeRequest(&request))
		return;
	DescriptorIO source(kImageDescriptor);
	BMessage extension;
	translator_info info{};
	image_description description{};
	status_t status = extension.AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, request.page);
	if (status == B_OK)
		status = engine.Describe(&source, &extension, &info, &description);
	if (status != B_OK) {
		SendDone(status, 0, 1, 0);
		return;
	}

	DescribedMessage described = MakeMessage<DescribedMessage>(kDescribed);
	described.translator = info.translator;
	described.type = info.type;
	described.width = description.width;
	described.height = description.height;
	described.colorSpace = uint32(description.space);
	described.documentCount = PageCount(extension, &described.flags);
	int32 orientation = 0;
	// Only a value of exactly four bytes counts. A shorter one returns a smaller size and a longer
	// one fails with ERANGE; either way the page is described without an orientation.
	if (fgetxattr(kImageDescriptor, kOrientationXattr, &orientation, sizeof(orientation)) ==
	    ssize_t(sizeof(orientation))) {
		described.flags |= kHasOrientation;
		described.orientation = orientation;
	}
	static_assert(sizeof(described.profile) == sizeof(description.profile));
	std::memcpy(described.profile, description.profile, sizeof(described.profile));
	// The viewer requires a terminated string, so the last byte is forced to NUL whatever the
	// translator left there.
	described.profile[sizeof(described.profile) - 1] = '\0';
	Send(described);
	if ((request.flags & kIdentifyOnly) != 0) {
		// The mask keeps kHasOrientation, which belongs to Described, out of Done.
		SendDone(B_OK, 0, described.documentCount, described.flags & kCountCapped);
		return;
	}

	BBitmapStream stream;
	PixelPublisher publisher(request);
	stream.SetObserver(&publisher);
	status = engine.Translate(&source, &info, &extension, &stream);
	// The publisher is declared after the stream and so destroyed before it; the stream must not
	// keep a pointer to it.
	stream.SetObserver(nullptr);
	BBitmap* bitmap = nullptr;
	if (status == B_OK &&
	    (stream.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr || !bitmap->IsValid()))
		status = B_ERROR;
	if (status == B_OK)
		publisher.Finish(bitmap); // kept, never freed: the process ends with it
	uint32 flags = 0;
	// Counted again because translating may have changed the count in the extension.
	const int32 pages = PageCount(extension, &flags);
	// Rows published before a failure are still reported along with the error.
	SendDone(status, publisher.RowsPublished(), pages, flags);
}

} // namespace decoder

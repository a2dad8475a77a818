// SandboxedDecoder: the loader's decode step (ImageDecoder) run by
// pictra-decoder processes of one DecoderClient: every identify and decode of a
// file happens in a confined process of its own, which gets the open file's
// descriptor (or, for a source that is not an open file, a sealed copy of its
// bytes), never a path; the bitmap the loader gets is the decoder's shared
// pixel buffer.
//
// Identify starts the whole decode of the page it identifies and stops
// following it once the decoder has described the page; the Decode of that page
// that follows on the same thread, of the same open file, takes that decoder
// over, so that a shown image costs one process and no second start-up. Any
// other Decode (a region or reduced first picture, another page, another
// thread) gets a decoder of its own. A decoder identified but never taken over
// is killed by the thread's next Identify, or when this object goes.
//
// Decodes run at the priority of the thread that asks (a preload worker's
// lowest one makes a low-priority decoder). A decode whose observer cancels
// kills its decoder within DecoderProcess::kCancelPollMs. A decoder that
// crashes, is killed, passes its limits or says anything that does not fit
// fails the identify (B_ERROR: no image) or the decode (B_ERROR), as a
// translator's failure does; rows it finished stay final in the bitmap, as in
// process.
//
// Threads: any number at once, each call with a source of its own; the pending
// decoders are guarded by a leaf mutex. The client outlives this object.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "DecoderClient.h"
#include "ImageDecoder.h"

namespace decoder
{

class SandboxedDecoder : public ImageDecoder
{
public:
	explicit SandboxedDecoder(DecoderClient& client) : fClient(client) {}
	~SandboxedDecoder() override;

	status_t Identify(const entry_ref* ref, BPositionIO* source, int32 page,
	                  ImageIdentity* out) override;
	status_t Decode(const entry_ref* ref, BPositionIO* source, ImageIdentity* identity, int32 page,
	                DecodeObserver* observer, BBitmap** out) override;

private:
	// A decoder that has described a page and goes on decoding it, for the next
	// Decode.
	struct Pending {
		std::unique_ptr<DecoderProcess> process;
		int32 page = 0;
		uint64 device = 0; // of the open file it decodes
		uint64 inode = 0;
		int fd = -1; // the viewer's descriptor of that file
	};

	// A descriptor for `source`: the open file's own (*owned -1), or a sealed
	// copy of its bytes
	// (*owned that copy, for the caller to close). -1 with the status on failure.
	static int DescriptorFor(BPositionIO* source, int* owned, status_t* status);
	std::unique_ptr<DecoderProcess> Start(int fd, const DecodeRequest& request);
	// The decoder Identify left on this thread for `fd`'s page `page`, if any
	// (taken); any other left there is killed.
	std::unique_ptr<DecoderProcess> TakePending(int fd, int32 page);

	DecoderClient& fClient;
	std::mutex fLock;
	std::map<std::thread::id, Pending> fPending;
};

} // namespace decoder

// Fuzzes the viewer's side of the decoder protocol: replies from a hostile decoder. The input
// chooses a request and a run of packets, which are written into one end of a socket pair while
// a DecoderProcess reads the other, exactly as it reads a pictra-decoder (the pixel buffers it
// makes go out on the same socket). Whatever the packets say, Run must end (the writer's end is
// shut after them) and what it hands out must hold: B_OK only with the whole requested bitmap,
// rows that only grow and never pass the height, pixels inside their mapping. Followed as the
// loader follows a decode (DecodeToBitmap), the bitmap over the shared pixels is the one the
// observer heard of, valid, and its after a failure, the caller's after B_OK.
//
// Input: byte 0 the request (bit 0 identify only, bits 1-2 the reduction, bit 3 a region of
// bytes 1 x 2, bit 4 followed as a bitmap; byte 3 the page - 1, modulo 4), then packets, each
// [selector][n][n bytes]: the selector's low three bits pick the kind of the message header written
// before the n bytes (Hello, Described, Began, Rows, Done, Buffer, Request, or an unknown kind),
// bit 6 sends a descriptor with it and bit 7 a wrong protocol version.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "Bitmap.h"
#include "BitmapDecode.h"
#include "DecodeObserver.h"
#include "DecoderProcess.h"
#include "DecoderProtocol.h"
#include "DecoderSocket.h"

namespace
{

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

constexpr uint32 kKinds[8] = {
    decoder::kHello, decoder::kDescribed, decoder::kBegan,   decoder::kRows,
    decoder::kDone,  decoder::kBuffer,    decoder::kRequest, 'dZZZ'};
constexpr size_t kMaxPackets = 64;
constexpr size_t kDecodeLimit = size_t(4) << 20;

class Listener : public decoder::DecodeListener
{
public:
	void Described(const decoder::DecodeDescription& d) override
	{
		Check(!fDescribed && d.width >= 1 && d.height >= 1 && d.documentCount >= 1);
		fDescribed = true;
	}
	void Began(decoder::SharedPixels* pixels) override
	{
		Check(fDescribed && fPixels == nullptr && pixels != nullptr);
		Check(pixels->BitsLength() <= kDecodeLimit);
		Check(pixels->Bits() + pixels->BitsLength() <=
		      static_cast<uint8*>(pixels->Mapping()) + pixels->MappingBytes());
		fPixels = pixels;
	}
	void RowsDone(int32 rows) override
	{
		Check(fPixels != nullptr && rows >= fRows && rows <= fPixels->Height());
		// The rows said to be final can be read.
		if (rows > 0)
			fSum += fPixels->Bits()[size_t(rows - 1) * size_t(fPixels->BytesPerRow())];
		fRows = rows;
	}

	bool fDescribed = false;
	decoder::SharedPixels* fPixels = nullptr;
	int32 fRows = 0;
	uint32 fSum = 0;
};

// The loader's side of a decode followed as a bitmap.
class Observer : public DecodeObserver
{
public:
	explicit Observer(const decoder::DecodeRequest& request) : fRequest(request) {}
	~Observer() override { delete fAbandoned; }
	void Began(BBitmap* bitmap) override
	{
		Check(fBitmap == nullptr && bitmap != nullptr && bitmap->IsValid());
		Check(bitmap->BitsLength64() <= kDecodeLimit);
		fBitmap = bitmap;
	}
	void RowsDone(int32 rows) override
	{
		Check(fBitmap != nullptr && rows >= fRows && rows <= fBitmap->Height());
		if (rows > 0)
			fSum += static_cast<const uint8*>(
			    fBitmap->Bits())[size_t(rows - 1) * size_t(fBitmap->BytesPerRow())];
		fRows = rows;
	}
	void Abandoned(BBitmap* bitmap) override
	{
		Check(bitmap == fBitmap && fAbandoned == nullptr);
		fAbandoned = bitmap;
	}
	bool Cancelled() const override { return false; }
	int32 ReduceBy() const override { return fRequest.reduceBy; }
	void Region(int32* width, int32* height) const override
	{
		*width = fRequest.regionWidth;
		*height = fRequest.regionHeight;
	}
	const decoder::DecodeRequest fRequest;
	BBitmap* fBitmap = nullptr;
	BBitmap* fAbandoned = nullptr;
	int32 fRows = 0;
	uint32 fSum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 4)
		return 0;
	decoder::DecodeRequest request;
	request.identifyOnly = (data[0] & 1) != 0;
	request.reduceBy = (data[0] >> 1) & 3;
	if ((data[0] & 8) != 0) {
		request.regionWidth = data[1] + 1;
		request.regionHeight = data[2] + 1;
	}
	request.page = 1 + data[3] % 4;

	int sockets[2];
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
		return 0;
	size_t at = 4;
	for (size_t packets = 0; packets < kMaxPackets && at + 2 <= size; packets++) {
		const uint8_t selector = data[at];
		const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
		uint8_t bytes[decoder::kMaxMessageBytes + 64];
		decoder::MessageHeader header{kKinds[selector & 7], (selector & 0x80) != 0
		                                                        ? decoder::kProtocolVersion + 1
		                                                        : decoder::kProtocolVersion};
		std::memcpy(bytes, &header, sizeof(header));
		const size_t body = std::min(length, sizeof(bytes) - sizeof(header));
		std::memcpy(bytes + sizeof(header), data + at + 2, body);
		decoder::SendPacket(sockets[1], bytes, sizeof(header) + body,
		                    (selector & 0x40) != 0 ? sockets[1] : -1);
		at += 2 + length;
	}
	// The decoder says nothing more: Run ends at the latest here.
	shutdown(sockets[1], SHUT_WR);

	auto process = decoder::DecoderProcess::OverSocketForTesting(sockets[0], request, kDecodeLimit);
	if ((data[0] & 16) != 0) {
		Observer observer(request);
		BBitmap* bitmap = nullptr;
		const status_t status = decoder::DecodeToBitmap(process.get(), &observer, &bitmap);
		Check(status <= 0);
		if (status == B_OK) {
			Check(!request.identifyOnly && bitmap != nullptr && bitmap == observer.fBitmap);
			Check(observer.fAbandoned == nullptr && observer.fRows == bitmap->Height());
		} else {
			Check(bitmap == nullptr && observer.fAbandoned == observer.fBitmap);
		}
		delete bitmap;
		close(sockets[1]);
		return 0;
	}
	Listener listener;
	const status_t status = process->Run(&listener);
	Check(status <= 0);
	Check(process->RowsReady() == listener.fRows || status != B_OK);
	if (status == B_OK) {
		Check(std::strcmp(process->Problem(), "") == 0);
		if (request.identifyOnly) {
			Check(process->Pixels() == nullptr);
		} else {
			Check(process->Pixels() != nullptr);
			Check(process->RowsReady() == process->Pixels()->Height());
		}
	}
	close(sockets[1]);
	return 0;
}

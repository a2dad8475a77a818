// DecoderProtocol: the messages between the viewer and pictra-decoder, the confined process that
// decodes one image for it.
//
// Transport: one AF_UNIX SOCK_SEQPACKET socket pair. Every message is one packet holding exactly
// one of the structs below, in host byte order (both ends run on the same machine, built from the
// same tree); a packet of any other size, of an unknown kind or of another version is a broken
// message. Descriptors travel as SCM_RIGHTS, at most one per packet and only with the messages
// that say so; a descriptor anywhere else is a broken message too. In the decoder the socket is
// descriptor kSocketDescriptor; the viewer's end is wherever it is.
//
// A conversation, one image per decoder process:
//   decoder -> viewer  Hello       once confined, before anything else (it may come after the
//                                  viewer has already sent its request)
//   viewer -> decoder  Request     + the image's descriptor (read only, seekable)
//   decoder -> viewer  Described   the translator and what the page holds
//   decoder -> viewer  Began       the bitmap's shape, once the translator has allocated it
//   viewer -> decoder  Buffer      + a memfd of exactly PixelBufferBytes(Began), sealed against
//                                  shrinking and growing: the pixels' shared memory
//   decoder -> viewer  Rows        rows [0, rows) are final in the buffer (a count that only
//                                  grows), any number of times
//   decoder -> viewer  Done        the translation's status; nothing follows
// An identify-only request is answered with Described and Done; a failure before Described with
// Done alone. Cancelling is not a message: the viewer kills the decoder.
//
// Pixels: the buffer holds the bitmap's rows (BytesPerRow apart, top row first) starting
// `offset` bytes into the memfd (less than a page, so that the decoder can map the buffer's pages
// over its own bitmap's); the viewer maps the whole memfd.
//
// Invariants the decoder keeps and the viewer checks (DecoderReplies.h): sizes within kMaxSide a
// side and the viewer's decode limit; the bitmap's size as the request allows it against the
// described size; a colour space the kit knows and a row size that holds a row of it; a row count
// that never falls and never passes the height; page counts from 1 to kMaxPageCount;
// NUL-terminated printable strings.
#pragma once

#include <cstddef>
#include <type_traits>

#include "SupportDefs.h"

namespace decoder
{

inline constexpr uint32 kProtocolVersion = 1;
// The decoder's end of the socket.
inline constexpr int kSocketDescriptor = 3;
// No message is larger; a packet that is, is broken.
inline constexpr size_t kMaxMessageBytes = 256;
// The largest side of a bitmap any translator makes.
inline constexpr int32 kMaxSide = 1 << 24;
// Page counts are capped here: a file with more pages reports this many and kCountCapped.
inline constexpr int32 kMaxPageCount = 10000;
// Refused system calls a Done message lists (for diagnostics).
inline constexpr size_t kMaxRefusedCalls = 8;
inline constexpr size_t kProfileBytes = 64;

enum MessageKind : uint32 {
	kHello = 'dHLO',
	kRequest = 'dREQ',
	kDescribed = 'dDSC',
	kBegan = 'dBGN',
	kBuffer = 'dBUF',
	kRows = 'dROW',
	kDone = 'dDON',
};

// What the decoder reports it applied before reading anything (Hello::confinement).
enum Confinement : uint32 {
	kNoNewPrivileges = 1 << 0,
	kSyscallFilter = 1 << 1,
	kLandlock = 1 << 2,
	kUserNamespace = 1 << 3,
	kNetworkNamespace = 1 << 4,
	kAddressSpaceLimit = 1 << 5,
	kResourceLimits = 1 << 6, // CPU time, descriptors, no core files
};

// Request::flags
enum RequestFlags : uint32 {
	kIdentifyOnly = 1 << 0,
};

// Described::flags and Done::flags
enum ReportFlags : uint32 {
	kCountCapped = 1 << 0,    // the file has more than documentCount pages
	kHasOrientation = 1 << 1, // Described only: the file carries the orientation attribute
};

struct MessageHeader {
	uint32 kind;
	uint32 version;
};

struct HelloMessage {
	MessageHeader header;
	uint32 confinement; // Confinement bits
	int32 landlockAbi;  // the kernel's Landlock ABI version, 0 without Landlock
};

struct RequestMessage {
	MessageHeader header;
	int32 page;         // 1-based
	int32 reduceBy;     // 0 to 3: DecodeObserver::ReduceBy
	int32 regionWidth;  // DecodeObserver::Region; 0 x 0 for the whole image
	int32 regionHeight; //
	uint32 flags;       // RequestFlags
};

struct DescribedMessage {
	MessageHeader header;
	int32 translator; // the roster's translator id
	uint32 type;      // the input format it identified (one of that translator's)
	int32 width;      // of the page, as the whole decode makes it
	int32 height;
	uint32 colorSpace;
	int32 documentCount;         // pages, at least 1 ("/documentCount")
	uint32 flags;                // ReportFlags
	int32 orientation;           // the orientation attribute, with kHasOrientation
	char profile[kProfileBytes]; // the colour profile's description, empty for none
};

struct BeganMessage {
	MessageHeader header;
	int32 width;
	int32 height;
	uint32 colorSpace;
	int32 bytesPerRow;
	uint32 offset; // where the first row starts in the buffer, less than a page
};

struct BufferMessage {
	MessageHeader header;
	uint64 bytes; // the memfd's size
};

struct RowsMessage {
	MessageHeader header;
	int32 rows;
};

struct DoneMessage {
	MessageHeader header;
	int32 status;                     // B_OK, or why the translation failed
	int32 rows;                       // final rows in the buffer: the height after B_OK
	int32 documentCount;              // pages after the translation ("/documentCount"), at least 1
	uint32 flags;                     // ReportFlags (kCountCapped)
	uint32 refusedCount;              // entries of `refused` in use
	uint32 refused[kMaxRefusedCalls]; // system call numbers the filter refused, for diagnostics
};

template <typename T>
inline constexpr bool
    kIsMessage = std::is_trivially_copyable_v<T>&& std::has_unique_object_representations_v<T> &&
                 sizeof(T) <= kMaxMessageBytes;
static_assert(kIsMessage<HelloMessage> && kIsMessage<RequestMessage> &&
                  kIsMessage<DescribedMessage> && kIsMessage<BeganMessage> &&
                  kIsMessage<BufferMessage> && kIsMessage<RowsMessage> && kIsMessage<DoneMessage>,
              "messages are fixed layouts without padding");

// A message of kind `kind` with the header filled in and every other byte zero.
template <typename T> T MakeMessage(uint32 kind)
{
	T message{};
	message.header.kind = kind;
	message.header.version = kProtocolVersion;
	return message;
}

// The size of the memfd that holds a bitmap of `height` rows `bytesPerRow` apart starting at
// `offset`: whole pages. 0 when the figures overflow.
size_t PixelBufferBytes(int32 bytesPerRow, int32 height, uint32 offset);

} // namespace decoder

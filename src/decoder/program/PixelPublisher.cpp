#include "PixelPublisher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "Bitmap.h"
#include "DecoderSocket.h"
#include "SyscallFilter.h"

namespace decoder
{

namespace
{

// What one populating step makes ready.
constexpr size_t kPopulateStep = size_t(2) << 20;

// The viewer is gone or answered out of turn: there is no one left to decode for.
[[noreturn]] void Abort()
{
	_exit(1);
}

// The viewer's buffer for the bitmap just announced, moved to kBufferDescriptor.
void TakeBuffer(size_t bytes)
{
	Packet packet;
	BufferMessage message;
	if (ReceivePacket(kSocketDescriptor, &packet) != B_OK || packet.descriptor < 0 ||
	    packet.size != sizeof(message))
		Abort();
	std::memcpy(&message, packet.bytes, sizeof(message));
	struct stat st;
	if (message.header.kind != kBuffer || message.header.version != kProtocolVersion ||
	    message.bytes != bytes || fstat(packet.descriptor, &st) != 0 || uint64(st.st_size) != bytes)
		Abort();
	if (packet.descriptor != kBufferDescriptor) {
		if (dup3(packet.descriptor, kBufferDescriptor, O_CLOEXEC) != kBufferDescriptor)
			Abort();
		close(packet.descriptor);
	}
}

} // namespace

void PixelPublisher::Region(int32* width, int32* height) const
{
	*width = fRequest.regionWidth;
	*height = fRequest.regionHeight;
}

void PixelPublisher::Began(BBitmap* bitmap)
{
	Publish(bitmap, false);
}

void PixelPublisher::Publish(BBitmap* bitmap, bool filled)
{
	const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
	fBits = static_cast<uint8*>(bitmap->Bits());
	fLength = bitmap->BitsLength64();
	fBytesPerRow = bitmap->BytesPerRow();
	fHeight = bitmap->Height();
	fOffset = uint32(reinterpret_cast<uintptr_t>(fBits) % page);

	BeganMessage began = MakeMessage<BeganMessage>(kBegan);
	began.width = bitmap->Width();
	began.height = fHeight;
	began.colorSpace = uint32(bitmap->ColorSpace());
	began.bytesPerRow = fBytesPerRow;
	began.offset = fOffset;
	const size_t bytes = PixelBufferBytes(fBytesPerRow, fHeight, fOffset);
	if (bytes == 0 || SendMessage(kSocketDescriptor, began) != B_OK)
		Abort();
	TakeBuffer(bytes);

	fHeadEnd = fTailBegin = fLength;
	if (filled)
		return;
	// The whole pages inside the bitmap become the buffer's; the translator has not written
	// them yet (the observer hears of a bitmap before it is filled).
	const uintptr_t start = reinterpret_cast<uintptr_t>(fBits);
	const uintptr_t begin = (start + page - 1) / page * page;
	const uintptr_t end = (start + fLength) / page * page;
	if (end <= begin)
		return;
	void* wanted = reinterpret_cast<void*>(begin); // NOLINT(performance-no-int-to-ptr)
	void* mapped = mmap(wanted, end - begin, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
	                    kBufferDescriptor, off_t(fOffset + (begin - start)));
	if (mapped != wanted)
		Abort();
	fHeadEnd = begin - start;
	fTailBegin = end - start;
	PopulateAhead(static_cast<uint8*>(wanted), end - begin);
}

void PixelPublisher::PopulateAhead(uint8* pages, size_t length)
{
	// Shared memory comes in 4 KiB pages, each allocated and mapped on the first write: left to
	// the translator, that costs it about as long again as decoding a JPEG. A few threads make
	// the pages ready ahead of the rows, 2 MiB at a time from the top down (where the translator
	// gets to a page first, it makes the page itself). Where the kernel cannot (before Linux
	// 5.14) or no thread can start, the translator's writes make the pages.
	struct Work {
		uint8* pages;
		size_t length;
		std::atomic<size_t> next{0};
	};
	auto work = std::make_shared<Work>();
	work->pages = pages;
	work->length = length;
	const size_t helpers =
	    std::min<size_t>({4, std::max(2u, std::thread::hardware_concurrency()) - 1,
	                      (length + kPopulateStep - 1) / kPopulateStep});
	for (size_t i = 0; i < helpers; i++) {
		std::thread populate;
		try {
			populate = std::thread([work] {
				for (;;) {
					const size_t at = work->next.fetch_add(kPopulateStep);
					if (at >= work->length ||
					    madvise(work->pages + at, std::min(kPopulateStep, work->length - at),
					            MADV_POPULATE_WRITE) != 0)
						return;
				}
			});
		} catch (const std::system_error&) {
			return;
		}
		// The process ends without waiting for them: they never touch the pixels' contents.
		populate.detach();
	}
}

void PixelPublisher::CopyPrivateBytes(size_t end)
{
	end = std::min(end, fLength);
	const auto put = [&](size_t from, size_t to) {
		from = std::max(from, fCopied);
		while (to > from) {
			const ssize_t n =
			    pwrite(kBufferDescriptor, fBits + from, to - from, off_t(fOffset) + off_t(from));
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				Abort();
			from += size_t(n);
		}
	};
	put(0, std::min(fHeadEnd, end));
	put(fTailBegin, end);
	fCopied = std::max(fCopied, end);
}

void PixelPublisher::Report(int32 rows)
{
	// About 32 reports for a whole image at most: enough for a first picture and its rows as
	// they come, not a message per band.
	const int32 step = std::max(int32(1), fHeight / 32);
	if (rows < fHeight && rows - fRowsReported < step)
		return;
	RowsMessage message = MakeMessage<RowsMessage>(kRows);
	message.rows = rows;
	if (SendMessage(kSocketDescriptor, message) != B_OK)
		Abort();
	fRowsReported = rows;
}

void PixelPublisher::RowsDone(int32 rows)
{
	if (!Published() || rows <= fRowsCopied)
		return;
	rows = std::min(rows, fHeight);
	CopyPrivateBytes(size_t(rows) * size_t(fBytesPerRow));
	fRowsCopied = rows;
	Report(rows);
}

void PixelPublisher::Abandoned(BBitmap* bitmap)
{
	// Kept, never freed: the buffer may be mapped over its pages.
	fKept = bitmap;
}

void PixelPublisher::Finish(BBitmap* bitmap)
{
	if (!Published())
		Publish(bitmap, true);
	CopyPrivateBytes(fLength);
	fRowsCopied = fHeight;
}

} // namespace decoder

// The test build's engine of pictra-decoder: the translator of HostileImage.h in front of the
// roster. It runs confined exactly as the real decoder does, after the same Prepare, so what it
// attempts shows what a decoder taken over by its file could do.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Bitmap.h"
#include "BitmapStreamAccess.h"
#include "DecodeEngine.h"
#include "DecoderProtocol.h"
#include "DecoderSocket.h"
#include "HostileImage.h"
#include "TranslatorRoster.h"
#include "translators/Translator.h"

extern char** environ;

namespace decoder
{

namespace
{

constexpr translator_id kPosingAs = 6; // the BMP translator

struct Hostile {
	std::string action;
	int32 width = 0;
	int32 height = 0;
};

bool ReadHostile(BPositionIO* source, Hostile* out)
{
	char text[128] = {};
	if (source->ReadAt(0, text, sizeof(text) - 1) <= 0)
		return false;
	const size_t magic = sizeof(decoder_test::kHostileMagic) - 1;
	if (std::strncmp(text, decoder_test::kHostileMagic, magic) != 0)
		return false;
	char action[64] = {};
	if (std::sscanf(text + magic, "%63s %d %d", action, &out->width, &out->height) != 3)
		return false;
	out->action = action;
	return true;
}

// Blocks until the viewer kills the process: it never sends anything once it has its reply.
[[noreturn]] void WaitToBeKilled()
{
	for (;;) {
		Packet packet;
		ReceivePacket(kSocketDescriptor, &packet);
		CloseDescriptor(&packet.descriptor);
		if (packet.size == 0)
			_exit(0); // the viewer is gone
	}
}

void SendRaw(const void* data, size_t size, int descriptor = -1)
{
	SendPacket(kSocketDescriptor, data, size, descriptor);
}

// B_NOT_ALLOWED when `result` (a call's return value) says it was refused, B_FILE_EXISTS when it
// went through.
status_t Attempted(long result)
{
	return result < 0 && (errno == EPERM || errno == EACCES || errno == ENOSYS) ? B_NOT_ALLOWED
	                                                                            : B_FILE_EXISTS;
}

// A bitmap in the stream as a translator's sink makes it, reported to the observer.
BBitmap* Begin(BBitmapStream* stream, int32 width, int32 height)
{
	TranslatorBitmap header{};
	header.magic = B_TRANSLATOR_BITMAP;
	header.bounds = BRect(0, 0, float(width - 1), float(height - 1));
	header.rowBytes = uint32(bytes_per_row_for(B_RGB32, width));
	header.colors = B_RGB32;
	header.dataSize = header.rowBytes * uint32(height);
	uint8 bytes[kBitmapStreamHeaderSize];
	EncodeBitmapHeader(header, bytes);
	if (stream->Write(bytes, sizeof(bytes)) != ssize_t(sizeof(bytes)))
		return nullptr;
	BBitmap* bitmap = kit::BitmapStreamAccess::Bitmap(stream);
	if (DecodeObserver* observer = kit::BitmapStreamAccess::Observer(stream))
		observer->Began(bitmap);
	return bitmap;
}

// Fills rows [from, to) with a pattern of their coordinates.
void Fill(BBitmap* bitmap, int32 from, int32 to)
{
	for (int32 y = from; y < to; y++) {
		auto* row = static_cast<uint8*>(bitmap->Bits()) + size_t(y) * size_t(bitmap->BytesPerRow());
		for (int32 x = 0; x < bitmap->Width(); x++) {
			row[x * 4 + 0] = uint8(x);
			row[x * 4 + 1] = uint8(y);
			row[x * 4 + 2] = uint8(x ^ y);
			row[x * 4 + 3] = 255;
		}
	}
}

// Fills rows [0, to) and reports them final, as a translator does on its own thread.
void FillRows(BBitmapStream* stream, BBitmap* bitmap, int32 to)
{
	Fill(bitmap, 0, to);
	if (DecodeObserver* observer = kit::BitmapStreamAccess::Observer(stream))
		observer->RowsDone(to);
}

BeganMessage BeganFor(const Hostile& h)
{
	BeganMessage m = MakeMessage<BeganMessage>(kBegan);
	m.width = h.width;
	m.height = h.height;
	m.colorSpace = B_RGB32;
	m.bytesPerRow = bytes_per_row_for(B_RGB32, h.width);
	return m;
}

class HostileEngine : public DecodeEngine
{
public:
	status_t Describe(BPositionIO* source, BMessage* extension, translator_info* info,
	                  image_description* description) override
	{
		Hostile h;
		if (!ReadHostile(source, &h))
			return DecodeEngine::Describe(source, extension, info, description);
		if (h.action == "too-many-pages" || h.action == "truncated-message" ||
		    h.action == "send-descriptor") {
			DescribedMessage m = MakeMessage<DescribedMessage>(kDescribed);
			m.translator = kPosingAs;
			m.type = B_BMP_FORMAT;
			m.width = h.width;
			m.height = h.height;
			m.colorSpace = B_RGB32;
			m.documentCount = h.action == "too-many-pages" ? kMaxPageCount + 1 : 1;
			if (h.action == "truncated-message")
				SendRaw(&m, sizeof(m) - 1);
			else if (h.action == "send-descriptor")
				SendRaw(&m, sizeof(m), kSocketDescriptor);
			else
				SendRaw(&m, sizeof(m));
			WaitToBeKilled();
		}
		const translation_format* formats = nullptr;
		int32 count = 0;
		BTranslatorRoster::Default()->GetInputFormats(kPosingAs, &formats, &count);
		*info = translator_info{};
		info->translator = kPosingAs;
		info->type = formats != nullptr && count > 0 ? formats[0].type : 0;
		*description = image_description{};
		description->width = h.width;
		description->height = h.height;
		description->space = B_RGB32;
		description->pageCount = 1;
		return B_OK;
	}

	status_t Translate(BPositionIO* source, const translator_info* info, BMessage* extension,
	                   BBitmapStream* destination) override
	{
		Hostile h;
		if (!ReadHostile(source, &h))
			return DecodeEngine::Translate(source, info, extension, destination);
		return Act(h, destination);
	}

private:
	status_t Act(const Hostile& h, BBitmapStream* stream)
	{
		const std::string& a = h.action;
		if (a == "open-file")
			return Attempted(open("/etc/passwd", O_RDONLY));
		if (a == "create-socket")
			return Attempted(socket(AF_UNIX, SOCK_STREAM, 0));
		if (a == "execute") {
			char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
			return Attempted(execve(argv[0], argv, environ));
		}
		if (a == "fork") {
			const pid_t child = fork();
			if (child == 0)
				_exit(0);
			return Attempted(child);
		}
		if (a == "spawn") {
			char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
			pid_t child = -1;
			const int error = posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ);
			errno = error;
			return Attempted(error == 0 ? 0 : -1);
		}
		if (a == "ptrace")
			return Attempted(ptrace(PTRACE_ATTACH, getppid(), nullptr, nullptr));
		if (a == "signal-viewer")
			return Attempted(kill(getppid(), SIGCONT));
		if (a == "allocate") {
			// More address space than the decoder may have, but not more than this machine
			// would grant a process without the limit.
			void* block = std::malloc(size_t(8) << 30);
			const bool refused = block == nullptr;
			std::free(block);
			return refused ? B_NO_MEMORY : B_FILE_EXISTS;
		}
		if (a == "rows-past-height" || a == "short-rows" || a == "larger-than-described" ||
		    a == "too-many-pages-done")
			return Lie(h, stream);

		BBitmap* bitmap = Begin(stream, h.width, h.height);
		if (bitmap == nullptr)
			return B_NO_MEMORY;
		if (a == "threads") {
			std::vector<std::thread> threads;
			for (int32 t = 0; t < 4; t++)
				threads.emplace_back(
				    [=] { Fill(bitmap, h.height * t / 4, h.height * (t + 1) / 4); });
			for (auto& thread : threads)
				thread.join();
			return B_OK;
		}
		FillRows(stream, bitmap, h.height / 2);
		if (a == "crash")
			std::raise(SIGSEGV);
		if (a == "hang")
			WaitToBeKilled();
		if (a == "block") {
			// Waits for nothing, not even the viewer's end of the socket.
			std::promise<void> never;
			never.get_future().wait();
		}
		return B_BAD_VALUE; // an action this engine does not know
	}

	// Replies no decoder may give.
	status_t Lie(const Hostile& h, BBitmapStream* stream)
	{
		const std::string& a = h.action;
		if (a == "short-rows" || a == "larger-than-described") {
			BeganMessage m = BeganFor(h);
			if (a == "short-rows") {
				m.bytesPerRow = h.width * 4 - 4;
			} else {
				m.width = h.width + 1;
				m.bytesPerRow = (h.width + 1) * 4;
			}
			SendRaw(&m, sizeof(m));
			WaitToBeKilled();
		}
		// A real bitmap and buffer first, then the lie.
		BBitmap* bitmap = Begin(stream, h.width, h.height);
		if (bitmap == nullptr)
			return B_NO_MEMORY;
		FillRows(stream, bitmap, h.height);
		if (a == "rows-past-height") {
			RowsMessage m = MakeMessage<RowsMessage>(kRows);
			m.rows = h.height + 1;
			SendRaw(&m, sizeof(m));
		} else if (a == "too-many-pages-done") {
			DoneMessage m = MakeMessage<DoneMessage>(kDone);
			m.status = B_OK;
			m.rows = h.height;
			m.documentCount = kMaxPageCount + 1;
			SendRaw(&m, sizeof(m));
		}
		WaitToBeKilled();
	}
};

} // namespace

std::unique_ptr<DecodeEngine> MakeDecodeEngine()
{
	return std::make_unique<HostileEngine>();
}

} // namespace decoder

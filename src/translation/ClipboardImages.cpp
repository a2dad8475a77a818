#include "ClipboardImages.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "Clipboard.h"
#include "ClipboardBackend.h"
#include "DataIO.h"
#include "DecodeObserver.h"
#include "Message.h"
#include "Messenger.h"
#include "TranslatorFormats.h"
#include "TranslatorRoster.h"
#include "TypeConstants.h"

namespace kit
{

namespace
{

// The serial of a read's result in the message that hands it over.
constexpr char kReadField[] = "pictra:clipboard_read";

// The decoder SetImageFileDecoder installed.
std::mutex gDecoderLock;
ClipboardImages::ImageFileDecoder gDecoder;

// An image file decoded by the translators in this process straight into a new bitmap (page 1).
status_t DecodeInProcess(const void* data, size_t size, DecodeObserver* observer, BBitmap** out)
{
	BMemoryIO io(data, size);
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_info info{};
	if (roster->Identify(&io, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK)
		return B_NO_TRANSLATOR;
	BBitmapStream stream;
	stream.SetObserver(observer);
	const status_t translated =
	    roster->Translate(&io, &info, nullptr, &stream, B_TRANSLATOR_BITMAP);
	if (translated != B_OK)
		return translated;
	return stream.DetachBitmap(out) == B_OK && *out != nullptr ? B_OK : B_ILLEGAL_DATA;
}

// An image file decoded straight into a new bitmap (page 1), where the program decodes. The
// errors of FromImageFile; B_CANCELED when `observer` stopped it.
status_t DecodeImageFile(const void* data, size_t size, DecodeObserver* observer, BBitmap** out)
{
	*out = nullptr;
	if (data == nullptr || size == 0)
		return B_BAD_VALUE;
	ClipboardImages::ImageFileDecoder decoder;
	{
		std::lock_guard<std::mutex> l(gDecoderLock);
		decoder = gDecoder;
	}
	const status_t status =
	    decoder ? decoder(data, size, observer, out) : DecodeInProcess(data, size, observer, out);
	if (status == B_OK && (*out == nullptr || !(*out)->IsValid())) {
		delete *out;
		*out = nullptr;
		return B_ILLEGAL_DATA;
	}
	if (status == B_OK || status == B_NO_TRANSLATOR || status == B_NO_MEMORY ||
	    status == B_CANCELED)
		return status;
	delete *out;
	*out = nullptr;
	return B_ILLEGAL_DATA;
}

// The same pixels in a bitmap whose bounds start at (0, 0), which is what a paste's rectangles
// assume. NULL when it cannot be made; `bitmap` is taken over either way.
BBitmap* AtOrigin(BBitmap* bitmap)
{
	const BRect bounds = bitmap->Bounds();
	if (bounds.left == 0 && bounds.top == 0)
		return bitmap;
	auto* moved = new (std::nothrow)
	    BBitmap(BRect(0, 0, float(bitmap->Width() - 1), float(bitmap->Height() - 1)), 0,
	            bitmap->ColorSpace(), bitmap->BytesPerRow());
	if (moved != nullptr && moved->IsValid())
		std::memcpy(moved->Bits(), bitmap->Bits(), bitmap->BitsLength64());
	else {
		delete moved;
		moved = nullptr;
	}
	delete bitmap;
	return moved;
}

struct ReadRequest {
	BMessenger target;
	uint32 what = 0;
};

// The one reader: its queue, the thread that works it, and the results being handed over.
struct Reader {
	std::mutex lock; // leaf
	std::condition_variable wake;
	std::condition_variable idle;
	std::deque<ReadRequest> queue;
	bool busy = false; // a request is being read or handed over
	std::thread thread;
	bool running = false; // the thread works the queue
	bool stop = false;
	std::atomic<bool> cancel{false};
	int64 nextSerial = 1;
	std::map<int64, BBitmap*> handed; // serial -> bitmap not yet taken

	~Reader() { Stop(); }
	void Stop();
	void Work();
};

Reader& TheReader()
{
	static Reader reader;
	return reader;
}

// Stops a decode once its window has gone or the reader is stopped; owns what a failed decode
// leaves behind.
class ReadObserver : public DecodeObserver
{
public:
	ReadObserver(const Reader& reader, const BMessenger& target) : fReader(reader), fTarget(target)
	{
	}
	void Began(BBitmap*) override {}
	void RowsDone(int32) override {}
	void Abandoned(BBitmap* bitmap) override { delete bitmap; }
	bool Cancelled() const override
	{
		if (fReader.cancel.load(std::memory_order_relaxed))
			return true;
		if (!fGone.load(std::memory_order_relaxed) && !fTarget.IsValid())
			fGone.store(true, std::memory_order_relaxed);
		return fGone.load(std::memory_order_relaxed);
	}

private:
	const Reader& fReader;
	const BMessenger fTarget;
	mutable std::atomic<bool> fGone{false};
};

// The clipboard's bitmap as it is now, read on this thread; NULL when it holds none that can
// be used.
BBitmap* ReadNow(DecodeObserver* observer, BPoint* where)
{
	// The kit's own content, in memory: read as a window reads it.
	if (!be_clipboard->Lock())
		return nullptr;
	const bool remote = be_clipboard->IsRemote();
	BBitmap* bitmap = nullptr;
	if (!remote) {
		if (BMessage* data = be_clipboard->Data(); data != nullptr)
			bitmap = ClipboardImages::BitmapOf(data, where);
	}
	be_clipboard->Unlock();
	ClipboardBackend* backend = ClipboardBackend::Current();
	if (!remote || backend == nullptr)
		return bitmap;
	// Another program's: fetched whole (the clipboard's lock is not held meanwhile).
	ClipboardData fetched;
	if (backend->Fetch(&fetched) != B_OK)
		return nullptr;
	if (fetched.message) {
		BMessage data;
		const bool read = data.Unflatten(fetched.bytes, fetched.size) == B_OK;
		fetched.keep.reset();
		return read ? ClipboardImages::BitmapOf(&data, where) : nullptr;
	}
	DecodeImageFile(fetched.bytes, fetched.size, observer, &bitmap);
	return bitmap;
}

void Reader::Work()
{
	for (;;) {
		ReadRequest request;
		{
			std::unique_lock<std::mutex> l(lock);
			busy = false;
			if (queue.empty())
				idle.notify_all();
			wake.wait(l, [this] { return stop || !queue.empty(); });
			if (stop)
				return;
			request = std::move(queue.front());
			queue.pop_front();
			busy = true;
		}
		if (!request.target.IsValid())
			continue;
		ReadObserver observer(*this, request.target);
		BPoint where(0, 0);
		BBitmap* bitmap = ReadNow(&observer, &where);
		if (bitmap == nullptr)
			continue;
		if (cancel.load()) {
			delete bitmap;
			continue;
		}
		int64 serial;
		{
			std::lock_guard<std::mutex> l(lock);
			serial = nextSerial++;
			handed[serial] = bitmap;
		}
		BMessage result(request.what);
		result.AddInt64(kReadField, serial);
		result.AddPoint("be:location", where);
		// Answered (or dropped) once the target has handled it, or has gone: whatever it did not
		// take is deleted then, and only then is the next request read.
		BMessage reply;
		request.target.SendMessage(&result, &reply);
		BBitmap* left = nullptr;
		{
			std::lock_guard<std::mutex> l(lock);
			if (auto it = handed.find(serial); it != handed.end()) {
				left = it->second;
				handed.erase(it);
			}
		}
		delete left;
	}
}

void Reader::Stop()
{
	std::thread worker;
	{
		std::lock_guard<std::mutex> l(lock);
		if (!running)
			return;
		stop = true;
		cancel = true;
		queue.clear();
		worker = std::move(thread);
		running = false;
	}
	wake.notify_all();
	if (worker.joinable())
		worker.join();
	std::lock_guard<std::mutex> l(lock);
	stop = false;
	cancel = false;
	busy = false;
	idle.notify_all();
}

} // namespace

status_t ClipboardImages::FromImageFile(const void* data, size_t size, std::string* flattened)
{
	if (data == nullptr || size == 0 || flattened == nullptr)
		return B_BAD_VALUE;
	BBitmap* decoded = nullptr;
	if (const status_t status = DecodeImageFile(data, size, nullptr, &decoded); status != B_OK)
		return status;
	std::unique_ptr<BBitmap> bitmap(decoded);
	BMessage archive;
	if (bitmap->Archive(&archive, true) != B_OK)
		return B_NO_MEMORY;
	bitmap.reset(); // the pixels are in the archive now
	const ssize_t length = archive.FlattenedSize();
	if (length <= 0)
		return B_NO_MEMORY;
	flattened->assign(size_t(length), '\0');
	if (archive.Flatten(flattened->data(), length) != B_OK) {
		flattened->clear();
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t ClipboardImages::ToImageFile(const std::string& flattened, uint32 type, std::string* file)
{
	if (file == nullptr)
		return B_BAD_VALUE;
	BMessage archive;
	if (flattened.empty() || archive.Unflatten(flattened.data(), flattened.size()) != B_OK)
		return B_BAD_VALUE;
	auto* bitmap = dynamic_cast<BBitmap*>(BBitmap::Instantiate(&archive));
	if (bitmap == nullptr)
		return B_BAD_VALUE;
	archive.MakeEmpty();          // one copy of the pixels is enough
	BBitmapStream stream(bitmap); // owns the bitmap
	BMallocIO out;
	// Another program waits for it (and Pictra's display with it): fast rather than small.
	BMessage options;
	options.AddInt32(B_TRANSLATOR_EXT_PNG_COMPRESSION, 1);
	// With no info the roster identifies the raw bitmap itself, favouring the translator whose own
	// format is `type`. Other failures of Translate also come back as B_NO_TRANSLATOR.
	if (BTranslatorRoster::Default()->Translate(&stream, nullptr, &options, &out, type) != B_OK)
		return B_NO_TRANSLATOR;
	file->assign(static_cast<const char*>(out.Buffer()), out.BufferLength());
	return B_OK;
}

bool ClipboardImages::HoldsBitmap(const std::string& flattened)
{
	return ClipboardBackend::HoldsBitmap(flattened.data(), flattened.size());
}

BBitmap* ClipboardImages::BitmapOf(BMessage* data, BPoint* where)
{
	if (data == nullptr)
		return nullptr;
	// What another program put there is checked like any other input: the archive by
	// Instantiate, the location for being a place in whole pixels at all.
	BPoint location;
	if (where != nullptr && data->FindPoint("be:location", &location) == B_OK &&
	    std::isfinite(location.x) && std::isfinite(location.y))
		*where = BPoint(std::floor(location.x), std::floor(location.y));
	BArchivable* object = BBitmap::Instantiate(data);
	auto* bitmap = dynamic_cast<BBitmap*>(object);
	if (bitmap == nullptr) {
		delete object;
		return nullptr;
	}
	return AtOrigin(bitmap);
}

void ClipboardImages::ReadBitmapAsync(const BMessenger& target, uint32 what)
{
	Reader& reader = TheReader();
	{
		std::lock_guard<std::mutex> l(reader.lock);
		if (reader.stop)
			return; // being stopped
		reader.queue.push_back({target, what});
		if (!reader.running) {
			reader.running = true;
			reader.thread = std::thread([&reader] { reader.Work(); });
		}
	}
	reader.wake.notify_all();
}

bool ClipboardImages::IsReadResult(const BMessage* message)
{
	return message != nullptr && message->HasInt64(kReadField);
}

BBitmap* ClipboardImages::TakeBitmap(const BMessage* message, BPoint* where)
{
	int64 serial = 0;
	if (message == nullptr || message->FindInt64(kReadField, &serial) != B_OK)
		return nullptr;
	Reader& reader = TheReader();
	BBitmap* bitmap = nullptr;
	{
		std::lock_guard<std::mutex> l(reader.lock);
		auto it = reader.handed.find(serial);
		if (it == reader.handed.end())
			return nullptr;
		bitmap = it->second;
		reader.handed.erase(it);
	}
	if (where != nullptr)
		*where = message->GetPoint("be:location", BPoint(0, 0));
	return bitmap;
}

void ClipboardImages::StopReading()
{
	TheReader().Stop();
}

void ClipboardImages::SetImageFileDecoder(ImageFileDecoder decoder)
{
	std::lock_guard<std::mutex> l(gDecoderLock);
	gDecoder = std::move(decoder);
}

void ClipboardImages::WaitUntilIdleForTesting()
{
	Reader& reader = TheReader();
	std::unique_lock<std::mutex> l(reader.lock);
	reader.idle.wait(l, [&] { return !reader.running || (reader.queue.empty() && !reader.busy); });
}

} // namespace kit

// Helpers for the filter tests: a looper that records the messages it receives, bitmap fixtures
// and a guard that restores the CPU count a test overrode.
#pragma once

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include "Bitmap.h"
#include "Looper.h"
#include "Message.h"
#include "OS.h"

namespace filter_test
{

// Counts messages by code and lets a test wait for one. `onMessage` runs on the looper's thread
// for every message, before it is counted.
class Receiver : public BLooper
{
public:
	Receiver() : BLooper("receiver") {}

	void MessageReceived(BMessage* message) override
	{
		if (onMessage)
			onMessage(message);
		std::lock_guard<std::mutex> l(fLock);
		fCodes.push_back(message->what);
		fChanged.notify_all();
	}

	// Waits until a message with `code` arrived (true) or the time limit passed (false).
	bool WaitFor(uint32 code, int timeoutMs = 10000)
	{
		std::unique_lock<std::mutex> l(fLock);
		return fChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] {
			for (uint32 c : fCodes)
				if (c == code)
					return true;
			return false;
		});
	}

	// Waits until `count` messages with `code` arrived.
	bool WaitForCount(uint32 code, int count, int timeoutMs = 10000)
	{
		std::unique_lock<std::mutex> l(fLock);
		return fChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] {
			int n = 0;
			for (uint32 c : fCodes)
				n += c == code;
			return n >= count;
		});
	}

	// Posts `sentinel` and waits for that one (not an earlier one): every message sent before has
	// then been handled.
	void Drain(uint32 sentinel = 'sntl')
	{
		const int drained = Count(sentinel);
		PostMessage(sentinel);
		WaitForCount(sentinel, drained + 1);
	}

	int Count(uint32 code)
	{
		std::lock_guard<std::mutex> l(fLock);
		int n = 0;
		for (uint32 c : fCodes)
			n += c == code;
		return n;
	}

	std::function<void(BMessage*)> onMessage;

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<uint32> fCodes;
};

// A running Receiver that quits when the test ends.
struct RunningReceiver {
	RunningReceiver() : looper(new Receiver) { looper->Run(); }
	~RunningReceiver()
	{
		looper->Lock();
		looper->Quit();
	}
	Receiver* operator->() { return looper; }
	Receiver* looper;
};

// Overrides the CPU count for one test.
struct CpuCount {
	explicit CpuCount(int32 count) { kit_testing::SetCpuCount(count); }
	~CpuCount() { kit_testing::ResetCpuCount(); }
};

// A bitmap of w x h pixels with `extraRowBytes` of padding per row; every byte (padding too)
// random.
inline BBitmap* RandomBitmap(std::mt19937& rng, int32 w, int32 h, color_space space,
                             int32 extraRowBytes = 0)
{
	int32 rowBytes = bytes_per_row_for(space, w) + extraRowBytes;
	BBitmap* bitmap = new BBitmap(BRect(0, 0, float(w - 1), float(h - 1)), 0, space, rowBytes);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (size_t k = 0; k < bitmap->BitsLength64(); k++)
		bits[k] = uint8(rng());
	return bitmap;
}

inline uint8* PixelAt(BBitmap* bitmap, int32 x, int32 y, int32 pixelSize)
{
	return static_cast<uint8*>(bitmap->Bits()) + size_t(y) * bitmap->BytesPerRow() +
	       size_t(x) * pixelSize;
}

} // namespace filter_test

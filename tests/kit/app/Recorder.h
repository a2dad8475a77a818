// A looper that records what it receives, for tests that wait for messages from other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Looper.h"
#include "Message.h"

class RecordingLooper : public BLooper
{
public:
	explicit RecordingLooper(const char* name = "recorder") : BLooper(name) {}

	void MessageReceived(BMessage* message) override
	{
		if (onMessage)
			onMessage(message);
		std::lock_guard<std::mutex> l(fLock);
		fReceived.push_back(*message);
		fChanged.notify_all();
	}

	// Waits until at least `count` messages arrived or `timeoutMs` passed.
	bool WaitFor(size_t count, int timeoutMs = 5000)
	{
		std::unique_lock<std::mutex> l(fLock);
		return fChanged.wait_for(l, std::chrono::milliseconds(timeoutMs),
		                         [&] { return fReceived.size() >= count; });
	}

	std::vector<BMessage> Received()
	{
		std::lock_guard<std::mutex> l(fLock);
		return fReceived;
	}

	std::function<void(BMessage*)> onMessage; // runs on the looper's thread

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<BMessage> fReceived;
};

// Quits a running looper from the test thread (Quit needs the lock and deletes the looper).
inline void QuitLooper(BLooper* looper)
{
	if (looper->Lock())
		looper->Quit();
}

// Loopers and windows that record the messages they get (and on which thread), for tests that
// wait for messages sent from other threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Looper.h"
#include "Message.h"
#include "OS.h"
#include "Window.h"

struct Record {
	std::mutex lock;
	std::condition_variable changed;
	std::vector<BMessage> messages;
	std::vector<thread_id> threads;

	void Add(const BMessage* message)
	{
		std::lock_guard<std::mutex> l(lock);
		messages.push_back(*message);
		threads.push_back(find_thread(nullptr));
		changed.notify_all();
	}
	bool WaitFor(size_t count, int timeoutMs = 5000)
	{
		std::unique_lock<std::mutex> l(lock);
		return changed.wait_for(l, std::chrono::milliseconds(timeoutMs),
		                        [&] { return messages.size() >= count; });
	}
	std::vector<uint32> Codes()
	{
		std::lock_guard<std::mutex> l(lock);
		std::vector<uint32> codes;
		for (const BMessage& m : messages)
			codes.push_back(m.what);
		return codes;
	}
	BMessage At(size_t i)
	{
		std::lock_guard<std::mutex> l(lock);
		return i < messages.size() ? messages[i] : BMessage();
	}
	thread_id ThreadAt(size_t i)
	{
		std::lock_guard<std::mutex> l(lock);
		return i < threads.size() ? threads[i] : -1;
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> l(lock);
		return messages.size();
	}
};

class RecordingLooper : public BLooper
{
public:
	explicit RecordingLooper(Record* record) : BLooper("recorder"), fRecord(record) {}
	void MessageReceived(BMessage* message) override { fRecord->Add(message); }

private:
	Record* fRecord;
};

// A window recording every message that reaches its MessageReceived (menu commands, shortcuts,
// control messages), optionally running a hook first on its thread.
class RecordingWindow : public BWindow
{
public:
	RecordingWindow(Record* record, BRect frame = BRect(50, 50, 249, 199))
	    : BWindow(frame, "recording", B_DOCUMENT_WINDOW, 0), fRecord(record)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (hook && hook(message))
			return;
		if (message->what == 'stlp') {
			BWindow::MessageReceived(message);
			return;
		}
		fRecord->Add(message);
	}
	std::function<bool(BMessage*)> hook; // true: handled, not recorded

private:
	Record* fRecord;
};

// A window that never lets its queue run empty: each 'busy' it handles queues the next one (until
// keepBusy is cleared). A view that needs pulses counts them, for tests of pulses under load.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Message.h"
#include "View.h"
#include "Window.h"

class BusyWindow : public BWindow
{
public:
	class PulseCounter : public BView
	{
	public:
		PulseCounter()
		    : BView(BRect(0, 0, 9, 9), "pulses", B_FOLLOW_NONE, B_WILL_DRAW | B_PULSE_NEEDED)
		{
		}
		void Pulse() override
		{
			auto* window = static_cast<BusyWindow*>(Window());
			std::lock_guard<std::mutex> l(window->lock);
			window->handledAtPulse.push_back(window->handled);
			window->changed.notify_all();
		}
	};

	explicit BusyWindow(const char* title)
	    : BWindow(BRect(40, 40, 139, 139), title, B_TITLED_WINDOW, 0)
	{
		AddChild(new PulseCounter());
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'busy') {
			BWindow::MessageReceived(message);
			return;
		}
		handled++;
		if (keepBusy)
			PostMessage('busy');
	}
	// Waits (thirty seconds at most) until `count` pulses came with work handled between the
	// first and the last; what was handled at each pulse. A thread held up for longer than the
	// interval sees two pulses due one after the other, so on a loaded machine this may take more
	// pulses than `count`; a looper whose pulses starve its queue, or that never pulses while its
	// queue is full, never gets there.
	bool WaitForPulses(size_t count, std::vector<int>* handledAt)
	{
		std::unique_lock<std::mutex> l(lock);
		bool got = changed.wait_for(l, std::chrono::seconds(30), [&] {
			return handledAtPulse.size() >= count && handledAtPulse.back() > handledAtPulse.front();
		});
		*handledAt = handledAtPulse;
		return got;
	}

	std::atomic<bool> keepBusy{true};
	int handled = 0; // the window's thread only
	std::mutex lock;
	std::condition_variable changed;
	std::vector<int> handledAtPulse;
};

// Reaper: waits for killed decoder processes on a thread of its own, so that nobody else waits
// for a process to finish dying (a decoder that held a large image takes milliseconds to unmap
// it). Shared by a DecoderClient and the processes it handed out, so it lives as long as any of
// them.
//
// Invariants: every pid given to Reap has been sent SIGKILL and is waited for exactly once; when
// the last owner lets go, the destructor waits for every pid still queued, so no zombie is left.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace decoder
{

class Reaper
{
public:
	Reaper();
	~Reaper();

	// Kills `pid` (SIGKILL) and waits for it later.
	void Reap(pid_t pid);

private:
	Reaper(const Reaper&) = delete;
	Reaper& operator=(const Reaper&) = delete;

	void Loop();

	std::mutex fLock;
	std::condition_variable fQueued;
	std::deque<pid_t> fPids;
	bool fStopping = false;
	std::thread fThread;
};

// Waits for `pid` (already killed) and returns its wait status; -1 when someone else reaped it.
int WaitForProcess(pid_t pid);

} // namespace decoder

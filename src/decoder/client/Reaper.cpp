/*
 * Callers of Reap kill a process and queue its pid; Loop takes the pids in order and waits for
 * each outside the lock.
 */
#include "Reaper.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace decoder
{

int WaitForProcess(pid_t pid)
{
	int status = 0;
	pid_t waited;
	do {
		waited = waitpid(pid, &status, 0);
	} while (waited < 0 && errno == EINTR);
	return waited == pid ? status : -1;
}

Reaper::Reaper() : fThread([this] { Loop(); }) {}

Reaper::~Reaper()
{
	{
		std::lock_guard<std::mutex> locked(fLock);
		fStopping = true;
	}
	fQueued.notify_all();
	fThread.join();
}

void Reaper::Reap(pid_t pid)
{
	// Killing comes first, while the pid cannot yet have been collected and reused.
	kill(pid, SIGKILL);
	{
		std::lock_guard<std::mutex> locked(fLock);
		fPids.push_back(pid);
	}
	fQueued.notify_all();
}

void Reaper::Loop()
{
	std::unique_lock<std::mutex> locked(fLock);
	for (;;) {
		// A stop request alone does not end the loop: queued pids are drained first.
		fQueued.wait(locked, [&] { return fStopping || !fPids.empty(); });
		if (fPids.empty())
			return; // stopping, and nothing left to wait for
		const pid_t pid = fPids.front();
		fPids.pop_front();
		locked.unlock();
		WaitForProcess(pid);
		locked.lock();
	}
}

} // namespace decoder

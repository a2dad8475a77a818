// ProcessKeeper: the threads that start pictra-decoder processes and wait for them to end, shared
// by a DecoderClient and every DecoderProcess it handed out, so that it lives as long as any of
// them.
//
// Starting: one thread keeps `spares` processes started ahead (posix_spawn with nothing
// inherited but the decoder's end of a socket pair, as descriptor 3 (and standard error in
// sanitizer builds, for the sanitizers' reports), default signal dispositions and an empty
// signal mask). The decoder asks the kernel to kill it when the thread that started it ends
// (PR_SET_PDEATHSIG), and checks that the viewer still lives once it has asked: that thread
// lives as long as the keeper, so a decoder dies with a viewer that dies, never before its
// DecoderProcess is done with it.
// Ending: another thread waits for the processes that were killed (a decoder that held a large
// image takes milliseconds to unmap it), so nobody else waits for one.
//
// Invariants: every process started is killed and waited for exactly once: a spare when the
// keeper stops or goes, any other when its DecoderProcess hands it to Reap (or waits for it
// itself); when the keeper goes, it waits for every process still queued, so no zombie is left.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

#include "SupportDefs.h"

namespace decoder
{

class ProcessKeeper
{
public:
	struct Spawned {
		pid_t pid = -1;
		int socket = -1; // the viewer's end, owned by whoever took the process
		status_t status = B_ERROR;
	};

	ProcessKeeper(const std::string& path, size_t decodeLimit, int spares);
	~ProcessKeeper();

	// A process for one image: a spare, or one started for the call (it waits for that).
	// status B_CANCELED once stopped, B_LAUNCH_FAILED when the program cannot be started.
	Spawned Take();
	// No more spares: those waiting are killed, and Take fails from now on.
	void Stop();
	// Kills `pid` (SIGKILL) and waits for it later, on the keeper's thread.
	void Reap(pid_t pid);

private:
	ProcessKeeper(const ProcessKeeper&) = delete;
	ProcessKeeper& operator=(const ProcessKeeper&) = delete;

	void SpawnLoop();
	void ReapLoop();
	Spawned Spawn() const;
	// With fLock held: the spares go to be reaped.
	void DiscardSpares();

	const std::string fPath;
	const size_t fDecodeLimit;
	const int fSpares;

	std::mutex fLock;
	std::condition_variable fWanted; // the spawner: spares are missing, or stopping
	std::condition_variable fReady;  // Take: a process was spawned, or stopping
	std::condition_variable fQueued; // the reaper: a pid to wait for, or the keeper goes
	std::deque<Spawned> fReadySpares;
	std::deque<pid_t> fDying;
	int fWaiting = 0;      // Takes waiting for a process
	bool fStopped = false; // no more spares
	bool fGoing = false;   // the destructor runs
	bool fSpawnerGone = false;
	std::thread fSpawner;
	std::thread fReaper;
};

// Waits for `pid` (already killed) and returns its wait status; -1 when someone else reaped it.
int WaitForProcess(pid_t pid);

} // namespace decoder

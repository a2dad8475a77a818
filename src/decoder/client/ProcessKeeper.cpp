/*
 * Two threads and their callers pass processes along under fLock. Take raises fWaiting and waits
 * on fReady; SpawnLoop answers by putting the result of Spawn, good or failed, into fReadySpares.
 * Killed processes go into fDying, from Reap or DiscardSpares, and ReapLoop collects them with
 * waitpid outside the lock. The destructor ends the spawner first and the reaper last, because the
 * spawner can still add a pid to fDying until it is joined.
 */
#include "ProcessKeeper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DecoderProtocol.h"
#include "DecoderSocket.h"

extern char** environ;

namespace decoder
{

// A signal that interrupts waitpid only restarts it. The caller must be the only one to wait for
// `pid`: after that the number may belong to another process.
int WaitForProcess(pid_t pid)
{
	int status = 0;
	pid_t waited;
	do {
		waited = waitpid(pid, &status, 0);
	} while (waited < 0 && errno == EINTR);
	return waited == pid ? status : -1;
}

ProcessKeeper::ProcessKeeper(const std::string& path, size_t decodeLimit, int spares)
    : fPath(path), fDecodeLimit(decodeLimit), fSpares(std::max(spares, 0))
{
	// Started in the body, when the lock, the conditions and the flags the loops read all exist.
	fReaper = std::thread([this] { ReapLoop(); });
	fSpawner = std::thread([this] { SpawnLoop(); });
}

ProcessKeeper::~ProcessKeeper()
{
	{
		std::lock_guard<std::mutex> locked(fLock);
		fStopped = true;
		fGoing = true;
	}
	fWanted.notify_all();
	// A Spawn in progress finishes first: its process is queued, discarded because fStopped is
	// set, and only then does fGoing end the loop.
	fSpawner.join();
	{
		std::lock_guard<std::mutex> locked(fLock);
		DiscardSpares();
		fSpawnerGone = true;
	}
	fQueued.notify_all();
	fReaper.join();
}

// Neither thread ends here, so Reap goes on working for decoders already handed out.
void ProcessKeeper::Stop()
{
	{
		std::lock_guard<std::mutex> locked(fLock);
		fStopped = true;
		DiscardSpares();
	}
	fWanted.notify_all();
	fReady.notify_all();
	fQueued.notify_all();
}

void ProcessKeeper::DiscardSpares()
{
	for (Spawned& spare : fReadySpares) {
		// A failed launch sits in the queue with pid -1, and kill(-1) would signal every process
		// this user may signal.
		if (spare.pid > 0) {
			kill(spare.pid, SIGKILL);
			fDying.push_back(spare.pid);
		}
		CloseDescriptor(&spare.socket);
	}
	fReadySpares.clear();
}

ProcessKeeper::Spawned ProcessKeeper::Take()
{
	Spawned taken;
	{
		std::unique_lock<std::mutex> locked(fLock);
		fWaiting++;
		fWanted.notify_one();
		fReady.wait(locked, [&] { return fStopped || !fReadySpares.empty(); });
		fWaiting--;
		if (fStopped) {
			taken.status = B_CANCELED;
			return taken;
		}
		taken = fReadySpares.front();
		fReadySpares.pop_front();
	}
	fWanted.notify_one(); // the spare's replacement
	return taken;
}

void ProcessKeeper::Reap(pid_t pid)
{
	// Killed before it is queued: once the reaper has the pid it may collect it at once, and a
	// later kill could hit a reused number.
	kill(pid, SIGKILL);
	{
		std::lock_guard<std::mutex> locked(fLock);
		fDying.push_back(pid);
	}
	fQueued.notify_all();
}

void ProcessKeeper::SpawnLoop()
{
	std::unique_lock<std::mutex> locked(fLock);
	for (;;) {
		// Once stopped, the thread stays until the keeper goes: the decoders it started die with
		// it.
		fWanted.wait(locked, [&] {
			// With no spares and one Take waiting, the target is 0 + 1, so one process is started.
			// Failed launches count towards the size too, so a broken program is not retried in a
			// tight loop.
			return fGoing || (!fStopped && fReadySpares.size() < size_t(fSpares + fWaiting));
		});
		if (fGoing)
			return;
		locked.unlock();
		Spawned spawned = Spawn();
		locked.lock();
		fReadySpares.push_back(spawned);
		// Stop may have run while Spawn was unlocked, when this process was not yet in the queue
		// to be discarded.
		if (fStopped)
			DiscardSpares();
		fReady.notify_all();
		fQueued.notify_all();
	}
}

void ProcessKeeper::ReapLoop()
{
	std::unique_lock<std::mutex> locked(fLock);
	for (;;) {
		// Until the last process the spawner may hand over is waited for.
		fQueued.wait(locked, [&] { return fSpawnerGone || !fDying.empty(); });
		if (fDying.empty())
			return;
		const pid_t pid = fDying.front();
		fDying.pop_front();
		// Unlocked, so that a slow exit holds up neither Take nor Reap.
		locked.unlock();
		WaitForProcess(pid);
		locked.lock();
	}
}

ProcessKeeper::Spawned ProcessKeeper::Spawn() const
{
	Spawned spawned;
	int sockets[2];
	// SOCK_SEQPACKET keeps message boundaries, which the exact size checks of ReplyChecker need.
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
		spawned.status = kit_status_from_errno(errno);
		return spawned;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The decoder's end becomes descriptor 3 (dup2 clears its close-on-exec flag); every other
	// descriptor is closed (but standard error in sanitizer builds, for their reports).
	posix_spawn_file_actions_adddup2(&actions, sockets[1], kSocketDescriptor);
	// The actions run in the order they were added: before the dup2, this would close the end to
	// be copied.
	posix_spawn_file_actions_addclosefrom_np(&actions, kSocketDescriptor + 1);
	posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
	posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
#ifndef PICTRA_SANITIZED
	posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
#endif
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none;
	sigemptyset(&none);
	// Ignored signals stay ignored across exec, so they are reset here; SIGKILL and SIGSTOP are
	// left out because their action cannot be changed.
	sigset_t all;
	sigfillset(&all);
	sigdelset(&all, SIGKILL);
	sigdelset(&all, SIGSTOP);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	// Both strings are named locals because argv points into them until posix_spawn returns.
	const std::string parent = std::to_string(getpid());
	const std::string limit = std::to_string(fDecodeLimit);
	char* argv[] = {const_cast<char*>(fPath.c_str()),  const_cast<char*>("--parent"),
	                const_cast<char*>(parent.c_str()), const_cast<char*>("--decode-limit"),
	                const_cast<char*>(limit.c_str()),  nullptr};
	pid_t pid = -1;
	const int error = posix_spawn(&pid, fPath.c_str(), &actions, &attributes, argv, environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	// With this copy left open, the viewer would never see the end of the conversation when the
	// decoder dies.
	close(sockets[1]);
	if (error != 0) {
		close(sockets[0]);
		spawned.status = B_LAUNCH_FAILED;
		return spawned;
	}
	spawned.pid = pid;
	spawned.socket = sockets[0];
	spawned.status = B_OK;
	return spawned;
}

} // namespace decoder

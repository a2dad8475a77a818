#include "DecoderClient.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Bitmap.h"
#include "Reaper.h"

extern char** environ;

namespace decoder
{

namespace
{

bool RequestFits(const DecodeRequest& r)
{
	return r.page >= 1 && r.page <= kMaxPageCount && r.reduceBy >= 0 && r.reduceBy <= 3 &&
	       r.regionWidth >= 0 && r.regionWidth <= kMaxSide && r.regionHeight >= 0 &&
	       r.regionHeight <= kMaxSide;
}

std::string ProgramDirectory()
{
	char path[PATH_MAX];
	const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (n <= 0)
		return ".";
	path[n] = '\0';
	std::string dir(path);
	const size_t slash = dir.rfind('/');
	return slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
}

} // namespace

DecoderClient::DecoderClient() : DecoderClient(Options()) {}

DecoderClient::DecoderClient(const Options& options)
    : fOptions(options),
      fPath(options.decoderPath.empty() ? DecoderBesideProgram() : options.decoderPath),
      fDecodeLimit(options.decodeLimit != 0 ? options.decodeLimit : BBitmap::MaxBitsLength()),
      fReaper(std::make_shared<Reaper>())
{
	fSpawner = std::thread([this] { SpawnLoop(); });
}

DecoderClient::~DecoderClient()
{
	{
		std::lock_guard<std::mutex> locked(fLock);
		fStopping = true;
	}
	fWanted.notify_all();
	fReady.notify_all();
	fSpawner.join();
	for (Spawned& spare : fSpares) {
		if (spare.pid > 0)
			fReaper->Reap(spare.pid);
		CloseDescriptor(&spare.socket);
	}
}

std::string DecoderClient::DecoderBesideProgram()
{
	const std::string dir = ProgramDirectory();
	std::string installed = dir + "/../libexec/pictra/pictra-decoder";
	if (access(installed.c_str(), X_OK) == 0)
		return installed;
	return dir + "/pictra-decoder";
}

void DecoderClient::SpawnLoop()
{
	std::unique_lock<std::mutex> locked(fLock);
	for (;;) {
		fWanted.wait(locked, [&] {
			return fStopping || fSpares.size() < size_t(std::max(fOptions.spares, 0) + fWaiting);
		});
		if (fStopping)
			return;
		locked.unlock();
		Spawned spawned = Spawn();
		locked.lock();
		fSpares.push_back(spawned);
		fReady.notify_all();
	}
}

DecoderClient::Spawned DecoderClient::Spawn() const
{
	Spawned spawned;
	int sockets[2];
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
		spawned.status = kit_status_from_errno(errno);
		return spawned;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The decoder's end becomes descriptor 3 (dup2 clears its close-on-exec flag); every other
	// descriptor is closed (but standard error in sanitizer builds, for their reports).
	posix_spawn_file_actions_adddup2(&actions, sockets[1], kSocketDescriptor);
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
	sigset_t all;
	sigfillset(&all);
	sigdelset(&all, SIGKILL);
	sigdelset(&all, SIGSTOP);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	const std::string parent = std::to_string(getpid());
	const std::string limit = std::to_string(fDecodeLimit);
	char* argv[] = {const_cast<char*>(fPath.c_str()),  const_cast<char*>("--parent"),
	                const_cast<char*>(parent.c_str()), const_cast<char*>("--decode-limit"),
	                const_cast<char*>(limit.c_str()),  nullptr};
	pid_t pid = -1;
	const int error = posix_spawn(&pid, fPath.c_str(), &actions, &attributes, argv, environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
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

std::unique_ptr<DecoderProcess> DecoderClient::Start(int imageFd, const DecodeRequest& request,
                                                     status_t* status)
{
	status_t ignored;
	if (status == nullptr)
		status = &ignored;
	auto failed = [&](status_t why) {
		*status = why;
		return std::unique_ptr<DecoderProcess>(
		    new DecoderProcess(-1, -1, nullptr, request, fDecodeLimit, fOptions.idleTimeoutMs));
	};
	struct stat st;
	if (!RequestFits(request) || imageFd < 0 || fstat(imageFd, &st) != 0 || !S_ISREG(st.st_mode))
		return failed(B_BAD_VALUE);

	Spawned spawned;
	{
		std::unique_lock<std::mutex> locked(fLock);
		fWaiting++;
		fWanted.notify_one();
		fReady.wait(locked, [&] { return fStopping || !fSpares.empty(); });
		fWaiting--;
		if (fStopping)
			return failed(B_CANCELED);
		spawned = fSpares.front();
		fSpares.pop_front();
	}
	fWanted.notify_one(); // the spare's replacement
	if (spawned.status != B_OK)
		return failed(spawned.status);

	// Threads inherit the priority of the thread that makes them: set before the decoder reads
	// its request, it holds for every thread of the decode.
	if (request.lowPriority)
		setpriority(PRIO_PROCESS, id_t(spawned.pid), 19);
	RequestMessage message = MakeMessage<RequestMessage>(kRequest);
	message.page = request.page;
	message.reduceBy = request.reduceBy;
	message.regionWidth = request.regionWidth;
	message.regionHeight = request.regionHeight;
	message.flags = request.identifyOnly ? uint32(kIdentifyOnly) : 0u;
	*status = SendMessage(spawned.socket, message, imageFd);
	return std::unique_ptr<DecoderProcess>(new DecoderProcess(
	    spawned.socket, spawned.pid, fReaper, request, fDecodeLimit, fOptions.idleTimeoutMs));
}

} // namespace decoder

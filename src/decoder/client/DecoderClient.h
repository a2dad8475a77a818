// DecoderClient: where the viewer's decodes go out of process. It keeps pictra-decoder processes
// started ahead (Options::spares of them, one by default), so that a decode never waits for a
// process to start and confine itself; Start hands one of them an open descriptor and a request
// and returns it as a DecoderProcess, whose Run follows the decode. One process decodes one image
// and is then killed: a decoder never sees two images.
//
// Spawning: posix_spawn of the decoder program (Options::decoderPath, by default the one installed
// with the calling program: DecoderBesideProgram()) with nothing inherited but its end of a
// socket pair, as descriptor 3 (in sanitizer builds, standard error too, for the sanitizers'
// reports), default signal dispositions and an empty signal mask. The processes are started on
// the client's own thread, which lives as long as the client, because the decoder asks the
// kernel to kill it when the thread that started it ends (PR_SET_PDEATHSIG): decoders never
// outlive a viewer that dies.
//
// Threads: Start from any thread; it blocks only while a process is spawned when no spare is
// ready (never for a decoder's start-up or a decode). The destructor kills and reaps the spares;
// processes handed out belong to their DecoderProcess.
//
// Invariants: every spawned process is killed and reaped exactly once (spares when the client
// goes, the others by their DecoderProcess, both through the client's Reaper); no descriptor of
// the viewer but the socket reaches a decoder.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "DecoderProcess.h"

namespace decoder
{

class DecoderClient
{
public:
	struct Options {
		std::string decoderPath; // empty: DecoderBesideProgram()
		// The largest pixel buffer a decode may have, for the viewer's checks and the decoder's
		// own limits (its decode limit and address space); 0: the machine's decode limit
		// (kit::RosterAccess::DecodeLimit()).
		size_t decodeLimit = 0;
		int spares = 1;
		// A decoder that says nothing for this long is ended (-1: never).
		int idleTimeoutMs = 120000;
	};

	DecoderClient();
	explicit DecoderClient(const Options& options);
	~DecoderClient();

	// Starts decoding `request` of the image open at `imageFd` (read only, seekable: a file, or
	// a SealedCopy of bytes). The decoder gets its own reference to the open file, which shares
	// the offset with `imageFd`: the caller reads it with pread, if at all. Never NULL: a process
	// that could not be started gives a DecoderProcess whose Run fails; *status says why
	// (B_OK when the request went out).
	std::unique_ptr<DecoderProcess> Start(int imageFd, const DecodeRequest& request,
	                                      status_t* status = nullptr);

	// pictra-decoder as installed with the running program: DIR/../libexec/pictra/pictra-decoder
	// for a program in DIR, else DIR/pictra-decoder (the build tree).
	static std::string DecoderBesideProgram();

	size_t DecodeLimit() const { return fDecodeLimit; }

private:
	struct Spawned {
		pid_t pid = -1;
		int socket = -1;
		status_t status = B_ERROR;
	};

	DecoderClient(const DecoderClient&) = delete;
	DecoderClient& operator=(const DecoderClient&) = delete;

	void SpawnLoop();
	Spawned Spawn() const;

	const Options fOptions;
	const std::string fPath;
	const size_t fDecodeLimit;
	const std::shared_ptr<class Reaper> fReaper;

	std::mutex fLock;
	std::condition_variable fWanted; // the spawner: spares are missing, or the client stops
	std::condition_variable fReady;  // Start: a process was spawned
	std::deque<Spawned> fSpares;
	int fWaiting = 0; // Starts waiting for a process
	bool fStopping = false;
	std::thread fSpawner;
};

} // namespace decoder

// DecoderClient: where the viewer's decodes go out of process. It keeps pictra-decoder processes
// started ahead (Options::spares of them, one by default), so that a decode never waits for a
// process to start and confine itself; Start hands one of them an open descriptor and a request
// and returns it as a DecoderProcess, whose Run follows the decode. One process decodes one image
// and is then killed: a decoder never sees two images.
//
// The program (Options::decoderPath, by default the one installed with the calling program:
// DecoderBesideProgram()) is started and waited for by a ProcessKeeper, which the client shares
// with the processes it hands out: a DecoderProcess works on after its client is gone, and no
// decoder outlives a viewer that dies.
//
// Threads: Start from any thread; it blocks only while a process is spawned when no spare is
// ready (never for a decoder's start-up or a decode). The destructor kills the spares.
//
// The program must leave its children to their owners: it must not ignore SIGCHLD nor wait for
// any child (waitpid(-1)), or a decoder's pid could be reaped, reused and then signalled.
//
// Invariants: every process started is killed and reaped exactly once (ProcessKeeper.h); no
// descriptor of the viewer but the socket reaches a decoder.
#pragma once

#include <memory>
#include <string>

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
		// (BBitmap::MaxBitsLength(), the translators' own).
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
	DecoderClient(const DecoderClient&) = delete;
	DecoderClient& operator=(const DecoderClient&) = delete;

	const Options fOptions;
	const size_t fDecodeLimit;
	const std::shared_ptr<class ProcessKeeper> fKeeper;
};

} // namespace decoder

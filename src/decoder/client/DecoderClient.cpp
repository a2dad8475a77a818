/*
 * Checks a decode request, takes a process from the keeper, sends it the request with the image's
 * descriptor, and wraps the socket and pid in a DecoderProcess for the caller to run. The keeper
 * is shared with the processes handed out, so it can outlive the client. A refused request or
 * failed start gives a DecoderProcess without a socket, so callers need no null check.
 */
#include "DecoderClient.h"

#include <cerrno>
#include <climits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Bitmap.h"
#include "ProcessKeeper.h"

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
	// readlink writes no terminator, so one byte is held back for the NUL added below.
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
      fDecodeLimit(options.decodeLimit != 0 ? options.decodeLimit : BBitmap::MaxBitsLength()),
      fKeeper(std::make_shared<ProcessKeeper>(options.decoderPath.empty() ? DecoderBesideProgram()
                                                                          : options.decoderPath,
                                              fDecodeLimit, options.spares))
{
}

DecoderClient::~DecoderClient()
{
	// Stopped outright because a DecoderProcess may still share the keeper, and then dropping this
	// reference would not destroy it.
	fKeeper->Stop();
}

std::string DecoderClient::DecoderBesideProgram()
{
	const std::string dir = ProgramDirectory();
	std::string installed = dir + "/../libexec/pictra/pictra-decoder";
	if (access(installed.c_str(), X_OK) == 0)
		return installed;
	return dir + "/pictra-decoder";
}

std::unique_ptr<DecoderProcess> DecoderClient::Start(int imageFd, const DecodeRequest& request,
                                                     status_t* status)
{
	status_t ignored;
	if (status == nullptr)
		status = &ignored;
	auto failed = [&](status_t why) {
		*status = why;
		// With socket -1 its Run gives B_ERROR without any exchange; the reason is only in
		// *status.
		return std::unique_ptr<DecoderProcess>(
		    new DecoderProcess(-1, -1, nullptr, request, fDecodeLimit, fOptions.idleTimeoutMs));
	};
	struct stat st;
	// Tested before Take, so that a bad request uses up no process; a pipe or a directory is
	// refused here too.
	if (!RequestFits(request) || imageFd < 0 || fstat(imageFd, &st) != 0 || !S_ISREG(st.st_mode))
		return failed(B_BAD_VALUE);

	const ProcessKeeper::Spawned spawned = fKeeper->Take();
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
	// Reached after a failed send as well: the object must own the socket and pid either way,
	// since its destructor closes the one and sees to the other.
	return std::unique_ptr<DecoderProcess>(new DecoderProcess(
	    spawned.socket, spawned.pid, fKeeper, request, fDecodeLimit, fOptions.idleTimeoutMs));
}

} // namespace decoder

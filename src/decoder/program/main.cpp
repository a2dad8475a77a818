// pictra-decoder: decodes one image for the viewer, confined (Confinement.h), talking over the
// socket it inherits as descriptor 3 (DecoderProtocol.h). Started by DecoderClient only:
//   pictra-decoder --parent PID --decode-limit BYTES
// PID is the viewer's (the decoder dies with it), BYTES the largest bitmap it may decode.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

#include "Bitmap.h"
#include "Confinement.h"
#include "DecodeEngine.h"
#include "DecodeServer.h"
#include "RosterAccess.h"
#include "translators/CodecModule.h"

namespace
{

struct Arguments {
	pid_t parent = -1;
	size_t decodeLimit = 0;
};

bool Parse(int argc, char** argv, Arguments* out)
{
	for (int i = 1; i + 1 < argc; i += 2) {
		char* end = nullptr;
		const unsigned long long value = std::strtoull(argv[i + 1], &end, 10);
		if (end == argv[i + 1] || *end != '\0')
			return false;
		if (std::strcmp(argv[i], "--parent") == 0)
			out->parent = pid_t(value);
		else if (std::strcmp(argv[i], "--decode-limit") == 0)
			out->decodeLimit = size_t(value);
		else
			return false;
	}
	return argc % 2 == 1 && out->parent > 0 && out->decodeLimit > 0;
}

} // namespace

int main(int argc, char** argv)
{
	Arguments arguments;
	if (!Parse(argc, argv, &arguments))
		return 2;
	// Dies with the thread that started it; if the viewer is already gone, there is nothing to do.
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (getppid() != arguments.parent)
		_exit(1);
	// The codec libraries are opened first, as linked ones would be: before the confinement,
	// which leaves no file to open, and before the descriptors are tidied.
	LoadCodecModule();
	decoder::CloseInheritedDescriptors();
	uint32 confinement = decoder::EnterNamespaces();

	// The decode limit is the viewer's (the same machine-derived figure, or a lower one it asks
	// for); everything the translators allocate is counted against it.
	const size_t decodeLimit = std::min(arguments.decodeLimit, BBitmap::MaxBitsLength());
	if (decodeLimit < BBitmap::MaxBitsLength())
		kit::RosterAccess::SetDecodeLimitForTesting(decodeLimit);
	std::unique_ptr<decoder::DecodeEngine> engine = decoder::MakeDecodeEngine();
	engine->Prepare();

	// Where a step fails, the rest is not applied: Hello then lacks the filter, and the viewer
	// sends such a decoder nothing.
	int32 landlockAbi = 0;
	decoder::Confine(decodeLimit, &confinement, &landlockAbi);
	decoder::Serve(*engine, confinement, landlockAbi);
	// No destructors, no exit handlers: nothing of this process needs to outlive the reply.
	_exit(0);
}

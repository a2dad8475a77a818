// Helpers for the decoder's tests: decoders to run (the real pictra-decoder and its test build,
// each behind one client for the whole test run), a decode through either with everything it
// said collected, and the same request decoded in process for comparison.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DecoderClient.h"

namespace decoder_test
{

// One client per decoder program, made on first use.
decoder::DecoderClient& RealDecoders();
decoder::DecoderClient& TestDecoders();
std::string RealDecoderPath();
std::string TestDecoderPath();

// What a decode said and made: the pixels' rows packed (width * bytes per pixel each) so that
// two decodes compare byte for byte whatever their row padding.
struct Decoded {
	status_t status = B_ERROR;
	decoder::DecodeDescription description;
	int32 width = 0;
	int32 height = 0;
	color_space space = B_NO_COLOR_SPACE;
	int32 rows = 0; // final rows
	std::vector<uint8_t> pixels;
	int32 documentCount = 0;
	// Out of process only.
	std::string problem;
	decoder::DecoderProcess::Ending ending;
	std::vector<uint32> refused;
	uint32 confinement = 0;
	std::vector<int32> rowReports; // every RowsDone the listener heard
};

Decoded Decode(decoder::DecoderClient& client, const std::filesystem::path& file,
               const decoder::DecodeRequest& request = {});
Decoded DecodeBytes(decoder::DecoderClient& client, const std::vector<uint8_t>& bytes,
                    const decoder::DecodeRequest& request = {});
// The same request through the roster in this process (an observer asking for the region or
// the reduction, as the loader's jobs do).
Decoded DecodeInProcess(const std::filesystem::path& file,
                        const decoder::DecodeRequest& request = {});

// A file of the test build's hostile translator doing `action` (decoder/HostileImage.h), in a
// scratch folder of its own.
std::filesystem::path HostileFile(const std::string& action, int width = 64, int height = 64);

// The bytes of row `y` of the packed pixels.
size_t PackedRowBytes(const Decoded& decoded);

// A system call's name, for messages.
std::string CallNames(const std::vector<uint32>& calls);

// The contents of a file of /proc ("" when it cannot be read: the process or thread is gone).
std::string ReadProcFile(const std::string& path);
// The value after "Key:" in /proc/PID/status ("" when there is none).
std::string StatusField(pid_t pid, const std::string& key);

// Children of this process that exist now (zombies included), by pid.
std::vector<pid_t> ChildProcesses();
// The live decoders (children of this process) that hold `file` open as their image.
std::vector<pid_t> DecodersOf(const std::filesystem::path& file);

} // namespace decoder_test

// HostileImage: files for the test build of pictra-decoder (pictra-decoder-test), whose engine
// (HostileEngine.cpp) decodes a file beginning "PICTRA-HOSTILE ACTION WIDTH HEIGHT\n" by doing
// ACTION, as a decoder taken over by its file would, and hands every other file to the roster.
//
// The page it describes is WIDTH x HEIGHT, B_RGB32, one page, as the BMP translator's. Actions:
//   attempts, answered with B_NOT_ALLOWED when refused and B_FILE_EXISTS when they went through
//   (unless the filter kills the process first):
//     open-file, create-socket, execute, fork, spawn, ptrace, signal-viewer, allocate (8 GiB)
//   decodes: threads (a bitmap filled by four threads: must succeed), crash (SIGSEGV after half
//     the rows), hang (blocks after half the rows until killed, or until the viewer's end of
//     the socket closes), block (the same, but blind to the socket)
//   lies, each followed by blocking until killed: rows-past-height, too-many-pages (Described),
//     too-many-pages-done (Done), truncated-message, send-descriptor, short-rows (Began with rows
//     shorter than the width), larger-than-described (Began)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace decoder_test
{

inline constexpr char kHostileMagic[] = "PICTRA-HOSTILE ";

inline std::vector<uint8_t> HostileImage(const std::string& action, int width = 64, int height = 64)
{
	std::string text =
	    kHostileMagic + action + " " + std::to_string(width) + " " + std::to_string(height) + "\n";
	text.resize(128, ' ');
	return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace decoder_test

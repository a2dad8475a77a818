// Confinement: what pictra-decoder does to itself before it reads a byte of the file, so that a
// decoder taken over by a hostile file can do nothing but write pixels and messages for the
// viewer. In order:
//   1. CloseInheritedDescriptors: nothing open but the socket (and standard error in sanitizer
//      builds, for the sanitizers' reports).
//   2. EnterNamespaces, while the process is single-threaded (the kernel refuses a new user
//      namespace to a process with threads): a new user and network namespace where the system
//      lets unprivileged users make them; else a new network namespace alone where the process
//      may (root); else neither (the filter still refuses every socket).
//   3. The engine loads and initialises its libraries (DecodeEngine::Prepare).
//   4. Confine: no new privileges; Landlock with every access right the kernel knows handled and
//      no rule, so no file can be opened, no TCP port bound or connected to, no abstract socket
//      reached or signal sent outside (Landlock.h; kernels without Landlock go without); limits:
//      address space (the decode limit plus what the process already maps plus an allowance per
//      thread; not in sanitizer builds, whose shadow memory needs terabytes of address space),
//      CPU time, a handful of descriptors, no core files; then the system-call filter
//      (SyscallFilter.h).
// What was applied is reported to the viewer in Hello (DecoderProtocol.h's Confinement bits).
#pragma once

#include <cstddef>

#include "SupportDefs.h"

namespace decoder
{

// CPU seconds one decoder may use, over all its threads.
inline constexpr int kCpuSeconds = 120;
// Descriptors a decoder may have: its socket, the image, the pixel buffer and one being moved.
inline constexpr int kMaxDescriptors = 8;

void CloseInheritedDescriptors();
// Confinement bits of the namespaces entered.
uint32 EnterNamespaces();
// Applies step 4. *applied gets the bits of what was applied (added to what it holds);
// *landlockAbi the kernel's Landlock ABI (0 without Landlock). B_OK when everything the system
// offers was applied; otherwise the process must not read the file.
status_t Confine(size_t decodeLimit, uint32* applied, int32* landlockAbi);

} // namespace decoder

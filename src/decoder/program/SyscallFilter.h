// SyscallFilter: the seccomp-bpf allow-list of pictra-decoder (built with libseccomp), the system
// calls the translators and their libraries need and nothing more:
//   memory (mmap, mprotect without PROT_EXEC, munmap, mremap, madvise, brk), futexes, threads
//   (clone only with CLONE_THREAD and no new namespace; clone3 answers ENOSYS, since a filter
//   cannot read clone3's flags, and glibc then falls back to clone), signals to the process
//   itself, time, reading any of its descriptors, writing and messages on its socket only,
//   pwrite into its pixel buffer only, fstat, duplicating a received descriptor to its place,
//   the orientation attribute, the processor set, random bytes, exit;
// and, apart from that:
//   - killed at once (SECCOMP_RET_KILL_PROCESS): what only an attack does: execve and execveat,
//     a new process (fork, vfork, clone without CLONE_THREAD), ptrace, process_vm_readv and
//     _writev, sockets (socket, socketpair, connect, bind, listen, accept), kill, namespaces,
//     mounts, BPF, perf events, userfaultfd, io_uring, keys, modules, kexec, reboot, pidfds,
//     a new seccomp filter;
//   - failing with EPERM: opening files (open, openat, openat2, creat; Landlock refuses them
//     too), which libraries do on paths they can live without (glibc's processor count reads
//     /sys, then asks sched_getaffinity);
//   - failing with EPERM and recorded (SECCOMP_RET_TRAP, answered by a SIGSYS handler): every
//     other call, so that a call the list lacks is named in the decoder's Done message instead
//     of passing unseen. Where the handler cannot set the result (architectures other than
//     x86-64 and AArch64), these fail with EPERM unrecorded.
//
// Sanitizer builds also let the decoder make pipes and write to any of its descriptors: the
// sanitizers report on standard error and check whether memory is readable by writing it into a
// pipe.
//
// Install once, after everything else is confined; it applies to every thread of the process
// (and every thread made later).
#pragma once

#include <cstddef>

#include "SupportDefs.h"

namespace decoder
{

// The descriptor the pixel buffer is moved to, the only one pwrite may write.
inline constexpr int kBufferDescriptor = 5;
// The descriptor the image is moved to.
inline constexpr int kImageDescriptor = 4;

status_t InstallSyscallFilter();
// The distinct system-call numbers refused so far (recorded ones only), at most `capacity`.
size_t RefusedCalls(uint32* numbers, size_t capacity);

} // namespace decoder

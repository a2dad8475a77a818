#include "Confinement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/close_range.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "DecoderProtocol.h"
#include "Landlock.h"
#include "SyscallFilter.h"

namespace decoder
{

namespace
{

// Address space a thread may take beyond the decode's own memory: its stack and the heap arena
// glibc may reserve for it (64 MiB of address space on 64-bit systems).
constexpr size_t kArenaReservation = size_t(64) << 20;
// What the libraries map beyond the decode's memory as it runs: their tables, lcms2's
// transforms, the I/O buffers.
constexpr size_t kSlack = size_t(256) << 20;

// The kilobytes after `key` in /proc/self/status; 0 when it cannot be read.
size_t StatusKilobytes(const char* key)
{
	FILE* status = std::fopen("/proc/self/status", "re");
	if (status == nullptr)
		return 0;
	char line[256];
	size_t value = 0;
	const size_t keyLength = std::strlen(key);
	while (std::fgets(line, sizeof(line), status) != nullptr) {
		if (std::strncmp(line, key, keyLength) == 0) {
			value = size_t(std::strtoull(line + keyLength, nullptr, 10));
			break;
		}
	}
	std::fclose(status);
	return value;
}

bool SingleThreaded()
{
	return StatusKilobytes("Threads:") == 1;
}

bool SetLimit(int resource, rlim_t value)
{
	const rlimit limit{value, value};
	return setrlimit(resource, &limit) == 0;
}

// The address space the decode may grow into: what is mapped now, the decode limit, an
// allowance per thread the libraries may start (libjxl, dav1d and libde265 start about one per
// processor), and slack for the libraries' own mappings.
rlim_t AddressSpaceLimit(size_t decodeLimit)
{
	rlimit stack{};
	size_t stackBytes = size_t(8) << 20;
	if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
		stackBytes = std::max(size_t(stack.rlim_cur), size_t(1) << 20);
	const size_t threads = size_t(std::max(1u, std::thread::hardware_concurrency())) + 16;
	const size_t mapped = StatusKilobytes("VmSize:") << 10;
	const size_t perThread = stackBytes + kArenaReservation;
	return rlim_t(mapped + decodeLimit + threads * perThread + kSlack);
}

} // namespace

void CloseInheritedDescriptors()
{
#ifdef PICTRA_SANITIZED
	const unsigned lastStandard = STDOUT_FILENO;
#else
	const unsigned lastStandard = STDERR_FILENO;
#endif
	syscall(SYS_close_range, 0u, lastStandard, 0u);
	syscall(SYS_close_range, unsigned(kSocketDescriptor + 1), ~0u, 0u);
}

uint32 EnterNamespaces()
{
	if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0)
		return kUserNamespace | kNetworkNamespace;
	if (unshare(CLONE_NEWNET) == 0)
		return kNetworkNamespace;
	return 0;
}

status_t Confine(size_t decodeLimit, uint32* applied, int32* landlockAbi)
{
	*landlockAbi = LandlockAbi();
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
		return kit_status_from_errno(errno);
	*applied |= kNoNewPrivileges;
	// Read while /proc can still be opened.
	const rlim_t addressSpace = AddressSpaceLimit(decodeLimit);

	// Landlock confines the calling thread (and the threads it makes) only.
	if (!SingleThreaded())
		return B_NOT_ALLOWED;
	const status_t restricted = RestrictSelf();
	if (restricted == B_OK)
		*applied |= kLandlock;
	else if (restricted != B_UNSUPPORTED)
		return restricted;
	else
		*landlockAbi = 0;

#ifndef PICTRA_SANITIZED
	if (!SetLimit(RLIMIT_AS, addressSpace))
		return kit_status_from_errno(errno);
	*applied |= kAddressSpaceLimit;
#else
	(void)addressSpace;
#endif
	if (!SetLimit(RLIMIT_CPU, kCpuSeconds) || !SetLimit(RLIMIT_NOFILE, kMaxDescriptors) ||
	    !SetLimit(RLIMIT_CORE, 0))
		return kit_status_from_errno(errno);
	*applied |= kResourceLimits;

	const status_t filtered = InstallSyscallFilter();
	if (filtered != B_OK)
		return filtered;
	*applied |= kSyscallFilter;
	return B_OK;
}

} // namespace decoder

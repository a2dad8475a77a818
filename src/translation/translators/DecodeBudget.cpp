/*
 * Keeps the running totals behind one decode's memory and work limits, and estimates how much
 * memory the process can still get. Reserve asks Available before it counts anything; Release
 * takes bytes off the totals while the peaks stay. The estimate is the smallest of the figures
 * read from /proc, the resource limits and the cgroup files, and threads share it through two
 * atomics. A budget's figures outlive it in a thread-local copy made by the destructor.
 */
#include "DecodeBudget.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>

#include "RosterAccess.h"
#include "TranslatorRoster.h"

namespace
{

thread_local DecodeBudget::Figures sLastDecode;

constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

// The first number of the line of `file` that starts with `key` (/proc's "Key:  123 kB"), in
// bytes; `fallback` when there is none.
size_t ProcField(const char* file, const char* key, size_t fallback)
{
	std::ifstream in(file);
	std::string line;
	const size_t length = std::strlen(key);
	while (std::getline(in, line)) {
		if (line.compare(0, length, key) != 0)
			continue;
		const unsigned long long kb = std::strtoull(line.c_str() + length, nullptr, 10);
		// The value is in kB, so 2048 gives 2097152 bytes; one too large to multiply becomes
		// kUnlimited instead of wrapping.
		return kb > kUnlimited / 1024 ? kUnlimited : size_t(kb) * 1024;
	}
	return fallback;
}

// The number a cgroup file holds ("max": unlimited).
size_t CgroupValue(const std::string& path)
{
	std::ifstream in(path);
	std::string word;
	if (!(in >> word) || word == "max")
		return kUnlimited;
	char* end = nullptr;
	const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
	// Anything left after the digits makes the value count as unlimited.
	return end != nullptr && *end == 0 ? size_t(value) : kUnlimited;
}

// What the process's memory cgroups still allow: for each of them, from its own up to the root
// of the hierarchy, its limit less its usage (cgroup v2, else v1's memory controller).
size_t CgroupHeadroom()
{
	std::ifstream in("/proc/self/cgroup");
	std::string line;
	size_t headroom = kUnlimited;
	while (std::getline(in, line)) {
		std::string base, limitFile, usageFile;
		// A line reads id:controllers:path, so the path starts after the second colon: "0::/a/b"
		// has no controllers and the path "/a/b".
		const size_t path = line.find(':', line.find(':') + 1);
		if (path == std::string::npos)
			continue;
		const std::string controllers = line.substr(line.find(':') + 1, path - line.find(':') - 1);
		if (line.compare(0, 3, "0::") == 0) {
			base = "/sys/fs/cgroup";
			limitFile = "/memory.max";
			usageFile = "/memory.current";
		} else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
			base = "/sys/fs/cgroup/memory";
			limitFile = "/memory.limit_in_bytes";
			usageFile = "/memory.usage_in_bytes";
		} else {
			continue;
		}
		// A parent's limit binds its children too, so the walk goes from "/a/b" to "/a" to "/" and
		// keeps the smallest headroom.
		for (std::string group = line.substr(path + 1); !group.empty();) {
			const std::string folder = base + group;
			const size_t limit = CgroupValue(folder + limitFile);
			if (limit != kUnlimited) {
				const size_t usage = CgroupValue(folder + usageFile);
				headroom = std::min(headroom, usage < limit ? limit - usage : 0);
			}
			if (group == "/")
				break;
			const size_t slash = group.rfind('/');
			group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
		}
	}
	return headroom;
}

// What a resource limit leaves beyond `used` bytes.
size_t RlimitHeadroom(int resource, size_t used)
{
	rlimit limit{};
	if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return kUnlimited;
	return size_t(limit.rlim_cur) > used ? size_t(limit.rlim_cur) - used : 0;
}

size_t MeasureMachineMemory()
{
	// Without /proc, half of a small machine.
	size_t memory = ProcField("/proc/meminfo", "MemAvailable:", size_t(1) << 30);
	// When the status file gives no figure, usage counts as 0 and the whole limit is headroom.
	memory =
	    std::min(memory, RlimitHeadroom(RLIMIT_AS, ProcField("/proc/self/status", "VmSize:", 0)));
	memory =
	    std::min(memory, RlimitHeadroom(RLIMIT_DATA, ProcField("/proc/self/status", "VmData:", 0)));
	return std::min(memory, CgroupHeadroom());
}

} // namespace

DecodeBudget::DecodeBudget() : DecodeBudget(kit::RosterAccess::DecodeLimit()) {}

DecodeBudget::DecodeBudget(size_t limit)
{
	fFigures.limit = limit;
}

DecodeBudget::~DecodeBudget()
{
	sLastDecode = fFigures;
}

DecodeBudget::Figures DecodeBudget::LastDecode()
{
	return sLastDecode;
}

size_t DecodeBudget::MachineMemory()
{
	using Clock = std::chrono::steady_clock;
	static std::atomic<size_t> sMemory{0};
	static std::atomic<Clock::rep> sMeasured{0};
	constexpr auto kFresh = std::chrono::milliseconds(250);
	const Clock::rep now = Clock::now().time_since_epoch().count();
	const Clock::rep then = sMeasured.load(std::memory_order_acquire);
	// Zero means nothing has been measured yet. The memory is stored before the time, and the time
	// with release order, so a thread that loads a new time also sees a memory figure at least as
	// recent. Threads that find the figure stale together each measure it.
	if (then == 0 || Clock::duration(now - then) > kFresh) {
		sMemory.store(MeasureMachineMemory(), std::memory_order_relaxed);
		sMeasured.store(now, std::memory_order_release);
	}
	return sMemory.load(std::memory_order_relaxed);
}

size_t DecodeBudget::Available(Kind kind) const
{
	const size_t total = fFigures.limit > fUsed ? fFigures.limit - fUsed : 0;
	if (kind != kScratch)
		return total;
	// With a 40 MiB bitmap the allowance is 20 + 8 = 28 MiB, so 18 MiB remain after 10 MiB of
	// scratch, unless the total is nearer its limit. Until the bitmap is reserved, only the 8 MiB
	// count.
	const size_t allowance = fFigures.bitmap / 2 + kWorkingMemory;
	return std::min(total, allowance > fScratch ? allowance - fScratch : 0);
}

bool DecodeBudget::Reserve(Kind kind, size_t bytes)
{
	// Comparing with what is left, instead of adding first, keeps a huge request from overflowing
	// the sum.
	if (bytes > Available(kind))
		return false;
	fUsed += bytes;
	switch (kind) {
	case kBitmap:
		fFigures.bitmap += bytes;
		break;
	case kScratch:
		fScratch += bytes;
		fFigures.scratchPeak = std::max(fFigures.scratchPeak, fScratch);
		break;
	case kFormat:
		fFormat += bytes;
		fFigures.formatPeak = std::max(fFigures.formatPeak, fFormat);
		break;
	}
	fFigures.peak = std::max(fFigures.peak, fUsed);
	return true;
}

void DecodeBudget::Release(Kind kind, size_t bytes)
{
	fUsed -= std::min(fUsed, bytes);
	switch (kind) {
	case kBitmap:
		// The bitmap's size stays in the figures: it is what the decode produced.
		break;
	case kScratch:
		fScratch -= std::min(fScratch, bytes);
		break;
	case kFormat:
		fFormat -= std::min(fFormat, bytes);
		break;
	}
}

void DecodeBudget::SetWorkLimit(uint64 units)
{
	fFigures.workLimit = units;
}

bool DecodeBudget::Spend(uint64 units)
{
	fFigures.work += units;
	// A total equal to the limit still passes: with a limit of 100, spending 60 and then 40
	// succeeds and 1 more fails. The flag is not cleared here, so later calls fail too.
	if (fFigures.workLimit != 0 && fFigures.work > fFigures.workLimit)
		fWorkExhausted = true;
	return !fWorkExhausted;
}

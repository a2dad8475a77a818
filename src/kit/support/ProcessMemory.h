// ProcessMemory: what the process holds in memory now, as the kernel counts it
// (/proc/self/status): the resident set, its anonymous part, its peak, and the number of threads.
// For the memory benchmarks and tests, which compare these figures before and after.
//
// Invariants: Now() never fails; a figure the kernel does not give reads 0.
#pragma once

namespace kit
{

struct ProcessMemory {
	long residentKiB = 0;  // VmRSS
	long anonymousKiB = 0; // RssAnon
	long peakKiB = 0;      // VmHWM
	long threads = 0;

	static ProcessMemory Now();
};

} // namespace kit

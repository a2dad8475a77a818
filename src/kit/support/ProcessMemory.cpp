/*
 * Tries four labels on every line of the kernel's status text; sscanf writes a figure only where
 * its label matches, so one that is missing keeps its 0.
 */
#include "ProcessMemory.h"

#include <cstdio>

namespace kit
{

ProcessMemory ProcessMemory::Now()
{
	ProcessMemory figures;
	FILE* status = std::fopen("/proc/self/status", "re");
	if (status == nullptr)
		return figures;
	char line[256];
	while (std::fgets(line, sizeof(line), status) != nullptr) {
		std::sscanf(line, "VmRSS: %ld", &figures.residentKiB);
		std::sscanf(line, "RssAnon: %ld", &figures.anonymousKiB);
		std::sscanf(line, "VmHWM: %ld", &figures.peakKiB);
		std::sscanf(line, "Threads: %ld", &figures.threads);
	}
	std::fclose(status);
	return figures;
}

} // namespace kit

/*
 * Looks the path up in the environment before taking the lock, so without one a call ends there.
 * Otherwise the file is opened, appended to and closed again for each line, and no handle stays
 * open between calls.
 */
#include "StartupLog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

namespace
{

std::mutex sLock;

const char* LogPath()
{
	const char* path = std::getenv("PICTRA_FRAME_LOG");
	return path != nullptr && path[0] != '\0' ? path : nullptr;
}

// Under sLock.
void Append(const char* path, const char* prefix, const char* key)
{
	timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	if (FILE* file = std::fopen(path, "a")) {
		std::fprintf(file, "%s%s %lld\n", prefix, key,
		             static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
		std::fclose(file);
	}
}

} // namespace

namespace kit
{

void NotePhase(const char* name)
{
	const char* path = LogPath();
	if (path == nullptr)
		return;
	std::lock_guard<std::mutex> lock(sLock);
	// Names are compared by their text, not by pointer. A name counts as noted even when the file
	// could not be opened, so it is not tried again.
	static std::set<std::string> noted;
	if (noted.insert(name).second)
		Append(path, "phase ", name);
}

void AppendTimedLine(const char* key)
{
	const char* path = LogPath();
	if (path == nullptr)
		return;
	std::lock_guard<std::mutex> lock(sLock);
	Append(path, "", key);
}

} // namespace kit

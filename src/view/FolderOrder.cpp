#include "FolderOrder.h"

#include <algorithm>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

#include "Directory.h"

namespace
{

bool Same(const timespec& a, const timespec& b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Before(const timespec& a, const timespec& b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

const std::vector<entry_ref>& FolderOrder::Entries(const std::string& folder)
{
	// Taken before the folder is read: a change made after it carries this time or a later one.
	timespec now{};
	clock_gettime(CLOCK_REALTIME_COARSE, &now);
	struct stat st;
	if (::stat(folder.c_str(), &st) != 0) {
		Clear();
		return fEntries;
	}
	if (fValid && folder == fFolder && fInode == uint64(st.st_ino) && Same(fModified, st.st_mtim) &&
	    Same(fChanged, st.st_ctim))
		return fEntries;

	Clear();
	BDirectory directory(folder.c_str());
	if (directory.InitCheck() != B_OK)
		return fEntries;
	entry_ref ref;
	while (directory.GetNextRef(&ref) == B_OK)
		fEntries.push_back(ref);
	std::sort(fEntries.begin(), fEntries.end(), [](const entry_ref& a, const entry_ref& b) {
		return strcasecmp(a.name != nullptr ? a.name : "", b.name != nullptr ? b.name : "") < 0;
	});
	fFolder = folder;
	fInode = uint64(st.st_ino);
	fModified = st.st_mtim;
	fChanged = st.st_ctim;
	// The folder's times have the kernel's coarse clock: a change within the tick of the last
	// one leaves them as they are. A list read in that tick is read again next time.
	fValid = Before(st.st_mtim, now) && Before(st.st_ctim, now);
	return fEntries;
}

void FolderOrder::Clear()
{
	fValid = false;
	fFolder.clear();
	fEntries.clear();
}

// AtomicFile: writes a whole file so that it is replaced all at once or not at all.
//
// The data goes to a new temporary file in the same folder as the target. Commit() flushes it to
// the disk, renames it over the target (an atomic step on one file system) and flushes the
// folder, so that after a crash, a full disk or a failed write the target holds either its old
// contents or the complete new ones, never a truncated file. An AtomicFile destroyed or cancelled
// without a successful Commit() removes its temporary file and leaves the target untouched.
//
// Only regular files are replaced. A target that is a symbolic link is written through: the
// link's destination is replaced when it is a regular file or does not exist yet. A destination
// that is anything else (a FIFO, a device, a socket, a folder) or that cannot be resolved (a link
// loop, a missing folder on the way) is refused: nothing is written, the refusal is printed on
// stderr, and SetTo (or Commit, when the target changed in between) fails. The new file keeps the
// permission bits of the file it replaces; a new one gets 0666 less the umask. The target's
// folder must exist; it is never created.
#pragma once

#include <string>

#include "DataIO.h"
#include "File.h"

class AtomicFile : public BPositionIO
{
public:
	AtomicFile();
	explicit AtomicFile(const char* path);
	~AtomicFile() override;

	// Cancels any earlier file, then creates the temporary file for `path`.
	status_t SetTo(const char* path);
	status_t InitCheck() const { return fStatus; }

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// Puts the written data in place of the target. Afterwards the object is uninitialised
	// (B_NO_INIT), whatever the result; on failure the target is as it was.
	status_t Commit();
	// Drops the written data; the target is untouched.
	void Cancel();

private:
	AtomicFile(const AtomicFile&) = delete;
	AtomicFile& operator=(const AtomicFile&) = delete;

	BFile fTemporary;
	std::string fTarget;
	std::string fTemporaryPath;
	status_t fStatus = B_NO_INIT;
};

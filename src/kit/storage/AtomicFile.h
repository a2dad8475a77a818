// AtomicFile: writes a whole file so that it is replaced all at once or not at all, and stays the
// same file to its owner, its links and other programs.
//
// The data goes to a new temporary file in the target's folder: an unnamed one (O_TMPFILE) where
// the file system has them, else a hidden one named ".NAME.PID-N.pictra-tmp", locked (flock) for
// as long as it exists. Commit() flushes it to the disk, then gives it the identity of the file it
// replaces (owner and group where permitted, permission bits, access control list and extended
// attributes, see FileIdentity.h), renames it over the target (one atomic step) and flushes the
// folder. After a crash, a full disk or a failed write before that rename the target holds its
// old contents and attributes; an AtomicFile destroyed or cancelled without a successful Commit()
// leaves no file behind. A target with more than one hard link is not renamed over, which would
// leave the other links with the old contents: the new contents are copied into the target's own
// inode instead (space reserved first, then written and flushed), so every link sees them. That is
// weaker than the rename: a failure during the copy itself (an I/O error) leaves the file partly
// rewritten, and Commit() says so.
//
// Every SetTo first removes the temporaries of this naming in the folder whose writer is gone
// (nobody holds their lock), such as a save that was killed, so none stays behind for long.
//
// The first write that fails fails every later one at once (an encoder that goes on writing
// after an error costs nothing more), and Commit() then reports it.
//
// Only regular files are replaced. A target that is a symbolic link is written through: the
// link's destination is replaced when it is a regular file or does not exist yet. A destination
// that is anything else (a FIFO, a device, a socket, a folder) or that cannot be resolved (a link
// loop, a missing folder on the way) is refused: nothing is written, the refusal is printed on
// stderr, and SetTo (or Commit, when the target changed in between) fails. A new file gets 0666
// less the umask. The target's folder must exist; it is never created.
#pragma once

#include <string>
#include <vector>

#include "DataIO.h"

class AtomicFile : public BPositionIO
{
public:
	AtomicFile();
	explicit AtomicFile(const char* path);
	~AtomicFile() override;

	// Cancels any earlier file, then creates the temporary file for `path`.
	status_t SetTo(const char* path);
	status_t InitCheck() const { return fStatus; }

	// The attribute `name` (as BNode names attributes) of the file being replaced is not carried
	// over to the new contents: not copied to the new file, removed from a file rewritten in
	// place. For what the new contents make wrong, such as an orientation they already carry.
	status_t DropAttribute(const char* name);

	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// Puts the written data in place of the target. Afterwards the object is uninitialised
	// (B_NO_INIT), whatever the result; on failure the target is as it was, except after a failed
	// copy into a hard-linked file (see above).
	status_t Commit();
	// Drops the written data; the target is untouched.
	void Cancel();

	// Tests: where false, temporaries are named files even where the file system has unnamed
	// ones, as on file systems without them. Process-wide; true by default.
	static void SetUnnamedTemporariesForTesting(bool allowed);

private:
	AtomicFile(const AtomicFile&) = delete;
	AtomicFile& operator=(const AtomicFile&) = delete;

	status_t CreateTemporary(const std::string& folder, const std::string& leaf);
	// Commit's work once the data is on the disk: the old file's identity, then the rename (or
	// the copy into a hard-linked target).
	status_t Replace();
	status_t RewriteTarget(const struct stat& examined);
	// Gives an unnamed temporary a name beside the target, for the rename.
	status_t LinkTemporary();
	// Keeps the first write error.
	ssize_t Failed(ssize_t result);

	int fFd = -1;                      // the temporary file
	std::string fTarget;               // resolved: no link in its last component
	std::string fTemporaryPath;        // empty while the temporary has no name
	std::vector<std::string> fDropped; // extended attribute names
	off_t fPosition = 0;
	status_t fWriteError = B_OK;
	status_t fStatus = B_NO_INIT;
};

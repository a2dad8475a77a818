// BFile: an open regular file, read and written as a BPositionIO, with the attributes of BNode.
//
// Open modes (StorageDefs.h): one of B_READ_ONLY, B_WRITE_ONLY, B_READ_WRITE, plus any of
// B_CREATE_FILE, B_FAIL_IF_EXISTS, B_ERASE_FILE, B_OPEN_AT_END. Links are followed (with
// B_FAIL_IF_EXISTS a link counts as existing). Only regular files open: a folder gives
// B_IS_A_DIRECTORY, any other kind of node B_NOT_ALLOWED, so that a FIFO or a device can never
// block a reader. Reading a file not opened for reading, or writing one not opened for writing,
// gives B_NOT_ALLOWED. A new file gets the mode 0666 less the umask.
#pragma once

#include "DataIO.h"
#include "Node.h"

class BDirectory;

class BFile : public BNode, public BPositionIO
{
public:
	BFile();
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const char* path, uint32 openMode);
	// `path` relative to the folder, or absolute.
	BFile(const BDirectory* directory, const char* path, uint32 openMode);
	~BFile() override;

	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const BDirectory* directory, const char* path, uint32 openMode);
	void Unset();

	bool IsReadable() const;
	bool IsWritable() const;

	// At the file position, which they advance.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;

	// At a given position; the file position is unchanged. With B_OPEN_AT_END, Linux appends
	// whatever the position.
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// Flushes the file's data and metadata to the disk.
	status_t Sync();

private:
	status_t Open(const char* path, uint32 openMode);

	uint32 fMode = 0;
};

// BRoster: the system's record of recently used documents, be_roster the one the program uses.
//
// The record is the desktop's own `$XDG_DATA_HOME/recently-used.xbel` (`~/.local/share` when
// XDG_DATA_HOME is unset or relative), shared with every other application (XbelDocument reads
// and writes it). An application appears there under a name and a command derived from its
// signature: the subtype without "x-vnd." and without the vendor before the first '-', so
// "application/x-vnd.Kel-Pictra" is "Pictra", run as `pictra %u` (the name in lower case; stored
// shell-quoted as GLib stores it). The file names applications only this way, and other programs
// rewriting it keep nothing else of ours, so the name is what identifies the application.
//
// Writing: AddToRecentDocuments writes at once and says how it went; AddToRecentDocumentsAsync
// (what a window uses: the write takes milliseconds) checks its arguments the same way, then hands
// the write to the kit's one background writer. The writer takes requests in the order they were
// accepted, everything queued at once, and writes each run for the same record in one go (one
// lock, one read, one replacement). An accepted request is never lost: GetRecentDocuments and
// AddToRecentDocuments come after every request accepted before them, FlushRecentDocuments waits
// for them, and BApplication stops the writer (writing what is pending) as its loop ends, before
// the display goes; the process stops it again as it exits. The writer's thread ends when it is
// stopped and starts again with the next request.
//
// Adding a document takes the lock file `recently-used.xbel.lock` beside the record (flock, so
// other processes of ours wait too; threads of this one also serialise on a mutex), re-reads the
// record, changes it and replaces it atomically (AtomicFile). A record that does not parse, is
// not a regular file, is larger than kMaxRecordSize or cannot be written back faithfully is left
// exactly as it is: adding fails with B_BAD_DATA (B_NOT_ALLOWED for the last case, which is also
// said on stderr, once per record and process) and reading finds nothing (in the last case, it
// finds what the record holds). An application keeps at most kMaxRecentDocuments records; other
// applications' entries are never dropped. Every call may come from any thread.
#pragma once

#include "SupportDefs.h"

class BMessage;
struct entry_ref;

class BRoster
{
public:
	static constexpr int32 kMaxRecentDocuments = 100;
	static constexpr size_t kMaxRecordSize = 16 * 1024 * 1024;

	// Records `ref` as used now by the application `appSig` (the running application's signature
	// when NULL). The file must exist; its type is the storage kit's (its type attribute, else its
	// contents), "application/octet-stream" when unknown.
	status_t AddToRecentDocuments(const entry_ref* ref, const char* appSig = NULL) const;
	// The same record written by the background writer: the arguments' errors as above, else
	// B_OK at once. How the write went is FlushRecentDocuments' to say.
	status_t AddToRecentDocumentsAsync(const entry_ref* ref, const char* appSig = NULL) const;
	// Waits until every request accepted so far is written; B_OK, or the first error of the
	// background writes since the last flush.
	status_t FlushRecentDocuments() const;
	// Fills `refList` with up to maxCount B_REF_TYPE entries under "refs", newest first: the files
	// recorded by `openedByAppSig` (any application when NULL), optionally only of MIME type
	// `ofType` (or its supertype). Files that no longer exist are left out.
	void GetRecentDocuments(BMessage* refList, int32 maxCount, const char* ofType = NULL,
	                        const char* openedByAppSig = NULL) const;
};

extern const BRoster* be_roster;

namespace kit
{
// Writes what the background writer has pending and ends its thread (a later request starts it
// again); the first error of those writes, else B_OK. BApplication calls it as its loop ends.
status_t StopRecentDocumentsWriter();
} // namespace kit

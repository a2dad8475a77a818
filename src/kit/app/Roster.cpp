#include "Roster.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Application.h"
#include "AtomicFile.h"
#include "Entry.h"
#include "FindDirectory.h"
#include "Message.h"
#include "MimeType.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "XbelDocument.h"

namespace
{

constexpr char kRecordName[] = "recently-used.xbel";
constexpr char kLockSuffix[] = ".lock";
constexpr char kUnknownType[] = "application/octet-stream";

// Writers of this process take turns here before they take the lock file.
std::mutex sWriteLock;
// The records this process found it could not write back (guarded by sWriteLock).
std::set<std::string> sUnwritable;

const BRoster sRoster;

status_t DataFolder(std::string* folder)
{
	return kit::XdgFolder("XDG_DATA_HOME", "/.local/share", folder);
}

// The record's bytes; B_ENTRY_NOT_FOUND when there is none, B_BAD_DATA for something that is not
// a regular file of acceptable size (never waited on: a FIFO there must not block us).
status_t ReadRecord(const std::string& path, std::string* bytes)
{
	bytes->clear();
	int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return errno == ENOENT ? B_ENTRY_NOT_FOUND : kit_status_from_errno(errno);
	struct stat st;
	status_t status = B_OK;
	if (fstat(fd, &st) != 0)
		status = kit_status_from_errno(errno);
	else if (!S_ISREG(st.st_mode) || size_t(st.st_size) > BRoster::kMaxRecordSize)
		status = B_BAD_DATA;
	char buffer[65536];
	while (status == B_OK) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			status = kit_status_from_errno(errno);
			break;
		}
		if (got == 0)
			break;
		bytes->append(buffer, size_t(got));
		// The file may have grown since fstat.
		if (bytes->size() > BRoster::kMaxRecordSize)
			status = B_BAD_DATA;
	}
	close(fd);
	if (status != B_OK)
		bytes->clear();
	return status;
}

// Reads and parses the record; a missing or empty one is an empty document.
status_t LoadRecord(const std::string& path, XbelDocument* document)
{
	std::string bytes;
	status_t status = ReadRecord(path, &bytes);
	if (status == B_ENTRY_NOT_FOUND)
		return B_OK;
	if (status != B_OK)
		return status;
	// An empty file holds nothing to keep; it is what an interrupted non-atomic writer leaves.
	if (bytes.empty())
		return B_OK;
	return document->SetTo(bytes.data(), bytes.size());
}

// An exclusive flock on the lock file beside the record, held for the object's lifetime.
class RecordLock
{
public:
	explicit RecordLock(const std::string& path)
	{
		fFd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
		if (fFd < 0) {
			fStatus = kit_status_from_errno(errno);
			return;
		}
		while (flock(fFd, LOCK_EX) != 0) {
			if (errno != EINTR) {
				fStatus = kit_status_from_errno(errno);
				return;
			}
		}
		fStatus = B_OK;
	}

	~RecordLock()
	{
		// Closing the descriptor releases the lock.
		if (fFd >= 0)
			close(fFd);
	}

	status_t InitCheck() const { return fStatus; }

private:
	RecordLock(const RecordLock&) = delete;
	RecordLock& operator=(const RecordLock&) = delete;

	int fFd = -1;
	status_t fStatus = B_NO_INIT;
};

// The name and command an application appears under in the record (see Roster.h).
bool ApplicationFor(const char* signature, std::string* name, std::string* exec)
{
	if (signature == nullptr || !BMimeType::IsValid(signature))
		return false;
	const char* slash = std::strchr(signature, '/');
	if (slash == nullptr)
		return false;
	std::string subtype = slash + 1;
	constexpr char kVendorPrefix[] = "x-vnd.";
	constexpr size_t kVendorPrefixLength = sizeof(kVendorPrefix) - 1;
	if (subtype.size() > kVendorPrefixLength &&
	    strncasecmp(subtype.c_str(), kVendorPrefix, kVendorPrefixLength) == 0) {
		subtype.erase(0, kVendorPrefixLength);
		size_t dash = subtype.find('-');
		if (dash != std::string::npos && dash + 1 < subtype.size())
			subtype.erase(0, dash + 1);
	}
	*name = subtype;
	std::string command = subtype;
	std::transform(command.begin(), command.end(), command.begin(),
	               [](unsigned char c) { return char(std::tolower(c)); });
	command += " %u";
	// Shell-quoted: the desktop unquotes the attribute before it runs it.
	exec->assign("'");
	for (char c : command) {
		if (c == '\'')
			exec->append("'\\''");
		else
			exec->push_back(c);
	}
	exec->push_back('\'');
	return true;
}

bigtime_t Now()
{
	using namespace std::chrono;
	return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// One request to record a file, checked and ready to be written.
struct Request {
	std::string record; // the record's path
	std::string path;   // the file's
	bool regular = false;
	std::string name; // the application's name and command
	std::string exec;
	bigtime_t time = 0;
};

// Checks the arguments of a request and fills it in: the errors AddToRecentDocuments documents for
// its arguments, before anything is written.
status_t Prepare(const entry_ref* ref, const char* appSig, Request* request)
{
	if (ref == nullptr || ref->name == nullptr)
		return B_BAD_VALUE;
	if (appSig == nullptr) {
		if (be_app == nullptr)
			return B_NO_INIT;
		appSig = be_app->Signature();
	}
	if (!ApplicationFor(appSig, &request->name, &request->exec))
		return B_BAD_VALUE;
	request->path = ref->path();
	if (request->path.empty() || request->path[0] != '/')
		return B_BAD_VALUE;
	struct stat st;
	if (stat(request->path.c_str(), &st) != 0)
		return kit_status_from_errno(errno);
	request->regular = S_ISREG(st.st_mode);
	std::string folder;
	status_t status = DataFolder(&folder);
	if (status != B_OK)
		return status;
	request->record = folder + "/" + kRecordName;
	request->time = Now();
	return B_OK;
}

// The file's type as the storage kit sees it, "application/octet-stream" when unknown.
std::string TypeOf(const Request& request)
{
	char type[B_MIME_TYPE_LENGTH];
	std::strcpy(type, kUnknownType);
	if (request.regular) {
		BNode node(request.path.c_str());
		BNodeInfo info(&node);
		if (info.GetType(type) != B_OK)
			std::strcpy(type, kUnknownType);
	}
	return type;
}

// Says once per record, the first time, that it is left alone: the desktop keeps no log, and a
// record that is never added to would otherwise go unexplained. Called under sWriteLock.
void ReportUnwritable(const std::string& record)
{
	if (sUnwritable.insert(record).second)
		std::fprintf(stderr,
		             "not recording recent documents: %s would not be written back as it is\n",
		             record.c_str());
}

// Writes requests for one record (all with the same `record`) in one go, in their order: the lock
// file, the record read again, every request applied, the record replaced atomically.
status_t Write(const std::vector<Request>& requests)
{
	if (requests.empty())
		return B_OK;
	std::vector<std::string> types;
	types.reserve(requests.size());
	for (const Request& request : requests)
		types.push_back(TypeOf(request));
	const std::string& record = requests.front().record;
	// Private to the user, as the desktop makes them.
	status_t status = kit::MakeFolders(record.substr(0, record.rfind('/')));
	if (status != B_OK)
		return status;

	std::lock_guard<std::mutex> guard(sWriteLock);
	RecordLock lock(record + kLockSuffix);
	if (lock.InitCheck() != B_OK)
		return lock.InitCheck();
	XbelDocument document;
	status = LoadRecord(record, &document);
	if (status != B_OK)
		return status;
	if (!document.IsRewritable()) {
		ReportUnwritable(record);
		return B_NOT_ALLOWED;
	}
	for (size_t i = 0; i < requests.size(); i++) {
		const Request& request = requests[i];
		document.Record(request.path, types[i].c_str(), request.name.c_str(), request.exec.c_str(),
		                request.time);
	}
	for (size_t i = 0; i < requests.size(); i++) {
		bool trimmed = false;
		for (size_t j = 0; j < i && !trimmed; j++)
			trimmed = requests[j].name == requests[i].name;
		if (!trimmed)
			document.Trim(requests[i].name.c_str(), size_t(BRoster::kMaxRecentDocuments));
	}
	std::string bytes;
	status = document.Flatten(&bytes);
	if (status != B_OK) {
		ReportUnwritable(record);
		return status;
	}
	AtomicFile file(record.c_str());
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	ssize_t written = file.Write(bytes.data(), bytes.size());
	if (written < 0)
		return status_t(written);
	if (size_t(written) != bytes.size())
		return B_IO_ERROR;
	return file.Commit();
}

// The one background writer: requests queue in the order they are accepted; the writer takes
// everything queued at once and writes each run of requests for the same record in one go.
class Writer
{
public:
	void Submit(Request request)
	{
		std::thread previous;
		{
			std::lock_guard<std::mutex> l(fLock);
			fQueue.push_back(std::move(request));
			fAccepted++;
			if (!fRunning) {
				// The thread that ended last (if any) is joined below, outside the lock.
				previous = std::move(fThread);
				fRunning = true;
				fThread = std::thread([this] { Loop(); });
			}
		}
		fChanged.notify_all();
		if (previous.joinable())
			previous.join();
	}

	// Waits until every request accepted so far is written.
	void Wait()
	{
		std::unique_lock<std::mutex> l(fLock);
		uint64 target = fAccepted;
		fChanged.wait(l, [&] { return fWritten >= target; });
	}

	// Wait(), then the first error since the last Flush().
	status_t Flush()
	{
		Wait();
		std::lock_guard<std::mutex> l(fLock);
		status_t status = fFirstError;
		fFirstError = B_OK;
		return status;
	}

	status_t Stop()
	{
		status_t status = Flush();
		std::thread thread;
		{
			std::lock_guard<std::mutex> l(fLock);
			fStopping = true;
			thread = std::move(fThread);
		}
		fChanged.notify_all();
		if (thread.joinable())
			thread.join();
		std::lock_guard<std::mutex> l(fLock);
		fStopping = false;
		return status;
	}

private:
	void Loop()
	{
		std::unique_lock<std::mutex> l(fLock);
		for (;;) {
			fChanged.wait(l, [&] { return !fQueue.empty() || fStopping; });
			if (fQueue.empty())
				break;
			std::deque<Request> batch = std::move(fQueue);
			fQueue.clear();
			uint64 count = batch.size();
			l.unlock();
			status_t status = B_OK;
			while (!batch.empty()) {
				std::vector<Request> run;
				do {
					run.push_back(std::move(batch.front()));
					batch.pop_front();
				} while (!batch.empty() && batch.front().record == run.front().record);
				status_t written = Write(run);
				if (status == B_OK)
					status = written;
			}
			// Once something was written, the process stops the writer as it exits. Registered
			// now, the stop runs before the destruction of what the writes set up (Qt's MIME
			// database among them).
			static std::once_flag atExit;
			std::call_once(atExit, [] { std::atexit([] { kit::StopRecentDocumentsWriter(); }); });
			l.lock();
			fWritten += count;
			if (fFirstError == B_OK)
				fFirstError = status;
			fChanged.notify_all();
		}
		fRunning = false;
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	std::deque<Request> fQueue;
	uint64 fAccepted = 0;
	uint64 fWritten = 0;
	status_t fFirstError = B_OK;
	bool fRunning = false;
	bool fStopping = false;
	std::thread fThread;
};

// Never destroyed: the writer may still run while the process exits.
Writer& sWriter = *new Writer;

} // namespace

const BRoster* be_roster = &sRoster;

status_t BRoster::AddToRecentDocuments(const entry_ref* ref, const char* appSig) const
{
	Request request;
	status_t status = Prepare(ref, appSig, &request);
	if (status != B_OK)
		return status;
	// After every request accepted before it, so the record keeps their order.
	sWriter.Wait();
	return Write({request});
}

status_t BRoster::AddToRecentDocumentsAsync(const entry_ref* ref, const char* appSig) const
{
	Request request;
	status_t status = Prepare(ref, appSig, &request);
	if (status != B_OK)
		return status;
	sWriter.Submit(std::move(request));
	return B_OK;
}

status_t BRoster::FlushRecentDocuments() const
{
	return sWriter.Flush();
}

namespace kit
{

status_t StopRecentDocumentsWriter()
{
	return sWriter.Stop();
}

} // namespace kit

void BRoster::GetRecentDocuments(BMessage* refList, int32 maxCount, const char* ofType,
                                 const char* openedByAppSig) const
{
	if (refList == nullptr || maxCount <= 0)
		return;
	// What was asked before is in the record.
	sWriter.Wait();
	BMimeType wanted;
	if (ofType != nullptr && wanted.SetTo(ofType) != B_OK)
		return;
	std::string name;
	std::string exec;
	if (openedByAppSig != nullptr && !ApplicationFor(openedByAppSig, &name, &exec))
		return;
	std::string folder;
	if (DataFolder(&folder) != B_OK)
		return;
	XbelDocument document;
	if (LoadRecord(folder + "/" + kRecordName, &document) != B_OK)
		return;
	int32 added = 0;
	for (const XbelDocument::RecentFile& file :
	     document.RecentFiles(openedByAppSig != nullptr ? name.c_str() : nullptr)) {
		if (added >= maxCount)
			break;
		if (ofType != nullptr) {
			BMimeType type;
			if (file.mimeType.empty() || type.SetTo(file.mimeType.c_str()) != B_OK ||
			    !wanted.Contains(&type))
				continue;
		}
		struct stat st;
		if (stat(file.path.c_str(), &st) != 0)
			continue;
		BEntry entry(file.path.c_str());
		entry_ref ref;
		if (entry.GetRef(&ref) != B_OK)
			continue;
		if (refList->AddRef("refs", &ref) == B_OK)
			added++;
	}
}

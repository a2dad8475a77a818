#include "ImageLoader.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Bitmap.h"
#include "BitmapStream.h"
#include "BitmapStreamAccess.h"
#include "File.h"
#include "Message.h"
#include "PictraMessages.h"
#include "TranslatorRoster.h"
#include "TypeConstants.h"

namespace
{

// Identifies page `page` of an open file as something a translator makes a bitmap of.
status_t IdentifyPage(BTranslatorRoster* roster, BPositionIO* file, BMessage* extension,
                      translator_info* info, int32 page)
{
	if (extension->AddInt32(B_TRANSLATOR_EXT_DOCUMENT_INDEX, page) != B_OK)
		return B_ERROR;
	return roster->Identify(file, extension, info, 0, nullptr, B_TRANSLATOR_BITMAP);
}

// The page count the translator left, and the orientation attribute of the file.
void ReadDetails(const BMessage& extension, const entry_ref& ref, BNode* node, LoadedImage* out)
{
	int32 count = 1;
	if (extension.FindInt32(B_TRANSLATOR_EXT_DOCUMENT_COUNT, &count) != B_OK || count < 1)
		count = 1;
	out->documentCount = count;
	BNode own;
	if (node == nullptr) {
		own.SetTo(&ref);
		node = &own;
	}
	// Only a whole int32 counts; a missing, short or unreadable attribute is ignored.
	int32 orientation = 0;
	if (node->InitCheck() == B_OK &&
	    node->ReadAttr(kOrientationAttribute, B_INT32_TYPE, 0, &orientation, sizeof(orientation)) ==
	        ssize_t(sizeof(orientation))) {
		out->hasOrientation = true;
		out->orientation = orientation;
	}
}

std::atomic<int64> sNextSerial{1};

// The workers, their queues and the cache of preloads.
struct Service {
	std::mutex lock;
	std::condition_variable wake; // a job was queued, or the service stops
	std::condition_variable idle; // a job finished
	std::deque<std::shared_ptr<LoadJob>> shown;
	std::deque<std::shared_ptr<LoadJob>> preloads;
	std::vector<std::shared_ptr<LoadJob>> running;
	struct Cached {
		std::shared_ptr<LoadJob> job;
		const void* owner; // whom it is kept for (ImageLoader::Preload)
	};
	std::vector<Cached> cache; // preloads, running or finished
	std::vector<std::thread> workers;
	bool stopping = false;
	ImageLoader::SourceOpener opener;

	Service()
	{
		// The roster outlives the service (statics go in the reverse order of their making), so
		// no decode runs on a destroyed roster at exit.
		BTranslatorRoster::Default();
	}
	~Service() { Stop(); }

	// With `lock` held.
	void StartWorkers()
	{
		if (!workers.empty())
			return;
		workers.emplace_back([this] { Work(false); });
		workers.emplace_back([this] { Work(false); });
		workers.emplace_back([this] { Work(true); });
	}

	void Work(bool forPreloads)
	{
		if (forPreloads) {
			// The lowest priority of the process's threads: a preload never slows what is shown.
			setpriority(PRIO_PROCESS, id_t(gettid()), 19);
		}
		std::unique_lock<std::mutex> locked(lock);
		for (;;) {
			auto& queue = forPreloads ? preloads : shown;
			wake.wait(locked, [&] { return stopping || !queue.empty(); });
			if (stopping)
				return;
			std::shared_ptr<LoadJob> job = queue.front();
			queue.pop_front();
			running.push_back(job);
			locked.unlock();
			job->Run();
			locked.lock();
			running.erase(std::find(running.begin(), running.end(), job));
			idle.notify_all();
		}
	}

	void Stop()
	{
		std::vector<std::thread> joining;
		{
			std::lock_guard<std::mutex> locked(lock);
			stopping = true;
			for (auto* list : {&shown, &preloads})
				for (auto& job : *list)
					job->Cancel();
			for (auto& job : running)
				job->Cancel();
			for (auto& entry : cache)
				entry.job->Cancel();
			joining.swap(workers);
		}
		wake.notify_all();
		for (std::thread& t : joining)
			t.join();
		std::vector<std::shared_ptr<LoadJob>> left;
		{
			std::lock_guard<std::mutex> locked(lock);
			left.insert(left.end(), shown.begin(), shown.end());
			left.insert(left.end(), preloads.begin(), preloads.end());
			shown.clear();
			preloads.clear();
			cache.clear();
			stopping = false;
		}
		// Queued jobs that never ran finish as cancelled, so no one waits for them forever.
		for (auto& job : left)
			job->Run();
		idle.notify_all();
	}

	// With `lock` held.
	size_t CachedBytes() const
	{
		size_t bytes = 0;
		for (const auto& entry : cache)
			bytes += entry.job->Bytes();
		return bytes;
	}
};

Service& TheService()
{
	static Service service;
	return service;
}

} // namespace

bool FileIdentity::operator==(const FileIdentity& other) const
{
	return device == other.device && inode == other.inode && size == other.size &&
	       modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool FileIdentity::Of(const entry_ref& ref, FileIdentity* out)
{
	*out = FileIdentity();
	struct stat st;
	if (ref.name == nullptr || ::stat(ref.path().c_str(), &st) != 0)
		return false;
	out->device = uint64(st.st_dev);
	out->inode = uint64(st.st_ino);
	out->size = int64(st.st_size);
	out->modified = st.st_mtim;
	return true;
}

LoadJob::LoadJob(const entry_ref& ref, const Options& options)
    : fRef(ref), fOptions(options), fSerial(sNextSerial.fetch_add(1)), fFirstRows(options.firstRows)
{
	FileIdentity::Of(ref, &fIdentity);
}

LoadJob::~LoadJob() = default;

void LoadJob::SetTarget(const BMessenger& target)
{
	std::lock_guard<std::mutex> locked(fLock);
	fTarget = target;
}

void LoadJob::Cancel()
{
	fCancel.store(true, std::memory_order_relaxed);
}

BBitmap* LoadJob::Bitmap() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fBitmap;
}

bool LoadJob::FirstPictureReady() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fFinished || fFirstSent;
}

bool LoadJob::FirstRowsReported() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fFirstSent;
}

bool LoadJob::Finished() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fFinished;
}

status_t LoadJob::Status() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fFinished ? fStatus : B_BUSY;
}

status_t LoadJob::WaitForFirstPicture()
{
	std::unique_lock<std::mutex> locked(fLock);
	fChanged.wait(locked, [&] { return fFinished || fFirstSent; });
	return fFinished ? fStatus : B_BUSY;
}

bool LoadJob::WaitForBegin()
{
	std::unique_lock<std::mutex> locked(fLock);
	fChanged.wait(locked, [&] { return fFinished || fBitmap != nullptr; });
	return fBitmap != nullptr && (!fFinished || fStatus == B_OK);
}

status_t LoadJob::Wait()
{
	std::unique_lock<std::mutex> locked(fLock);
	fChanged.wait(locked, [&] { return fFinished; });
	return fStatus;
}

status_t LoadJob::WaitFor(bigtime_t timeout)
{
	std::unique_lock<std::mutex> locked(fLock);
	fChanged.wait_for(locked, std::chrono::microseconds(timeout), [&] { return fFinished; });
	return fFinished ? fStatus : B_BUSY;
}

status_t LoadJob::TakeResult(LoadedImage* out)
{
	std::lock_guard<std::mutex> locked(fLock);
	*out = fResult;
	out->bitmap = fOwned.release();
	fBitmap = nullptr;
	return fFinished ? fStatus : B_BUSY;
}

size_t LoadJob::Bytes() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fBitmap != nullptr ? fBitmap->BitsLength64() : 0;
}

void LoadJob::Began(BBitmap* bitmap)
{
	if (fOptions.preload) {
		// A preload whose bitmap would take the cache past its bound stops here.
		Service& service = TheService();
		std::lock_guard<std::mutex> locked(service.lock);
		if (service.CachedBytes() + bitmap->BitsLength64() > BBitmap::MaxBitsLength()) {
			fOverBound = true;
			Cancel();
		}
	}
	{
		std::lock_guard<std::mutex> locked(fLock);
		fBitmap = bitmap;
	}
	fChanged.notify_all();
	fHeight = bitmap->Height();
}

void LoadJob::SetFirstRows(int32 rows)
{
	fFirstRows.store(rows, std::memory_order_relaxed);
}

void LoadJob::RowsDone(int32 rows)
{
	fRows.store(rows, std::memory_order_release);
	if (!fFirstNoted) {
		const int32 first = fFirstRows.load(std::memory_order_relaxed);
		if (first <= 0 || rows < std::min(first, fHeight))
			return;
		fFirstNoted = true;
	} else if (rows < fNextProgress) {
		return;
	}
	// The rest of the picture fills in by eighths.
	fNextProgress = rows >= fHeight ? INT32_MAX : std::min(fHeight, rows + fHeight / 8 + 1);
	{
		std::lock_guard<std::mutex> locked(fLock);
		fFirstSent = true;
	}
	fChanged.notify_all();
	Notify(kMsgLoadProgress);
}

void LoadJob::Abandoned(BBitmap* bitmap)
{
	std::lock_guard<std::mutex> locked(fLock);
	fOwned.reset(bitmap);
	fBitmap = bitmap;
}

void LoadJob::Notify(uint32 what)
{
	BMessenger target;
	{
		std::lock_guard<std::mutex> locked(fLock);
		target = fTarget;
	}
	if (!target.IsValid())
		return;
	BMessage message(what);
	message.AddInt64("load", fSerial);
	target.SendMessage(&message);
}

void LoadJob::Run()
{
	LoadedImage result;
	status_t status = B_CANCELED;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (!IsCancelled()) {
		status = B_ERROR;
		ImageLoader::SourceOpener opener;
		{
			Service& service = TheService();
			std::lock_guard<std::mutex> locked(service.lock);
			opener = service.opener;
		}
		std::unique_ptr<BPositionIO> source;
		BFile* file = nullptr;
		if (opener) {
			source.reset(opener(fRef));
		} else {
			file = new (std::nothrow) BFile(&fRef, B_READ_ONLY);
			source.reset(file);
			if (file != nullptr && file->InitCheck() != B_OK)
				source.reset();
		}
		BMessage extension;
		translator_info info{};
		if (roster != nullptr && source != nullptr &&
		    IdentifyPage(roster, source.get(), &extension, &info, fOptions.page) == B_OK) {
			BBitmapStream stream;
			kit::BitmapStreamAccess::SetObserver(&stream, this);
			const status_t translated =
			    roster->Translate(source.get(), &info, &extension, &stream, B_TRANSLATOR_BITMAP);
			// What the translator said, for the one who tells the user why the file was skipped.
			if (translated < 0 && translated != B_BUSY)
				status = translated;
			if (translated == B_OK) {
				BBitmap* bitmap = nullptr;
				if (stream.DetachBitmap(&bitmap) == B_OK && bitmap != nullptr &&
				    bitmap->IsValid()) {
					result.info = info;
					ReadDetails(extension, fRef, file, &result);
					std::lock_guard<std::mutex> locked(fLock);
					fOwned.reset(bitmap);
					fBitmap = bitmap;
					status = B_OK;
				} else {
					delete bitmap;
				}
			}
			kit::BitmapStreamAccess::SetObserver(&stream, nullptr);
		}
		if (status != B_OK && IsCancelled())
			status = fOverBound ? B_NO_MEMORY : B_CANCELED;
	}
	{
		std::lock_guard<std::mutex> locked(fLock);
		fResult = result;
		fStatus = status;
		fFinished = true;
		if (status == B_OK)
			fRows.store(fBitmap->Height(), std::memory_order_release);
	}
	fChanged.notify_all();
	Notify(kMsgLoadDone);
}

bool ImageLoader::Identify(const entry_ref* ref, int32 page)
{
	if (ref == nullptr)
		return false;
	BFile file(ref, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (roster == nullptr)
		return false;
	BMessage extension;
	translator_info info{};
	return IdentifyPage(roster, &file, &extension, &info, page) == B_OK;
}

status_t ImageLoader::Load(const entry_ref& ref, int32 page, LoadedImage* out)
{
	*out = LoadedImage();
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	if (roster == nullptr)
		return B_ERROR;
	BFile file(&ref, B_READ_ONLY);
	BMessage extension;
	translator_info info{};
	if (file.InitCheck() != B_OK || IdentifyPage(roster, &file, &extension, &info, page) != B_OK)
		return B_ERROR;

	BBitmapStream stream;
	if (roster->Translate(&file, &info, &extension, &stream, B_TRANSLATOR_BITMAP) != B_OK)
		return B_ERROR;
	BBitmap* bitmap = nullptr;
	if (stream.DetachBitmap(&bitmap) != B_OK || bitmap == nullptr)
		return B_ERROR;
	if (!bitmap->IsValid()) {
		delete bitmap;
		return B_ERROR;
	}
	out->bitmap = bitmap;
	out->info = info;
	ReadDetails(extension, ref, &file, out);
	return B_OK;
}

std::shared_ptr<LoadJob> ImageLoader::Start(const entry_ref& ref, const LoadJob::Options& options)
{
	auto job = std::make_shared<LoadJob>(ref, options);
	Service& service = TheService();
	{
		std::lock_guard<std::mutex> locked(service.lock);
		service.StartWorkers();
		(options.preload ? service.preloads : service.shown).push_back(job);
	}
	service.wake.notify_all();
	return job;
}

void ImageLoader::Preload(const entry_ref& ref, int32 page, const void* owner)
{
	Service& service = TheService();
	FileIdentity now;
	FileIdentity::Of(ref, &now);
	{
		std::lock_guard<std::mutex> locked(service.lock);
		for (auto it = service.cache.begin(); it != service.cache.end(); ++it) {
			if (it->job->Ref() != ref || it->job->Page() != page)
				continue;
			if (it->job->Identity() == now) {
				it->owner = owner;
				return;
			}
			it->job->Cancel();
			service.cache.erase(it);
			break;
		}
		if (service.cache.size() >= kMaxPreloaded)
			return;
	}
	LoadJob::Options options;
	options.page = page;
	options.preload = true;
	std::shared_ptr<LoadJob> job = Start(ref, options);
	std::lock_guard<std::mutex> locked(service.lock);
	service.cache.push_back({job, owner});
}

void ImageLoader::Prefetch(const entry_ref& ref)
{
	LoadJob::Options options;
	options.page = 1;
	std::shared_ptr<LoadJob> job = Start(ref, options);
	Service& service = TheService();
	std::lock_guard<std::mutex> locked(service.lock);
	service.cache.push_back({job, nullptr});
}

std::shared_ptr<LoadJob> ImageLoader::Find(const entry_ref& ref, int32 page)
{
	Service& service = TheService();
	FileIdentity now;
	const bool exists = FileIdentity::Of(ref, &now);
	std::lock_guard<std::mutex> locked(service.lock);
	for (auto it = service.cache.begin(); it != service.cache.end(); ++it) {
		std::shared_ptr<LoadJob> job = it->job;
		if (job->Ref() != ref || job->Page() != page)
			continue;
		service.cache.erase(it);
		// A job of another version of the file, or one that found nothing to show (the
		// memory bound, a cancellation), is no use: the caller reads the file again.
		const status_t status = job->Status();
		if (!exists || !(job->Identity() == now) || (status != B_OK && status != B_BUSY) ||
		    job->IsCancelled()) {
			job->Cancel();
			return nullptr;
		}
		return job;
	}
	return nullptr;
}

namespace
{

// Cancels and drops the cached jobs that `drop` names.
void DropCached(const std::function<bool(const Service::Cached& entry)>& drop)
{
	Service& service = TheService();
	std::vector<std::shared_ptr<LoadJob>> dropped;
	{
		std::lock_guard<std::mutex> locked(service.lock);
		for (auto it = service.cache.begin(); it != service.cache.end();) {
			if (!drop(*it)) {
				++it;
				continue;
			}
			it->job->Cancel();
			dropped.push_back(it->job);
			it = service.cache.erase(it);
		}
	}
	// The bitmaps of the dropped jobs go here, outside the lock, unless a worker still runs one.
	dropped.clear();
}

} // namespace

void ImageLoader::Keep(const std::vector<entry_ref>& refs)
{
	DropCached([&](const Service::Cached& entry) {
		return std::find(refs.begin(), refs.end(), entry.job->Ref()) == refs.end();
	});
}

void ImageLoader::Forget(const void* owner)
{
	if (owner == nullptr)
		return;
	DropCached([&](const Service::Cached& entry) { return entry.owner == owner; });
}

size_t ImageLoader::CachedBytes()
{
	Service& service = TheService();
	std::lock_guard<std::mutex> locked(service.lock);
	return service.CachedBytes();
}

void ImageLoader::Shutdown()
{
	TheService().Stop();
}

void ImageLoader::SetSourceOpenerForTesting(SourceOpener open)
{
	Service& service = TheService();
	std::lock_guard<std::mutex> locked(service.lock);
	service.opener = std::move(open);
}

bool ImageLoader::IdleForTesting()
{
	Service& service = TheService();
	std::lock_guard<std::mutex> locked(service.lock);
	return service.shown.empty() && service.preloads.empty() && service.running.empty();
}

void ImageLoader::WaitUntilIdleForTesting()
{
	Service& service = TheService();
	std::unique_lock<std::mutex> locked(service.lock);
	service.idle.wait(locked, [&] {
		return service.shown.empty() && service.preloads.empty() && service.running.empty();
	});
}

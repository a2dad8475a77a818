#include "ImageLoader.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Bitmap.h"
#include "File.h"
#include "Message.h"
#include "NodeAccess.h"
#include "PictraMessages.h"
#include "TranslatorRoster.h"
#include "TypeConstants.h"

namespace
{

// How long the loader's destructor waits for cancelled decodes to stop.
constexpr auto kStopGrace = std::chrono::seconds(1);

std::atomic<int64> sNextSerial{1};

// Workers left running by a destroyed loader: their decode did not stop in time.
std::atomic<int32> sStuckWorkers{0};

// An open file read at positions of its own, so that several decodes can read one file at once
// (the file's reads are positional). A decoder in another process is handed its descriptor.
class FileCursor : public BPositionIO, public kit::OpenFileSource
{
public:
	explicit FileCursor(std::shared_ptr<BFile> file) : fFile(std::move(file)) {}
	int FileDescriptor() const override { return kit::NodeAccess::Descriptor(*fFile); }
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override
	{
		return fFile->ReadAt(position, buffer, size);
	}
	ssize_t WriteAt(off_t, const void*, size_t) override { return B_NOT_ALLOWED; }
	ssize_t Read(void* buffer, size_t size) override
	{
		const ssize_t n = fFile->ReadAt(fPosition, buffer, size);
		if (n > 0)
			fPosition += n;
		return n;
	}
	ssize_t Write(const void*, size_t) override { return B_NOT_ALLOWED; }
	off_t Seek(off_t position, uint32 mode) override
	{
		off_t base = 0;
		if (mode == SEEK_CUR)
			base = fPosition;
		else if (mode == SEEK_END && fFile->GetSize(&base) != B_OK)
			return B_ERROR;
		if (base + position < 0)
			return B_BAD_VALUE;
		fPosition = base + position;
		return fPosition;
	}
	off_t Position() const override { return fPosition; }
	status_t GetSize(off_t* size) const override { return fFile->GetSize(size); }
	status_t SetSize(off_t) override { return B_NOT_ALLOWED; }

private:
	std::shared_ptr<BFile> fFile;
	off_t fPosition = 0;
};

// Opens `ref` and identifies page `page` of it: the open file and what it holds, or false.
bool OpenAndIdentify(ImageDecoder* decoder, const entry_ref& ref, int32 page,
                     std::shared_ptr<BFile>* file, ImageIdentity* image)
{
	if (ref.name == nullptr)
		return false;
	auto opened = std::make_shared<BFile>(&ref, B_READ_ONLY);
	if (opened->InitCheck() != B_OK)
		return false;
	FileCursor source(opened);
	if (decoder->Identify(&ref, &source, page, image) != B_OK)
		return false;
	*file = std::move(opened);
	return true;
}

// Ends the process at exit, before the destructors a decode left running still uses, when a
// loader had to leave such a decode behind.
void EndWithStuckDecodes()
{
	if (sStuckWorkers.load() > 0) {
		std::fflush(nullptr);
		std::_Exit(0);
	}
}

} // namespace

// The loader's queues, workers and cache, shared with the workers (which may outlive the loader
// when a decode does not stop).
struct LoaderState {
	enum class Pool { kShown, kSide, kPreload };
	struct Cached {
		std::shared_ptr<LoadJob> job;
		const void* owner; // whom it is kept for (nobody for a prefetch)
	};
	struct SideWork {
		std::shared_ptr<LoadJob> job;
		std::shared_ptr<LoadJob::Side> side;
	};

	std::unique_ptr<ImageDecoder> decoder;
	mutable std::mutex lock;
	std::condition_variable wake;   // work was queued, or the loader stops
	std::condition_variable idle;   // a job finished
	std::condition_variable exited; // a worker ended
	std::deque<std::shared_ptr<LoadJob>> shown;
	std::deque<std::shared_ptr<LoadJob>> preloads;
	std::deque<SideWork> sides;
	std::vector<std::shared_ptr<LoadJob>> running;
	int32 runningSides = 0;
	std::vector<Cached> cache;
	std::vector<std::thread> workers;
	int32 live = 0; // workers that have not ended
	bool stopping = false;
	bool detached = false;

	// With `lock` held.
	void StartWorkers(const std::shared_ptr<LoaderState>& self)
	{
		if (!workers.empty() || stopping)
			return;
		// The roster outlives the decodes: built before the exit hook is registered, it is
		// destroyed after the hook runs.
		BTranslatorRoster::Default();
		static std::once_flag hook;
		std::call_once(hook, [] { std::atexit(EndWithStuckDecodes); });
		const int32 cores = int32(std::thread::hardware_concurrency());
		const int32 shownWorkers = std::clamp(cores / 2, 2, 4);
		auto start = [&](Pool pool) {
			live++;
			workers.emplace_back([self, pool] { self->Work(pool); });
		};
		for (int32 i = 0; i < shownWorkers; i++)
			start(Pool::kShown);
		start(Pool::kSide);
		start(Pool::kPreload);
	}

	bool HasWork(Pool pool) const
	{
		switch (pool) {
		case Pool::kShown:
			return !shown.empty();
		case Pool::kSide:
			return !sides.empty();
		case Pool::kPreload:
			return !preloads.empty();
		}
		return false;
	}

	void Work(Pool pool)
	{
		if (pool == Pool::kPreload) {
			// The lowest priority of the process's threads: a preload never slows what is shown.
			setpriority(PRIO_PROCESS, id_t(gettid()), 19);
		}
		std::unique_lock<std::mutex> locked(lock);
		for (;;) {
			wake.wait(locked, [&] { return stopping || HasWork(pool); });
			if (stopping)
				break;
			if (pool == Pool::kSide) {
				SideWork work = sides.front();
				sides.pop_front();
				runningSides++;
				locked.unlock();
				work.job->RunSide(work.side);
				work = SideWork();
				locked.lock();
				runningSides--;
			} else {
				auto& queue = pool == Pool::kShown ? shown : preloads;
				std::shared_ptr<LoadJob> job = queue.front();
				queue.pop_front();
				running.push_back(job);
				locked.unlock();
				job->Run();
				locked.lock();
				running.erase(std::find(running.begin(), running.end(), job));
			}
			idle.notify_all();
		}
		live--;
		if (detached)
			sStuckWorkers--;
		exited.notify_all();
	}

	bool IdleLocked() const
	{
		return shown.empty() && preloads.empty() && sides.empty() && running.empty() &&
		       runningSides == 0;
	}

	// With `lock` held.
	size_t CachedBytesLocked() const
	{
		size_t bytes = 0;
		for (const Cached& entry : cache)
			bytes += entry.job->Bytes();
		return bytes;
	}

	size_t PreloadsLocked() const
	{
		return size_t(std::count_if(cache.begin(), cache.end(),
		                            [](const Cached& entry) { return entry.job->IsPreload(); }));
	}
};

// The region or reduced decode beside a first picture's whole one.
struct LoadJob::Side : public DecodeObserver {
	int32 reduceBy = 0;
	int32 regionWidth = 0;
	int32 regionHeight = 0;
	LoadJob* job = nullptr; // the job it belongs to, which outlives it while it runs
	std::atomic<bool> cancel{false};
	// Guarded by the job's lock.
	bool finished = false;
	status_t status = B_BUSY;
	std::unique_ptr<BBitmap> bitmap;

	void Began(BBitmap*) override {}
	void RowsDone(int32) override {}
	// Nobody shows the rows of a side decode that failed.
	void Abandoned(BBitmap* abandoned) override { delete abandoned; }
	bool Cancelled() const override
	{
		return cancel.load(std::memory_order_relaxed) || job->IsCancelled();
	}
	int32 ReduceBy() const override { return reduceBy; }
	void Region(int32* width, int32* height) const override
	{
		*width = regionWidth;
		*height = regionHeight;
	}
};

bool FileIdentity::operator==(const FileIdentity& other) const
{
	// Size and nanosecond times are compared as well as the inode, so a file rewritten in place
	// usually counts as another one.
	return device == other.device && inode == other.inode && size == other.size &&
	       modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool FileIdentity::Of(const entry_ref& ref, FileIdentity* out)
{
	*out = FileIdentity();
	struct stat st;
	// On failure `out` keeps its default value. Two failed lookups can then look alike, which is
	// why Find tests the result as well as the identity.
	if (ref.name == nullptr || ::stat(ref.path().c_str(), &st) != 0)
		return false;
	out->device = uint64(st.st_dev);
	out->inode = uint64(st.st_ino);
	out->size = int64(st.st_size);
	out->modified = st.st_mtim;
	return true;
}

LoadRequest LoadRequest::File(const entry_ref& ref, int32 page)
{
	LoadRequest request;
	request.files = {{ref}};
	request.identifyPage = page;
	request.page = page;
	return request;
}

LoadJob::LoadJob(const LoadRequest& request, const std::weak_ptr<LoaderState>& loader)
    : fRequest(request), fSerial(sNextSerial.fetch_add(1)), fLoader(loader)
{
}

LoadJob::~LoadJob() = default;

entry_ref LoadJob::Ref() const
{
	std::lock_guard<std::mutex> locked(fLock);
	if (fList < fRequest.files.size() && fIndex < fRequest.files[fList].size())
		return fRequest.files[fList][fIndex];
	return entry_ref();
}

bool LoadJob::HasChosen() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fChosen;
}

bool LoadJob::GetIdentity(ImageIdentity* out) const
{
	std::lock_guard<std::mutex> locked(fLock);
	if (fIdentified)
		*out = fImage;
	return fIdentified;
}

bool LoadJob::ReadsFileAsItIs() const
{
	entry_ref ref;
	FileIdentity then;
	{
		std::lock_guard<std::mutex> locked(fLock);
		// A job that has not opened its file yet will read it as it is then.
		if (!fOpened)
			return true;
		ref = fRequest.files[fList][fIndex];
		then = fIdentity;
	}
	FileIdentity now;
	return FileIdentity::Of(ref, &now) && then == now;
}

std::vector<std::vector<entry_ref>> LoadJob::Remaining() const
{
	std::lock_guard<std::mutex> locked(fLock);
	std::vector<std::vector<entry_ref>> remaining;
	for (size_t list = fList; list < fRequest.files.size(); list++) {
		const std::vector<entry_ref>& files = fRequest.files[list];
		const size_t from = list == fList ? std::min(fIndex, files.size()) : 0;
		remaining.emplace_back(files.begin() + ptrdiff_t(from), files.end());
	}
	return remaining;
}

void LoadJob::SetTarget(const BMessenger& target)
{
	std::lock_guard<std::mutex> locked(fLock);
	fTarget = target;
}

void LoadJob::Cancel()
{
	// Only raises a flag, without waiting. Relaxed order is enough because no other data is
	// published with it.
	fCancel.store(true, std::memory_order_relaxed);
}

BBitmap* LoadJob::Bitmap() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fBitmap;
}

bool LoadJob::FirstReadyLocked() const
{
	return fFinished || fFirstSent ||
	       (fSide != nullptr && fSide->finished && fSide->status == B_OK && fBitmap != nullptr);
}

bool LoadJob::FirstPictureReady() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return FirstReadyLocked();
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
	// Ownership passes to the caller. Clearing fBitmap as well makes Bytes return 0, so the cache
	// stops counting pixels it no longer owns.
	out->bitmap = fOwned.release();
	fBitmap = nullptr;
	return fFinished ? fStatus : B_BUSY;
}

bool LoadJob::TakePreview(BBitmap** preview, BRect* area)
{
	std::lock_guard<std::mutex> locked(fLock);
	if (fSide == nullptr || !fSide->finished || fSide->status != B_OK || fSide->bitmap == nullptr ||
	    fBitmap == nullptr)
		return false;
	const BRect whole = fBitmap->Bounds();
	*area = fSide->reduceBy > 0 ? whole : fSide->bitmap->Bounds() & whole;
	*preview = fSide->bitmap.release();
	return true;
}

int32 LoadJob::SkippedCount() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fSkippedCount;
}

std::string LoadJob::FirstSkippedName() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fSkippedName;
}

status_t LoadJob::FirstSkippedWhy() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fSkippedWhy;
}

size_t LoadJob::Bytes() const
{
	std::lock_guard<std::mutex> locked(fLock);
	return fBitmap != nullptr ? fBitmap->BitsLength64() : 0;
}

void LoadJob::ShowFirstPicture(const FirstPicture& plan)
{
	std::unique_lock<std::mutex> locked(fLock);
	fPlan = plan;
	fHasPlan = true;
	// Applied when the file is identified, or now when it was already.
	if (fIdentified && !fFinished)
		ApplyPlan(locked);
	// Rows decoded before the plan came (a fast decode for a window slow to ask) are its first
	// rows all the same, whether the decode goes on or has ended since.
	// That holds for a fitted image shown from its first eighth as well.
	const int32 rows = fRows.load(std::memory_order_acquire);
	int32 wanted = fIdentified ? fFirstRows.load(std::memory_order_relaxed) : 0;
	if (wanted == kFittedEighth)
		wanted = std::max(fHeight / 8, int32(1));
	if (fIdentified && fFirstPossible && !fFirstSent && wanted > 0 && fHeight > 0 &&
	    rows >= std::min(wanted, fHeight)) {
		fFirstSent = true;
		fFirstNoted = true;
		fNextProgress = rows >= fHeight ? INT32_MAX : std::min(fHeight, rows + fHeight / 8 + 1);
	}
}

void LoadJob::ApplyPlan(std::unique_lock<std::mutex>& locked)
{
	if (!fFirstPossible || fPlanApplied)
		return;
	fPlanApplied = true;
	// Fitted, an image without a reduced decode whose rows come in order (a PNG) shows its rows
	// fitted as they come, from its first eighth on; one with a reduced decode shows that.
	const bool rowsFitted = fPlan.fitted && (fImage.capabilities & B_DECODE_ROWS_IN_ORDER) != 0 &&
	                        (fImage.capabilities & B_DECODE_REDUCED) == 0;
	fFirstRows.store(!fPlan.fitted ? fPlan.rows
	                 : rowsFitted  ? kFittedEighth
	                               : 0,
	                 std::memory_order_relaxed);
	if (!fPlan.screen.IsValid())
		return;
	if (!fPlan.fitted && (fImage.capabilities & B_DECODE_REGION) != 0) {
		// The screen's top-left region, beside the whole image.
		StartSide(locked, 0, int32(fPlan.screen.Width()) + 1, int32(fPlan.screen.Height()) + 1);
	} else if (fPlan.fitted && (fImage.capabilities & B_DECODE_REDUCED) != 0) {
		fReducedAsked = true;
		if (fBitmap != nullptr)
			StartReduced(locked);
	}
}

void LoadJob::StartReduced(std::unique_lock<std::mutex>& locked)
{
	fReducedAsked = false;
	// Drawn at the fitted size: enlarged by at most a quarter, as it shows only until the whole
	// image is there. The smaller it is, the sooner it shows and the less memory it takes beside
	// the whole bitmap.
	const double scale = std::min(double(fPlan.screen.Width() + 1) / fBitmap->Width(),
	                              double(fPlan.screen.Height() + 1) / fBitmap->Height());
	int32 reduce = 0;
	while (reduce < 3 && scale * double(1 << (reduce + 1)) <= 1.25)
		reduce++;
	if (reduce > 0)
		StartSide(locked, reduce, 0, 0);
}

void LoadJob::StartSide(std::unique_lock<std::mutex>& locked, int32 reduceBy, int32 regionWidth,
                        int32 regionHeight)
{
	auto side = std::make_shared<Side>();
	side->reduceBy = reduceBy;
	side->regionWidth = regionWidth;
	side->regionHeight = regionHeight;
	side->job = this;
	fSide = side;
	std::shared_ptr<LoaderState> state = fLoader.lock();
	if (state == nullptr)
		return;
	// The loader's lock is never taken with a job's held.
	locked.unlock();
	std::shared_ptr<LoadJob> self;
	{
		std::lock_guard<std::mutex> queued(state->lock);
		// The job is running, so one of the loader's lists holds it.
		for (const auto& job : state->running)
			if (job.get() == this)
				self = job;
		if (self != nullptr && !state->stopping)
			state->sides.push_back({self, side});
	}
	state->wake.notify_all();
	locked.lock();
}

void LoadJob::RunSide(const std::shared_ptr<Side>& side)
{
	std::shared_ptr<LoaderState> state = fLoader.lock();
	std::shared_ptr<BFile> file;
	ImageIdentity image;
	entry_ref ref;
	{
		std::lock_guard<std::mutex> locked(fLock);
		file = fFile;
		image = fImage;
		if (fList < fRequest.files.size() && fIndex < fRequest.files[fList].size())
			ref = fRequest.files[fList][fIndex];
	}
	BBitmap* bitmap = nullptr;
	status_t status = B_CANCELED;
	if (state != nullptr && file != nullptr && !side->Cancelled()) {
		FileCursor source(file);
		status = state->decoder->Decode(&ref, &source, &image, fRequest.page, side.get(), &bitmap);
	}
	bool ready = false;
	{
		std::unique_lock<std::mutex> locked(fLock);
		side->finished = true;
		side->status = status;
		side->bitmap.reset(status == B_OK ? bitmap : nullptr);
		if (status != B_OK)
			delete bitmap;
		ready = !fFirstNoted && !fFinished && FirstReadyLocked();
		fFirstNoted = fFirstNoted || ready;
		if (fFinished)
			fFile.reset();
	}
	fChanged.notify_all();
	if (ready)
		Notify(kMsgLoadProgress);
}

void LoadJob::Began(BBitmap* bitmap)
{
	if (IsPreload()) {
		// A preload whose bitmap would take the cache past its bound stops here.
		if (std::shared_ptr<LoaderState> state = fLoader.lock(); state != nullptr) {
			std::lock_guard<std::mutex> locked(state->lock);
			if (state->CachedBytesLocked() + bitmap->BitsLength64() > BBitmap::MaxBitsLength()) {
				fOverBound = true;
				Cancel();
			}
		}
	}
	bool ready = false;
	{
		std::unique_lock<std::mutex> locked(fLock);
		fBitmap = bitmap;
		fHeight = bitmap->Height();
		if (fReducedAsked)
			StartReduced(locked);
		ready = !fFirstNoted && FirstReadyLocked();
		fFirstNoted = fFirstNoted || ready;
	}
	fChanged.notify_all();
	if (ready)
		Notify(kMsgLoadProgress);
}

void LoadJob::RowsDone(int32 rows)
{
	fRows.store(rows, std::memory_order_release);
	{
		std::lock_guard<std::mutex> locked(fLock);
		if (!fFirstSent) {
			int32 wanted = fFirstRows.load(std::memory_order_relaxed);
			if (wanted == kFittedEighth)
				wanted = std::max(fHeight / 8, int32(1));
			if (wanted <= 0 || rows < std::min(wanted, fHeight))
				return;
			fFirstSent = true;
			fFirstNoted = true;
		} else if (rows < fNextProgress) {
			return;
		}
		// The rest of the picture fills in by eighths.
		fNextProgress = rows >= fHeight ? INT32_MAX : std::min(fHeight, rows + fHeight / 8 + 1);
	}
	fChanged.notify_all();
	Notify(kMsgLoadProgress);
}

void LoadJob::Abandoned(BBitmap* bitmap)
{
	std::lock_guard<std::mutex> locked(fLock);
	// The job keeps the unfinished bitmap alive, so a pointer already obtained from Bitmap() does
	// not dangle when the decode fails.
	fOwned.reset(bitmap);
	fBitmap = bitmap;
}

void LoadJob::Notify(uint32 what)
{
	BMessenger target;
	{
		// The target is copied so that the message is sent without the lock. Callers must not hold
		// fLock here, as it is not recursive.
		std::lock_guard<std::mutex> locked(fLock);
		target = fTarget;
	}
	if (!target.IsValid())
		return;
	BMessage message(what);
	message.AddInt64("load", fSerial);
	target.SendMessage(&message);
}

bool LoadJob::RunFile(const entry_ref& ref, status_t* status, LoadedImage* result)
{
	std::shared_ptr<LoaderState> state = fLoader.lock();
	std::shared_ptr<BFile> file;
	ImageIdentity image;
	if (state == nullptr ||
	    !OpenAndIdentify(state->decoder.get(), ref, fRequest.identifyPage, &file, &image))
		return false;
	FileIdentity identity;
	FileIdentity::Of(ref, &identity);
	// Only a whole int32 counts; a missing, short or unreadable attribute is ignored.
	int32 orientation = 0;
	const bool hasOrientation = file->ReadAttr(kOrientationAttribute, B_INT32_TYPE, 0, &orientation,
	                                           sizeof(orientation)) == ssize_t(sizeof(orientation));
	const bool search = !fRequest.IsSingleFile();
	{
		std::unique_lock<std::mutex> locked(fLock);
		fFile = file;
		fImage = image;
		fIdentity = identity;
		fOpened = true;
		fIdentified = true;
		fChosen = true;
		// A turned image is shown once it is turned, which needs all of it.
		fFirstPossible =
		    !search && !hasOrientation && (image.capabilities & B_DECODE_ROWS_IN_ORDER) != 0;
		if (fHasPlan)
			ApplyPlan(locked);
	}
	if (search)
		Notify(kMsgLoadProgress); // the file is found

	FileCursor source(file);
	BBitmap* bitmap = nullptr;
	*status = state->decoder->Decode(&ref, &source, &image, fRequest.page, this, &bitmap);
	if (*status == B_OK) {
		result->info = image.info;
		result->documentCount = image.pageCount;
		result->documentCountCapped = image.pageCountCapped;
		result->timing = image.timing;
		result->hasOrientation = hasOrientation;
		result->orientation = orientation;
		std::lock_guard<std::mutex> locked(fLock);
		fOwned.reset(bitmap);
		fBitmap = bitmap;
	}
	return true;
}

void LoadJob::Run()
{
	LoadedImage result;
	status_t status = B_CANCELED;
	if (!IsCancelled()) {
		// Nothing read it, unless a translator says why.
		status = B_ERROR;
		bool done = false;
		for (size_t list = 0; !done && list < fRequest.files.size(); list++) {
			for (size_t i = 0; !done && i < fRequest.files[list].size() && !IsCancelled(); i++) {
				{
					std::lock_guard<std::mutex> locked(fLock);
					fList = list;
					fIndex = i;
				}
				const entry_ref ref = fRequest.files[list][i];
				status_t decoded = B_ERROR;
				if (!RunFile(ref, &decoded, &result))
					continue; // no image: the search goes on
				if (decoded == B_OK || IsCancelled() || !fRequest.passOver) {
					// What the translator said, for the one who tells the user why the file
					// was not shown.
					if (decoded == B_OK || (decoded < 0 && decoded != B_BUSY))
						status = decoded;
					done = true;
					continue;
				}
				// Passed over, in the same direction; the first one is named.
				std::lock_guard<std::mutex> locked(fLock);
				if (fSkippedCount++ == 0) {
					fSkippedName = ref.name != nullptr ? ref.name : "";
					fSkippedWhy = decoded;
				}
				fOwned.reset();
				fBitmap = nullptr;
				fChosen = false;
				fRows.store(0, std::memory_order_release);
			}
		}
		if (status != B_OK && IsCancelled())
			status = fOverBound ? B_NO_MEMORY : B_CANCELED;
	}
	Finish(status, result);
}

void LoadJob::Finish(status_t status, const LoadedImage& result)
{
	std::shared_ptr<Side> side;
	{
		std::lock_guard<std::mutex> locked(fLock);
		fResult = result;
		fResult.bitmap = nullptr;
		fStatus = status;
		fFinished = true;
		if (status == B_OK && fBitmap != nullptr)
			fRows.store(fBitmap->Height(), std::memory_order_release);
		side = fSide;
		// Nobody needs the file any more once its side decode is done with it.
		if (side == nullptr || side->finished)
			fFile.reset();
	}
	// The whole image is there: a region or reduced decode still running is of no use.
	if (side != nullptr)
		side->cancel.store(true, std::memory_order_relaxed);
	fChanged.notify_all();
	Notify(kMsgLoadDone);
}

// The loader.

namespace
{

bool SamePages(const LoadRequest& a, const LoadRequest& b)
{
	return a.identifyPage == b.identifyPage && a.page == b.page && a.passOver == b.passOver;
}

} // namespace

// Whether `job` loads what `request` asks for: the same file and page; for a search of a folder's
// files, the same files up to the one it found (all of them while it has found none).
static bool Covers(const LoadJob& job, const LoadRequest& request)
{
	const LoadRequest& own = job.Request();
	if (request.IsSingleFile()) {
		if (own.page != request.page)
			return false;
		if (own.IsSingleFile())
			return own.files[0][0] == request.files[0][0];
		// A search that found this very file.
		return job.Finished() && job.Status() == B_OK && job.Ref() == request.files[0][0];
	}
	if (own.IsSingleFile() || own.files.size() != 1 || request.files.empty() ||
	    !SamePages(own, request))
		return false;
	const std::vector<entry_ref>& mine = own.files[0];
	const std::vector<entry_ref>& theirs = request.files[0];
	if (job.Finished() && job.Status() == B_OK) {
		const std::vector<std::vector<entry_ref>> rest = job.Remaining();
		const size_t found = mine.size() - (rest.empty() ? 0 : rest[0].size());
		return theirs.size() > found &&
		       std::equal(mine.begin(), mine.begin() + ptrdiff_t(found) + 1, theirs.begin());
	}
	return mine == theirs;
}

ImageLoader::ImageLoader(std::unique_ptr<ImageDecoder> decoder)
    : fState(std::make_shared<LoaderState>())
{
	fState->decoder =
	    decoder != nullptr ? std::move(decoder) : std::make_unique<InProcessDecoder>();
}

ImageLoader::~ImageLoader()
{
	std::vector<std::thread> workers;
	std::vector<std::shared_ptr<LoadJob>> left;
	{
		std::lock_guard<std::mutex> locked(fState->lock);
		fState->stopping = true;
		for (auto* list : {&fState->shown, &fState->preloads})
			for (auto& job : *list)
				job->Cancel();
		for (auto& job : fState->running)
			job->Cancel();
		for (auto& work : fState->sides)
			work.job->Cancel();
		for (auto& entry : fState->cache)
			entry.job->Cancel();
		left.insert(left.end(), fState->shown.begin(), fState->shown.end());
		left.insert(left.end(), fState->preloads.begin(), fState->preloads.end());
		fState->shown.clear();
		fState->preloads.clear();
		fState->sides.clear();
		fState->cache.clear();
		workers.swap(fState->workers);
	}
	fState->wake.notify_all();
	// Queued jobs that never ran finish as cancelled, so no one waits for them forever.
	for (auto& job : left)
		job->Run();
	left.clear();
	bool stopped = false;
	{
		std::unique_lock<std::mutex> locked(fState->lock);
		stopped = fState->exited.wait_for(locked, kStopGrace, [&] { return fState->live == 0; });
		if (!stopped) {
			fState->detached = true;
			sStuckWorkers += fState->live;
		}
	}
	for (std::thread& worker : workers) {
		if (stopped)
			worker.join();
		else
			worker.detach();
	}
}

std::shared_ptr<LoadJob> ImageLoader::Start(const LoadRequest& request)
{
	std::shared_ptr<LoadJob> job(new LoadJob(request, fState));
	{
		std::lock_guard<std::mutex> locked(fState->lock);
		fState->StartWorkers(fState);
		if (request.priority == LoadRequest::Priority::kPreload)
			fState->preloads.push_back(job);
		else
			fState->shown.push_back(job);
	}
	fState->wake.notify_all();
	return job;
}

std::shared_ptr<LoadJob> ImageLoader::Find(const LoadRequest& request)
{
	std::shared_ptr<LoadJob> job;
	{
		std::lock_guard<std::mutex> locked(fState->lock);
		auto& cache = fState->cache;
		for (auto it = cache.begin(); it != cache.end(); ++it) {
			if (!Covers(*it->job, request))
				continue;
			job = it->job;
			cache.erase(it);
			break;
		}
	}
	if (job == nullptr)
		return nullptr;
	// A preload still running runs at the lowest priority, which a busy machine may starve; a
	// job of another version of the file, or one that found nothing to show (the memory bound, a
	// cancellation), is no use either: the caller reads the file again.
	const status_t status = job->Status();
	if ((job->IsPreload() && status == B_BUSY) || (status != B_OK && status != B_BUSY) ||
	    job->IsCancelled() || !job->ReadsFileAsItIs()) {
		job->Cancel();
		return nullptr;
	}
	return job;
}

void ImageLoader::Preload(const LoadRequest& request, const void* owner)
{
	std::shared_ptr<LoadJob> stale;
	{
		std::lock_guard<std::mutex> locked(fState->lock);
		auto& cache = fState->cache;
		for (auto it = cache.begin(); it != cache.end(); ++it) {
			if (!it->job->IsPreload() || !Covers(*it->job, request))
				continue;
			if (it->job->ReadsFileAsItIs()) {
				it->owner = owner;
				return;
			}
			// Of another version of the file: read again.
			it->job->Cancel();
			stale = it->job;
			cache.erase(it);
			break;
		}
		if (fState->PreloadsLocked() >= kMaxPreloaded)
			return;
	}
	LoadRequest preload = request;
	preload.priority = LoadRequest::Priority::kPreload;
	std::shared_ptr<LoadJob> job = Start(preload);
	std::lock_guard<std::mutex> locked(fState->lock);
	fState->cache.push_back({job, owner});
}

void ImageLoader::Keep(const std::vector<LoadRequest>& requests)
{
	std::vector<std::shared_ptr<LoadJob>> dropped;
	{
		std::lock_guard<std::mutex> locked(fState->lock);
		auto& cache = fState->cache;
		for (auto it = cache.begin(); it != cache.end();) {
			// A prefetch waits for its window.
			bool wanted = !it->job->IsPreload();
			for (const LoadRequest& request : requests)
				wanted = wanted || Covers(*it->job, request);
			if (wanted) {
				++it;
				continue;
			}
			it->job->Cancel();
			dropped.push_back(it->job);
			it = cache.erase(it);
		}
	}
	// The bitmaps of the dropped jobs go here, outside the lock, unless a worker still runs one.
	dropped.clear();
}

void ImageLoader::Prefetch(const entry_ref& ref)
{
	std::shared_ptr<LoadJob> job = Start(LoadRequest::File(ref));
	std::lock_guard<std::mutex> locked(fState->lock);
	fState->cache.push_back({job, nullptr});
}

void ImageLoader::Forget(const void* owner)
{
	if (owner == nullptr)
		return;
	std::vector<std::shared_ptr<LoadJob>> dropped;
	{
		std::lock_guard<std::mutex> locked(fState->lock);
		auto& cache = fState->cache;
		for (auto it = cache.begin(); it != cache.end();) {
			if (it->owner != owner) {
				++it;
				continue;
			}
			it->job->Cancel();
			dropped.push_back(it->job);
			it = cache.erase(it);
		}
	}
	// Freed here, outside the lock, unless a worker still runs one.
	dropped.clear();
}

size_t ImageLoader::CachedBytes() const
{
	std::lock_guard<std::mutex> locked(fState->lock);
	return fState->CachedBytesLocked();
}

bool ImageLoader::Identify(const entry_ref* ref, int32 page)
{
	std::shared_ptr<BFile> file;
	ImageIdentity image;
	return ref != nullptr && OpenAndIdentify(fState->decoder.get(), *ref, page, &file, &image);
}

status_t ImageLoader::Load(const entry_ref& ref, int32 page, LoadedImage* out)
{
	*out = LoadedImage();
	std::shared_ptr<LoadJob> job = Start(LoadRequest::File(ref, page));
	const status_t status = job->Wait();
	LoadedImage image;
	job->TakeResult(&image);
	if (status != B_OK) {
		delete image.bitmap;
		return B_ERROR;
	}
	*out = image;
	return B_OK;
}

bool ImageLoader::Idle() const
{
	std::lock_guard<std::mutex> locked(fState->lock);
	return fState->IdleLocked();
}

void ImageLoader::WaitUntilIdle()
{
	std::unique_lock<std::mutex> locked(fState->lock);
	fState->idle.wait(locked, [&] { return fState->IdleLocked(); });
}

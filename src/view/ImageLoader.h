// ImageLoader: the one place that turns image files into bitmaps, off the threads that show them.
// The application owns one and hands it to its windows. Every load is a LoadJob that runs one
// pipeline on the loader's threads: open the file once, identify it once (through the decode
// step, ImageDecoder), read its stored orientation, decide from what the translator declares it
// can do (B_DECODE_*) what to show first, and decode. The same pipeline serves a window's first
// image, page changes, steps to the next file (a job may be given the folder's files in order
// and decode the first that is an image), preloads of the neighbouring files and the prefetch of
// the program's first files, which the first window that shows them takes over.
//
// First pictures (LoadJob::ShowFirstPicture): a shown image whose translator decodes its rows in
// order (and that has no stored orientation to replay) is worth showing before it is whole: at
// 1:1 from its first rows, over a decode of just the screen's top-left region where the
// translator can decode one; fitted, from a reduced decode where the translator can make one.
// Those side decodes read the same open file.
//
// Threads:
// - Workers run the jobs: several for shown images (so that the files of a command line decode
//   at once), one for the side decodes of first pictures (so that they never wait behind whole
//   images), and one at the lowest priority for preloads. They start on first use. The loader's
//   destructor cancels everything and waits a second at most for the decodes to stop; a decode
//   that does not (a read blocked on a dead mount) is left to end with the process, which then
//   ends without running the destructors that decode still uses.
// - A job's decode writes its bitmap on its worker. Until the job has finished, the only rows any
//   other thread may read are rows [0, RowsReady()): the decoder never writes them again
//   (DecodeObserver.h). The bitmap stays alive while the job does, whether the decode succeeds,
//   fails or is cancelled; TakeResult (after the job finished) moves it to the caller.
// - Cancel sets a flag the decoder reads between bands: the decode stops within one band and the
//   job finishes with B_CANCELED; a job cancelled before it ran never opens its file. Cancelling
//   never waits.
// - Each job tells one target (SetTarget) of its progress by queued messages only, each with
//   "load" (int64, the job's Serial()): kMsgLoadProgress once its first picture is ready and as
//   rows arrive (and, for a job given several files, once it has found the one it decodes),
//   kMsgLoadDone when it has finished. A target that is gone simply gets nothing.
// - The loader's queues and cache and each job are guarded by their own mutexes; no lock is held
//   while a message is sent or a file is read.
//
// Invariants: every file is treated as hostile: a file that cannot be opened or that no
// translator reads gives B_ERROR, a corrupt one the translator's error, a cancelled job
// B_CANCELED. A job found in the cache (Find) matches the file as it is now (size, modification
// time and inode); a file changed on disk since is read again. The cache holds at most
// kMaxPreloaded preloads, and their bitmaps together stay within BBitmap::MaxBitsLength(); after
// Forget(owner) it holds nothing preloaded for that owner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DecodeObserver.h"
#include "Entry.h"
#include "ImageDecoder.h"
#include "Messenger.h"
#include "Rect.h"
#include "SupportDefs.h"
#include "TranslatorFormats.h"

class BBitmap;
class BFile;
struct LoaderState;

// The attribute that remembers how the user turned, mirrored or inverted a file's image.
inline constexpr const char* kOrientationAttribute = "Pictra:orientation";

struct LoadedImage {
	BBitmap* bitmap = nullptr;        // owned by the caller after TakeResult
	translator_info info{};           // info.name is the format's name
	int32 documentCount = 1;          // pages of the file, at least 1
	bool documentCountCapped = false; // the file holds more pages than documentCount
	AnimationTiming timing;           // an animation's, as identified (no frames: none)
	bool hasOrientation = false;
	int32 orientation = 0; // the orientation attribute, when a whole int32 was stored
};

// What tells one version of a file from another: a file rewritten in place or replaced by
// another under the same name differs in at least one of these.
struct FileIdentity {
	uint64 device = 0;
	uint64 inode = 0;
	int64 size = -1;
	timespec modified{};
	bool operator==(const FileIdentity& other) const;
	// The file's identity now; false when it cannot be read.
	static bool Of(const entry_ref& ref, FileIdentity* out);
};

// What a job is to load.
struct LoadRequest {
	enum class Priority { kShown, kPreload };

	// The files to try, in lists tried one after the other, each file in its list's order: the
	// first that a translator identifies as an image is decoded. One list of one file loads that
	// file.
	std::vector<std::vector<entry_ref>> files;
	// The page the files are identified as (a folder's files are asked for the page the view
	// shows), and the page decoded.
	int32 identifyPage = 1;
	int32 page = 1;
	// A file that identifies but fails to decode is passed over (and noted) and the search goes on;
	// otherwise its failure is the job's.
	bool passOver = false;
	Priority priority = Priority::kShown;

	// A request for page `page` of one file.
	static LoadRequest File(const entry_ref& ref, int32 page = 1);
	bool IsSingleFile() const { return files.size() == 1 && files[0].size() == 1; }
};

// How the window will show an image first (LoadJob::ShowFirstPicture).
struct FirstPicture {
	// At 1:1, the rows from the top that make a first picture worth showing (the screen's
	// height); fitted, none.
	int32 rows = 0;
	// Shown fitted to a window of at most the screen's size.
	bool fitted = false;
	// The screen's frame: the region a 1:1 first picture covers, what a fitted one fits.
	BRect screen;
};

// One load on the loader's threads. Shared (std::shared_ptr) by the loader, its worker and
// whoever waits for it.
class LoadJob : private DecodeObserver
{
public:
	~LoadJob() override;

	const LoadRequest& Request() const { return fRequest; }
	int32 Page() const { return fRequest.page; }
	int64 Serial() const { return fSerial; }
	bool IsPreload() const { return fRequest.priority == LoadRequest::Priority::kPreload; }
	// The file being read: the one being decoded, or, while the job searches a folder's files,
	// the one it is looking at (the first before it began).
	entry_ref Ref() const;
	// Whether the job has found the file it decodes.
	bool HasChosen() const;
	// Whether the file the job read is the same version of it as on disk now (size,
	// modification time and inode); true before it opened it.
	bool ReadsFileAsItIs() const;
	// What the file it decodes was identified as, once it was: false before.
	bool GetIdentity(ImageIdentity* out) const;
	// The files the job had not passed over yet: its lists from the file it is at.
	std::vector<std::vector<entry_ref>> Remaining() const;

	// The messages go to `target`'s handler in its looper from now on (nothing is repeated).
	void SetTarget(const BMessenger& target);
	// Asks for a first picture (a job started before its window knew its screen).
	void ShowFirstPicture(const FirstPicture& plan);
	void Cancel();
	bool IsCancelled() const { return fCancel.load(std::memory_order_relaxed); }

	// The bitmap being decoded, NULL before the decoder allocated it. Only rows
	// [0, RowsReady()) may be read until Finished().
	BBitmap* Bitmap() const;
	int32 RowsReady() const { return fRows.load(std::memory_order_acquire); }
	// Whether the first picture is ready: the first rows, or the region or reduced decode with
	// the whole image's bitmap allocated, or the finished job.
	bool FirstPictureReady() const;
	// Whether the first rows were decoded, whatever came after them.
	bool FirstRowsReported() const;
	bool Finished() const;
	// B_OK once finished with an image; the failure otherwise (B_BUSY while it runs): the
	// translator's own error when it refused the data, B_ERROR when nothing read it.
	status_t Status() const;

	// Block until the job finished; Status() then.
	status_t Wait();
	// Blocks until the job finished or `timeout` (microseconds) passed; Status() then (B_BUSY
	// when it still runs).
	status_t WaitFor(bigtime_t timeout);

	// After Finished(): the page count, format and orientation attribute, and the bitmap, whose
	// ownership moves to the caller (NULL on a second call). For a failed or cancelled job that
	// had begun its bitmap, `out->bitmap` is that bitmap with RowsReady() final rows.
	status_t TakeResult(LoadedImage* out);
	// The region or reduced decode of the first picture, once it is ready: the caller owns it,
	// and `area` is the part of the image it shows, in image pixels. False when there is none.
	bool TakePreview(BBitmap** preview, BRect* area);
	// The files a job given several passed over (they identified but did not decode): how many,
	// the first one's name and its failure.
	int32 SkippedCount() const;
	std::string FirstSkippedName() const;
	status_t FirstSkippedWhy() const;
	// Bytes of the bitmap this job holds (the size it will have once allocated).
	size_t Bytes() const;

private:
	friend class ImageLoader;
	friend struct LoaderState;
	struct Side;

	LoadJob(const LoadRequest& request, const std::weak_ptr<LoaderState>& loader);

	// The load; the loader's worker calls it once (or its shutdown, for a job that never ran).
	void Run();
	// The region or reduced decode of the first picture, on the side worker.
	void RunSide(const std::shared_ptr<Side>& side);
	// One file: open, identify, decode. False when it is no image (the search goes on).
	bool RunFile(const entry_ref& ref, status_t* status, LoadedImage* result);
	// Applies the first-picture plan once the file is identified (with fLock held): the rows
	// that count, and the region decode; the reduced one waits for the image's size.
	void ApplyPlan(std::unique_lock<std::mutex>& locked);
	// The reduced decode, once the image's size is known (with fLock held).
	void StartReduced(std::unique_lock<std::mutex>& locked);
	void StartSide(std::unique_lock<std::mutex>& locked, int32 reduceBy, int32 regionWidth,
	               int32 regionHeight);
	// Whether the first picture is ready (with fLock held).
	bool FirstReadyLocked() const;
	void Finish(status_t status, const LoadedImage& result);
	void Notify(uint32 what);

	// DecodeObserver, on the worker.
	void Began(BBitmap* bitmap) override;
	void RowsDone(int32 rows) override;
	void Abandoned(BBitmap* bitmap) override;
	bool Cancelled() const override { return IsCancelled(); }

	const LoadRequest fRequest;
	const int64 fSerial;
	const std::weak_ptr<LoaderState> fLoader;

	std::atomic<bool> fCancel{false};
	bool fOverBound = false; // a preload stopped by the cache's bound (worker only)
	std::atomic<int32> fRows{0};
	// The rows from the top that make the first picture (0: none before the end);
	// kFittedEighth: an eighth of the image's height.
	static constexpr int32 kFittedEighth = -8;
	std::atomic<int32> fFirstRows{0};

	mutable std::mutex fLock;
	std::condition_variable fChanged;
	size_t fList = 0; // where the search is: list and file
	size_t fIndex = 0;
	bool fChosen = false;
	FileIdentity fIdentity; // of the file read, once it was opened
	bool fOpened = false;
	std::shared_ptr<BFile> fFile; // the open file, shared with the side decode
	ImageIdentity fImage;         // what the file was identified as
	bool fIdentified = false;
	bool fFirstPossible = false; // rows in order and nothing to replay: a first picture may come
	bool fHasPlan = false;
	FirstPicture fPlan;
	bool fPlanApplied = false;
	bool fReducedAsked = false;
	std::shared_ptr<Side> fSide;
	BBitmap* fBitmap = nullptr; // the stream's while decoding, then fOwned's
	std::unique_ptr<BBitmap> fOwned;
	int32 fHeight = 0;
	LoadedImage fResult;
	status_t fStatus = B_BUSY;
	bool fFinished = false;
	bool fFirstSent = false;  // the first rows were reported
	bool fFirstNoted = false; // kMsgLoadProgress was sent for the first picture
	int32 fNextProgress = INT32_MAX;
	int32 fSkippedCount = 0;
	std::string fSkippedName;
	status_t fSkippedWhy = B_OK;
	BMessenger fTarget;
};

class ImageLoader
{
public:
	// At most this many preloads are kept (the next and the previous file).
	static constexpr size_t kMaxPreloaded = 2;

	// Decodes through `decoder` (the roster, in this process, when NULL).
	explicit ImageLoader(std::unique_ptr<ImageDecoder> decoder = nullptr);
	~ImageLoader();
	ImageLoader(const ImageLoader&) = delete;
	ImageLoader& operator=(const ImageLoader&) = delete;

	// Starts a job. The caller holds it; the loader drops its own hold once the job ran.
	std::shared_ptr<LoadJob> Start(const LoadRequest& request);
	// A cached or running job that loads what `request` asks for, from the files as they are now
	// on disk, taken out of the cache: a preload that has finished, or the prefetch of a file.
	// NULL when there is none; a preload still running (at the lowest priority) is dropped, and
	// a job of an older version of a file too.
	std::shared_ptr<LoadJob> Find(const LoadRequest& request);
	// Preloads what `request` asks for (at the lowest priority), kept in the cache for `owner`
	// (the view that will show it: any address that names it while it lives; NULL for nobody in
	// particular); nothing when it is cached already (it is kept for `owner` from now on), or
	// when the cache holds kMaxPreloaded preloads. A preload whose bitmap would pass the cache's
	// bound stops.
	void Preload(const LoadRequest& request, const void* owner = nullptr);
	// Keeps only the preloads that load what one of `requests` asks for; the others are
	// cancelled and dropped (a prefetch waits for its window).
	void Keep(const std::vector<LoadRequest>& requests);
	// Starts decoding page 1 of a file before anything asks for it (the program's files, while
	// the display starts); the first Find of it takes it over.
	void Prefetch(const entry_ref& ref);
	// Cancels and drops the preloads kept for `owner`, whose window is going; their bitmaps are
	// freed here, or by their worker when it stops.
	void Forget(const void* owner);
	// Bytes of the bitmaps the cache holds now.
	size_t CachedBytes() const;

	// On the calling thread, through the same pipeline: whether a translator makes a bitmap of
	// page `page` of the file, and the whole page decoded.
	bool Identify(const entry_ref* ref, int32 page);
	status_t Load(const entry_ref& ref, int32 page, LoadedImage* out);

	// Whether no job is queued or running; WaitUntilIdle blocks until that is so.
	bool Idle() const;
	void WaitUntilIdle();

private:
	std::shared_ptr<LoaderState> fState;
};

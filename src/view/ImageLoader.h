// ImageLoader: the one place that turns an image file into a bitmap. It identifies one page of
// a file through the translator roster, translates it into a new bitmap, and reads what the view
// needs along with the pixels: the format's name, the page count and the stored orientation.
//
// Two ways in. Load decodes on the calling thread and returns the finished image (the
// whole-image path). Start hands the same work to the loader's own threads as a LoadJob, which
// the caller can watch (the rows decoded so far, a reduced first picture), wait for, take the
// result of, or cancel; finished jobs of neighbouring files are kept, bounded, so that the next
// image is ready before it is asked for (Preload, Find, Keep), and dropped when the view they were
// kept for goes (Forget).
//
// Threads:
// - Two workers run the jobs of shown images (so a reduced first picture and the whole one
//   decode side by side); one more, at the lowest priority, runs preloads. Workers are started
//   on first use and joined when the program ends (Shutdown, or the static destructor).
// - A job's decode writes its bitmap on its worker. Until the job has finished, the only rows
//   any other thread may read are rows [0, RowsReady()): the decoder never writes them again
//   (DecodeObserver.h). The bitmap stays alive while the job does, whether the decode succeeds,
//   fails or is cancelled; TakeResult (after the job finished) moves it to the caller.
// - Cancel sets a flag the decoder reads between bands: the decode stops within one band and
//   the job finishes with B_CANCELED; a job cancelled before it started never runs. Cancelling
//   never waits.
// - Each job tells one target (a handler, through BMessenger; SetTarget) of its progress by
//   queued messages only: kMsgLoadProgress once the first picture is ready and as rows arrive,
//   kMsgLoadDone when it has finished, both with "load" (int64, the job's Serial()). A target
//   that is gone when the message is sent simply gets nothing; the job's result stays with it.
// - The cache (Find, Preload, Keep) and each job are guarded by their own mutexes; no lock is
//   held while a message is sent or a file is decoded.
//
// Invariants: Load either returns B_OK with a valid bitmap that the caller then owns, or an
// error with no bitmap. Every file is treated as hostile: a file no translator accepts, a corrupt
// one and one that cannot be opened give B_ERROR (a cancelled job gives B_CANCELED). A job found
// by Find matches the file as it is now (size, modification time and inode); a file changed on
// disk since is read again. The cache holds at most kMaxPreloaded finished or running preloads,
// and their bitmaps together stay within a quarter of physical memory (BBitmap::MaxBitsLength()).
// After Forget(owner) the cache holds nothing preloaded for that owner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "DecodeObserver.h"
#include "Entry.h"
#include "Messenger.h"
#include "SupportDefs.h"
#include "TranslatorFormats.h"

class BBitmap;
class BPositionIO;

// The attribute that remembers how the user turned, mirrored or inverted a file's image.
inline constexpr const char* kOrientationAttribute = "Pictra:orientation";

struct LoadedImage {
	BBitmap* bitmap = nullptr; // owned by the caller after a successful Load
	translator_info info{};    // info.name is the format's name
	int32 documentCount = 1;   // pages of the file, at least 1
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

// One decode of one page of one file, on the loader's threads. Shared (std::shared_ptr) by the
// loader, its worker and whoever waits for it.
class LoadJob : public DecodeObserver
{
public:
	struct Options {
		int32 page = 1;
		// A reduced decode (DecodeObserver::ReduceBy), made to be shown while the whole image
		// is decoded by another job.
		int32 reduceBy = 0;
		// Only the top-left region of this size (DecodeObserver::Region), made to be shown
		// while the whole image is decoded by another job; 0 x 0 for the whole image.
		int32 regionWidth = 0;
		int32 regionHeight = 0;
		// The rows from the top that make a first picture worth showing (0: only the
		// finished image counts).
		int32 firstRows = 0;
		bool preload = false; // the lowest priority
	};

	LoadJob(const entry_ref& ref, const Options& options);
	~LoadJob() override;

	const entry_ref& Ref() const { return fRef; }
	int32 Page() const { return fOptions.page; }
	const Options& GetOptions() const { return fOptions; }
	int64 Serial() const { return fSerial; }
	const FileIdentity& Identity() const { return fIdentity; }

	// The messages go to `target`'s handler in its looper from now on (nothing is repeated).
	void SetTarget(const BMessenger& target);
	// Changes Options::firstRows (of a job started before its window knew its screen).
	void SetFirstRows(int32 rows);
	void Cancel();
	bool IsCancelled() const { return fCancel.load(std::memory_order_relaxed); }

	// The bitmap being decoded, NULL before the decoder allocated it. Only rows
	// [0, RowsReady()) may be read until Finished().
	BBitmap* Bitmap() const;
	int32 RowsReady() const { return fRows.load(std::memory_order_acquire); }
	// Whether the first picture is ready: the first rows, or the whole (reduced) image.
	bool FirstPictureReady() const;
	// Whether the first rows (Options::firstRows) were decoded, whatever came after them.
	bool FirstRowsReported() const;
	bool Finished() const;
	// B_OK once finished with an image; the failure otherwise (B_BUSY while it runs): the
	// translator's own error when it refused the data, B_ERROR when nothing read it.
	status_t Status() const;

	// Blocks until the first picture is ready or the job finished; returns Status() then
	// (B_BUSY when only the first picture is ready).
	status_t WaitForFirstPicture();
	// Blocks until the bitmap is allocated (its size known) or the job finished; whether there
	// is a bitmap of a job that has not failed.
	bool WaitForBegin();
	// Blocks until the job finished; returns Status().
	status_t Wait();
	// Blocks until the job finished or `timeout` (microseconds) passed; Status() then (B_BUSY
	// when it still runs).
	status_t WaitFor(bigtime_t timeout);

	// After Finished(): the page count, format and orientation attribute, and the bitmap, whose
	// ownership moves to the caller (NULL on a second call). For a failed or cancelled job that
	// had begun its bitmap, `out->bitmap` is that bitmap with RowsReady() final rows.
	status_t TakeResult(LoadedImage* out);
	// Bytes of the bitmap this job holds (the size it will have once allocated).
	size_t Bytes() const;

	// The decode; the loader's worker calls it (once), or its shutdown for a job that never ran.
	void Run();

	// DecodeObserver, on the worker.
	void Began(BBitmap* bitmap) override;
	void RowsDone(int32 rows) override;
	void Abandoned(BBitmap* bitmap) override;
	bool Cancelled() const override { return IsCancelled(); }
	int32 ReduceBy() const override { return fOptions.reduceBy; }
	void Region(int32* width, int32* height) const override
	{
		*width = fOptions.regionWidth;
		*height = fOptions.regionHeight;
	}

private:
	void Notify(uint32 what);

	const entry_ref fRef;
	const Options fOptions;
	const int64 fSerial;
	FileIdentity fIdentity; // read before the decode starts, on the thread that made the job

	std::atomic<bool> fCancel{false};
	bool fOverBound = false; // a preload stopped by the cache's bound (worker only)
	std::atomic<int32> fRows{0};

	mutable std::mutex fLock;
	std::condition_variable fChanged;
	BBitmap* fBitmap = nullptr; // the stream's while decoding, then fOwned's
	std::unique_ptr<BBitmap> fOwned;
	LoadedImage fResult;
	status_t fStatus = B_BUSY;
	bool fFinished = false;
	bool fFirstSent = false;
	std::atomic<int32> fFirstRows;
	// The worker's own: the bitmap's height, whether the first picture was reported, and the
	// rows at which the next progress message goes.
	int32 fHeight = 0;
	bool fFirstNoted = false;
	int32 fNextProgress = INT32_MAX;
	BMessenger fTarget;
};

class ImageLoader
{
public:
	// At most this many preloads are kept (the next and the previous file).
	static constexpr size_t kMaxPreloaded = 2;

	// Whether a translator can make a bitmap of page `page` of the file.
	static bool Identify(const entry_ref* ref, int32 page);
	// Loads page `page` (1-based) of the file on the calling thread.
	static status_t Load(const entry_ref& ref, int32 page, LoadedImage* out);

	// Starts a job. The caller holds the job; the loader drops its own hold once the job ran.
	static std::shared_ptr<LoadJob> Start(const entry_ref& ref, const LoadJob::Options& options);
	// A preload of page `page` of the file, kept in the cache for `owner` (the view that will
	// show it: any address that names it while it lives; NULL for nobody in particular); nothing
	// when one is cached already (it is kept for `owner` from now on), or when its bitmap would
	// pass the cache's memory bound.
	static void Preload(const entry_ref& ref, int32 page, const void* owner = nullptr);
	// A cached or running job of page `page` of the file as it is now on disk, taken out of the
	// cache (NULL when there is none; a job of an older version of the file is dropped).
	static std::shared_ptr<LoadJob> Find(const entry_ref& ref, int32 page);
	// Starts decoding page 1 of a file before anything asks for it (the program's first file,
	// while the display starts); the first Find of it takes it over.
	static void Prefetch(const entry_ref& ref);
	// Keeps only the preloads of `refs` (any page); the others are cancelled and dropped.
	static void Keep(const std::vector<entry_ref>& refs);
	// Cancels and drops the preloads kept for `owner`, whose window is going; their bitmaps are
	// freed here, or by their worker when it stops.
	static void Forget(const void* owner);
	// Bytes of the bitmaps the cache holds now.
	static size_t CachedBytes();
	// Cancels everything and joins the workers; a later Start starts them again.
	static void Shutdown();

	// Tests: every job reads its file through the stream `open` returns (the job deletes it)
	// instead of a BFile; an empty function restores files.
	using SourceOpener = std::function<BPositionIO*(const entry_ref& ref)>;
	static void SetSourceOpenerForTesting(SourceOpener open);
	// Tests: whether no job is queued or running; blocks until that is so.
	static bool IdleForTesting();
	static void WaitUntilIdleForTesting();
};

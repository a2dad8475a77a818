// ColorBands: a decode's conversion to sRGB (ColorProfile), done in bands of rows on worker
// threads while the decoder goes on decoding, so that the conversion adds little more than its
// last band to the decode's time. The decoder says how many rows from the top it has decoded
// (Decoded); the workers convert those rows in place, band by band; the sink hears RowsDone only
// for rows that are both decoded and converted. Convert does the same for pixels that are all
// decoded already (an image placed turned, a frame a library decodes whole).
//
// Invariants: every row is converted exactly once; rows [0, Reported()) are converted and were
// reported to the sink, in counts that only grow; no worker touches the pixels once Finish or
// Stop has returned (the destructor stops). Without an active profile nothing is converted, no
// thread starts and every count goes straight to the sink. Small images are converted on the
// decoding thread (threads cost more than they save there); a worker that cannot start is no
// failure. Decoded, Finish, Stop and the destructor are called on the decoding thread only.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "SupportDefs.h"

class BitmapSink;
class ColorProfile;

class ColorBands
{
public:
	ColorBands() = default;
	~ColorBands();

	// Converts the rows of `sink`'s bitmap through `color` (both outlive this object) as they
	// are decoded, and reports them to the sink. `workers` < 0: as many as the machine has
	// processors to spare (at most 7), fewer for a small image; 0: on the decoding thread.
	void Begin(const ColorProfile& color, BitmapSink& sink, int32 workers = -1);
	// Rows [0, rows) of the bitmap are decoded (and never written by the decoder again).
	void Decoded(int32 rows);
	// Rows [0, rows) are decoded and the decode is done: converts what is left (the decoding
	// thread helps), waits for it and reports every row.
	void Finish(int32 rows);
	// Stops a decode that failed or was cancelled: the bands being converted are finished, the
	// others are left as decoded; nothing is reported after the last report.
	void Stop();
	// Rows from the top converted and reported so far.
	int32 Reported() const { return fReported; }

	// Converts `rows` rows of `width` pixels, `stride` bytes apart, in place, on worker threads
	// for a large image (as Begin counts them); returns when every row is converted.
	static void Convert(const ColorProfile& color, uint8* pixels, int32 width, int32 rows,
	                    size_t stride, int32 workers = -1);

private:
	ColorBands(const ColorBands&) = delete;
	ColorBands& operator=(const ColorBands&) = delete;

	void Start(const ColorProfile& color, uint8* pixels, int32 width, int32 height, size_t stride,
	           BitmapSink* sink, int32 workers);
	// Under the lock: the next band that may be converted and its rows, or -1.
	int32 ClaimLocked(int32* begin, int32* end);
	// Under the lock: marks `band` converted down to `end` and advances the rows converted from
	// the top.
	void CompleteLocked(int32 band, int32 end);
	void ConvertRows(int32 begin, int32 end) const;
	// Converts bands while there are bands to take (the lock is released around each).
	void HelpLocked(std::unique_lock<std::mutex>& lock);
	void Work();
	void Report(int32 rows);
	void Join();

	const ColorProfile* fColor = nullptr;
	BitmapSink* fSink = nullptr;
	uint8* fPixels = nullptr;
	size_t fStride = 0;
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fBandRows = 1;
	int32 fBands = 0;
	bool fActive = false; // converting (an active profile and pixels)
	int32 fReported = 0;  // decoding thread only

	std::mutex fLock;
	std::condition_variable fWork; // a band became available, or the end came
	std::condition_variable fDone; // a band was converted
	int32 fDecoded = 0;            // rows the decoder finished
	int32 fNextBand = 0;           // the next band to hand out
	int32 fNextConverted = 0;      // the first band not yet converted
	int32 fConverted = 0;          // rows from the top converted
	int32 fBusy = 0;               // bands being converted now
	bool fFinishing = false;       // a last, partial band may be handed out
	bool fEnd = false;             // no more bands are handed out
	std::vector<int32> fBandEnd;   // per band: the row it was converted down to, 0 before
	std::vector<std::thread> fThreads;
};

/*
 * Converts a bitmap's rows to sRGB in place, in bands shared between worker threads and the
 * decoding thread. Decoded and Finish raise the count of available rows, ClaimLocked hands out the
 * next band, ConvertRows works on it without the lock, and CompleteLocked advances the count of
 * rows converted without a gap from the top. That count is what Report passes on. All progress
 * counters are guarded by fLock, while the geometry is set before the workers start.
 */
#include "ColorBands.h"

#include <algorithm>
#include <system_error>

#include "BitmapSink.h"
#include "ColorProfile.h"

namespace
{

// About a millisecond of lcms2's work on one thread: small enough that the last band, which
// nobody converts before the decode ends, costs little; large enough that handing bands out
// costs nothing.
constexpr int64 kBandPixels = int64(1) << 17;
// Below this many pixels the decoding thread converts its rows itself.
constexpr int64 kThreadedPixels = int64(1) << 20;
constexpr int32 kMaxWorkers = 7;

} // namespace

ColorBands::~ColorBands()
{
	// A std::thread destroyed while still joinable ends the program, so the workers are joined
	// here if Finish has not done it.
	Stop();
}

void ColorBands::Begin(const ColorProfile& color, BitmapSink& sink, int32 workers)
{
	Start(color, sink.Bits(), sink.Width(), sink.Height(), size_t(sink.BytesPerRow()), &sink,
	      workers);
}

void ColorBands::Convert(const ColorProfile& color, uint8* pixels, int32 width, int32 rows,
                         size_t stride, int32 workers)
{
	ColorBands bands;
	bands.Start(color, pixels, width, rows, stride, nullptr, workers);
	// Workers find nothing to claim until this makes all rows available at once; with no sink,
	// Report merely counts.
	bands.Finish(rows);
}

void ColorBands::Start(const ColorProfile& color, uint8* pixels, int32 width, int32 height,
                       size_t stride, BitmapSink* sink, int32 workers)
{
	// Set before the test below, since an inactive object still reports to its sink.
	fSink = sink;
	fColor = &color;
	fActive = color.Active() && pixels != nullptr && width > 0 && height > 0;
	if (!fActive)
		return;
	fPixels = pixels;
	fStride = stride;
	fWidth = width;
	fHeight = height;
	// At width 4000 a band is 131072 / 4000 = 32 rows, so height 3000 makes 94 bands, the last of
	// 24 rows. A row wider than kBandPixels still gets a band of its own.
	fBandRows = int32(std::clamp<int64>(kBandPixels / width, 1, height));
	fBands = (height + fBandRows - 1) / fBandRows;
	fBandEnd.assign(size_t(fBands), 0);
	if (workers < 0) {
		const int64 pixelCount = int64(width) * height;
		const int32 spare = int32(std::thread::hardware_concurrency()) - 1;
		// hardware_concurrency may return 0, which makes `spare` -1; the max below turns that into
		// no workers.
		workers = pixelCount < kThreadedPixels ? 0 : std::min({kMaxWorkers, spare, fBands - 1});
	}
	workers = std::max(workers, int32(0));
	for (int32 i = 0; i < workers; i++) {
		try {
			fThreads.emplace_back([this] { Work(); });
		} catch (const std::system_error&) {
			break; // fewer workers; the decoding thread converts what they leave
		}
	}
}

int32 ColorBands::ClaimLocked(int32* begin, int32* end)
{
	if (fEnd || fNextBand >= fBands)
		return -1;
	const int32 first = fNextBand * fBandRows;
	const int32 last = std::min(first + fBandRows, fHeight);
	// A band still being decoded waits: with 32-row bands and 40 rows decoded, band 1 (32 to 64)
	// is refused until fFinishing, then handed out as 32 to 40.
	if (first >= fDecoded || (!fFinishing && last > fDecoded))
		return -1;
	*begin = first;
	*end = std::min(last, fDecoded);
	fBusy++;
	return fNextBand++;
}

void ColorBands::CompleteLocked(int32 band, int32 end)
{
	// `end` is above 0 for any claimed band, so 0 can stand for "not converted".
	fBandEnd[size_t(band)] = end;
	fBusy--;
	// Bands may finish out of order: if 0 and 2 are done, fConverted stays at the end of 0; once 1
	// completes it moves to the end of 2.
	while (fNextConverted < fBands && fBandEnd[size_t(fNextConverted)] > 0)
		fConverted = fBandEnd[size_t(fNextConverted++)];
	fDone.notify_all();
}

void ColorBands::ConvertRows(int32 begin, int32 end) const
{
	// Runs without the lock, as claimed bands do not overlap and the rows are already decoded.
	fColor->ApplyRows(fPixels + size_t(begin) * fStride, fWidth, end - begin, fStride);
}

void ColorBands::HelpLocked(std::unique_lock<std::mutex>& lock)
{
	int32 begin = 0, end = 0;
	for (int32 band; (band = ClaimLocked(&begin, &end)) >= 0;) {
		lock.unlock();
		ConvertRows(begin, end);
		lock.lock();
		CompleteLocked(band, end);
	}
}

void ColorBands::Work()
{
	std::unique_lock<std::mutex> lock(fLock);
	for (;;) {
		HelpLocked(lock);
		if (fEnd)
			return;
		// No wake-up is lost: the lock is held from the claim that found nothing until wait
		// releases it. A spurious one just claims again.
		fWork.wait(lock);
	}
}

void ColorBands::Decoded(int32 rows)
{
	if (!fActive) {
		Report(rows);
		return;
	}
	std::unique_lock<std::mutex> lock(fLock);
	const int32 before = fDecoded;
	// The count neither falls nor passes the height, whatever the decoder says.
	fDecoded = std::clamp(rows, fDecoded, fHeight);
	if (fThreads.empty()) {
		HelpLocked(lock);
	} else {
		// One wake-up for each band that became whole.
		for (int32 b = before / fBandRows; b < fDecoded / fBandRows; b++)
			fWork.notify_one();
		// A shorter last band is missed by the divisions above, so it gets its own wake-up.
		if (fDecoded == fHeight && before < fHeight)
			fWork.notify_one();
	}
	// Copied under the lock, then reported outside it, so the sink does not hold up the workers.
	const int32 converted = fConverted;
	lock.unlock();
	Report(converted);
}

void ColorBands::Finish(int32 rows)
{
	if (!fActive) {
		Report(rows);
		return;
	}
	std::unique_lock<std::mutex> lock(fLock);
	fDecoded = std::clamp(rows, fDecoded, fHeight);
	fFinishing = true;
	fWork.notify_all();
	HelpLocked(lock);
	// Nothing may be left to claim while workers still convert their last bands.
	fDone.wait(lock, [this] { return fBusy == 0 && fConverted >= fDecoded; });
	fEnd = true;
	fWork.notify_all();
	const int32 converted = fConverted;
	// Workers need the lock to see fEnd and leave, so joining while holding it would deadlock.
	lock.unlock();
	Join();
	Report(converted);
}

void ColorBands::Stop()
{
	if (!fActive)
		return;
	{
		std::unique_lock<std::mutex> lock(fLock);
		fEnd = true;
		fWork.notify_all();
		// With fEnd set no new band is claimed, so fBusy can only fall.
		fDone.wait(lock, [this] { return fBusy == 0; });
	}
	Join();
}

void ColorBands::Join()
{
	for (std::thread& thread : fThreads)
		thread.join();
	fThreads.clear();
}

void ColorBands::Report(int32 rows)
{
	// Repeated or smaller counts are dropped, which keeps the sink's counts growing.
	if (rows <= fReported)
		return;
	fReported = rows;
	if (fSink != nullptr)
		fSink->RowsDone(rows);
}

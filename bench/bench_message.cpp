// BMessage costs that the program pays often: one message per input event, the settings store,
// and clipboard-sized flattening of bitmap data.
#include <benchmark/benchmark.h>

#include <vector>

#include "Message.h"

namespace
{

BMessage SettingsLike()
{
	BMessage m;
	m.AddBool("Dither", true);
	m.AddBool("ShrinkToBounds", false);
	m.AddBool("ZoomToBounds", true);
	m.AddInt32("SlideShowDelay", 30);
	m.AddBool("ScaleBilinear", true);
	m.AddBool("ShowCaption", true);
	m.AddInt32("PO:Option", 1);
	m.AddFloat("PO:ZoomFactor", 1.0f);
	m.AddFloat("PO:DPI", 300.0f);
	m.AddFloat("PO:Width", 210.0f);
	m.AddFloat("PO:Height", 297.0f);
	return m;
}

// `bytes` should be a multiple of 4096, or the frame covers fewer rows than the data holds. The
// benchmarks pass 4 << 20, which is 1024 rows and a frame from 0 to 1023.
BMessage BitmapLike(size_t bytes)
{
	std::vector<uint8> bits(bytes, 0x5a);
	BMessage m('DATA');
	const size_t rows = bytes / 4096; // 1024 B_RGB32 pixels a row
	m.AddString("class", "BBitmap");
	m.AddRect("_frame", BRect(0, 0, 1023, float(rows) - 1));
	m.AddInt32("_cspace", 8);
	// The message holds its own copy of the pixels; `bits` is gone when this function returns.
	m.AddData("_data", B_RAW_TYPE, bits.data(), ssize_t(bits.size()));
	m.AddPoint("be:location", BPoint(10, 10));
	return m;
}

// Each iteration builds a message, reads two fields back and destroys it, so allocation and
// release are part of the cost.
void BM_InputEventMessage(benchmark::State& state)
{
	int32 i = 0;
	for (auto _ : state) {
		BMessage m('_MMV');
		m.AddInt64("when", int64(i) * 1000);
		// The position changes with every event and stays within 640 x 480: i = 700 gives (60,
		// 220).
		m.AddPoint("where", BPoint(float(i % 640), float(i % 480)));
		m.AddInt32("buttons", 1);
		m.AddInt32("modifiers", 0);
		BPoint where;
		int32 buttons = 0;
		m.FindPoint("where", &where);
		m.FindInt32("buttons", &buttons);
		// Keeps the compiler from removing lookups whose results are otherwise unused.
		benchmark::DoNotOptimize(where);
		benchmark::DoNotOptimize(buttons);
		i++;
	}
}
BENCHMARK(BM_InputEventMessage);

// The source is built once outside the loop, so only copying and destroying the copy are timed.
void BM_CopyEventMessage(benchmark::State& state)
{
	BMessage m('_MMV');
	m.AddInt64("when", 1000);
	m.AddPoint("where", BPoint(1, 2));
	m.AddInt32("buttons", 1);
	m.AddInt32("modifiers", 0);
	for (auto _ : state) {
		BMessage copy(m);
		benchmark::DoNotOptimize(copy.what);
	}
}
BENCHMARK(BM_CopyEventMessage);

void BM_SettingsRoundTrip(benchmark::State& state)
{
	const BMessage settings = SettingsLike();
	// Sized once and reused, so the loop doesn't time the allocation of this buffer.
	std::vector<char> buffer(size_t(settings.FlattenedSize()));
	for (auto _ : state) {
		settings.Flatten(buffer.data(), ssize_t(buffer.size()));
		BMessage back;
		back.Unflatten(buffer.data(), buffer.size());
		benchmark::DoNotOptimize(back.what);
	}
}
BENCHMARK(BM_SettingsRoundTrip);

void BM_FlattenBitmap(benchmark::State& state)
{
	const BMessage m = BitmapLike(size_t(state.range(0)));
	std::vector<char> buffer(size_t(m.FlattenedSize()));
	for (auto _ : state) {
		m.Flatten(buffer.data(), ssize_t(buffer.size()));
		// Makes the compiler treat the flattened bytes as read, so that the writes to the buffer
		// can't be dropped.
		benchmark::ClobberMemory();
	}
	// Throughput counts the whole flattened message, field names and small fields included, not
	// just the 4 MiB of pixels.
	state.SetBytesProcessed(int64(state.iterations()) * int64(buffer.size()));
}
BENCHMARK(BM_FlattenBitmap)->Arg(4 << 20);

void BM_UnflattenBitmap(benchmark::State& state)
{
	const BMessage m = BitmapLike(size_t(state.range(0)));
	std::vector<char> buffer(size_t(m.FlattenedSize()));
	// Flattened once before the loop, which leaves only the reading to be timed.
	m.Flatten(buffer.data(), ssize_t(buffer.size()));
	for (auto _ : state) {
		BMessage back;
		back.Unflatten(buffer.data(), buffer.size());
		benchmark::DoNotOptimize(back.what);
	}
	state.SetBytesProcessed(int64(state.iterations()) * int64(buffer.size()));
}
BENCHMARK(BM_UnflattenBitmap)->Arg(4 << 20);

void BM_UnflattenBitmapFromStream(benchmark::State& state)
{
	const BMessage m = BitmapLike(size_t(state.range(0)));
	BMallocIO io;
	m.Flatten(&io);
	for (auto _ : state) {
		// Flatten and every Unflatten leave the position behind the message; without going back to
		// the start, the next read would find no data.
		io.Seek(0, SEEK_SET);
		BMessage back;
		back.Unflatten(&io);
		benchmark::DoNotOptimize(back.what);
	}
	state.SetBytesProcessed(int64(state.iterations()) * int64(io.BufferLength()));
}
BENCHMARK(BM_UnflattenBitmapFromStream)->Arg(4 << 20);

} // namespace

BENCHMARK_MAIN();

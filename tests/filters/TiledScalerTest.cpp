// The tiled scaler: every tile byte for byte the whole-image scaler's pixels at the same place
// (dithered: the same pixels dithered with the tile as its band), at zooms from 1/4 to 16, tile
// sizes that put the tile edges at odd places and leave partial last rows and columns; requests
// at offsets; reuse while scrolling and the bound of the store; a run stopped part-way; and
// requests, reads and runs at once (for the thread sanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "FilterTestSupport.h"
#include "ScalerKernels.h"
#include "ScalerReference.h"
#include "TiledScaler.h"

using namespace filter_test;

namespace
{

// A screen of 1920 x 1080.
const BRect kScreen(0, 0, 1919, 1079);

// The whole-image scaler's result, and the tiles checked against it.
struct Whole {
	int32 dw, dh;
	std::vector<uint8> pixels;   // resampled, 4 bytes per pixel
	std::vector<uint8> dithered; // the whole-image scaler's dithered result, when asked
};

Whole ScaleWhole(BBitmap* source, int32 dw, int32 dh, bool dither)
{
	Whole whole{dw, dh, Scale(source, dw, dh, false), {}};
	if (dither)
		whole.dithered = Scale(source, dw, dh, true);
	return whole;
}

// The tile's expected bytes: the whole result's pixels there, dithered with the tile as the band.
std::vector<uint8> Expected(const Whole& whole, BRect rect, bool dither)
{
	const int32 x0 = int32(rect.left), y0 = int32(rect.top);
	const int32 w = int32(rect.Width()) + 1, h = int32(rect.Height()) + 1;
	Pixels crop;
	for (int32 y = y0; y < y0 + h; y++) {
		const uint8* row = &whole.pixels[4 * (size_t(y) * (whole.dw + 1) + x0)];
		crop.insert(crop.end(), row, row + 4 * size_t(w));
	}
	if (!dither)
		return crop;
	std::vector<uint8> out(size_t(w) * h);
	ReferenceDitherBand(crop, w - 1, 0, h - 1, out);
	return out;
}

// The tile's bytes out of the store, packed.
std::vector<uint8> Bytes(const TiledScaler::Tile& tile)
{
	const int32 pixel = tile.bitmap->ColorSpace() == B_CMAP8 ? 1 : 4;
	std::vector<uint8> bytes;
	for (int32 y = int32(tile.bitmapRect.top); y <= int32(tile.bitmapRect.bottom); y++) {
		const uint8* row = PixelAt(const_cast<BBitmap*>(tile.bitmap), 0, y, pixel);
		bytes.insert(bytes.end(), row, row + size_t(tile.rect.Width() + 1) * pixel);
	}
	return bytes;
}

// Every ready tile over `area` against the whole result; returns how many there were.
size_t CheckTiles(const TiledScaler& scaler, const Whole& whole, BRect area, bool dither)
{
	std::vector<TiledScaler::Tile> tiles;
	scaler.GetTiles(area, &tiles);
	for (const TiledScaler::Tile& tile : tiles) {
		EXPECT_EQ(tile.bitmapRect.Width(), tile.rect.Width());
		EXPECT_EQ(tile.bitmapRect.Height(), tile.rect.Height());
		EXPECT_EQ(Bytes(tile), Expected(whole, tile.rect, dither))
		    << "tile at " << tile.rect.left << "," << tile.rect.top << " size "
		    << tile.rect.Width() + 1 << "x" << tile.rect.Height() + 1;
		if (testing::Test::HasFailure())
			break;
	}
	return tiles.size();
}

// The pixels of `area` inside the scaled image are all covered by the tiles, each once.
void ExpectCovered(const TiledScaler& scaler, BRect area)
{
	std::vector<TiledScaler::Tile> tiles;
	scaler.GetTiles(area, &tiles);
	const int32 left = std::max(int32(std::floor(area.left)), 0);
	const int32 top = std::max(int32(std::floor(area.top)), 0);
	const int32 right = std::min(int32(std::floor(area.right)), scaler.LastColumn());
	const int32 bottom = std::min(int32(std::floor(area.bottom)), scaler.LastRow());
	for (int32 y = top; y <= bottom; y++)
		for (int32 x = left; x <= right; x++) {
			int covering = 0;
			for (const TiledScaler::Tile& tile : tiles)
				covering += tile.rect.Contains(BPoint(float(x), float(y)));
			ASSERT_EQ(covering, 1) << "pixel " << x << "," << y;
		}
}

// Counts the tiles its workers publish; while `hold` is set, holds each worker after the tile it
// published until its run is stopped or `hold` is cleared.
class CountingScaler : public TiledScaler
{
public:
	using TiledScaler::TiledScaler;
	~CountingScaler() override { Stop(); }

	void TilePublished(BRect) override
	{
		published++;
		if (!hold.load())
			return;
		{
			std::lock_guard<std::mutex> l(lock);
			held++;
		}
		changed.notify_all();
		while (hold.load() && KeepRunning())
			snooze(100);
	}

	// Waits until workers were held `count` times in all.
	bool WaitHeld(int count)
	{
		std::unique_lock<std::mutex> l(lock);
		return changed.wait_for(l, std::chrono::seconds(20), [&] { return held >= count; });
	}

	std::atomic<int> published{0};
	std::atomic<bool> hold{false};

private:
	std::mutex lock;
	std::condition_variable changed;
	int held = 0;
};

// Where reads that are only there to be read go.
volatile uint8 gSink;

int32 Scaled(int32 size, float zoom)
{
	return std::max(int32(std::lround(size * zoom)), 1) - 1;
}

} // namespace

// The table: shrinking and enlarging, fractional and integer zooms, tile sizes that are odd, a
// power of two and larger than the image, one-pixel sources; every tile of the whole image
// against the whole-image scaler, with and without dither, the SIMD and the portable loops.
TEST(TiledScalerTiles, EveryZoomMatchesTheWholeImageScaler)
{
	struct Case {
		int32 w, h;
		float zoom;
		int32 tile;
	} cases[] = {
	    {97, 61, 0.25f, 7},  {97, 61, 0.3f, 16},  {80, 64, 0.5f, 9},  {53, 77, 0.7f, 33},
	    {45, 31, 1.0f, 16},  {45, 31, 1.25f, 7},  {45, 31, 1.5f, 33}, {33, 41, 2.0f, 16},
	    {33, 41, 2.0f, 128}, {29, 23, 3.0f, 37},  {29, 23, 4.0f, 13}, {17, 19, 5.5f, 64},
	    {12, 9, 8.0f, 31},   {11, 7, 16.0f, 128}, {11, 7, 16.0f, 45}, {1, 9, 7.0f, 5},
	    {9, 1, 3.5f, 6},     {1, 1, 16.0f, 11},   {200, 3, 0.25f, 5}, {3, 200, 0.3f, 4},
	};
	std::mt19937 rng(22);
	int round = 0;
	for (const Case& c : cases) {
		for (bool dither : {false, true}) {
			const bool portable = round++ % 3 == 2;
			scaler_kernels::SetPortableKernels(portable);
			std::unique_ptr<BBitmap> source(
			    RandomBitmap(rng, c.w, c.h, round % 4 == 0 ? B_RGBA32 : B_RGB32, 4 * (round % 3)));
			const int32 dw = Scaled(c.w, c.zoom), dh = Scaled(c.h, c.zoom);
			SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " zoom " << c.zoom << " -> "
			                                << dw + 1 << "x" << dh + 1 << " tile " << c.tile
			                                << " dither " << dither << " portable " << portable);
			const Whole whole = ScaleWhole(source.get(), dw, dh, false);
			const BRect rect(5, 7, 5 + float(dw), 7 + float(dh)); // the position does not count
			// A screen the size of the image: the store holds every tile.
			const BRect all(0, 0, float(dw), float(dh));
			TiledScaler scaler(source.get(), rect, all, BMessenger(), kScaled, dither, c.tile);
			scaler.Request(all);
			scaler.Wait();
			ASSERT_TRUE(scaler.IsReady(all));
			const size_t columns = size_t(dw / c.tile + 1), rows = size_t(dh / c.tile + 1);
			EXPECT_EQ(CheckTiles(scaler, whole, all, dither), columns * rows);
			ExpectCovered(scaler, all);
			std::vector<TiledScaler::Tile> tiles;
			scaler.GetTiles(all, &tiles);
			ASSERT_FALSE(tiles.empty());
			EXPECT_EQ(tiles[0].bitmap->ColorSpace(), dither ? B_CMAP8 : source->ColorSpace());
		}
	}
	scaler_kernels::SetPortableKernels(false);
}

// Where a tile spans the whole width and the whole-image scaler's bands are the tile rows, the
// dithered tiles are the whole-image scaler's dithered rows themselves.
TEST(TiledScalerTiles, DitheredTilesAreBandsOfTheWholeImageScaler)
{
	CpuCount cpus(3);
	std::mt19937 rng(5);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 13, 41, B_RGB32));
	const int32 dw = 29, dh = 95; // 96 rows: three bands of 32 rows, the tiles' rows
	const Whole whole = ScaleWhole(source.get(), dw, dh, true);
	TiledScaler scaler(source.get(), BRect(0, 0, dw, dh), BRect(0, 0, dw, dh), BMessenger(),
	                   kScaled, true, 32);
	scaler.Request(BRect(0, 0, dw, dh));
	scaler.Wait();
	std::vector<TiledScaler::Tile> tiles;
	scaler.GetTiles(BRect(0, 0, dw, dh), &tiles);
	ASSERT_EQ(tiles.size(), 3u);
	for (const TiledScaler::Tile& tile : tiles) {
		const size_t first = size_t(tile.rect.top) * (dw + 1);
		const std::vector<uint8> rows(whole.dithered.begin() + long(first),
		                              whole.dithered.begin() + long(first + 32 * (dw + 1)));
		EXPECT_EQ(Bytes(tile), rows) << "tile at row " << tile.rect.top;
	}
}

// Requests at odd offsets, partly outside the image, on a store for a small screen: the tiles
// that cover the visible part are ready and exact, and nothing outside the image is asked for.
TEST(TiledScalerRequests, OffsetsAndPartialEdges)
{
	std::mt19937 rng(9);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 83, 59, B_RGB32, 8));
	const int32 dw = Scaled(83, 2.75f), dh = Scaled(59, 2.75f); // 228 x 162
	for (bool dither : {false, true}) {
		SCOPED_TRACE(dither ? "dither" : "no dither");
		const Whole whole = ScaleWhole(source.get(), dw, dh, false);
		TiledScaler scaler(source.get(), BRect(0, 0, dw, dh), BRect(0, 0, 63, 47), BMessenger(),
		                   kScaled, dither, 21);
		const BRect visible[] = {
		    BRect(0, 0, 63, 47),           BRect(37.5f, 13.25f, 100.5f, 60.75f),
		    BRect(200, 140, 263, 187),     BRect(-30, -20, 33, 27),
		    BRect(dw - 5, 0, dw + 58, 47), BRect(101, 99, 101, 99), // one pixel
		    BRect(0, dh, 63, dh + 47),
		};
		for (BRect v : visible) {
			SCOPED_TRACE(testing::Message() << "visible " << v.left << "," << v.top << " - "
			                                << v.right << "," << v.bottom);
			scaler.Request(v);
			scaler.Wait();
			ASSERT_TRUE(scaler.IsReady(v));
			ExpectCovered(scaler, v);
			EXPECT_GT(CheckTiles(scaler, whole, v, dither), 0u);
		}
		// Outside the image: nothing to compute, nothing there.
		EXPECT_TRUE(scaler.Request(BRect(dw + 10, 0, dw + 70, 40)));
		std::vector<TiledScaler::Tile> none;
		scaler.GetTiles(BRect(dw + 10, 0, dw + 70, 40), &none);
		EXPECT_TRUE(none.empty());
	}
}

// A zoom of 16 on an image too large for the whole-image scaler at that zoom is only a question of
// which tiles: a long thin source keeps the whole result small enough to compare with, far from
// the origin.
TEST(TiledScalerRequests, ZoomSixteenFarFromTheOrigin)
{
	std::mt19937 rng(16);
	for (auto [w, h] : {std::pair<int32, int32>{1500, 3}, std::pair<int32, int32>{3, 1500}}) {
		std::unique_ptr<BBitmap> source(RandomBitmap(rng, w, h, B_RGB32));
		const int32 dw = w * 16 - 1, dh = h * 16 - 1;
		const Whole whole = ScaleWhole(source.get(), dw, dh, false);
		TiledScaler scaler(source.get(), BRect(0, 0, dw, dh), kScreen, BMessenger(), kScaled,
		                   false);
		const BRect v = w > h ? BRect(20001.5f, 3, 21920.5f, 47) : BRect(0, 20001.5f, 47, 21080);
		EXPECT_FALSE(scaler.Request(v));
		scaler.Wait();
		ASSERT_TRUE(scaler.IsReady(v));
		ExpectCovered(scaler, v);
		EXPECT_GT(CheckTiles(scaler, whole, v, false), 0u);
	}
}

// Scrolling: a request inside the ring of the last one is ready at once and computes only the new
// part of its own ring; the store never holds
// more than its capacity, however far the view goes; tiles come back exact after eviction.
TEST(TiledScalerCache, ScrollingReusesTilesWithinTheBound)
{
	std::mt19937 rng(3);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 250, 200, B_RGB32));
	const int32 dw = 999, dh = 799;
	const Whole whole = ScaleWhole(source.get(), dw, dh, false);
	CountingScaler scaler(source.get(), BRect(0, 0, dw, dh), BRect(0, 0, 99, 79), BMessenger(),
	                      kScaled, false, 16);
	const BRect all(0, 0, dw, dh);

	BRect v(300, 300, 399, 379);
	EXPECT_FALSE(scaler.Request(v));
	scaler.Wait();
	const int computed = scaler.published.load();
	EXPECT_GT(computed, 0);
	EXPECT_EQ(computed, 9 * 8) << "the visible 7 x 6 tiles and the ring around them";
	// One tile to the right, inside the ring: ready at once; only the ring's new column of 8
	// tiles is computed. Back again: everything is still there.
	EXPECT_TRUE(scaler.Request(v.OffsetByCopy(16, 0)));
	scaler.Wait();
	EXPECT_EQ(scaler.published.load(), computed + 8);
	EXPECT_TRUE(scaler.Request(v));
	scaler.Wait();
	EXPECT_EQ(scaler.published.load(), computed + 8);

	// Across the whole image and back.
	for (float y = 0; y <= dh; y += 61) {
		for (float x = 0; x <= dw; x += 37) {
			v = BRect(x, y, x + 99, y + 79);
			scaler.Request(v);
			scaler.Wait();
			ASSERT_TRUE(scaler.IsReady(v));
			std::vector<TiledScaler::Tile> held;
			scaler.GetTiles(all, &held);
			ASSERT_LE(held.size(), size_t(scaler.Capacity()));
		}
	}
	ExpectCovered(scaler, v);
	EXPECT_GT(CheckTiles(scaler, whole, all, false), 0u);
	const int before = scaler.published.load();
	v = BRect(300, 300, 399, 379);
	scaler.Request(v);
	scaler.Wait();
	EXPECT_GT(scaler.published.load(), before) << "evicted tiles are computed again";
	CheckTiles(scaler, whole, v, false);
}

// The store's bound for a 1920 x 1080 screen: under three screens of 4-byte pixels with the
// default tile; a request for the screen fits in it; a request whose ring does not fit gets its
// visible tiles, and one larger than the store the tiles nearest its centre.
TEST(TiledScalerCache, StoreBound)
{
	const BRect screen = kScreen;
	const size_t screenBytes = 1920u * 1080 * 4;
	BBitmap source(BRect(0, 0, 15, 15), B_RGB32);
	TiledScaler scaler(&source, BRect(0, 0, 255999, 255999), screen, BMessenger(), kScaled, false);
	const size_t tileBytes = size_t(scaler.TileSize()) * scaler.TileSize() * 4;
	EXPECT_LE(size_t(scaler.Capacity()) * tileBytes, 3 * screenBytes);
	const BRect view(100003, 7001, 100003 + 1919, 7001 + 1079);
	scaler.Request(view);
	scaler.Wait();
	EXPECT_TRUE(scaler.IsReady(view));
	const BBitmap* store = scaler.GetDestImage();
	ASSERT_NE(store, nullptr);
	EXPECT_EQ(store->BitsLength64(), size_t(scaler.Capacity()) * tileBytes);

	// 19 x 19 tiles: they fit, the ring around them does not; the visible tiles come first.
	const BRect square(12800, 6400, 12800 + 19 * 128 - 1, 6400 + 19 * 128 - 1);
	scaler.Request(square);
	scaler.Wait();
	EXPECT_TRUE(scaler.IsReady(square));

	// Four screens at once: no more than the store, the centre first.
	const BRect huge(100000, 7000, 100000 + 3839, 7000 + 2159);
	EXPECT_FALSE(scaler.Request(huge));
	scaler.Wait();
	EXPECT_FALSE(scaler.Request(huge)) << "its part beyond the store is never ready";
	std::vector<TiledScaler::Tile> tiles;
	scaler.GetTiles(huge, &tiles);
	EXPECT_LE(tiles.size(), size_t(scaler.Capacity()));
	const BPoint centre((huge.left + huge.right) / 2, (huge.top + huge.bottom) / 2);
	EXPECT_TRUE(
	    scaler.IsReady(BRect(centre.x - 300, centre.y - 300, centre.x + 300, centre.y + 300)));
	EXPECT_FALSE(scaler.IsReady(huge));
}

// Tiles only where the whole scaled image would take more than the store: a fitted or slightly
// zoomed screen-sized image is made whole, a large zoomed one in tiles.
TEST(TiledScalerCache, WantsTilesBeyondTheStore)
{
	struct Case {
		BRect rect;
		bool tiles;
	} cases[] = {
	    {BRect(0, 0, 1079, 1079), false}, {BRect(0, 0, 1919, 1079), false},
	    {BRect(0, 0, 2399, 2399), false}, {BRect(0, 0, 2499, 2499), true},
	    {BRect(0, 0, 3999, 3999), true},  {BRect(0, 0, 255999, 255999), true},
	    {BRect(0, 0, 99999, 9), false},   {BRect(0, 0, 999999, 9), true},
	};
	for (const Case& c : cases)
		EXPECT_EQ(TiledScaler::WantsTiles(c.rect, kScreen), c.tiles)
		    << c.rect.Width() + 1 << " x " << c.rect.Height() + 1;
}

// One completion message per run that ends; none for a request that is already ready.
TEST(TiledScalerMessages, OnePerRun)
{
	CpuCount cpus(3);
	RunningReceiver receiver;
	std::mt19937 rng(4);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 60, 50, B_RGB32));
	TiledScaler scaler(source.get(), BRect(0, 0, 479, 399), BRect(0, 0, 199, 149),
	                   BMessenger(receiver.looper), kScaled, true, 32);
	EXPECT_FALSE(scaler.Request(BRect(0, 0, 199, 149)));
	ASSERT_TRUE(receiver->WaitForCount(kScaled, 1));
	EXPECT_TRUE(scaler.Request(BRect(10, 10, 209, 159)));
	EXPECT_FALSE(scaler.Request(BRect(260, 230, 459, 379)));
	ASSERT_TRUE(receiver->WaitForCount(kScaled, 2));
	scaler.Stop();
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kScaled), 2);
}

// Runs stopped part-way (their only worker held after its first tile) by requests elsewhere: a
// stopped run posts nothing and its finished tile stays, exact; the tiles it left undone are
// computed when they are wanted again, also while another run goes on.
TEST(TiledScalerMessages, RunsStoppedPartWay)
{
	CpuCount cpus(1);
	RunningReceiver receiver;
	std::mt19937 rng(8);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 64, 64, B_RGB32));
	const int32 dw = 639, dh = 639;
	const Whole whole = ScaleWhole(source.get(), dw, dh, false);
	for (bool dither : {false, true}) {
		SCOPED_TRACE(dither ? "dither" : "no dither");
		CountingScaler scaler(source.get(), BRect(0, 0, dw, dh), BRect(0, 0, 255, 255),
		                      BMessenger(receiver.looper), kScaled, dither, 32);
		receiver->Drain();
		const int before = receiver->Count(kScaled);
		const BRect first(0, 0, 255, 255), elsewhere(dw - 63, dh - 63, dw, dh);
		scaler.hold = true;
		EXPECT_FALSE(scaler.Request(first));
		ASSERT_TRUE(scaler.WaitHeld(1));
		EXPECT_FALSE(scaler.Request(elsewhere)); // stops the first run after its first tile
		ASSERT_TRUE(scaler.WaitHeld(2));
		std::vector<TiledScaler::Tile> tiles;
		scaler.GetTiles(first, &tiles);
		ASSERT_EQ(tiles.size(), 1u);
		EXPECT_EQ(CheckTiles(scaler, whole, first, dither), 1u);

		// The first area again, while the second run is held: it is stopped in turn.
		EXPECT_FALSE(scaler.Request(first));
		scaler.hold = false;
		ASSERT_TRUE(receiver->WaitForCount(kScaled, before + 1));
		scaler.Wait();
		receiver->Drain();
		EXPECT_EQ(receiver->Count(kScaled), before + 1) << "a stopped run posted";
		EXPECT_TRUE(scaler.IsReady(first));
		EXPECT_EQ(CheckTiles(scaler, whole, first, dither), 64u);
		EXPECT_EQ(CheckTiles(scaler, whole, elsewhere, dither), 1u);
		EXPECT_FALSE(scaler.IsReady(elsewhere));
		scaler.Request(elsewhere);
		scaler.Wait();
		EXPECT_TRUE(scaler.IsReady(elsewhere));
		EXPECT_EQ(CheckTiles(scaler, whole, elsewhere, dither), 4u);
	}
}

// Requests while runs go on, ready tiles read (and checked) while workers write others, runs
// stopped at any point: every tile shown is exact. Run under the thread sanitizer.
TEST(TiledScalerConcurrency, RequestsAndReadsDuringRuns)
{
	CpuCount cpus(4);
	RunningReceiver receiver;
	std::mt19937 rng(12);
	std::unique_ptr<BBitmap> source(RandomBitmap(rng, 300, 200, B_RGB32));
	const int32 dw = Scaled(300, 3.3f), dh = Scaled(200, 3.3f);
	for (bool dither : {false, true}) {
		SCOPED_TRACE(dither ? "dither" : "no dither");
		const Whole whole = ScaleWhole(source.get(), dw, dh, false);
		TiledScaler scaler(source.get(), BRect(0, 0, dw, dh), BRect(0, 0, 199, 149),
		                   BMessenger(receiver.looper), kScaled, dither, 24);
		float x = 100, y = 100;
		for (int step = 0; step < 150; step++) {
			x = std::clamp(x + float(int32(rng() % 81) - 40), -50.0f, float(dw));
			y = std::clamp(y + float(int32(rng() % 61) - 30), -50.0f, float(dh));
			const BRect v(x, y, x + 199, y + 149);
			scaler.Request(v);
			if (step % 7 == 0)
				scaler.Wait();
			// As a view draws: the ready tiles read while the run publishes more.
			for (int reads = 0; reads < 1000 && !scaler.IsReady(v); reads++) {
				std::vector<TiledScaler::Tile> tiles;
				scaler.GetTiles(v, &tiles);
				for (const TiledScaler::Tile& tile : tiles)
					gSink = Bytes(tile)[0];
			}
			CheckTiles(scaler, whole, v, dither);
			if (testing::Test::HasFailure())
				return;
		}
		const BRect v(x, y, x + 199, y + 149);
		scaler.Request(v);
		scaler.Wait();
		EXPECT_TRUE(scaler.IsReady(v));
		CheckTiles(scaler, whole, v, dither);
	}
}

// Sources the scaler does not take, and sizes no image has: nothing is computed or posted.
TEST(TiledScalerFailures, UnsupportedSourcesAndSizes)
{
	RunningReceiver receiver;
	for (color_space space : {B_CMAP8, B_RGB24, B_GRAY8}) {
		BBitmap source(BRect(0, 0, 9, 9), space);
		TiledScaler scaler(&source, BRect(0, 0, 19, 19), kScreen, BMessenger(receiver.looper),
		                   kScaled, false);
		EXPECT_FALSE(scaler.Request(BRect(0, 0, 19, 19)));
		EXPECT_FALSE(scaler.IsRunning());
		std::vector<TiledScaler::Tile> tiles;
		scaler.GetTiles(BRect(0, 0, 19, 19), &tiles);
		EXPECT_TRUE(tiles.empty());
	}
	BBitmap source(BRect(0, 0, 9, 9), B_RGB32);
	TiledScaler broken(&source, BRect(0, 0, -5, 10), kScreen, BMessenger(receiver.looper), kScaled,
	                   false);
	EXPECT_FALSE(broken.Request(BRect(0, 0, 19, 19)));
	receiver->Drain();
	EXPECT_EQ(receiver->Count(kScaled), 0);

	TiledScaler scaler(&source, BRect(3, 4, 102, 53), kScreen, BMessenger(), kScaled, true);
	EXPECT_TRUE(scaler.Matches(BRect(30, 40, 129, 89), true));
	EXPECT_FALSE(scaler.Matches(BRect(30, 40, 129, 89), false));
	EXPECT_FALSE(scaler.Matches(BRect(0, 0, 100, 49), true));
}

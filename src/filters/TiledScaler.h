// TiledScaler: the Filter that scales an image for the part of it a view shows. The scaled image
// is the source resized to a target rectangle, exactly as Scaler makes it, but it is never made
// whole: it is cut into square tiles on a grid fixed in its own coordinates (tile (c, r) covers
// columns c * TileSize() .. and rows r * TileSize() .., the last column and row of tiles partial),
// and a request names the visible rectangle. The tiles covering it, and one ring of tiles around
// it, are computed on the filter workers (those nearest the visible centre first) and kept for
// later requests, so scrolling reuses them; each completed run posts the completion message.
//
// A scaler serves one source, one scaled size and one dither setting (Matches, as Scaler's): the
// owner replaces it when the image, the zoom or the dithering changes, which drops its tiles.
//
// Pixels: a tile's resampled pixels are byte for byte those of Scaler's whole result at the same
// place (the same code per pixel, ScalerKernels). Dithered, each tile is dithered as a band of its
// own (its error row and its serpentine order start at its top-left pixel), so a tile is the same
// whichever run or worker made it; the whole-image scaler does the same per band of rows.
//
// Memory: the tile store (the destination) has Capacity() slots, enough for the tiles a
// screen-sized request can want (those touching the screen-sized area and a ring of one tile
// around them) and one screen's worth more for scrolling back; at most that many tiles are kept,
// the least recently wanted go first. Its pages are touched only as slots fill.
//
// Threads: the owner (the view's window thread) calls every public operation; the workers only
// compute the run's tiles into their slots. A run may be stopped and another started at any
// request; a tile cut short is computed again.
//
// Use by a view, all on its window thread. Keep one TiledScaler per image, scaled size and dither
// setting (Matches; WantsTiles tells whether the size calls for tiles rather than a whole-image
// Scaler) and delete it when one of them changes. On every Draw, with r the aligned rectangle and
// v the visible part of it in r's coordinates (Bounds() & r, offset by -r.LeftTop()): Request(v);
// unless it returned true, draw the image scaled by the platform into r (the quick path, at once);
// then draw each tile of GetTiles(v) with DrawBitmap(tile.bitmap, tile.bitmapRect,
// tile.rect.OffsetByCopy(r.LeftTop())). On the completion message, Invalidate. A request costs
// the window thread well under a millisecond (stopping a run waits for each worker's current row
// only), so no delay is needed before the first one.
//
// Invariants:
// - The destination is the tile store, TileSize() columns by Capacity() * TileSize() rows: slot k
//   is rows k * TileSize() .. of it. It is created once, by the first Request (owner's thread).
// - Slots are assigned to tiles, and fJob written, only on the owner's thread while no run is in
//   progress; at most Capacity() slots are assigned, and each tile has at most one slot.
// - While a run is in progress, every assigned slot that is not ready is in its job.
// - A worker writes only the slots of the run's job, none of them ready when the run starts, and
//   publishes a finished tile by setting its ready flag (release); a ready slot is not written
//   again until it is reassigned. So ready tiles may be drawn while the run goes on.
#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Filter.h"
#include "Rect.h"

class TiledScaler : public Filter
{
public:
	static constexpr int32 kTileSize = 128;

	// One ready tile: its pixels are `bitmapRect` of `bitmap` (the tile store), to be drawn at
	// `rect` in the scaled image's coordinates (same size).
	struct Tile {
		const BBitmap* bitmap;
		BRect bitmapRect;
		BRect rect;
	};

	// `rect`: the scaled image's rectangle (only its size counts, as for Scaler); `screen`: the
	// largest area a request will cover (the screen's frame), which sizes the tile store.
	TiledScaler(BBitmap* image, BRect rect, BRect screen, const BMessenger& listener, uint32 what,
	            bool dither, int32 tileSize = kTileSize);
	~TiledScaler() override;

	BBitmap* CreateDestImage(BBitmap* srcImage) override;
	// Rows of work of the current run's tiles (their own rows, or the source rows they read when
	// shrinking), at most 32 per tile: every worker gets 32 rows' worth and at least one tile.
	int32 GetNumberOfUnits() override;
	// Worker i computes the run's tiles i, i + n, i + 2n, ... (nearest the centre first).
	void Run(int32 i, int32 n) override;

	// Whether a scaled image of `rect`'s size is better made in tiles than whole: when it has more
	// pixels than the store for `screen` holds. A smaller one costs no more memory whole, and the
	// whole-image scaler reads the source in longer runs (a fitted image: about half the time).
	static bool WantsTiles(BRect rect, BRect screen, int32 tileSize = kTileSize);

	// Same scaled size (last column and last row) and the same dither setting, as Scaler's.
	bool Matches(BRect rect, bool dither) const;

	// Asks for the tiles covering `visible` (the scaled image's coordinates: (0, 0) is its top-left
	// pixel; parts outside the image are ignored) and the ring around them. Returns true when
	// every tile covering `visible` is ready; otherwise the missing ones are being computed, by a
	// run started now or by the running one when it already has them, and the completion message
	// comes when that run ends. A run that lacks wanted tiles is stopped first (waiting only for
	// each worker's current row). Missing ring tiles alone start a run too (true is returned).
	// False, with nothing started, for a source other than B_RGB32 or B_RGBA32, a broken size or
	// a store that cannot be allocated. A request for more tiles than the store holds (a view
	// larger than `screen`) gets those nearest the centre of `visible` and answers false; the
	// rest stays on the quick path, and no message comes when nothing needed computing.
	bool Request(BRect visible);
	// Appends the ready tiles that intersect `area` (scaled-image coordinates).
	void GetTiles(BRect area, std::vector<Tile>* tiles) const;
	// Whether every tile covering `area` is ready.
	bool IsReady(BRect area) const;

	int32 TileSize() const { return fTileSize; }
	int32 Capacity() const { return fCapacity; }
	// The scaled image's last column and last row.
	int32 LastColumn() const { return fLastColumn; }
	int32 LastRow() const { return fLastRow; }

protected:
	// Called on the worker's thread after each tile it published; does nothing here.
	virtual void TilePublished(BRect rect);

private:
	struct Slot {
		int32 column = -1; // the tile's grid position; -1 while the slot is free
		int32 row = -1;
		uint64 wanted = 0; // the last request that wanted it
		std::atomic<bool> ready{false};
	};
	// Tile columns c0..c1 and rows r0..r1; empty when c0 > c1.
	struct Range {
		int32 c0, r0, c1, r1;
		bool Empty() const { return c0 > c1 || r0 > r1; }
	};

	// The store's slots for `screen`.
	static int32 CapacityFor(BRect screen, int32 tileSize);
	Range TilesCovering(BRect area) const;
	BRect TileRect(int32 column, int32 row) const;
	// The slot of a tile, or -1.
	int32 SlotOf(int32 column, int32 row) const;
	static int64 Key(int32 column, int32 row) { return (int64(row) << 32) | uint32(column); }

	int32 fTileSize;
	int32 fLastColumn;
	int32 fLastRow;
	bool fUseDither;
	bool fUsable; // a supported source and a scaled size a bitmap can have
	int32 fCapacity;
	std::unique_ptr<Slot[]> fSlots;
	std::unordered_map<int64, int32> fSlotOf;
	uint64 fRequests;
	std::vector<int32> fJob; // the run's slots, nearest the centre first
};

#include "TiledScaler.h"

#include <algorithm>
#include <cmath>

#include "Bitmap.h"
#include "ScalerKernels.h"

namespace sk = scaler_kernels;

namespace
{

// Tiles a `length`-pixel span can touch: one more than it needs when it starts inside a tile.
int32 TilesAcross(float length, int32 tileSize)
{
	const double pixels = std::clamp(std::ceil(double(length)), 1.0, double(1 << 30));
	return int32((int64(pixels) + tileSize - 1) / tileSize) + 1;
}

} // namespace

TiledScaler::TiledScaler(BBitmap* image, BRect rect, BRect screen, const BMessenger& listener,
                         uint32 what, bool dither, int32 tileSize)
    : Filter(image, listener, what), fTileSize(std::max<int32>(tileSize, 1)),
      fLastColumn(sk::LastColumn(rect)), fLastRow(sk::LastRow(rect)), fUseDither(dither),
      fUsable(false), fCapacity(0), fRequests(0)
{
	fUsable = image != nullptr &&
	          (image->ColorSpace() == B_RGB32 || image->ColorSpace() == B_RGBA32) &&
	          image->IsValid() && fLastColumn >= 0 && fLastRow >= 0;
	fCapacity = CapacityFor(screen, fTileSize);
	fSlots.reset(new Slot[size_t(fCapacity)]);
}

int32 TiledScaler::CapacityFor(BRect screen, int32 tileSize)
{
	tileSize = std::max<int32>(tileSize, 1);
	// The tiles a screen-sized request wants (the area's and a ring of one around them), and a
	// screen's worth more.
	const int64 columns = TilesAcross(screen.Width() + 1, tileSize);
	const int64 rows = TilesAcross(screen.Height() + 1, tileSize);
	const int64 slots = (columns + 2) * (rows + 2) + columns * rows;
	// The store's rows must stay a bitmap's.
	return int32(std::min<int64>(slots, (int64(1) << 30) / tileSize));
}

bool TiledScaler::WantsTiles(BRect rect, BRect screen, int32 tileSize)
{
	tileSize = std::max<int32>(tileSize, 1);
	const double pixels = (double(sk::LastColumn(rect)) + 1) * (double(sk::LastRow(rect)) + 1);
	return pixels > double(CapacityFor(screen, tileSize)) * tileSize * tileSize;
}

TiledScaler::~TiledScaler()
{
	Stop();
}

BBitmap* TiledScaler::CreateDestImage(BBitmap* srcImage)
{
	if (!fUsable || srcImage == nullptr)
		return nullptr;
	BBitmap* store =
	    new BBitmap(BRect(0, 0, float(fTileSize - 1), float(int64(fCapacity) * fTileSize - 1)),
	                fUseDither ? B_CMAP8 : srcImage->ColorSpace(), false, false);
	if (!IsBitmapValid(store)) {
		delete store;
		return nullptr;
	}
	return store;
}

int32 TiledScaler::GetNumberOfUnits()
{
	// Rows of work: a tile's own rows, or the source rows it reads when the image shrinks. At
	// most 32 per tile, so that each of the framework's workers (one per 32 units) has a tile.
	const double sourceRows = double(sk::LastRow(GetSrcImage()->Bounds()) + 1) / (fLastRow + 1);
	double rows = 0;
	for (int32 k : fJob)
		rows += (TileRect(fSlots[size_t(k)].column, fSlots[size_t(k)].row).Height() + 1) *
		        std::max(1.0, sourceRows);
	return int32(std::min(rows, 32.0 * double(fJob.size())));
}

void TiledScaler::Run(int32 i, int32 n)
{
	BBitmap* store = GetDestImage();
	BBitmap* source = GetSrcImage();
	if (store == nullptr || source == nullptr || n < 1)
		return;
	const sk::SourceImage image = sk::DescribeSource(source);
	const sk::KeepGoing keepGoing = [this] { return KeepRunning(); };
	const size_t storeRowBytes = size_t(store->BytesPerRow());
	uint8* storeBits = static_cast<uint8*>(store->Bits());
	// Dithering reads the resampled tile from a scratch tile of its own.
	const size_t scratchRowBytes = 4 * size_t(fTileSize);
	std::vector<uint8> scratch(fUseDither ? scratchRowBytes * size_t(fTileSize) : 0);

	for (size_t k = size_t(i); k < fJob.size(); k += size_t(n)) {
		if (!KeepRunning())
			return;
		Slot& slot = fSlots[size_t(fJob[k])];
		const BRect rect = TileRect(slot.column, slot.row);
		const sk::Region region = {int32(rect.left), int32(rect.top), int32(rect.right),
		                           int32(rect.bottom)};
		uint8* out = storeBits + size_t(fJob[k]) * size_t(fTileSize) * storeRowBytes;
		bool done;
		if (fUseDither) {
			done = sk::ResampleRegion(image, fLastColumn, fLastRow, region, scratch.data(),
			                          scratchRowBytes, keepGoing) &&
			       sk::DitherBlock(scratch.data(), scratchRowBytes, region.x1 - region.x0 + 1,
			                       region.y1 - region.y0 + 1, out, storeRowBytes, keepGoing);
		} else {
			done = sk::ResampleRegion(image, fLastColumn, fLastRow, region, out, storeRowBytes,
			                          keepGoing);
		}
		if (!done)
			return;
		slot.ready.store(true, std::memory_order_release);
		TilePublished(rect);
	}
}

void TiledScaler::TilePublished(BRect) {}

bool TiledScaler::Matches(BRect rect, bool dither) const
{
	return sk::LastColumn(rect) == fLastColumn && sk::LastRow(rect) == fLastRow &&
	       dither == fUseDither;
}

bool TiledScaler::Request(BRect visible)
{
	// The store is made here, on the owner's thread, so that GetTiles never reads the pointer
	// while a worker writes it (its pages are touched only by the tiles).
	if (!fUsable || GetBitmap() == nullptr)
		return false;
	const Range shown = TilesCovering(visible);
	if (shown.Empty())
		return true;
	const uint64 request = ++fRequests;

	// The wanted tiles: the visible ones nearest the centre first, then the ring likewise; no
	// more than the store holds.
	const Range ring = {std::max(shown.c0 - 1, 0), std::max(shown.r0 - 1, 0),
	                    std::min(shown.c1 + 1, fLastColumn / fTileSize),
	                    std::min(shown.r1 + 1, fLastRow / fTileSize)};
	struct Want {
		int32 column, row;
		bool visible;
		double distance;
	};
	std::vector<Want> wanted;
	wanted.reserve(size_t(ring.c1 - ring.c0 + 1) * size_t(ring.r1 - ring.r0 + 1));
	const double cx = (shown.c0 + shown.c1) / 2.0, cy = (shown.r0 + shown.r1) / 2.0;
	for (int32 r = ring.r0; r <= ring.r1; r++) {
		for (int32 c = ring.c0; c <= ring.c1; c++) {
			const bool inside = c >= shown.c0 && c <= shown.c1 && r >= shown.r0 && r <= shown.r1;
			wanted.push_back({c, r, inside, (c - cx) * (c - cx) + (r - cy) * (r - cy)});
		}
	}
	std::stable_sort(wanted.begin(), wanted.end(), [](const Want& a, const Want& b) {
		if (a.visible != b.visible)
			return a.visible;
		return a.distance < b.distance;
	});
	// Visible tiles beyond the store stay on the quick path.
	bool visibleReady = wanted.size() <= size_t(fCapacity) || !wanted[size_t(fCapacity)].visible;
	if (wanted.size() > size_t(fCapacity))
		wanted.resize(size_t(fCapacity));

	bool allAssigned = true;
	for (const Want& w : wanted) {
		const int32 slot = SlotOf(w.column, w.row);
		if (slot < 0) {
			allAssigned = false;
			visibleReady = visibleReady && !w.visible;
			continue;
		}
		fSlots[size_t(slot)].wanted = request;
		if (w.visible && !fSlots[size_t(slot)].ready.load(std::memory_order_acquire))
			visibleReady = false;
	}
	// Every assigned tile that is not ready is in the running run's job.
	if (IsRunning() && allAssigned)
		return visibleReady;
	Stop();
	// What the stopped run left unfinished and this request does not want is forgotten, which
	// keeps the rule above.
	for (int32 k = 0; k < fCapacity; k++) {
		Slot& slot = fSlots[size_t(k)];
		if (slot.column >= 0 && slot.wanted != request &&
		    !slot.ready.load(std::memory_order_relaxed)) {
			fSlotOf.erase(Key(slot.column, slot.row));
			slot.column = slot.row = -1;
		}
	}

	// Free slots first, then those wanted longest ago; none that this request wants.
	std::vector<int32> spare;
	for (int32 k = 0; k < fCapacity; k++) {
		if (fSlots[size_t(k)].wanted != request)
			spare.push_back(k);
	}
	std::sort(spare.begin(), spare.end(), [&](int32 a, int32 b) {
		const Slot& sa = fSlots[size_t(a)];
		const Slot& sb = fSlots[size_t(b)];
		if ((sa.column < 0) != (sb.column < 0))
			return sa.column < 0;
		return sa.wanted < sb.wanted;
	});
	size_t nextSpare = 0;
	fJob.clear();
	for (const Want& w : wanted) {
		int32 k = SlotOf(w.column, w.row);
		if (k < 0) {
			k = spare[nextSpare++];
			Slot& slot = fSlots[size_t(k)];
			if (slot.column >= 0)
				fSlotOf.erase(Key(slot.column, slot.row));
			slot.column = w.column;
			slot.row = w.row;
			slot.wanted = request;
			slot.ready.store(false, std::memory_order_relaxed);
			fSlotOf[Key(w.column, w.row)] = k;
		}
		if (!fSlots[size_t(k)].ready.load(std::memory_order_relaxed))
			fJob.push_back(k);
	}
	if (!fJob.empty())
		Start(true);
	return visibleReady;
}

void TiledScaler::GetTiles(BRect area, std::vector<Tile>* tiles) const
{
	const Range range = TilesCovering(area);
	const BBitmap* store = GetDestImage();
	for (int32 r = range.r0; r <= range.r1; r++) {
		for (int32 c = range.c0; c <= range.c1; c++) {
			const int32 k = SlotOf(c, r);
			if (k < 0 || !fSlots[size_t(k)].ready.load(std::memory_order_acquire))
				continue;
			const BRect rect = TileRect(c, r);
			const float top = float(int64(k) * fTileSize);
			tiles->push_back({store, BRect(0, top, rect.Width(), top + rect.Height()), rect});
		}
	}
}

bool TiledScaler::IsReady(BRect area) const
{
	const Range range = TilesCovering(area);
	for (int32 r = range.r0; r <= range.r1; r++) {
		for (int32 c = range.c0; c <= range.c1; c++) {
			const int32 k = SlotOf(c, r);
			if (k < 0 || !fSlots[size_t(k)].ready.load(std::memory_order_acquire))
				return false;
		}
	}
	return true;
}

TiledScaler::Range TiledScaler::TilesCovering(BRect area) const
{
	// The pixels the rectangle touches (a pixel's square starts at its integer coordinate),
	// clipped to the scaled image.
	const double left = std::max(std::floor(double(area.left)), 0.0);
	const double top = std::max(std::floor(double(area.top)), 0.0);
	const double right = std::min(std::floor(double(area.right)), double(fLastColumn));
	const double bottom = std::min(std::floor(double(area.bottom)), double(fLastRow));
	if (!fUsable || !(left <= right) || !(top <= bottom))
		return {0, 0, -1, -1};
	return {int32(left) / fTileSize, int32(top) / fTileSize, int32(right) / fTileSize,
	        int32(bottom) / fTileSize};
}

BRect TiledScaler::TileRect(int32 column, int32 row) const
{
	const int32 left = column * fTileSize, top = row * fTileSize;
	return BRect(float(left), float(top), float(std::min(left + fTileSize - 1, fLastColumn)),
	             float(std::min(top + fTileSize - 1, fLastRow)));
}

int32 TiledScaler::SlotOf(int32 column, int32 row) const
{
	auto found = fSlotOf.find(Key(column, row));
	return found == fSlotOf.end() ? -1 : found->second;
}

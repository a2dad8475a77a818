// Files of very many pages or frames, made in memory, for the page-flood benchmark and tests:
// a TIFF chain of 1x1 directories (classic or BigTIFF, ending in several ways), a GIF of 1x1
// frames and an animated WebP of 1x1 frames on a canvas of any size. In each the last page is of
// its own colour (white, or green for WebP), so that reading the right page shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace flood_files
{

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint64_t v)
{
	b.push_back(uint8_t(v));
	b.push_back(uint8_t(v >> 8));
}
inline void Put24(Bytes& b, uint64_t v)
{
	Put16(b, v);
	b.push_back(uint8_t(v >> 16));
}
inline void Put32(Bytes& b, uint64_t v)
{
	Put16(b, v);
	Put16(b, v >> 16);
}
inline void Put64(Bytes& b, uint64_t v)
{
	Put32(b, v);
	Put32(b, v >> 32);
}

// How a TIFF's chain of directories ends.
enum class ChainEnd {
	kZero,      // the last directory links to 0
	kCycle,     // the last directory links back to the first
	kSelfCycle, // the last directory links to itself
	kPastEnd,   // the last directory links past the end of the file
	kCutShort,  // the file ends inside the last directory's entries
};

// A TIFF of `pages` 1x1 8-bit grey pages, each directory followed by its own pixel: page k
// (1-based) is grey (k - 1) % 251, the last page white.
inline Bytes TIFFChain(int pages, bool big = false, ChainEnd end = ChainEnd::kZero)
{
	struct Entry {
		uint16_t tag;
		uint16_t type; // 3 short, 4 long
		uint64_t value;
	};
	constexpr size_t kEntries = 9;
	const size_t entrySize = big ? 20 : 12;
	const size_t directorySize = (big ? 8 : 2) + kEntries * entrySize + (big ? 8 : 4);
	const size_t pageSize = directorySize + 2; // the pixel, and a pad that keeps offsets even
	const uint64_t first = big ? 16 : 8;
	Bytes t = {'I', 'I', uint8_t(big ? 43 : 42), 0};
	if (big) {
		Put16(t, 8);
		Put16(t, 0);
		Put64(t, first);
	} else {
		Put32(t, first);
	}
	t.reserve(size_t(first) + size_t(pages) * pageSize);
	for (int page = 0; page < pages; page++) {
		const uint64_t at = first + uint64_t(page) * pageSize;
		const Entry entries[kEntries] = {
		    {256, 3, 1}, {257, 3, 1}, {258, 3, 8},
		    {259, 3, 1}, {262, 3, 1}, {273, 4, at + directorySize},
		    {277, 3, 1}, {278, 3, 1}, {279, 4, 1},
		};
		big ? Put64(t, kEntries) : Put16(t, kEntries);
		for (const Entry& e : entries) {
			Put16(t, e.tag);
			Put16(t, e.type);
			big ? Put64(t, 1) : Put32(t, 1);
			big ? Put64(t, e.value) : Put32(t, e.type == 3 ? e.value & 0xffff : e.value);
		}
		uint64_t next = page + 1 < pages ? at + pageSize : 0;
		if (page + 1 == pages && end == ChainEnd::kCycle)
			next = first;
		else if (page + 1 == pages && end == ChainEnd::kSelfCycle)
			next = at;
		else if (page + 1 == pages && end == ChainEnd::kPastEnd)
			next = at + 100 * pageSize;
		big ? Put64(t, next) : Put32(t, next);
		t.push_back(page + 1 == pages ? 255 : uint8_t(page % 251));
		t.push_back(0);
	}
	if (end == ChainEnd::kCutShort)
		t.resize(t.size() - pageSize + 20);
	return t;
}

// A GIF of `frames` 1x1 frames on a 1x1 canvas: black, the last one white.
inline Bytes GIFFrames(int frames)
{
	Bytes g = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
	g.reserve(g.size() + size_t(frames) * 15 + 1);
	for (int i = 0; i < frames; i++) {
		// An image descriptor, then LZW codes (minimum size 2): clear, index 0 or 1, end.
		const uint8_t frame[] = {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
		g.insert(g.end(), std::begin(frame), std::end(frame));
		if (i + 1 == frames)
			g[g.size() - 3] = 0x4c;
	}
	g.push_back(';');
	return g;
}

// An animated WebP of `frames` 1x1 lossless frames, not blended, on a `side` x `side` canvas
// without alpha: red, the last one green; frame i (0-based) at column (2 i) % side, row 0.
inline Bytes WebPFrames(int frames, int side)
{
	// One-pixel VP8L chunks as libwebp writes them.
	static const uint8_t kRed[] = {'V',  'P',  '8',  'L',  15,   0,    0,    0,
	                               0x2f, 0,    0,    0,    0,    0x07, 0x10, 0xfd,
	                               0x8f, 0xfe, 0x07, 0x22, 0xa2, 0xff, 0x01, 0x00};
	static const uint8_t kGreen[] = {'V',  'P',  '8',  'L',  15,   0,    0,    0,
	                                 0x2f, 0,    0,    0,    0,    0x07, 0xd0, 0xff,
	                                 0x88, 0xfe, 0x07, 0x22, 0xa2, 0xff, 0x01, 0x00};
	Bytes w = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W',  'E', 'B', 'P',
	           'V', 'P', '8', 'X', 10, 0, 0, 0, 0x02, 0,   0,   0};
	Put24(w, uint64_t(side - 1));
	Put24(w, uint64_t(side - 1));
	const uint8_t anim[] = {'A', 'N', 'I', 'M', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	w.insert(w.end(), std::begin(anim), std::end(anim));
	w.reserve(w.size() + size_t(frames) * (24 + sizeof(kRed)));
	for (int i = 0; i < frames; i++) {
		const uint8_t* chunk = i + 1 == frames ? kGreen : kRed;
		w.insert(w.end(), {'A', 'N', 'M', 'F'});
		Put32(w, 16 + sizeof(kRed));
		Put24(w, uint64_t((i * 2) % side) / 2); // x / 2
		Put24(w, 0);                            // y / 2
		Put24(w, 0);                            // width - 1
		Put24(w, 0);                            // height - 1
		Put24(w, 100);                          // duration
		w.push_back(0x02);                      // no blending, no disposal
		w.insert(w.end(), chunk, chunk + sizeof(kRed));
	}
	const uint64_t riff = w.size() - 8;
	for (int i = 0; i < 4; i++)
		w[size_t(4 + i)] = uint8_t(riff >> (8 * i));
	return w;
}

} // namespace flood_files

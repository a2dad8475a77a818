// HEIFBoxes: what a HEIF or AVIF file declares about its images, read by our own parser from the
// boxes of its meta box before libheif decodes anything. libheif 1.15 has no limits of its own
// beyond a largest side, and its decoders allocate what the coded streams say: a file that says
// 16 x 12 in its ispe can code a picture, a grid canvas or tiles of gigabytes. The decoder checks
// here that what will be decoded is what the file declares, and how much of it there is.
//
// Read keeps the item table (type, ispe, decoder configuration, where the data lies), the
// references and the item data box, as libheif reads them: the first box of each kind, the first
// entry for an item (so that no item is checked that libheif would not find, nor with another
// size); it refuses a meta box larger than kMaxMetaBytes. Check
// verifies, for the image of one item and everything libheif decodes to make it (the tiles of a
// grid, the images of an overlay, the alpha planes), that every coded stream's pictures (the HEVC
// sequence parameter sets, the AV1 sequence headers, in the configuration and in the data) are no
// larger than the item's ispe (and code their samples, for AV1, as the av1C box says), that a
// grid's tiles exactly cover its canvas, and reports the pixels decoded.
//
// Invariants: nothing is read beyond the stream's size; every count and size read from the file is
// checked before it is used; a failed Read leaves the object empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DataIO.h"
#include "SupportDefs.h"

class HEIFBoxes
{
public:
	static constexpr size_t kMaxMetaBytes = size_t(16) << 20;

	// Reads the meta box of the file of `size` bytes that starts at `base` in `io`. B_OK, or
	// B_ILLEGAL_DATA for a damaged box structure, B_NO_MEMORY past kMaxMetaBytes.
	status_t Read(BPositionIO* io, off_t base, off_t size);

	// What decoding the image of item `id` takes.
	struct Plan {
		uint64 outputPixels = 0;  // of the image made (a grid's or overlay's canvas)
		uint64 largestPixels = 0; // of the largest coded picture decoded on the way
		uint64 decodedPixels = 0; // of every coded picture decoded, in all
		uint32 pictures = 0;      // coded pictures decoded
	};
	// B_ILLEGAL_DATA when what would be decoded does not match what the file declares.
	status_t Check(uint32 id, Plan* plan) const;
	// Whether item `id` is a single coded AV1 picture ('av01', not derived from others).
	bool IsAV1Picture(uint32 id) const;

private:
	struct Extent {
		uint64 offset = 0;
		uint64 length = 0;
	};
	struct Item {
		uint32 id = 0;
		uint32 type = 0;
		uint32 width = 0; // ispe; 0 when none
		uint32 height = 0;
		uint32 configType = 0; // hvcC or av1C
		std::vector<uint8> config;
		int construction = 0; // 0: in the file, 1: in the idat box
		uint64 base = 0;
		std::vector<Extent> extents;
		bool located = false;    // its first iloc entry was taken
		bool associated = false; // its first ipma entry was taken
	};
	struct Reference {
		uint32 type = 0;
		uint32 from = 0;
		std::vector<uint32> to;
	};

	const Item* Find(uint32 id) const;
	std::vector<uint32> Targets(uint32 type, uint32 from) const;
	std::vector<uint32> Sources(uint32 type, uint32 to) const;
	// The first `limit` bytes of an item's data.
	bool ReadData(const Item& item, size_t limit, std::vector<uint8>* data) const;
	// Checks one coded picture against its ispe; adds it to the plan.
	status_t CheckCoded(const Item& item, Plan* plan) const;
	status_t CheckImage(uint32 id, int depth, Plan* plan) const;

	BPositionIO* fIO = nullptr;
	off_t fBase = 0;
	off_t fSize = 0;
	std::vector<Item> fItems;
	std::vector<Reference> fReferences;
	std::vector<uint8> fIdat;
};

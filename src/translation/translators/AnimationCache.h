// AnimationCache: the canvas of the animation page decoded last (GIF and WebP frames), kept so
// that asking for a later page of the same file composites only the frames in between: paging
// forward through an animation costs one frame per page instead of every frame before it.
//
// One canvas is kept, for the whole process, and only for canvases of at most kMaxCanvasBytes.
// A file is recognised by its format, a cryptographic digest of its bytes and its canvas size,
// never by its name, so a file that changed on disk is not mistaken for the one cached. A format
// read only as far as the page needs (WebP) digests the bytes it read, and tells how many; a later
// page's decode, which read further, finds the canvas by the digest of as many of its first bytes
// (KeptLength).
//
// Invariants: the cached canvas is the canvas as composited before frame Frame() is drawn
// (every earlier frame drawn and disposed of), in packed B_RGBA32 rows; Restore and Store copy
// under one lock, so any number of decodes may use the cache at once.
#pragma once

#include <array>
#include <memory>

#include "SupportDefs.h"

class DecodeBudget;

class AnimationCache
{
public:
	static constexpr size_t kMaxCanvasBytes = size_t(8) << 20;

	struct Key {
		uint32 format = 0;
		std::array<uint8, 20> digest{};
		size_t length = 0; // the bytes digested, for formats read in part; else 0
		int32 width = 0;
		int32 height = 0;
		bool operator==(const Key&) const = default;
	};

	// Builds the digest of a key from the file's bytes, in the order read.
	class Digest
	{
	public:
		Digest();
		~Digest();
		void Add(const void* bytes, size_t length);
		std::array<uint8, 20> Result();

	private:
		struct Hash;
		std::unique_ptr<Hash> fHash;
	};

	// Whether a canvas of this size is ever kept.
	static bool Keeps(int32 width, int32 height);
	// The length of the key of the canvas kept, when it is one of `key`'s format and size; 0
	// otherwise.
	static size_t KeptLength(const Key& key);

	// When the cache holds the canvas of `key` ready for a frame in (after, frame], copies it
	// into `canvas` (rows `stride` bytes apart) and returns that frame; -1 otherwise.
	static int32 Restore(const Key& key, int32 after, int32 frame, uint8* canvas, size_t stride);
	// Keeps `canvas` as the canvas of `key` ready for `frame`, with the rectangle (x, y, width,
	// height) cleared to transparent when `clear` is set (a frame disposed to the background).
	// Memory newly taken for the cache is reserved as scratch in `budget`; nothing is kept when
	// the budget refuses it.
	static void Store(const Key& key, int32 frame, const uint8* canvas, size_t stride,
	                  DecodeBudget& budget, bool clear = false, int32 x = 0, int32 y = 0,
	                  int32 width = 0, int32 height = 0);
	// Forgets the canvas (tests).
	static void Clear();
};

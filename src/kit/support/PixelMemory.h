// PixelMemory: the storage of pixel buffers, which go back to the system the moment they are
// freed.
//
// The C allocator keeps freed memory for reuse inside its arenas (one per thread that allocated),
// and its threshold for giving a large block a mapping of its own rises with every large block
// freed: after a few images, bitmaps of tens of MiB come from the arenas, and each one freed
// leaves a hole that stays resident until it is reused or trimmed. So every buffer of at least
// kOwnMappingBytes is an anonymous mapping of its own, unmapped by Free (one of a huge page or
// more starts on a huge-page boundary and asks the kernel for huge pages, since a buffer new at
// every image would otherwise cost a page fault every 4 KiB it is written); smaller ones come from
// calloc, where their holes are small. Freeing a buffer of at least kOwnMappingBytes also tells
// MemoryTrimmer::Default(): what went with it (its window's back buffer, its decode's working
// memory) is left in the arenas, to be trimmed. Under AddressSanitizer every buffer comes from
// calloc, so that a write past a buffer's end is still caught.
//
// Invariants: Allocate returns zeroed memory of at least `bytes` bytes, aligned for any pixel
// type, or NULL (never throws); pages of an own mapping are given by the kernel when first
// written, so a large buffer costs nothing until then. Free takes the same size that was asked
// for, and a NULL block is ignored. Any thread may call either.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KIT_PIXELS_FROM_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_PIXELS_FROM_CALLOC 1
#endif
#endif

namespace kit
{

class PixelMemory
{
public:
	static constexpr size_t kOwnMappingBytes = size_t(256) << 10;

	static void* Allocate(size_t bytes);
	static void Free(void* block, size_t bytes);
	// Whether a buffer of `bytes` is an own mapping.
	static constexpr bool IsOwnMapping(size_t bytes)
	{
#ifdef KIT_PIXELS_FROM_CALLOC
		(void)bytes;
		return false;
#else
		return bytes >= kOwnMappingBytes;
#endif
	}
};

} // namespace kit

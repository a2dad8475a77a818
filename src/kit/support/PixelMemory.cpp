#include "PixelMemory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "MemoryTrimmer.h"

namespace kit
{

namespace
{

constexpr size_t kHugePage = size_t(2) << 20;

size_t PageSize()
{
	static const size_t size = [] {
		const long page = sysconf(_SC_PAGESIZE);
		return page > 0 ? size_t(page) : size_t(4096);
	}();
	return size;
}

// `bytes` rounded up to a multiple of `unit` (a power of two); 0 when that overflows.
size_t RoundUp(size_t bytes, size_t unit)
{
	if (bytes > SIZE_MAX - unit)
		return 0;
	return (bytes + unit - 1) & ~(unit - 1);
}

// The length of the mapping for a buffer of `bytes`: whole pages, and whole huge pages when that
// adds at most an eighth (the last huge page is written, and resident, in full); 0 when too large.
size_t MappedLength(size_t bytes)
{
	const size_t length = RoundUp(bytes, PageSize());
	const size_t huge = RoundUp(bytes, kHugePage);
	if (length >= kHugePage && huge != 0 && huge - length <= length / 8)
		return huge;
	return length;
}

// The C allocator's thresholds, fixed: every block of kOwnMappingBytes or more is a mapping of its
// own, and an arena whose free top passes kTrimBytes gives it back when a block is freed. Left to
// itself the allocator raises both thresholds with every large block freed (to 32 and 64 MiB), so
// that back buffers and codecs' working memory of tens of MiB stay in the arenas, and a trim
// cannot give back an arena's top.
constexpr size_t kTrimBytes = size_t(1) << 20;

bool FixAllocatorThresholds()
{
	mallopt(M_MMAP_THRESHOLD, int(PixelMemory::kOwnMappingBytes));
	mallopt(M_TRIM_THRESHOLD, int(kTrimBytes));
	return true;
}

} // namespace

void* PixelMemory::Allocate(size_t bytes)
{
	static const bool fixed = FixAllocatorThresholds();
	(void)fixed;
	if (!IsOwnMapping(bytes))
		return std::calloc(bytes > 0 ? bytes : 1, 1);
	const size_t length = MappedLength(bytes);
	if (length == 0)
		return nullptr;
	// Buffers of a huge page or more start on a huge-page boundary and ask for huge pages: a
	// buffer that is new at every image would otherwise cost a page fault for every 4 KiB written
	// (milliseconds for a photo). The slack around the aligned part goes back at once.
	const size_t slack = length >= kHugePage ? kHugePage : 0;
	if (length > SIZE_MAX - slack)
		return nullptr;
	void* mapped =
	    mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (mapped == MAP_FAILED)
		return nullptr;
	auto* begin = static_cast<uint8_t*>(mapped);
	if (slack == 0)
		return begin;
	const uintptr_t address = reinterpret_cast<uintptr_t>(begin);
	const size_t head = ((address + kHugePage - 1) & ~(kHugePage - 1)) - address;
	if (head > 0)
		munmap(begin, head);
	if (slack - head > 0)
		munmap(begin + head + length, slack - head);
#ifdef MADV_HUGEPAGE
	madvise(begin + head, length, MADV_HUGEPAGE);
#endif
	return begin + head;
}

void PixelMemory::Free(void* block, size_t bytes)
{
	if (block == nullptr)
		return;
	if (IsOwnMapping(bytes))
		munmap(block, MappedLength(bytes));
	else
		std::free(block);
	// What went with a large buffer (its window's back buffer, its decode's working memory) went
	// into the allocator's arenas.
	if (bytes >= kOwnMappingBytes)
		MemoryTrimmer::Default().Freed(bytes);
}

} // namespace kit

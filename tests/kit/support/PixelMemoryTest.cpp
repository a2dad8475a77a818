// Pixel memory: zeroed buffers of every size, large ones mappings of their own that go back to the
// system the moment they are freed (and start on a huge page when they span one), the C
// allocator's own large blocks kept out of its arenas, and a trim after a large buffer is freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "MemoryTrimmer.h"
#include "PixelMemory.h"
#include "ProcessMemory.h"

using kit::PixelMemory;

namespace
{

constexpr size_t kMiB = size_t(1) << 20;

bool AllZero(const uint8_t* bytes, size_t length)
{
	for (size_t i = 0; i < length; i++)
		if (bytes[i] != 0)
			return false;
	return true;
}

} // namespace

TEST(PixelMemory, GivesZeroedMemoryOfEverySizeEvenAfterItWasUsed)
{
	const size_t sizes[] = {1,
	                        4096,
	                        PixelMemory::kOwnMappingBytes - 1,
	                        PixelMemory::kOwnMappingBytes,
	                        PixelMemory::kOwnMappingBytes + 1,
	                        8 * kMiB,
	                        9 * kMiB + 12345};
	for (size_t size : sizes) {
		SCOPED_TRACE(size);
		for (int round = 0; round < 2; round++) {
			auto* bytes = static_cast<uint8_t*>(PixelMemory::Allocate(size));
			ASSERT_NE(bytes, nullptr);
			EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
			EXPECT_TRUE(AllZero(bytes, size)) << "round " << round;
			// Dirtied before it goes: the next buffer of this size is zeroed all the same.
			std::memset(bytes, 0xab, size);
			PixelMemory::Free(bytes, size);
		}
	}
	PixelMemory::Free(nullptr, 100); // ignored
}

TEST(PixelMemory, LargeBuffersGoBackTheMomentTheyAreFreed)
{
	const size_t size = 64 * kMiB;
	if (!PixelMemory::IsOwnMapping(size))
		GTEST_SKIP() << "every buffer comes from the sanitizer's allocator";
	const long before = kit::ProcessMemory::Now().anonymousKiB;
	void* bytes = PixelMemory::Allocate(size);
	ASSERT_NE(bytes, nullptr);
	EXPECT_LT(kit::ProcessMemory::Now().anonymousKiB, before + 8 * 1024)
	    << "pages are given when written, not before";
	std::memset(bytes, 1, size);
	const long written = kit::ProcessMemory::Now().anonymousKiB;
	EXPECT_GE(written, before + long(size / 1024) - 8 * 1024);
	PixelMemory::Free(bytes, size);
	EXPECT_LT(kit::ProcessMemory::Now().anonymousKiB, written - long(size / 1024) + 8 * 1024);
}

TEST(PixelMemory, BuffersOfAHugePageOrMoreStartOnAHugePage)
{
	struct Case {
		size_t size;
		size_t alignment;
	};
	const Case cases[] = {
	    {PixelMemory::kOwnMappingBytes, 4096},
	    {kMiB, 4096},
	    {2 * kMiB, 2 * kMiB},
	    {2 * kMiB + 4096, 2 * kMiB},
	    {7 * kMiB + 1, 2 * kMiB},
	    {24 * kMiB + 1, 2 * kMiB},
	};
	if (!PixelMemory::IsOwnMapping(cases[0].size))
		GTEST_SKIP() << "every buffer comes from the sanitizer's allocator";
	for (const Case& c : cases) {
		SCOPED_TRACE(c.size);
		void* bytes = PixelMemory::Allocate(c.size);
		ASSERT_NE(bytes, nullptr);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % c.alignment, 0u);
		// All of it is there to be written (and nothing beyond was unmapped with the slack).
		static_cast<uint8_t*>(bytes)[0] = 1;
		static_cast<uint8_t*>(bytes)[c.size - 1] = 1;
		PixelMemory::Free(bytes, c.size);
	}
}

TEST(PixelMemory, TheAllocatorsOwnLargeBlocksStayMappingsOfTheirOwn)
{
#ifdef PICTRA_SANITIZED
	GTEST_SKIP() << "the sanitizer's allocator has thresholds of its own";
#else
	// Any pixel buffer fixes the allocator's thresholds; left to itself, freeing a 20 MiB block
	// would raise its mapping threshold to 20 MiB, and the 1 MiB block below would come from an
	// arena.
	PixelMemory::Free(PixelMemory::Allocate(16), 16);
	void* large = std::malloc(20 * kMiB);
	ASSERT_NE(large, nullptr);
	std::memset(large, 1, 20 * kMiB);
	std::free(large);
	const size_t mapped = mallinfo2().hblkhd;
	void* block = std::malloc(kMiB);
	ASSERT_NE(block, nullptr);
	EXPECT_GE(mallinfo2().hblkhd, mapped + kMiB);
	std::free(block);
	EXPECT_EQ(mallinfo2().hblkhd, mapped);
#endif
}

TEST(PixelMemory, FreeingLargeBuffersLeadsToATrim)
{
	kit::MemoryTrimmer& trimmer = kit::MemoryTrimmer::Default();
	const int64 trims = trimmer.Trims();
	const size_t size = 16 * kMiB; // past the default trimmer's threshold
	PixelMemory::Free(PixelMemory::Allocate(size), size);
	EXPECT_TRUE(trimmer.WaitForTrims(trims + 1, 30000000));
	// Small buffers are nothing to trim after.
	ASSERT_TRUE(trimmer.WaitUntilIdle(30000000));
	const size_t pending = trimmer.PendingBytes();
	PixelMemory::Free(PixelMemory::Allocate(4096), 4096);
	EXPECT_EQ(trimmer.PendingBytes(), pending);
}

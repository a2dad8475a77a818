// AllocationCounter: counts the bytes the process allocates, every allocation included (those of
// the codec libraries too), through the sanitizer runtime's allocation hooks. In a build without
// ASan or TSan there are no hooks: Available() is false and the counts stay 0.
//
// Invariants: Peak() is the largest number of bytes allocated and not yet freed since the last
// Start(); Total() the sum of every allocation since then. Blocks allocated before Start() and
// freed after it lower the count, so Peak() never overstates.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PICTRA_ALLOCATION_HOOKS 1
#endif
#endif
#if !defined(PICTRA_ALLOCATION_HOOKS) &&                                                           \
    (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define PICTRA_ALLOCATION_HOOKS 1
#endif

#ifdef PICTRA_ALLOCATION_HOOKS
// The sanitizer runtimes' allocator interface (declared here: GCC ships no header for it).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}
#endif

namespace allocation_counter
{

struct State {
	std::atomic<int64_t> current{0};
	std::atomic<int64_t> peak{0};
	std::atomic<uint64_t> total{0};
};

inline State& Counts()
{
	static State state;
	return state;
}

#ifdef PICTRA_ALLOCATION_HOOKS
inline void OnMalloc(const volatile void*, size_t size)
{
	State& s = Counts();
	const int64_t now =
	    s.current.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
	int64_t peak = s.peak.load(std::memory_order_relaxed);
	while (now > peak && !s.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
	}
	s.total.fetch_add(size, std::memory_order_relaxed);
}

inline void OnFree(const volatile void* pointer)
{
	const size_t size = __sanitizer_get_allocated_size(pointer);
	Counts().current.fetch_sub(int64_t(size), std::memory_order_relaxed);
}
#endif

inline bool Available()
{
#ifdef PICTRA_ALLOCATION_HOOKS
	return true;
#else
	return false;
#endif
}

inline void Start()
{
#ifdef PICTRA_ALLOCATION_HOOKS
	static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
	(void)installed;
#endif
	State& s = Counts();
	s.current.store(0);
	s.peak.store(0);
	s.total.store(0);
}

inline size_t Peak()
{
	return size_t(Counts().peak.load());
}

inline uint64_t Total()
{
	return Counts().total.load();
}

} // namespace allocation_counter

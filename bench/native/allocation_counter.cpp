/*
 * Replaces the global operator new and delete so that each allocation goes through malloc and is
 * counted, with bytes measured by malloc_usable_size. The relaxed atomic totals below back the
 * query functions.
 */
#include "allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> g_allocations{0};
std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};

void Track(void* p) {
    // Usable size can exceed the requested size; Release subtracts the same measure, so the in-use
    // total stays balanced.
    const size_t now = g_inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // Raises the peak only while now is larger; a failed exchange reloads peak and the loop
    // retries.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void Release(void* p) {
    if (p != nullptr) g_inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

long long AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
size_t HeapBytesInUse() { return g_inUse.load(std::memory_order_relaxed); }
size_t HeapPeakBytes() { return g_peak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request becomes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        Track(p);
        return p;
    }
    throw std::bad_alloc();
}

// Array new goes through scalar new, so each allocation is counted once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { Release(p); }
// The size is ignored and the usable size is subtracted, as in unsized delete.
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

/*
 * Zero-filled C-heap blocks for the colour engine; each allocate and each non-null release moves
 * one process-wide atomic count.
 */
#include "core/color/native_record.h"

#include <atomic>
#include <cstdlib>

namespace quorvel {
namespace {

std::atomic<int> g_live{0};

} // namespace

void* NativeHeap::allocate(std::size_t size)
{
    void* pointer = std::calloc(1, size);
    if (!pointer)
        throw std::bad_alloc();
    g_live.fetch_add(1, std::memory_order_relaxed);
    return pointer;
}

void NativeHeap::release(void* pointer)
{
    // A null release is a no-op and leaves the count alone.
    if (!pointer)
        return;
    std::free(pointer);
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

int NativeHeap::liveAllocations()
{
    return g_live.load(std::memory_order_relaxed);
}

} // namespace quorvel

/*
 * Replaces the global operator new and delete with malloc and free, and adds a per-thread flag
 * under which operator new throws std::bad_alloc.
 */
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_failAllocations = false;
}

void FailAllocationsOnThisThread(bool fail) { t_failAllocations = fail; }

void* operator new(std::size_t size) {
    if (t_failAllocations) throw std::bad_alloc();
    // A zero-byte request asks malloc for one byte, so a usable pointer still comes back.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

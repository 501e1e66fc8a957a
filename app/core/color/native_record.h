#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace quorvel {

// Memory handed to the colour engine: zero-filled from the C heap, so every
// field the caller does not set (padding included) reads as zero, and counted,
// so tests can see that every path released what it took.
class NativeHeap {
public:
    static void* allocate(std::size_t size);
    static void release(void* pointer);
    static int liveAllocations();
};

// One zero-filled record for one native call, released on every path.
template <typename T>
class NativeRecord {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);

public:
    NativeRecord() : m_record(static_cast<T*>(NativeHeap::allocate(sizeof(T)))) {}
    ~NativeRecord() { NativeHeap::release(m_record); }
    NativeRecord(const NativeRecord&) = delete;
    NativeRecord& operator=(const NativeRecord&) = delete;

    T* get() const { return m_record; }
    T* operator->() const { return m_record; }

private:
    T* m_record;
};

} // namespace quorvel

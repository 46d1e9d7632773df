#pragma once
// The allocator of the band responses. Hundreds of pairs make gigabytes of them at once, and a
// first touch of fresh memory costs a page fault per 4 kB (far more than the work on it), so
// blocks of kPooledBytes or more come from slabs of huge pages the process keeps: a fault per
// 2 MB. A freed block is taken again by the next block of its size, and a slab goes back to the
// system once none of its blocks is in use.

#include <cstddef>
#include <memory>
#include <new>

namespace response_pool {

constexpr std::size_t kPooledBytes = std::size_t{64} << 10;
constexpr std::size_t kSlabBytes = std::size_t{32} << 20;

// A block of at least `bytes` (kPooledBytes or more), 64-byte aligned; throws std::bad_alloc.
void* Take(std::size_t bytes);
// Gives back a block Take returned for the same size.
void Give(void* block, std::size_t bytes);

// What the pool holds: slabs mapped, and blocks in use.
struct Usage {
    std::size_t slabs = 0, slabBytes = 0, blocksInUse = 0;
};
Usage CurrentUsage();

}  // namespace response_pool

template <class T> struct ResponseAllocator {
    using value_type = T;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's heap guards every band's ends, which blocks carved from a slab would not.
    static constexpr bool kPooled = false;
#else
    static constexpr bool kPooled = true;
#endif
    ResponseAllocator() = default;
    template <class U> ResponseAllocator(const ResponseAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (!kPooled || bytes < response_pool::kPooledBytes) return std::allocator<T>().allocate(n);
        return static_cast<T*>(response_pool::Take(bytes));
    }
    void deallocate(T* p, std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (!kPooled || bytes < response_pool::kPooledBytes)
            std::allocator<T>().deallocate(p, n);
        else
            response_pool::Give(p, bytes);
    }
    template <class U> bool operator==(const ResponseAllocator<U>&) const noexcept
    {
        return true;
    }
};

#pragma once
// An allocator for the large arrays of the response phase: elements are left uninitialised
// until written (the threads that fill them touch their pages first), and blocks of 4 MB or
// more are 2 MB aligned and marked for huge pages, since the first touches of fresh memory (one
// page fault per 4 kB) cost more than the work on it. Within a big_blocks::MapOwnBlocks scope
// such blocks are mapped on their own and go back to the system when freed, so that buffers
// made and dropped pair after pair do not leave the heap holed among the pairs' results (the
// peak grew with the pair count); outside one they come from the heap.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace big_blocks {

constexpr std::size_t kHuge = std::size_t{2} << 20;
constexpr std::size_t kSmallest = 2 * kHuge;  // smaller blocks come from the heap

// A block of at least `bytes` (kSmallest or more), 2 MB aligned: within a scope a mapping of
// its own, outside one from the heap. Throws std::bad_alloc.
void* Take(std::size_t bytes);
// Gives back a block Take returned: a mapping is unmapped, the heap's goes back to it.
void Give(void* block, std::size_t bytes);

// While one of these lives (on any thread), blocks are mapped on their own.
class MapOwnBlocks {
public:
    MapOwnBlocks();
    ~MapOwnBlocks();
    MapOwnBlocks(const MapOwnBlocks&) = delete;
    MapOwnBlocks& operator=(const MapOwnBlocks&) = delete;
};

// The blocks mapped on their own and not yet given back.
std::size_t MappedBlocks();

}  // namespace big_blocks

template <class T> struct BigBlockAllocator {
    using value_type = T;
    BigBlockAllocator() = default;
    template <class U> BigBlockAllocator(const BigBlockAllocator<U>&) noexcept {}
    static constexpr std::size_t kHuge = big_blocks::kHuge;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's heap guards every block's ends, which mapped blocks would not.
    static constexpr bool kMapped = false;
#else
    static constexpr bool kMapped = true;
#endif
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (!kMapped || bytes < big_blocks::kSmallest) return std::allocator<T>().allocate(n);
        return static_cast<T*>(big_blocks::Take(bytes));
    }
    void deallocate(T* p, std::size_t n)
    {
        if (!kMapped || n * sizeof(T) < big_blocks::kSmallest)
            std::allocator<T>().deallocate(p, n);
        else
            big_blocks::Give(p, n * sizeof(T));
    }
    template <class U> void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    bool operator==(const BigBlockAllocator&) const noexcept
    {
        return true;
    }
};

#pragma once
// One mapping for the late sums of many pairs while a source's rays are traced, a slice per
// pair, on huge pages where it spans them: every late arrival lands in memory no cache holds,
// and with 4 kB pages over gigabytes of sums each also missed the page-table entries behind it.

#include <cstddef>

class LateSumArena {
public:
    // Room for slices of `bytes` in all (SliceBytes each), zero until written. Throws
    // std::bad_alloc when the system refuses the mapping.
    explicit LateSumArena(std::size_t bytes);
    ~LateSumArena();
    LateSumArena(const LateSumArena&) = delete;
    LateSumArena& operator=(const LateSumArena&) = delete;

    // What a slice of `floats` takes: whole pages, so that releasing one leaves its neighbours.
    static std::size_t SliceBytes(std::size_t floats);
    // The next slice of `floats`, or nullptr when the arena has no room for it.
    float* Take(std::size_t floats);
    // Gives a slice's memory back to the system; it reads as zero afterwards.
    static void Release(float* slice, std::size_t floats);

private:
    void* map_ = nullptr;       // the whole mapping
    std::size_t mapBytes_ = 0;  // its length
    char* base_ = nullptr;      // 2 MB aligned, within it
    std::size_t bytes_ = 0, used_ = 0;
};

/*
 * Reserves one anonymous mapping whose start is moved up to a 2 MB boundary. It hands out
 * page-rounded float slices one after another and never reuses them. Release hands a slice's pages
 * back to the system.
 */
#include "simulation/LateSumArena.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kArenaHugePage = std::size_t{2} << 20;

std::size_t ArenaPageBytes()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    // Falls back to 4096 when sysconf fails.
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

std::size_t ArenaRoundUp(std::size_t n, std::size_t to)
{
    // For example, n=5000 and to=4096 gives 8192.
    return (n + to - 1) / to * to;
}

}  // namespace

LateSumArena::LateSumArena(std::size_t bytes) : bytes_(ArenaRoundUp(bytes, ArenaPageBytes()))
{
    // With zero bytes there is no mapping, and every Take returns nullptr.
    if (bytes_ == 0) return;
    // A huge page's worth more, to start the slices on a huge-page boundary.
    mapBytes_ = bytes_ + kArenaHugePage;
    void* p = ::mmap(nullptr, mapBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    map_ = p;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    // Skips ahead to the next 2 MB boundary. The extra huge page mapped always covers this gap.
    base_ = static_cast<char*>(p) + (ArenaRoundUp(at, kArenaHugePage) - at);
    if (bytes_ >= kArenaHugePage) ::madvise(base_, bytes_, MADV_HUGEPAGE);
}

LateSumArena::~LateSumArena()
{
    if (map_) ::munmap(map_, mapBytes_);
}

std::size_t LateSumArena::SliceBytes(std::size_t floats)
{
    return ArenaRoundUp(floats * sizeof(float), ArenaPageBytes());
}

float* LateSumArena::Take(std::size_t floats)
{
    const std::size_t n = SliceBytes(floats);
    // Written as a subtraction so the sum cannot overflow; used_ never exceeds bytes_.
    if (n == 0 || n > bytes_ - used_) return nullptr;
    float* slice = reinterpret_cast<float*>(base_ + used_);
    used_ += n;
    return slice;
}

void LateSumArena::Release(float* slice, std::size_t floats)
{
    // On a private anonymous mapping, the dropped pages read as zero afterwards.
    if (slice && floats > 0) ::madvise(slice, SliceBytes(floats), MADV_DONTNEED);
}

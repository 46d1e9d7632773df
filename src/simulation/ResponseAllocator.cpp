#include "simulation/ResponseAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/mman.h>

namespace response_pool {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kBlockAlign = 64;

std::size_t RoundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

struct Slab {
    void* map = nullptr;
    std::size_t mapBytes = 0;
    char* base = nullptr;  // huge-page aligned
    std::size_t bytes = 0;
    std::size_t used = 0;  // bytes handed out from the start, freed blocks included
    std::size_t live = 0;  // blocks in use
    bool Holds(const void* p) const
    {
        const auto* c = static_cast<const char*>(p);
        return c >= base && c < base + bytes;
    }
};

struct Pool {
    std::mutex mutex;
    std::vector<Slab> slabs;
    // Freed blocks by their rounded size.
    std::unordered_map<std::size_t, std::vector<char*>> free;

    Slab& SlabOf(const void* p)
    {
        for (Slab& s : slabs)
            if (s.Holds(p)) return s;
        std::abort();  // a block the pool never gave
    }

    void DropFreeBlocksOf(const Slab& s)
    {
        for (auto& entry : free) std::erase_if(entry.second, [&](const char* p) { return s.Holds(p); });
    }

    Slab& NewSlab(std::size_t bytes)
    {
        Slab s;
        s.bytes = RoundUp(std::max(bytes, kSlabBytes), kHugePage);
        // A huge page more, to start the slab on a huge-page boundary.
        s.mapBytes = s.bytes + kHugePage;
        s.map = ::mmap(nullptr, s.mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (s.map == MAP_FAILED) throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(s.map);
        s.base = static_cast<char*>(s.map) + (RoundUp(at, kHugePage) - at);
        ::madvise(s.base, s.bytes, MADV_HUGEPAGE);
        slabs.push_back(s);
        return slabs.back();
    }
};

Pool& ThePool()
{
    // Never destroyed: blocks may still be given back while the process exits.
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void* Take(std::size_t bytes)
{
    const std::size_t n = RoundUp(bytes, kBlockAlign);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (auto it = pool.free.find(n); it != pool.free.end() && !it->second.empty()) {
        char* p = it->second.back();
        it->second.pop_back();
        ++pool.SlabOf(p).live;
        return p;
    }
    for (auto it = pool.slabs.rbegin(); it != pool.slabs.rend(); ++it)
        if (it->bytes - it->used >= n) {
            char* p = it->base + it->used;
            it->used += n;
            ++it->live;
            return p;
        }
    Slab& s = pool.NewSlab(n);
    s.used = n;
    s.live = 1;
    return s.base;
}

void Give(void* block, std::size_t bytes)
{
    if (!block) return;
    const std::size_t n = RoundUp(bytes, kBlockAlign);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    Slab& s = pool.SlabOf(block);
    if (--s.live > 0) {
        pool.free[n].push_back(static_cast<char*>(block));
        return;
    }
    // Empty: it starts again from its first byte. One empty slab is kept, so that a pair that
    // frees its bands before the next makes them does not fault a slab in again.
    pool.DropFreeBlocksOf(s);
    s.used = 0;
    const Slab emptied = s;
    for (auto it = pool.slabs.begin(); it != pool.slabs.end();) {
        if (it->live == 0 && it->base != emptied.base) {
            pool.DropFreeBlocksOf(*it);
            ::munmap(it->map, it->mapBytes);
            it = pool.slabs.erase(it);
        } else {
            ++it;
        }
    }
}

Usage CurrentUsage()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    Usage u;
    u.slabs = pool.slabs.size();
    for (const Slab& s : pool.slabs) {
        u.slabBytes += s.bytes;
        u.blocksInUse += s.live;
    }
    return u;
}

}  // namespace response_pool

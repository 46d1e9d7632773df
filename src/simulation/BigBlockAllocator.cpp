#include "simulation/BigBlockAllocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace big_blocks {

namespace {

std::size_t Rounded(std::size_t bytes)
{
    return (bytes + kHuge - 1) / kHuge * kHuge;
}

struct Pool {
    std::mutex mutex;
    unsigned scopes = 0;
    std::unordered_map<void*, std::size_t> mapped;  // blocks in use that Map made, and their bytes
};

Pool& ThePool()
{
    // Never destroyed: blocks may still be given back while the process exits.
    static Pool* pool = new Pool;
    return *pool;
}

void* Map(std::size_t bytes)
{
    // A huge page more, cut off again on either side so that the block starts on one.
    const std::size_t mapped = bytes + kHuge;
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (at + kHuge - 1) / kHuge * kHuge;
    if (start > at) ::munmap(p, start - at);
    if (const std::size_t tail = at + mapped - (start + bytes); tail > 0)
        ::munmap(reinterpret_cast<void*>(start + bytes), tail);
    void* block = reinterpret_cast<void*>(start);
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

}  // namespace

void* Take(std::size_t bytes)
{
    const std::size_t n = Rounded(bytes);
    Pool& pool = ThePool();
    std::unique_lock<std::mutex> lock(pool.mutex);
    if (pool.scopes == 0) {
        lock.unlock();
        void* p = std::aligned_alloc(kHuge, n);
        if (!p) throw std::bad_alloc();
        ::madvise(p, n, MADV_HUGEPAGE);
        return p;
    }
    pool.mapped.reserve(pool.mapped.size() + 1);  // no failure once mapped
    lock.unlock();
    void* p = Map(n);
    lock.lock();
    pool.mapped[p] = n;
    return p;
}

void Give(void* block, std::size_t /*bytes*/)
{
    if (!block) return;
    std::size_t bytes = 0;
    {
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> lock(pool.mutex);
        const auto it = pool.mapped.find(block);
        if (it != pool.mapped.end()) {
            bytes = it->second;
            pool.mapped.erase(it);
        }
    }
    if (bytes > 0)
        ::munmap(block, bytes);
    else
        std::free(block);  // taken from the heap
}

MapOwnBlocks::MapOwnBlocks()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    ++pool.scopes;
}

MapOwnBlocks::~MapOwnBlocks()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    --pool.scopes;
}

std::size_t MappedBlocks()
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.mapped.size();
}

}  // namespace big_blocks

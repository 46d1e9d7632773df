#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "simulation/ResponseAllocator.h"

namespace {

constexpr std::size_t kBlock = response_pool::kPooledBytes;

// A block of the pool, given back when it goes.
struct Block {
    explicit Block(std::size_t bytes) : bytes(bytes), p(static_cast<char*>(response_pool::Take(bytes))) {}
    ~Block() { response_pool::Give(p, bytes); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    Block(Block&& o) noexcept : bytes(o.bytes), p(o.p) { o.p = nullptr; }
    std::size_t bytes;
    char* p;
};

}  // namespace

// A freed block is taken again by the next one of its size; a block of another size is not
// given it; blocks are 64-byte aligned and keep what is written to them.
TEST(ResponseAllocator, FreedBlocksAreTakenAgainBySize)
{
    const response_pool::Usage before = response_pool::CurrentUsage();
    Block keep(kBlock);  // holds the slab
    std::memset(keep.p, 1, kBlock);
    const char* first;
    {
        Block a(3 * kBlock);
        first = a.p;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.p) % 64, 0u);
        std::memset(a.p, 2, 3 * kBlock);
    }
    Block other(5 * kBlock);
    EXPECT_NE(other.p, first);
    Block again(3 * kBlock);
    EXPECT_EQ(again.p, first);
    for (std::size_t i = 0; i < kBlock; ++i) ASSERT_EQ(keep.p[i], 1);
    EXPECT_EQ(response_pool::CurrentUsage().blocksInUse, before.blocksInUse + 3);
}

// Slabs go back to the system once none of their blocks is in use, one empty slab kept; a block
// larger than a slab gets one of its own.
TEST(ResponseAllocator, EmptySlabsAreGivenBack)
{
    const response_pool::Usage before = response_pool::CurrentUsage();
    {
        std::vector<Block> blocks;
        const std::size_t two = std::size_t{2} << 20;
        for (int k = 0; k < 40; ++k) {
            blocks.emplace_back(two);
            std::memset(blocks.back().p, k, two);
        }
        blocks.emplace_back(response_pool::kSlabBytes + 4);
        const response_pool::Usage full = response_pool::CurrentUsage();
        EXPECT_GE(full.slabs, before.slabs + 3);
        EXPECT_EQ(full.blocksInUse, before.blocksInUse + 41);
        for (int k = 0; k < 40; ++k) ASSERT_EQ(blocks[static_cast<std::size_t>(k)].p[two - 1], static_cast<char>(k));
    }
    const response_pool::Usage after = response_pool::CurrentUsage();
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_LE(after.slabs, before.slabs + 1);
}

// Threads taking and giving blocks side by side leave the pool as it was.
TEST(ResponseAllocator, ThreadsShareThePool)
{
    const response_pool::Usage before = response_pool::CurrentUsage();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int round = 0; round < 50; ++round) {
                std::vector<Block> blocks;
                for (int b = 0; b < 9; ++b) {
                    blocks.emplace_back(kBlock * static_cast<std::size_t>(1 + (b + t) % 3));
                    std::memset(blocks.back().p, t, blocks.back().bytes);
                }
                for (const Block& block : blocks)
                    for (std::size_t i = 0; i < block.bytes; i += 4096) ASSERT_EQ(block.p[i], static_cast<char>(t));
            }
        });
    for (std::thread& t : threads) t.join();
    const response_pool::Usage after = response_pool::CurrentUsage();
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_LE(after.slabs, before.slabs + 1);
}

// A band of a pooled size comes from the pool (but where the address sanitizer guards the
// heap); a smaller one from the heap.
TEST(ResponseAllocator, LargeBandsComeFromThePool)
{
    using Band = std::vector<float, ResponseAllocator<float>>;
    const std::size_t before = response_pool::CurrentUsage().blocksInUse;
    Band small(kBlock / sizeof(float) - 1, 1.0f);
    EXPECT_EQ(response_pool::CurrentUsage().blocksInUse, before);
    Band large(kBlock / sizeof(float), 1.0f);
    EXPECT_EQ(response_pool::CurrentUsage().blocksInUse, before + (ResponseAllocator<float>::kPooled ? 1u : 0u));
    large = Band();
    EXPECT_EQ(response_pool::CurrentUsage().blocksInUse, before);
}

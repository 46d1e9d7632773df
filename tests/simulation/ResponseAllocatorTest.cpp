#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "simulation/ResponseAllocator.h"

namespace {

using Band = std::vector<float, ResponseAllocator<float>>;
constexpr std::size_t kPooledFloats = response_pool::kPooledBytes / sizeof(float);

}  // namespace

// A freed block is taken again by the next one of its size; a block of another size is not
// given it; blocks are 64-byte aligned and keep what is written to them; small blocks stay out
// of the pool.
TEST(ResponseAllocator, FreedBlocksAreTakenAgainBySize)
{
    const response_pool::Usage before = response_pool::CurrentUsage();
    Band keep(kPooledFloats, 1.0f);  // holds the slab
    const float* first;
    {
        Band a(3 * kPooledFloats, 2.0f);
        first = a.data();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % 64, 0u);
    }
    Band other(5 * kPooledFloats, 0.0f);
    EXPECT_NE(other.data(), first);
    Band again(3 * kPooledFloats, 0.0f);
    EXPECT_EQ(again.data(), first);
    for (float v : again) ASSERT_EQ(v, 0.0f);
    for (float v : keep) ASSERT_EQ(v, 1.0f);
    EXPECT_EQ(response_pool::CurrentUsage().blocksInUse, before.blocksInUse + 3);

    Band small(kPooledFloats - 1, 0.0f);
    EXPECT_EQ(response_pool::CurrentUsage().blocksInUse, before.blocksInUse + 3);
}

// Slabs go back to the system once none of their blocks is in use, one empty slab kept; a block
// larger than a slab gets one of its own.
TEST(ResponseAllocator, EmptySlabsAreGivenBack)
{
    const response_pool::Usage before = response_pool::CurrentUsage();
    {
        std::vector<Band> bands;
        const std::size_t perBand = (std::size_t{2} << 20) / sizeof(float);
        for (int k = 0; k < 40; ++k) bands.emplace_back(perBand, static_cast<float>(k));
        bands.emplace_back(response_pool::kSlabBytes / sizeof(float) + 1, 7.0f);
        const response_pool::Usage full = response_pool::CurrentUsage();
        EXPECT_GE(full.slabs, before.slabs + 3);
        EXPECT_EQ(full.blocksInUse, before.blocksInUse + 41);
        for (int k = 0; k < 40; ++k) ASSERT_EQ(bands[static_cast<std::size_t>(k)][perBand - 1], static_cast<float>(k));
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
                std::vector<Band> bands;
                for (int b = 0; b < 9; ++b)
                    bands.emplace_back(kPooledFloats * static_cast<std::size_t>(1 + (b + t) % 3),
                                       static_cast<float>(t));
                for (const Band& band : bands)
                    for (float v : band) ASSERT_EQ(v, static_cast<float>(t));
            }
        });
    for (std::thread& t : threads) t.join();
    const response_pool::Usage after = response_pool::CurrentUsage();
    EXPECT_EQ(after.blocksInUse, before.blocksInUse);
    EXPECT_LE(after.slabs, before.slabs + 1);
}

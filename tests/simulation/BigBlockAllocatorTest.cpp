// Where the response phase's large blocks come from, within and outside a MapOwnBlocks scope.

#include "simulation/BigBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Words = std::vector<std::uint32_t, BigBlockAllocator<std::uint32_t>>;

// Within a scope a large block is a mapping of its own, 2 MB aligned, gone when freed (however
// the scope ended meanwhile); outside one, and below 4 MB, blocks come from the heap and go back
// to it, whichever side of a scope they were freed on.
TEST(BigBlockAllocator, LargeBlocksAreMappedOnTheirOwnWithinAScope)
{
    if (!BigBlockAllocator<std::uint32_t>::kMapped) GTEST_SKIP() << "the sanitizer's heap guards every block";
    constexpr std::size_t kLarge = (6u << 20) / sizeof(std::uint32_t);
    Words outside(kLarge, 1u);
    EXPECT_EQ(big_blocks::MappedBlocks(), 0u);
    Words kept;
    {
        big_blocks::MapOwnBlocks scope;
        Words small(1000, 2u);
        Words large(kLarge, 3u);
        EXPECT_EQ(big_blocks::MappedBlocks(), 1u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.data()) % big_blocks::kHuge, 0u);
        EXPECT_EQ(large.back(), 3u);
        kept.assign(kLarge, 4u);
        EXPECT_EQ(big_blocks::MappedBlocks(), 2u);
        Words().swap(outside);  // taken outside, given back within
    }
    EXPECT_EQ(big_blocks::MappedBlocks(), 1u);
    EXPECT_EQ(kept[kLarge / 2], 4u);
    Words().swap(kept);
    EXPECT_EQ(big_blocks::MappedBlocks(), 0u);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulation/LateSumArena.h"

// Slices start zero on pages of their own, one after another, until the arena is full; a
// released slice reads zero again and its neighbours keep what they hold, for slice sizes that
// end on, just past and just short of a page, and slices of several huge pages.
TEST(LateSumArena, SlicesAreZeroApartAndReleasedAlone)
{
    const std::size_t page = LateSumArena::SliceBytes(1);
    const std::size_t perPage = page / sizeof(float);
    const std::size_t sizes[] = {1, perPage - 1, perPage, perPage + 1, 3 * (std::size_t{2} << 20) / sizeof(float) + 5};
    for (const std::size_t floats : sizes) {
        SCOPED_TRACE(floats);
        const std::size_t slice = LateSumArena::SliceBytes(floats);
        EXPECT_EQ(slice % page, 0u);
        EXPECT_GE(slice, floats * sizeof(float));
        LateSumArena arena(3 * slice);
        std::vector<float*> taken;
        for (int k = 0; k < 3; ++k) {
            float* s = arena.Take(floats);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % page, 0u);
            if (!taken.empty()) {
                EXPECT_EQ(reinterpret_cast<char*>(s), reinterpret_cast<char*>(taken.back()) + slice);
            }
            for (std::size_t i = 0; i < floats; ++i) ASSERT_EQ(s[i], 0.0f);
            for (std::size_t i = 0; i < floats; ++i) s[i] = static_cast<float>(k + 1);
            taken.push_back(s);
        }
        EXPECT_EQ(arena.Take(floats), nullptr);
        LateSumArena::Release(taken[1], floats);
        for (std::size_t i = 0; i < floats; ++i) {
            ASSERT_EQ(taken[0][i], 1.0f);
            ASSERT_EQ(taken[1][i], 0.0f);
            ASSERT_EQ(taken[2][i], 3.0f);
        }
    }
}

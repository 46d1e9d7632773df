#include "simulation/ClusterMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr uint64_t M = 768;

// Once pair k has started, the pairs running are at most the `side` last started, and every
// later one may still wait holding its records: together within memory.
void ExpectWithinMemory(const std::vector<uint64_t>& held, const std::vector<uint64_t>& shares, unsigned side)
{
    for (std::size_t k = side - 1; k < held.size(); ++k) {
        uint64_t total = std::accumulate(held.begin() + static_cast<std::ptrdiff_t>(k) + 1, held.end(), uint64_t{0});
        for (std::size_t j = k + 1 - side; j <= k; ++j) total += shares[j];
        EXPECT_LE(total, M) << "pair " << k;
    }
}

}  // namespace

TEST(ClusterMemory, SharesLeaveRoomForThePairsStillWaiting)
{
    struct Case {
        std::vector<uint64_t> held;
        unsigned side;
        std::vector<uint64_t> shares;
    };
    const Case cases[] = {
        // One thread: the first pair clusters beside the second one's records, the last alone.
        {{384, 384}, 1, {384, 768}},
        // Every pair at once: none waits, they share memory evenly.
        {{384, 384}, 2, {384, 384}},
        {{100, 200, 300}, 3, {256, 256, 256}},
        // Records spilled while tracing (nothing held) take no room.
        {{0, 0, 0, 0}, 2, {384, 384, 384, 384}},
        // Two at a time: the third and fourth pairs may wait while the first two run.
        {{192, 192, 192, 192}, 2, {192, 192, 288, 384}},
        // More held than memory (only a bug could do that): never below a pair's tracing part.
        {{500, 500, 500}, 1, {256, 268, 768}},
    };
    for (const Case& c : cases) {
        const std::vector<uint64_t> shares = ClusterMemoryShares(c.held, M, c.side);
        EXPECT_EQ(shares, c.shares) << "side " << c.side;
        if (std::accumulate(c.held.begin(), c.held.end(), uint64_t{0}) <= M) ExpectWithinMemory(c.held, shares, c.side);
    }
}

TEST(ClusterMemory, ManyPairsStayWithinMemoryOnAnyThreadCount)
{
    std::vector<uint64_t> held(50);
    for (std::size_t k = 0; k < held.size(); ++k) held[k] = (k * 7) % 16;  // at most 15 each: 750 in all
    for (unsigned side : {1u, 2u, 6u, 50u}) {
        SCOPED_TRACE(side);
        const std::vector<uint64_t> shares = ClusterMemoryShares(held, M, side);
        ExpectWithinMemory(held, shares, side);
        EXPECT_EQ(shares.back(), M / side);
        for (uint64_t s : shares) EXPECT_GE(s, M / held.size());
    }
}

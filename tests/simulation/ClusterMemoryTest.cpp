/*
 * Checks how ClusterMemoryShares splits M among pairs that run `side` at a time, given the records
 * each pair still holds. The table pins exact shares. A larger case checks three things on several
 * thread counts: every window stays within M, the last share, and a floor per pair.
 */
#include "simulation/ClusterMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// 768 keeps the expected shares whole: 768 / 2 = 384, 768 / 3 = 256.
constexpr uint64_t M = 768;

std::vector<PairRecordMemory> Spilled(const std::vector<uint64_t>& held)
{
    std::vector<PairRecordMemory> pairs;
    for (uint64_t h : held) pairs.push_back({h, true});
    return pairs;
}

// Once pair k has started, the pairs running are at most the `side` last started, and every
// later one may still wait holding its records: together within memory.
void ExpectWithinMemory(const std::vector<PairRecordMemory>& pairs, const std::vector<uint64_t>& shares, unsigned side)
{
    // The first full window ends at pair side - 1, so side must be at least 1. With side 2 and
    // four pairs, k = 1 adds shares 0 and 1 to the held records of pairs 2 and 3.
    for (std::size_t k = side - 1; k < pairs.size(); ++k) {
        uint64_t total = 0;
        for (std::size_t m = k + 1; m < pairs.size(); ++m) total += pairs[m].held;
        for (std::size_t j = k + 1 - side; j <= k; ++j) total += shares[j];
        EXPECT_LE(total, M) << "pair " << k;
    }
}

}  // namespace

TEST(ClusterMemory, SharesLeaveRoomForThePairsStillWaiting)
{
    struct Case {
        const char* what;
        std::vector<PairRecordMemory> pairs;
        unsigned side;
        std::vector<uint64_t> shares;
    };
    // In the first case, pair 0's share of 384 plus pair 1's 384 held make exactly M. Pair 1, with
    // nothing after it, gets all 768.
    const Case cases[] = {
        {"one thread: the first pair clusters beside the second one's records", Spilled({384, 384}), 1, {384, 768}},
        {"every pair at once: none waits", Spilled({384, 384}), 2, {384, 384}},
        {"three at once", Spilled({100, 200, 300}), 3, {256, 256, 256}},
        {"nothing held", Spilled({0, 0, 0, 0}), 2, {384, 384, 384, 384}},
        {"two at a time: the third and fourth may wait", Spilled({192, 192, 192, 192}), 2, {192, 192, 288, 384}},
        {"pairs that spilled nothing hold all they cluster",
         {{192, false}, {192, false}, {192, false}, {192, false}},
         2,
         {384, 384, 384, 384}},
        {"a large pair before small ones", {{300, true}, {100, false}, {100, false}}, 1, {568, 768, 768}},
        {"more held than memory: never below a pair's part while tracing",
         Spilled({500, 500, 500}),
         1,
         {256, 268, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClusterMemoryShares(c.pairs, M, c.side), c.shares);
    }
}

TEST(ClusterMemory, ManyPairsThatSpilledStayWithinMemoryOnAnyThreadCount)
{
    std::vector<uint64_t> held(50);
    // The floor checked below is 768 / 50 = 15 by integer division.
    for (std::size_t k = 0; k < held.size(); ++k) held[k] = (k * 7) % 16;  // at most 15 each: 367 in all
    const std::vector<PairRecordMemory> pairs = Spilled(held);
    for (unsigned side : {1u, 2u, 6u, 50u}) {
        SCOPED_TRACE(side);
        const std::vector<uint64_t> shares = ClusterMemoryShares(pairs, M, side);
        ExpectWithinMemory(pairs, shares, side);
        // No pair waits after the last one, so it gets M split evenly among those running.
        EXPECT_EQ(shares.back(), M / side);
        for (uint64_t s : shares) EXPECT_GE(s, M / held.size());
    }
}

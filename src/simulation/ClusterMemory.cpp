/*
 * Walks the pairs from last to first, so that the bytes held by later pairs beyond the first side
 * are already summed when a spilled pair is reached. That pair's share is what remains per running
 * pair, kept between memory/pairs and memory/side.
 */
#include "simulation/ClusterMemory.h"

#include <algorithm>

std::vector<uint64_t> ClusterMemoryShares(const std::vector<PairRecordMemory>& pairs, uint64_t memory, unsigned side)
{
    const std::size_t count = pairs.size();
    side = std::max(side, 1u);
    const uint64_t even = std::max<uint64_t>(memory / side, 1);
    const uint64_t least = std::max<uint64_t>(memory / std::max<std::size_t>(count, 1), 1);
    std::vector<uint64_t> shares(count, even);
    uint64_t waiting = 0;  // held by the pairs after k that may wait
    for (std::size_t k = count; k-- > 0;) {
        if (pairs[k].spilled) {
            const uint64_t free = memory > waiting ? memory - waiting : 0;
            shares[k] = std::min(even, std::max(free / side, least));
        }
        if (k >= side) waiting += pairs[k].held;
    }
    return shares;
}

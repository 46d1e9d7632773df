#include "simulation/ClusterMemory.h"

#include <algorithm>

std::vector<uint64_t> ClusterMemoryShares(const std::vector<uint64_t>& held, uint64_t memory, unsigned side)
{
    const std::size_t count = held.size();
    side = std::max(side, 1u);
    const uint64_t least = std::max<uint64_t>(memory / std::max<std::size_t>(count, 1), 1);
    std::vector<uint64_t> shares(count);
    uint64_t waiting = 0;  // held by the pairs after k that may wait
    for (std::size_t k = count; k-- > 0;) {
        const uint64_t free = memory > waiting ? memory - waiting : 0;
        shares[k] = std::max(free / side, least);
        if (k >= side) waiting += held[k];
    }
    return shares;
}

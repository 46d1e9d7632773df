#pragma once
// How the response phase shares the clustering's memory among the pairs.

#include <cstdint>
#include <vector>

// What a pair holds of its early records when the tracing has ended.
struct PairRecordMemory {
    uint64_t held = 0;     // bytes in memory
    bool spilled = false;  // some went to the scratch file
};

// The clustering's memory of each pair when `side` pairs are worked on at once, in order, and
// memory is what all of them may hold together. A pair not yet started still holds the early
// records the tracing kept in memory, so the share of a pair that spilled (whose clustering
// would fill the whole share) leaves room for every later pair that may still be waiting while
// it runs: all but the first `side`, which start at once. A pair that spilled nothing holds all
// its records already, and its clustering adds little to them: it keeps memory / side. No share
// is less than the pair's part of memory while tracing (memory / pairs).
std::vector<uint64_t> ClusterMemoryShares(const std::vector<PairRecordMemory>& pairs, uint64_t memory, unsigned side);

#pragma once
// How the response phase shares the clustering's memory among the pairs.

#include <cstdint>
#include <vector>

// The clustering's memory of each pair when `side` pairs are worked on at once, in order, and
// memory is what all of them may hold together. A pair not yet started still holds the early
// records the tracing kept in memory (held[k], bytes), so a pair's share leaves room for every
// later pair that may still be waiting while it runs: all but the first `side`, which start at
// once. No share is less than the pair's part of memory while tracing (memory / pairs).
std::vector<uint64_t> ClusterMemoryShares(const std::vector<uint64_t>& held, uint64_t memory, unsigned side);

/*
 * Builds a pair file's name from its kind's printf format and the zero-based source and receiver
 * numbers, which are printed counted from 1.
 */
#include "simulation/PairFileNames.h"

#include <iterator>

#include "geometry/util.h"

namespace {

// In the order of PairFileKind.
constexpr const char* kPairFormats[] = {
    "S%.3u-R%.3u.txt",
    "PARAMS-S%.3u-R%.3u.txt",
    "RAYS-S%.3u-R%.3u.txt",
    "RAYS-S%.3u-R%.3u-EARLY.txt",
    "HITS-S%.3u-R%.3u.txt",
    "HITS-S%.3u-R%.3u-EARLY.txt",
    "S%.3u-R%.3u.wav",
    "S%.3u-R%.3u-IR.wav",
    "RAYS-S%.3u-R%.3u-CHECK.txt",
};
static_assert(std::size(kPairFormats) == std::size(kPairFileKinds));

}  // namespace

std::string PairFileName(PairFileKind kind, unsigned S, unsigned R)
{
    // The kind indexes the format table, so Response with S 0 and R 1 gives "S001-R002.txt".
    return utilFormat(kPairFormats[static_cast<int>(kind)], S + 1, R + 1);
}

std::string MixFileName(unsigned R)
{
    return utilFormat("SALL-R%.3u.wav", R + 1);
}

#pragma once
// The passes of the grouping by direction (DirectionGroups.cpp) that go over every pair of a
// block or every group centre, with the kernels of a tier the processor has (KernelTier). Every
// tier forms the same cosines and bins; a screen pass of one tier may take other candidates than
// another's, but always every pair the grouping needs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulation/DirectionGroups.h"
#include "simulation/KernelTier.h"

namespace direction_kernels {

// A cosine more than this below another gives a strictly larger float angle.
constexpr double kCosMargin = 1e-6;
// A single-precision cosine of the screen pass lies within this of the exact one.
constexpr double kScreenError = 1e-6;
// Twice the error, and as much again for the rounding of the comparison itself.
constexpr float kScreenMargin = static_cast<float>(kCosMargin + 4 * kScreenError);
// Bins of equal cosine width; none spans more than 3.6 degrees of angle.
constexpr unsigned kBins = 1024;

using Candidate = TDirectionGroupsWork::Near;

inline unsigned BinOf(double c)
{
    const double x = (c + 1.0) * (kBins / 2);
    if (!(x > 0.0)) return 0;
    return std::min(static_cast<unsigned>(x), kBins - 1);
}

// The bins seen so far, of those from first to last.
struct BinsSeen {
    int32_t occupied[kBins] = {};  // -1 where seen (as whole words, for a gather)
    unsigned first, last, missing;
    BinsSeen(unsigned f, unsigned l) : first(f), last(l), missing(l - f + 1) {}
    // Marks b seen; true once every bin from first to last is.
    bool See(unsigned b)
    {
        if (occupied[b]) return false;
        occupied[b] = -1;
        return b >= first && b <= last && --missing == 0;
    }
};

// Every pair i < j of the unit vectors (fx, fy, fz) once, in single precision: each arrival's
// largest cosine into maxF (which starts from a lower bound), the smallest of the pairs (i, j > i)
// into minF (the last arrival's stays as it is), and onto `near` every pair whose cosine reaches,
// less kScreenMargin, the largest of i or of j seen so far.
void ScreenPass(KernelTier tier, const float* fx, const float* fy, const float* fz, unsigned NE, float* maxF,
                float* minF, std::vector<Candidate>& near);

// The cosines of (x, y, z) to the G centres (cx, cy, cz), with the products and sums of
// cx * x + cy * y + cz * z, into cosine; the centres whose cosine reaches the largest less
// kCosMargin, ascending, into near; their count.
std::size_t NearCentres(KernelTier tier, const double* cx, const double* cy, const double* cz, std::size_t G, double x,
                        double y, double z, double* cosine, uint32_t* near);

// BinOf of the cosines of the pairs (i, j > i) in row order, formed as the exact cosines are,
// into seen until every bin is seen; true then.
bool SeePairBins(KernelTier tier, const double* nx, const double* ny, const double* nz, unsigned NE, BinsSeen& seen);

// The pairs i < j whose cosine c (formed as the exact cosines are) falls in a bin marked -1 in
// `marked`, in row order, into the start of hits as (i, j, c); their count. Hits keeps its size
// (at least the count) between blocks, so that it is not filled again each time it grows.
std::size_t PairsInMarkedBins(KernelTier tier, const double* nx, const double* ny, const double* nz, unsigned NE,
                              const int32_t* marked, std::vector<Candidate>& hits);

}  // namespace direction_kernels

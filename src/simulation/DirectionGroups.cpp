// Grouping of a time block by direction.
//
// Pairs are taken in ascending angle (equal angles in the order (i, j) in which they are
// formed). The threshold T is the smallest gap above 10 degrees between consecutive sorted
// angles; a block without such a gap whose widest pair exceeds 50 degrees gets T = 10. Without a
// threshold the block is one group. Otherwise the start pair (the first sorted pair holding the
// strongest arrival) opens one group, or two when T does not exceed the smallest angle; then the
// sorted pairs are visited until every arrival is placed: an arrival paired with a placed one
// within T joins its group, and one still unplaced goes to the nearest group centre (the plain
// mean of the members' azimuths and elevations) within T or starts a group.
//
// The fast form relies on one fact: the angle is a non-increasing function of the cosine, and
// a cosine more than kCosMargin below another always gives a strictly larger float angle
// (|d acos / dc| >= 1, and 1e-6 radians is more than two float steps of any angle up to 180
// degrees, far above the rounding of the cosines). So wherever a minimum or maximum angle
// decides, cosines pick the few candidates and exact angles decide among them; and an arrival
// whose nearest centre is the only candidate is compared with the threshold by its cosine where
// that lies more than kCosMargin from the threshold's. The pass over every pair goes in single
// precision, whose error bound is far below the margin: it only picks the pairs whose exact
// cosines are then formed, so that every extreme is the exact one.

#include "simulation/DirectionGroups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "simulation/DirectionKernels.h"
#include "simulation/TRay.h"

namespace {

constexpr float kGroupGapDegrees = 10.0f;
constexpr float kWideBlockDegrees = 50.0f;

using Pair = TDirectionGroupsWork::Pair;

// Unit vector of a direction in degrees, exactly as TDirection::Distancia forms it.
TVector UnitFromDegrees(TDirection d)
{
    constexpr double kPi = 3.1415926535897931;
    const float el = static_cast<float>(d.elev * kPi / 180.0);
    const float az = static_cast<float>(d.azim * kPi / 180.0);
    const float cel = std::cos(el);
    return {std::cos(az) * cel, std::sin(az) * cel, std::sin(el)};
}

float Angle(const TVector& a, const TVector& b)
{
    return static_cast<float>(a.Angle(b));
}

// Angle(a, b) with the vectors' lengths (::Module) given: the same steps, the same bits.
float AngleOf(const TVector& a, double lengthA, const TVector& b, double lengthB)
{
    constexpr double pi = 3.1415926535897931;
    double f = a * b;
    f = f / lengthA;
    f = f / lengthB;
    if (f > 1.0) f = 1.0;
    if (f < -1.0) f = -1.0;
    return static_cast<float>(std::acos(f) / pi * 180.0);
}

// The length of u as TVector::Module gives it (the same bits), without the call.
double LengthOf(const TVector& u)
{
    return std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
}

double CosineOfDegrees(float degrees)
{
    constexpr double pi = 3.1415926535897931;
    return std::cos(static_cast<double>(degrees) * pi / 180.0);
}

bool PairBefore(const Pair& a, const Pair& b)
{
    if (a.dist != b.dist) return a.dist < b.dist;
    if (a.i != b.i) return a.i < b.i;
    return a.j < b.j;
}

// Expected group count and threshold from the sorted angles' gaps; the widest angle last.
void Threshold(const float* sorted, std::size_t n, unsigned& expected, float& T)
{
    expected = 1;
    T = 360.0f;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const float gap = sorted[k + 1] - sorted[k];
        if (gap > kGroupGapDegrees) {
            ++expected;
            if (gap < T) T = gap;
        }
    }
    if (expected == 1 && sorted[n - 1] > kWideBlockDegrees) {
        T = kGroupGapDegrees;
        expected = 2;
    }
}

// The placement of a block's arrivals into groups, visiting sorted pairs.
class Placement {
public:
    Placement(const TDirection* dir, unsigned NE, float T, TDirectionGroupsWork& w, bool cosines)
        : dir_(dir), NE_(NE), T_(T), w_(w), cosines_(cosines), cosT_(CosineOfDegrees(T))
    {
        w_.groupOf.assign(NE, -1);
        w_.centre.clear();
        w_.centreLength.clear();
        w_.cx.clear();
        w_.cy.clear();
        w_.cz.clear();
        w_.stale.clear();
        w_.staleList.clear();
    }

    // Opens the first group, or two, with the start pair.
    void Start(float minAngle, Pair start)
    {
        NewGroup(start.i);
        if (T_ > minAngle)
            Join(start.j, 0);
        else
            NewGroup(start.j);
    }
    // Visits the next sorted pairs; true once every arrival is placed.
    bool Visit(const Pair* pairs, std::size_t count)
    {
        std::vector<int>& groupOf = w_.groupOf;
        for (std::size_t k = 0; k < count && placed_ < NE_; ++k) {
            const int I = pairs[k].i, J = pairs[k].j;
            const float d = pairs[k].dist;
            const int gI = groupOf[static_cast<std::size_t>(I)], gJ = groupOf[static_cast<std::size_t>(J)];
            if (gI >= 0 && gJ >= 0) continue;
            if (gI >= 0 && T_ > d) Join(J, gI);
            if (gJ >= 0 && T_ > d) Join(I, gJ);
            if (groupOf[static_cast<std::size_t>(I)] < 0) Place(I);
            if (groupOf[static_cast<std::size_t>(J)] < 0) Place(J);
        }
        return placed_ >= NE_;
    }
    TDirectionGroupList Take() { return std::move(groups_); }

private:
    void Join(int elem, int g)
    {
        std::vector<int>& m = groups_[static_cast<std::size_t>(g)];
        // Where elem (in no group yet) goes in block order: halving, each step a select rather
        // than a branch, which mispredicts half the time.
        std::size_t at = 0;
        if (!m.empty()) {
            const int* base = m.data();
            for (std::size_t n = m.size(); n > 1; n -= n / 2) base = base[n / 2] < elem ? base + n / 2 : base;
            at = static_cast<std::size_t>(base - m.data()) + (*base < elem);
        }
        m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), elem);
        w_.groupOf[static_cast<std::size_t>(elem)] = g;
        if (!w_.stale[static_cast<std::size_t>(g)]) {
            w_.stale[static_cast<std::size_t>(g)] = 1;
            w_.staleList.push_back(g);
        }
        ++placed_;
    }
    void NewGroup(int elem)
    {
        groups_.emplace_back();
        w_.centre.emplace_back();
        w_.centreLength.push_back(0.0);
        w_.cx.push_back(0.0);
        w_.cy.push_back(0.0);
        w_.cz.push_back(0.0);
        w_.stale.push_back(0);
        Join(elem, static_cast<int>(groups_.size()) - 1);
    }
    // Centres: the plain means of the members' azimuths and elevations in degrees, summed in
    // block order; recomputed only for a group that gained a member.
    void Refresh(std::size_t g)
    {
        float azim = 0.0f, elev = 0.0f;
        for (int p : groups_[g]) {
            azim += dir_[p].azim;
            elev += dir_[p].elev;
        }
        const float n = static_cast<float>(groups_[g].size());
        TDirection c;
        c.Set(azim / n, elev / n, 1.0f);
        const TVector u = UnitFromDegrees(c);
        w_.centre[g] = u;
        const double m = LengthOf(u);
        w_.centreLength[g] = m;
        w_.cx[g] = u.x / m;
        w_.cy[g] = u.y / m;
        w_.cz[g] = u.z / m;
        w_.stale[g] = 0;
    }
    // The nearest group centre (the first of equal angles) receives elem when nearer than T;
    // otherwise elem starts a group.
    void Place(int elem)
    {
        const std::size_t G = groups_.size();
        const std::size_t e = static_cast<std::size_t>(elem);
        for (int g : w_.staleList) Refresh(static_cast<std::size_t>(g));
        w_.staleList.clear();
        std::size_t best = 0;
        float bestAngle = std::numeric_limits<float>::infinity();
        if (!cosines_) {
            for (std::size_t g = 0; g < G; ++g) {
                const float a = Angle(w_.centre[g], w_.unit[e]);
                if (a < bestAngle) {
                    bestAngle = a;
                    best = g;
                }
            }
        } else {
            w_.cosine.resize(G);
            w_.nearCentres.resize(G);
            const std::size_t n =
                direction_kernels::NearCentres(tier_, w_.cx.data(), w_.cy.data(), w_.cz.data(), G, w_.nx[e], w_.ny[e],
                                               w_.nz[e], w_.cosine.data(), w_.nearCentres.data());
            // One centre within the margin is the nearest: its cosine alone decides, but near the
            // threshold's.
            if (n == 1 && Decided(elem, w_.nearCentres[0], w_.cosine[w_.nearCentres[0]])) return;
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t g = w_.nearCentres[k];
                const float a = AngleOf(w_.centre[g], w_.centreLength[g], w_.unit[e], w_.length[e]);
                if (a < bestAngle) {
                    bestAngle = a;
                    best = g;
                }
            }
        }
        if (T_ > bestAngle)
            Join(elem, static_cast<int>(best));
        else
            NewGroup(elem);
    }
    // Joins elem to g, or starts a group with it, where the cosine c of elem to g's centre lies
    // more than the margin above or below the threshold's (the angle is then below or above
    // it); false otherwise.
    bool Decided(int elem, std::size_t g, double c)
    {
        if (!(T_ > 0.0f && T_ < 180.0f)) return false;
        if (c > cosT_ + direction_kernels::kCosMargin)
            Join(elem, static_cast<int>(g));
        else if (c < cosT_ - direction_kernels::kCosMargin)
            NewGroup(elem);
        else
            return false;
        return true;
    }

    const TDirection* dir_;
    unsigned NE_;
    float T_;
    TDirectionGroupsWork& w_;
    bool cosines_;
    double cosT_;  // the threshold's cosine
    KernelTier tier_ = UsableKernelTier(w_.kernels);
    TDirectionGroupList groups_;
    unsigned placed_ = 0;
};

float StrongestFactor(const float* fatordist, unsigned NE)
{
    float strongest = 0.0f;
    for (unsigned i = 0; i < NE; ++i)
        if (fatordist[i] > strongest) strongest = fatordist[i];
    return strongest;
}

// A lower bound of each arrival's largest cosine into rowMax, from a few arrivals near it: those
// after it in its cell of a coarse grid over the unit vectors. The pass that follows then takes
// as candidate first pairs only the pairs that reach such a bound, not every pair above a
// running largest still low. Each bound is the cosine of a pair as the pass forms it (the same
// bits: the products commute, the sum keeps its order), so the largest it ends with is the same.
void NeighbourBounds(const double* nx, const double* ny, const double* nz, unsigned NE, TDirectionGroupsWork& w)
{
    w.rowMax.assign(NE, -std::numeric_limits<double>::infinity());
    // Small blocks go without: the grid would cost more than it saves.
    if (NE < 64) return;
    constexpr int kSide = 9;  // cells per axis over [-1, 1]
    constexpr unsigned kCells = kSide * kSide * kSide;
    constexpr int kFollowers = 8;
    auto cell = [](double v) { return std::clamp(static_cast<int>((v + 1.0) * (kSide / 2.0)), 0, kSide - 1); };
    w.cellOf.resize(NE);
    w.cellStart.assign(kCells + 1, 0);
    for (unsigned i = 0; i < NE; ++i) {
        const int c = (cell(nx[i]) * kSide + cell(ny[i])) * kSide + cell(nz[i]);
        w.cellOf[i] = c;
        ++w.cellStart[static_cast<std::size_t>(c) + 1];
    }
    for (unsigned c = 0; c < kCells; ++c) w.cellStart[c + 1] += w.cellStart[c];
    w.byCell.resize(NE);
    w.cellFill.assign(w.cellStart.begin(), w.cellStart.end() - 1);
    for (unsigned i = 0; i < NE; ++i)
        w.byCell[static_cast<std::size_t>(w.cellFill[static_cast<std::size_t>(w.cellOf[i])]++)] = static_cast<int>(i);
    double* rowMax = w.rowMax.data();
    for (unsigned p = 0; p < NE; ++p) {
        const unsigned i = static_cast<unsigned>(w.byCell[p]);
        const int last = w.cellStart[static_cast<std::size_t>(w.cellOf[i]) + 1];
        const int end = std::min(last, static_cast<int>(p) + 1 + kFollowers);
        for (int q = static_cast<int>(p) + 1; q < end; ++q) {
            // byCell lists a cell in ascending order: i < j.
            const unsigned j = static_cast<unsigned>(w.byCell[static_cast<std::size_t>(q)]);
            const double cij = nx[i] * nx[j] + ny[i] * ny[j] + nz[i] * nz[j];
            rowMax[i] = std::max(rowMax[i], cij);
            rowMax[j] = std::max(rowMax[j], cij);
        }
    }
}

// Whether every bin from first to last holds the cosine of a pair i < j (formed as the exact
// cosines are). The bins of each arrival's largest cosine and of each exact rowMin hold one, and
// so does the bin of a single-precision minF where the error cannot reach past it (the pair it
// came from is in that bin); the pairs are visited until each of the other bins has been seen,
// which in a block of scattered directions takes a small share of them. When false, every pair
// has been visited: seen marks exactly the bins that hold a pair.
bool EveryBinOccupied(const double* nx, const double* ny, const double* nz, unsigned NE, const double* rowMax,
                      const double* rowMin, const float* minF, KernelTier tier, direction_kernels::BinsSeen& seen)
{
    using namespace direction_kernels;
    for (unsigned i = 0; i < NE; ++i) {
        if (seen.See(BinOf(rowMax[i]))) return true;
        if (rowMin[i] <= 1.0) {
            if (seen.See(BinOf(rowMin[i]))) return true;
        } else if (i + 1 < NE) {
            const unsigned lo = BinOf(minF[i] - kScreenError), hi = BinOf(minF[i] + kScreenError);
            if (lo == hi && seen.See(lo)) return true;
        }
    }
    return SeePairBins(tier, nx, ny, nz, NE, seen);
}

// Sorts keys ascending: a byte at a time from the lowest (a stable pass each, so the whole is
// in order), passing over the bytes every key shares. Equal keys are equal values, so the result
// is the one any sort gives.
void SortKeys(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch)
{
    const std::size_t n = keys.size();
    if (n < 64) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    uint32_t count[8][256] = {};
    for (const uint64_t k : keys)
        for (unsigned d = 0; d < 8; ++d) ++count[d][k >> (8 * d) & 0xFF];
    scratch.resize(n);
    uint64_t* from = keys.data();
    uint64_t* to = scratch.data();
    for (unsigned d = 0; d < 8; ++d) {
        uint32_t* c = count[d];
        if (c[from[0] >> (8 * d) & 0xFF] == n) continue;
        uint32_t at = 0;
        for (unsigned v = 0; v < 256; ++v) {
            const uint32_t m = c[v];
            c[v] = at;
            at += m;
        }
        for (std::size_t k = 0; k < n; ++k) to[c[from[k] >> (8 * d) & 0xFF]++] = from[k];
        std::swap(from, to);
    }
    if (from != keys.data()) std::copy(from, from + n, keys.data());
}

TDirectionGroupList OneGroup(unsigned NE)
{
    TDirectionGroupList groups(1);
    for (unsigned i = 0; i < NE; ++i) groups[0].push_back(static_cast<int>(i));
    return groups;
}

}  // namespace

TDirectionGroupList GroupDirectionsAllPairs(const TDirection* dir, const float* fatordist, unsigned NE)
{
    TDirectionGroupsWork w;
    w.unit.resize(NE);
    for (unsigned i = 0; i < NE; ++i) w.unit[i] = UnitFromDegrees(dir[i]);
    std::vector<Pair> pairs;
    pairs.reserve(static_cast<std::size_t>(NE) * (NE - 1) / 2);
    for (unsigned i = 0; i < NE; ++i)
        for (unsigned j = i + 1; j < NE; ++j)
            pairs.push_back({Angle(w.unit[i], w.unit[j]), static_cast<int>(i), static_cast<int>(j)});
    // Angles are never negative, so their bit patterns order like their values; a NaN (from a
    // direction that is not a number) goes last.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    std::stable_sort(pairs.begin(), pairs.end(),
                     [&](const Pair& a, const Pair& b) { return bits(a.dist) < bits(b.dist); });

    std::vector<float> sorted(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) sorted[k] = pairs[k].dist;
    unsigned expected = 1;
    float T = 360.0f;
    Threshold(sorted.data(), sorted.size(), expected, T);
    if (expected == 1) return OneGroup(NE);

    const float strongest = StrongestFactor(fatordist, NE);
    const Pair* start = nullptr;
    for (const Pair& p : pairs)
        if (fatordist[p.i] == strongest || fatordist[p.j] == strongest) {
            start = &p;
            break;
        }
    if (!start) return {};
    Placement placement(dir, NE, T, w, false);
    placement.Start(pairs[0].dist, *start);
    placement.Visit(pairs.data(), pairs.size());
    return placement.Take();
}

TDirectionGroupList GroupDirections(const TDirection* dir, const float* fatordist, unsigned NE, TDirectionGroupsWork& w)
{
    using namespace direction_kernels;
    const KernelTier tier = UsableKernelTier(w.kernels);
    for (unsigned i = 0; i < NE; ++i)
        if (!std::isfinite(dir[i].azim) || !std::isfinite(dir[i].elev))
            return GroupDirectionsAllPairs(dir, fatordist, NE);

    w.unit.resize(NE);
    w.length.resize(NE);
    w.nx.resize(NE);
    w.ny.resize(NE);
    w.nz.resize(NE);
    for (unsigned i = 0; i < NE; ++i) {
        const TVector u = UnitFromDegrees(dir[i]);
        const double m = LengthOf(u);
        w.unit[i] = u;
        w.length[i] = m;
        w.nx[i] = u.x / m;
        w.ny[i] = u.y / m;
        w.nz[i] = u.z / m;
    }
    const double* nx = w.nx.data();
    const double* ny = w.ny.data();
    const double* nz = w.nz.data();
    auto cosine = [&](unsigned i, unsigned j) { return nx[i] * nx[j] + ny[i] * ny[j] + nz[i] * nz[j]; };
    // i < j always: the angle divides by the first vector's length first.
    auto angle = [&](unsigned i, unsigned j) { return AngleOf(w.unit[i], w.length[i], w.unit[j], w.length[j]); };

    // Every pair's cosine once in single precision; the exact cosines of the pairs that may
    // decide each arrival's largest, which then is exact.
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr float infF = std::numeric_limits<float>::infinity();
    w.rowMin.assign(NE, inf);
    NeighbourBounds(nx, ny, nz, NE, w);
    double* rowMax = w.rowMax.data();
    double* rowMin = w.rowMin.data();
    w.fx.resize(NE);
    w.fy.resize(NE);
    w.fz.resize(NE);
    w.maxF.resize(NE);
    w.minF.assign(NE, infF);
    for (unsigned i = 0; i < NE; ++i) {
        w.fx[i] = static_cast<float>(nx[i]);
        w.fy[i] = static_cast<float>(ny[i]);
        w.fz[i] = static_cast<float>(nz[i]);
        // A pair's exact cosine rounded: within the error of the largest single-precision one.
        w.maxF[i] = static_cast<float>(rowMax[i]);
    }
    const float* minF = w.minF.data();
    w.near.clear();
    ScreenPass(tier, w.fx.data(), w.fy.data(), w.fz.data(), NE, w.maxF.data(), w.minF.data(), w.near);
    for (Candidate& n : w.near) {
        const unsigned i = static_cast<unsigned>(n.i), j = static_cast<unsigned>(n.j);
        n.cosine = cosine(i, j);
        rowMax[i] = std::max(rowMax[i], n.cosine);
        rowMax[j] = std::max(rowMax[j], n.cosine);
    }
    double topCos = -inf;
    for (unsigned i = 0; i < NE; ++i) topCos = std::max(topCos, rowMax[i]);
    // The smallest cosine lies in a row whose smallest single-precision one is within twice the
    // error of the least of them: those rows exactly.
    float leastF = infF;
    for (unsigned i = 0; i + 1 < NE; ++i) leastF = std::min(leastF, minF[i]);
    double lowCos = inf;
    auto exactRow = [&](unsigned i) {
        double l = inf;
        for (unsigned j = i + 1; j < NE; ++j) l = std::min(l, cosine(i, j));
        rowMin[i] = l;
    };
    for (unsigned i = 0; i + 1 < NE; ++i)
        if (minF[i] <= static_cast<double>(leastF) + 4 * kScreenError) {
            exactRow(i);
            lowCos = std::min(lowCos, rowMin[i]);
        }

    // Gaps above 10 degrees: with every bin between the extremes holding a pair there is none
    // (two neighbouring bins span at most 7.2 degrees). Otherwise such a gap can only lie across
    // a run of empty bins, between the largest angle of the bin above the run (in cosine) and
    // the smallest of the bin below it, which are neighbours among the sorted angles.
    BinsSeen seen(BinOf(lowCos), BinOf(topCos));
    const bool contiguous = EveryBinOccupied(nx, ny, nz, NE, rowMax, rowMin, minF, tier, seen);
    // The widest angle: among the pairs within the margin of the smallest cosine (in rows whose
    // smallest single-precision cosine may be).
    float widest = 0.0f;
    for (unsigned i = 0; i + 1 < NE; ++i) {
        if (minF[i] > lowCos + kCosMargin + 2 * kScreenError) continue;
        for (unsigned j = i + 1; j < NE; ++j)
            if (cosine(i, j) <= lowCos + kCosMargin) widest = std::max(widest, angle(i, j));
    }
    unsigned expected = 1;
    float T = 360.0f;
    if (!contiguous) {
        // The bins around each run of empty ones: above (the run's larger cosines) and below.
        struct Run {
            unsigned above, below;
        };
        std::vector<Run> runs;
        int32_t marked[kBins] = {};
        for (unsigned b = seen.last, above = b; b-- > seen.first;) {
            if (!seen.occupied[b]) continue;
            if (above - b > 1) {
                runs.push_back({above, b});
                marked[above] = marked[b] = -1;
            }
            above = b;
        }
        // Those bins' exact extremes, then the angles of the pairs within the margin of them.
        std::vector<double> binTop(kBins, -inf), binLow(kBins, inf);
        std::vector<float> least(kBins, std::numeric_limits<float>::infinity()), most(kBins, -1.0f);
        if (!runs.empty()) {
            const std::size_t n = PairsInMarkedBins(tier, nx, ny, nz, NE, marked, w.inMarkedBins);
            const Candidate* hits = w.inMarkedBins.data();
            for (const Candidate& h : std::span(hits, n)) {
                const unsigned b = BinOf(h.cosine);
                binTop[b] = std::max(binTop[b], h.cosine);
                binLow[b] = std::min(binLow[b], h.cosine);
            }
            for (const Candidate& h : std::span(hits, n)) {
                const unsigned b = BinOf(h.cosine);
                const unsigned i = static_cast<unsigned>(h.i), j = static_cast<unsigned>(h.j);
                if (h.cosine >= binTop[b] - kCosMargin) least[b] = std::min(least[b], angle(i, j));
                if (h.cosine <= binLow[b] + kCosMargin) most[b] = std::max(most[b], angle(i, j));
            }
        }
        // Threshold's steps over the gaps that may exceed 10 degrees, in ascending angle.
        for (const Run& r : runs) {
            const float gap = least[r.below] - most[r.above];
            if (gap > kGroupGapDegrees) {
                ++expected;
                if (gap < T) T = gap;
            }
        }
    }
    if (expected == 1 && widest > kWideBlockDegrees) {
        T = kGroupGapDegrees;
        expected = 2;
    }
    if (expected == 1) return OneGroup(NE);

    // Each arrival's first pair in sorted order: it is placed when that pair is visited (the
    // start pair's two from the outset), so a later pair finds both its arrivals placed and
    // does nothing. Visiting only the first pairs, in sorted order, places exactly the same.
    w.pairs.assign(NE, Pair{std::numeric_limits<float>::infinity(), -1, -1});
    // The pairs whose cosine reaches the largest of i or of j less the margin; a pair that is
    // not the first of one of them never precedes that one's first pair.
    for (const Candidate& n : w.near) {
        const int i = n.i, j = n.j;
        if (!(n.cosine >= rowMax[i] - kCosMargin || n.cosine >= rowMax[j] - kCosMargin)) continue;
        const Pair p{angle(static_cast<unsigned>(i), static_cast<unsigned>(j)), i, j};
        for (int x : {i, j})
            if (w.pairs[x].i < 0 || PairBefore(p, w.pairs[x])) w.pairs[x] = p;
    }

    // The start pair: the first, in sorted order, that holds an arrival of the strongest factor.
    const float strongest = StrongestFactor(fatordist, NE);
    Pair start{std::numeric_limits<float>::infinity(), -1, -1};
    for (unsigned s = 0; s < NE; ++s)
        if (fatordist[s] == strongest && (start.i < 0 || PairBefore(w.pairs[s], start))) start = w.pairs[s];
    if (start.i < 0) return {};

    // Sorted as whole numbers where each pair's angle (never negative: its bits order like its
    // value) and its arrivals fit one: the same order as PairBefore's.
    const bool packed = NE <= 65536 && std::all_of(w.pairs.begin(), w.pairs.end(), [](const Pair& p) {
                            return p.i >= 0 && p.j >= 0 && p.dist >= 0.0f && !std::signbit(p.dist);
                        });
    if (packed) {
        w.keys.resize(w.pairs.size());
        for (std::size_t k = 0; k < w.pairs.size(); ++k) {
            uint32_t bits;
            std::memcpy(&bits, &w.pairs[k].dist, sizeof bits);
            w.keys[k] =
                uint64_t{bits} << 32 | static_cast<uint32_t>(w.pairs[k].i) << 16 | static_cast<uint32_t>(w.pairs[k].j);
        }
        SortKeys(w.keys, w.sortScratch);
        for (std::size_t k = 0; k < w.keys.size(); ++k) {
            const uint32_t bits = static_cast<uint32_t>(w.keys[k] >> 32);
            std::memcpy(&w.pairs[k].dist, &bits, sizeof bits);
            w.pairs[k].i = static_cast<int>(w.keys[k] >> 16 & 0xFFFF);
            w.pairs[k].j = static_cast<int>(w.keys[k] & 0xFFFF);
        }
    } else {
        std::sort(w.pairs.begin(), w.pairs.end(), [](const Pair& a, const Pair& b) { return PairBefore(a, b); });
    }
    w.pairs.erase(std::unique(w.pairs.begin(), w.pairs.end(),
                              [](const Pair& a, const Pair& b) { return a.i == b.i && a.j == b.j; }),
                  w.pairs.end());
    Placement placement(dir, NE, T, w, true);
    placement.Start(w.pairs[0].dist, start);
    placement.Visit(w.pairs.data(), w.pairs.size());
    return placement.Take();
}

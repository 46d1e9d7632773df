// The grouping's passes over every pair or every centre, per kernel tier.
//
// The wide kernels are functions with a target attribute, so that the code around them stays
// the baseline's. The screen pass's row loop is written once (ScreenRows) over the lane
// operations of each width (Lanes4, Lanes8, Lanes16); those take and give their registers
// through references, since a register passed by value between functions of other targets
// changes the calling convention, and are inlined into the target's pass.

#include "simulation/DirectionKernels.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <immintrin.h>

namespace direction_kernels {

namespace {

// Lane operations of the screen pass. Visit returns, as bits, the lanes below n whose cosine c
// reaches min(hi, mj) - margin, and then takes c into the row's largest (hi) and smallest (lo)
// and the column's largest (mj). With kMaskedTail a row's last columns go in one step of fewer
// lanes; otherwise one pair at a time.

// Four lanes on the baseline's 128-bit registers: the generic tier.
struct Lanes4 {
    using V = __m128;
    static constexpr unsigned kLanes = 4;
    static constexpr bool kMaskedTail = false;
    static void Splat(V& v, float x) { v = _mm_set1_ps(x); }
    static void Load(V& v, const float* p, unsigned) { v = _mm_loadu_ps(p); }
    static void Store(float* p, const V& v, unsigned) { _mm_storeu_ps(p, v); }
    static void Cosines(V& c, const V& x, const V& y, const V& z, const V& X, const V& Y, const V& Z)
    {
        c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, X), _mm_mul_ps(y, Y)), _mm_mul_ps(z, Z));
    }
    static unsigned Visit(const V& c, V& hi, V& lo, V& mj, const V& margin, unsigned)
    {
        const V reach = _mm_cmpge_ps(c, _mm_sub_ps(_mm_min_ps(hi, mj), margin));
        hi = _mm_max_ps(c, hi);
        lo = _mm_min_ps(c, lo);
        mj = _mm_max_ps(c, mj);
        return static_cast<unsigned>(_mm_movemask_ps(reach));
    }
    static float Largest(const V& v)
    {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return std::max({f[0], f[1], f[2], f[3]});
    }
    static float Least(const V& v)
    {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        return std::min({f[0], f[1], f[2], f[3]});
    }
};

// Eight lanes on 256-bit registers, a row's last columns in one step under a mask of lanes.
struct Lanes8 {
    using V = __m256;
    static constexpr unsigned kLanes = 8;
    static constexpr bool kMaskedTail = true;
    // All ones in the lanes below n.
    __attribute__((target("avx2"))) static __m256i Mask(unsigned n)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(n)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    __attribute__((target("avx2"))) static void Splat(V& v, float x) { v = _mm256_set1_ps(x); }
    __attribute__((target("avx2"))) static void Load(V& v, const float* p, unsigned n)
    {
        v = n >= kLanes ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, Mask(n));
    }
    __attribute__((target("avx2"))) static void Store(float* p, const V& v, unsigned n)
    {
        if (n >= kLanes)
            _mm256_storeu_ps(p, v);
        else
            _mm256_maskstore_ps(p, Mask(n), v);
    }
    __attribute__((target("avx2"))) static void Cosines(V& c, const V& x, const V& y, const V& z, const V& X,
                                                        const V& Y, const V& Z)
    {
        c = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, X), _mm256_mul_ps(y, Y)), _mm256_mul_ps(z, Z));
    }
    __attribute__((target("avx2"))) static unsigned Visit(const V& c, V& hi, V& lo, V& mj, const V& margin, unsigned n)
    {
        const V reach = _mm256_cmp_ps(c, _mm256_sub_ps(_mm256_min_ps(hi, mj), margin), _CMP_GE_OQ);
        const unsigned bits = static_cast<unsigned>(_mm256_movemask_ps(reach));
        if (n >= kLanes) {
            hi = _mm256_max_ps(c, hi);
            lo = _mm256_min_ps(c, lo);
            mj = _mm256_max_ps(c, mj);
            return bits;
        }
        const V m = _mm256_castsi256_ps(Mask(n));
        hi = _mm256_blendv_ps(hi, _mm256_max_ps(c, hi), m);
        lo = _mm256_blendv_ps(lo, _mm256_min_ps(c, lo), m);
        mj = _mm256_blendv_ps(mj, _mm256_max_ps(c, mj), m);
        return bits & ((1u << n) - 1);
    }
    __attribute__((target("avx2"))) static float Largest(const V& v)
    {
        alignas(32) float f[8];
        _mm256_store_ps(f, v);
        return std::max({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    }
    __attribute__((target("avx2"))) static float Least(const V& v)
    {
        alignas(32) float f[8];
        _mm256_store_ps(f, v);
        return std::min({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    }
};

// Sixteen lanes on 512-bit registers, a row's last columns in one masked step (they went one
// pair at a time, which in the many short blocks was most of the pass). The zero-masked forms
// of minimum and maximum: GCC 12's plain ones read an undefined vector, which its flow analysis
// takes for an uninitialised one.
struct Lanes16 {
    using V = __m512;
    static constexpr unsigned kLanes = 16;
    static constexpr bool kMaskedTail = true;
    __attribute__((target("avx512f"))) static __mmask16 Mask(unsigned n)
    {
        return n >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << n) - 1);
    }
    __attribute__((target("avx512f"))) static void Splat(V& v, float x) { v = _mm512_set1_ps(x); }
    __attribute__((target("avx512f"))) static void Load(V& v, const float* p, unsigned n)
    {
        v = _mm512_maskz_loadu_ps(Mask(n), p);
    }
    __attribute__((target("avx512f"))) static void Store(float* p, const V& v, unsigned n)
    {
        _mm512_mask_storeu_ps(p, Mask(n), v);
    }
    __attribute__((target("avx512f"))) static void Cosines(V& c, const V& x, const V& y, const V& z, const V& X,
                                                           const V& Y, const V& Z)
    {
        c = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(x, X), _mm512_mul_ps(y, Y)), _mm512_mul_ps(z, Z));
    }
    __attribute__((target("avx512f"))) static unsigned Visit(const V& c, V& hi, V& lo, V& mj, const V& margin,
                                                             unsigned n)
    {
        const __mmask16 m = Mask(n);
        const __mmask16 reach =
            _mm512_mask_cmp_ps_mask(m, c, _mm512_sub_ps(_mm512_maskz_min_ps(0xFFFF, hi, mj), margin), _CMP_GE_OQ);
        hi = _mm512_mask_max_ps(hi, m, c, hi);
        lo = _mm512_mask_min_ps(lo, m, c, lo);
        mj = _mm512_mask_max_ps(mj, m, c, mj);
        return reach;
    }
    // The largest or the smallest of the sixteen lanes, halves folded in turn.
    __attribute__((target("avx512f"))) static float Fold(V v, bool largest)
    {
        auto extreme = [largest](__m512 a, __m512 b) __attribute__((target("avx512f"), always_inline))
        {
            return largest ? _mm512_maskz_max_ps(0xFFFF, a, b) : _mm512_maskz_min_ps(0xFFFF, a, b);
        };
        v = extreme(v, _mm512_maskz_shuffle_f32x4(0xFFFF, v, v, 0x4E));
        v = extreme(v, _mm512_maskz_shuffle_f32x4(0xFFFF, v, v, 0xB1));
        v = extreme(v, _mm512_maskz_permute_ps(0xFFFF, v, 0x4E));
        v = extreme(v, _mm512_maskz_permute_ps(0xFFFF, v, 0xB1));
        return _mm512_cvtss_f32(v);
    }
    __attribute__((target("avx512f"))) static float Largest(const V& v) { return Fold(v, true); }
    __attribute__((target("avx512f"))) static float Least(const V& v) { return Fold(v, false); }
};

// ScreenPass two rows at a time, L::kLanes columns a step. Each single-precision cosine is
// within kScreenError of the cosine the exact pass forms (the vectors' components are below 1
// and their lengths 1: rounding the components and the three products and two sums moves it by
// less than 6 units of 2^-24), so that among the pairs taken are all those whose exact cosine
// reaches the largest of i or of j less kCosMargin, the largest included. A lane compares with
// the largest of its own columns so far, not of the whole row: it may take more pairs, never
// fewer. The candidates are written through a pointer into room made before each two rows (two
// rows hold at most 2 NE pairs), so that the loop calls nothing.
template <class L>
__attribute__((always_inline)) inline void ScreenRows(const float* fx, const float* fy, const float* fz, unsigned NE,
                                                      float* maxF, float* minF, std::vector<Candidate>& near)
{
    using V = typename L::V;
    constexpr float inf = std::numeric_limits<float>::infinity();
    V margin;
    L::Splat(margin, kScreenMargin);
    std::size_t used = near.size();
    Candidate* out = nullptr;
    auto one = [&](unsigned i, unsigned j, float& h, float& l) {
        const float c = fx[i] * fx[j] + fy[i] * fy[j] + fz[i] * fz[j];
        if (c >= std::min(h, maxF[j]) - kScreenMargin) out[used++] = {static_cast<int>(i), static_cast<int>(j), 0.0};
        h = std::max(h, c);
        l = std::min(l, c);
        maxF[j] = std::max(maxF[j], c);
    };
    for (unsigned i = 0; i + 1 < NE; i += 2) {
        if (near.size() < used + 2 * std::size_t{NE})
            near.resize(std::max(2 * near.size(), used + 2 * std::size_t{NE}));
        out = near.data();
        if (i + 2 >= NE) {
            // The last row, when one is left with a pair.
            one(i, i + 1, maxF[i], minF[i]);
            break;
        }
        const unsigned b = i + 1;
        one(i, b, maxF[i], minF[i]);
        V xa, ya, za, xb, yb, zb, hiA, hiB, loA, loB;
        L::Splat(xa, fx[i]);
        L::Splat(ya, fy[i]);
        L::Splat(za, fz[i]);
        L::Splat(xb, fx[b]);
        L::Splat(yb, fy[b]);
        L::Splat(zb, fz[b]);
        L::Splat(hiA, maxF[i]);
        L::Splat(hiB, maxF[b]);
        L::Splat(loA, inf);
        L::Splat(loB, inf);
        // The columns j .. j + lanes - 1 of both rows.
        auto step = [&](unsigned j, unsigned lanes) __attribute__((always_inline))
        {
            V X, Y, Z, mj, cA, cB;
            L::Load(X, fx + j, lanes);
            L::Load(Y, fy + j, lanes);
            L::Load(Z, fz + j, lanes);
            L::Load(mj, maxF + j, lanes);
            L::Cosines(cA, xa, ya, za, X, Y, Z);
            L::Cosines(cB, xb, yb, zb, X, Y, Z);
            const unsigned reachA = L::Visit(cA, hiA, loA, mj, margin, lanes);
            const unsigned reachB = L::Visit(cB, hiB, loB, mj, margin, lanes);
            L::Store(maxF + j, mj, lanes);
            for (unsigned r = reachA; r != 0; r &= r - 1)
                out[used++] = {static_cast<int>(i), static_cast<int>(j + __builtin_ctz(r)), 0.0};
            for (unsigned r = reachB; r != 0; r &= r - 1)
                out[used++] = {static_cast<int>(b), static_cast<int>(j + __builtin_ctz(r)), 0.0};
        };
        unsigned j = i + 2;
        for (; j + L::kLanes <= NE; j += L::kLanes) step(j, L::kLanes);
        if constexpr (L::kMaskedTail) {
            if (j < NE) step(j, NE - j);
            j = NE;
        }
        float hA = std::max(maxF[i], L::Largest(hiA));
        float lA = std::min(minF[i], L::Least(loA));
        float hB = std::max(maxF[b], L::Largest(hiB));
        float lB = std::min(minF[b], L::Least(loB));
        for (; j < NE; ++j) {
            one(i, j, hA, lA);
            one(b, j, hB, lB);
        }
        maxF[i] = hA;
        minF[i] = lA;
        maxF[b] = hB;
        minF[b] = lB;
    }
    near.resize(used);
}

__attribute__((target("avx2"))) void ScreenPassAvx2(const float* fx, const float* fy, const float* fz, unsigned NE,
                                                    float* maxF, float* minF, std::vector<Candidate>& near)
{
    ScreenRows<Lanes8>(fx, fy, fz, NE, maxF, minF, near);
}

__attribute__((target("avx512f"))) void ScreenPassAvx512(const float* fx, const float* fy, const float* fz, unsigned NE,
                                                         float* maxF, float* minF, std::vector<Candidate>& near)
{
    ScreenRows<Lanes16>(fx, fy, fz, NE, maxF, minF, near);
}

// NearCentres four centres a step on 128-bit registers, the largest kept in registers.
std::size_t NearCentresGeneric(const double* cx, const double* cy, const double* cz, std::size_t G, double x, double y,
                               double z, double* cosine, uint32_t* near)
{
    const __m128d x2 = _mm_set1_pd(x), y2 = _mm_set1_pd(y), z2 = _mm_set1_pd(z);
    auto cos2 = [&](std::size_t g) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(cx + g), x2), _mm_mul_pd(_mm_loadu_pd(cy + g), y2)),
                          _mm_mul_pd(_mm_loadu_pd(cz + g), z2));
    };
    __m128d topA = _mm_set1_pd(-std::numeric_limits<double>::infinity()), topB = topA;
    std::size_t g = 0;
    for (; g + 4 <= G; g += 4) {
        const __m128d a = cos2(g), b = cos2(g + 2);
        _mm_storeu_pd(cosine + g, a);
        _mm_storeu_pd(cosine + g + 2, b);
        topA = _mm_max_pd(a, topA);
        topB = _mm_max_pd(b, topB);
    }
    alignas(16) double tops[4];
    _mm_store_pd(tops, topA);
    _mm_store_pd(tops + 2, topB);
    double top = std::max({tops[0], tops[1], tops[2], tops[3]});
    for (; g < G; ++g) {
        const double c = cx[g] * x + cy[g] * y + cz[g] * z;
        cosine[g] = c;
        top = std::max(top, c);
    }
    std::size_t n = 0;
    for (g = 0; g < G; ++g)
        if (cosine[g] >= top - kCosMargin) near[n++] = static_cast<uint32_t>(g);
    return n;
}

// NearCentres eight centres a step on 512-bit registers.
__attribute__((target("avx512f"))) std::size_t NearCentresAvx512(const double* cx, const double* cy, const double* cz,
                                                                 std::size_t G, double x, double y, double z,
                                                                 double* cosine, uint32_t* near)
{
    const __m512d X = _mm512_set1_pd(x), Y = _mm512_set1_pd(y), Z = _mm512_set1_pd(z);
    // The zero-masked maximum: GCC 12's plain form reads an undefined vector.
    __m512d top8 = _mm512_set1_pd(-std::numeric_limits<double>::infinity());
    std::size_t g = 0;
    for (; g + 8 <= G; g += 8) {
        const __m512d c = _mm512_add_pd(
            _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(cx + g), X), _mm512_mul_pd(_mm512_loadu_pd(cy + g), Y)),
            _mm512_mul_pd(_mm512_loadu_pd(cz + g), Z));
        _mm512_storeu_pd(cosine + g, c);
        top8 = _mm512_maskz_max_pd(0xFF, c, top8);
    }
    alignas(64) double tops[8];
    _mm512_store_pd(tops, top8);
    double top = tops[0];
    for (unsigned k = 1; k < 8; ++k) top = std::max(top, tops[k]);
    for (; g < G; ++g) {
        const double c = cx[g] * x + cy[g] * y + cz[g] * z;
        cosine[g] = c;
        top = std::max(top, c);
    }
    const double bound = top - kCosMargin;
    const __m512d B = _mm512_set1_pd(bound);
    std::size_t n = 0;
    for (g = 0; g + 8 <= G; g += 8)
        for (unsigned m = _mm512_cmp_pd_mask(_mm512_loadu_pd(cosine + g), B, _CMP_GE_OQ); m != 0; m &= m - 1)
            near[n++] = static_cast<uint32_t>(g + static_cast<unsigned>(__builtin_ctz(m)));
    for (; g < G; ++g)
        if (cosine[g] >= bound) near[n++] = static_cast<uint32_t>(g);
    return n;
}

bool SeePairBinsGeneric(const double* nx, const double* ny, const double* nz, unsigned NE, BinsSeen& seen)
{
    for (unsigned i = 0; i + 1 < NE; ++i) {
        const double xi = nx[i], yi = ny[i], zi = nz[i];
        for (unsigned j = i + 1; j < NE; ++j)
            if (seen.See(BinOf(xi * nx[j] + yi * ny[j] + zi * nz[j]))) return true;
    }
    return false;
}

// Every pair i < j in row order, eight a step: their cosines, with the scalar products and
// sums, and bins, BinOf as max(x, 0) (a NaN gives 0), then min(x, kBins - 1), truncated (the
// zero-masked forms: GCC 12's plain ones read an undefined vector). A step whose bins' words in
// `table` are all -1 (kSkipAllSet) or all 0 (otherwise) is passed over; the others go to
// step(i, j, cosines, bins) for the pairs (i, j .. j + 7), and the pairs left at a row's end to
// one(i, j, cosine). The walk ends when either returns true, and then returns true.
template <bool kSkipAllSet, class Step, class One>
__attribute__((target("avx512f"), always_inline)) inline bool
WalkPairBinsAvx512(const double* nx, const double* ny, const double* nz, unsigned NE, const int32_t* table, Step&& step,
                   One&& one)
{
    const __m512d unit = _mm512_set1_pd(1.0), scale = _mm512_set1_pd(kBins / 2), zero = _mm512_setzero_pd();
    const __m512d top = _mm512_set1_pd(kBins - 1);
    alignas(64) double cosines[8];
    alignas(32) int32_t bins[8];
    for (unsigned i = 0; i + 1 < NE; ++i) {
        const double xi = nx[i], yi = ny[i], zi = nz[i];
        const __m512d X = _mm512_set1_pd(xi), Y = _mm512_set1_pd(yi), Z = _mm512_set1_pd(zi);
        unsigned j = i + 1;
        for (; j + 8 <= NE; j += 8) {
            const __m512d c = _mm512_add_pd(
                _mm512_add_pd(_mm512_mul_pd(X, _mm512_loadu_pd(nx + j)), _mm512_mul_pd(Y, _mm512_loadu_pd(ny + j))),
                _mm512_mul_pd(Z, _mm512_loadu_pd(nz + j)));
            const __m512d x = _mm512_mul_pd(_mm512_add_pd(c, unit), scale);
            const __m512d clamped = _mm512_maskz_min_pd(0xFF, _mm512_maskz_max_pd(0xFF, x, zero), top);
            const __m256i b = _mm512_maskz_cvttpd_epi32(0xFF, clamped);
            // Mostly the step is passed over: one gather tells.
            const __m256i words = _mm256_i32gather_epi32(table, b, 4);
            if (kSkipAllSet ? _mm256_testc_si256(words, _mm256_set1_epi32(-1)) : _mm256_testz_si256(words, words))
                continue;
            _mm512_store_pd(cosines, c);
            _mm256_store_si256(reinterpret_cast<__m256i*>(bins), b);
            if (step(i, j, cosines, bins)) return true;
        }
        for (; j < NE; ++j)
            if (one(i, j, xi * nx[j] + yi * ny[j] + zi * nz[j])) return true;
    }
    return false;
}

__attribute__((target("avx512f"))) bool SeePairBinsAvx512(const double* nx, const double* ny, const double* nz,
                                                          unsigned NE, BinsSeen& seen)
{
    return WalkPairBinsAvx512<true>(
        nx, ny, nz, NE, seen.occupied,
        [&seen](unsigned, unsigned, const double*, const int32_t* bins) {
            for (unsigned k = 0; k < 8; ++k)
                if (seen.See(static_cast<unsigned>(bins[k]))) return true;
            return false;
        },
        [&seen](unsigned, unsigned, double c) { return seen.See(BinOf(c)); });
}

// The hits are written through a pointer into room made before each row (a row holds at most NE
// pairs), so that the loop calls nothing.
std::size_t PairsInMarkedBinsGeneric(const double* nx, const double* ny, const double* nz, unsigned NE,
                                     const int32_t* marked, std::vector<Candidate>& hits)
{
    std::size_t used = 0;
    for (unsigned i = 0; i + 1 < NE; ++i) {
        if (hits.size() < used + NE) hits.resize(std::max(2 * hits.size(), used + NE));
        Candidate* out = hits.data();
        const double xi = nx[i], yi = ny[i], zi = nz[i];
        for (unsigned j = i + 1; j < NE; ++j) {
            const double c = xi * nx[j] + yi * ny[j] + zi * nz[j];
            if (marked[BinOf(c)]) out[used++] = {static_cast<int>(i), static_cast<int>(j), c};
        }
    }
    return used;
}

// The same eight pairs a step; the room for the hits made before each row, as above.
__attribute__((target("avx512f"))) std::size_t PairsInMarkedBinsAvx512(const double* nx, const double* ny,
                                                                       const double* nz, unsigned NE,
                                                                       const int32_t* marked,
                                                                       std::vector<Candidate>& hits)
{
    std::size_t used = 0;
    Candidate* out = nullptr;
    unsigned roomFor = NE;  // the row the room was made for
    auto room = [&](unsigned i) {
        if (i == roomFor) return;
        roomFor = i;
        if (hits.size() < used + NE) hits.resize(std::max(2 * hits.size(), used + NE));
        out = hits.data();
    };
    WalkPairBinsAvx512<false>(
        nx, ny, nz, NE, marked,
        [&](unsigned i, unsigned j, const double* cosines, const int32_t* bins) {
            room(i);
            for (unsigned k = 0; k < 8; ++k)
                if (marked[bins[k]]) out[used++] = {static_cast<int>(i), static_cast<int>(j + k), cosines[k]};
            return false;
        },
        [&](unsigned i, unsigned j, double c) {
            room(i);
            if (marked[BinOf(c)]) out[used++] = {static_cast<int>(i), static_cast<int>(j), c};
            return false;
        });
    return used;
}

}  // namespace

void ScreenPass(KernelTier tier, const float* fx, const float* fy, const float* fz, unsigned NE, float* maxF,
                float* minF, std::vector<Candidate>& near)
{
    switch (tier) {
    case KernelTier::kAvx512:
        ScreenPassAvx512(fx, fy, fz, NE, maxF, minF, near);
        return;
    case KernelTier::kAvx2:
        ScreenPassAvx2(fx, fy, fz, NE, maxF, minF, near);
        return;
    case KernelTier::kGeneric:
        break;
    }
    ScreenRows<Lanes4>(fx, fy, fz, NE, maxF, minF, near);
}

std::size_t NearCentres(KernelTier tier, const double* cx, const double* cy, const double* cz, std::size_t G, double x,
                        double y, double z, double* cosine, uint32_t* near)
{
    if (tier == KernelTier::kAvx512) return NearCentresAvx512(cx, cy, cz, G, x, y, z, cosine, near);
    return NearCentresGeneric(cx, cy, cz, G, x, y, z, cosine, near);
}

bool SeePairBins(KernelTier tier, const double* nx, const double* ny, const double* nz, unsigned NE, BinsSeen& seen)
{
    if (tier == KernelTier::kAvx512) return SeePairBinsAvx512(nx, ny, nz, NE, seen);
    return SeePairBinsGeneric(nx, ny, nz, NE, seen);
}

std::size_t PairsInMarkedBins(KernelTier tier, const double* nx, const double* ny, const double* nz, unsigned NE,
                              const int32_t* marked, std::vector<Candidate>& hits)
{
    if (tier == KernelTier::kAvx512) return PairsInMarkedBinsAvx512(nx, ny, nz, NE, marked, hits);
    return PairsInMarkedBinsGeneric(nx, ny, nz, NE, marked, hits);
}

}  // namespace direction_kernels

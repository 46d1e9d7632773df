#include "simulation/ScatterLobe.h"

#include <cstring>

namespace {

// The weight exp(-0.5 (acos(c) / pi)^2 / sigma^2), sigma = 0.15f, over c in [0, 1] as one
// polynomial in t = 2c - 1. As a function of c it is analytic but at c = -1 (acos(c)^2 is smooth
// at c = 1), so its Chebyshev interpolant in 14 points converges fast: 1.5e-14 from the weight,
// which is at least 0.0038. With the coefficients rounded to double the polynomial is within
// 3.6e-12 of the weight relatively, and Horner's rule in double adds at most 13 roundings of
// terms summing to at most 1 (4e-13 relatively). Rounded to float, a weight is the float nearest
// the exact one, or the one beside it where the exact one lies within 4e-12 of half-way.
constexpr double kLobe[14] = {
    0x1.5ac25a3d41e0ep-4,  0x1.d80b98a6b442bp-3,  0x1.2792b3e5f2854p-2,  0x1.c42c14ce628b0p-3,  0x1.d94d86cc00976p-4,
    0x1.67f76bfc1168cp-5,  0x1.9c7e9e9f6c584p-7,  0x1.6c879be254283p-9,  0x1.f8bac823c277bp-12, 0x1.14b25e1c93e66p-14,
    0x1.e3fbbd42ffc62p-18, 0x1.5365c2c9d78bcp-21, 0x1.8263ba655f66dp-25, 0x1.5e3b1123ac57dp-29};

// The weights of cosines in double precision, one or a register of them: every tier makes the
// same products and sums in the same order, so every weight has the same bits. A cosine below
// 0 (or not a number) weighs as 0, one above 1 (a rounded cosine may pass it) as 1.
template <class T> __attribute__((always_inline)) inline void Lobe(const T& cosine, T& weight)
{
    T c = cosine > 0.0 ? cosine : 0.0;
    c = c < 1.0 ? c : 1.0;
    const T t = 2.0 * c - 1.0;
    weight = kLobe[13] * t + kLobe[12];
#pragma GCC unroll 12
    for (int k = 11; k >= 0; --k) weight = weight * t + kLobe[k];
}

typedef float F4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef float F8 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));

// Lobe over a register of F floats as doubles (D), the rest one at a time.
template <class F, class D> __attribute__((always_inline)) inline void LobeRegisters(float* v, std::size_t n)
{
    constexpr std::size_t lanes = sizeof(F) / sizeof(float);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        F f;
        std::memcpy(&f, v + i, sizeof f);
        D w;
        Lobe(__builtin_convertvector(f, D), w);
        f = __builtin_convertvector(w, F);
        std::memcpy(v + i, &f, sizeof f);
    }
    for (; i < n; ++i) v[i] = LobeWeight(v[i]);
}

__attribute__((target("avx2"))) void LobeWeightsAvx2(float* v, std::size_t n)
{
    LobeRegisters<F4, D4>(v, n);
}

__attribute__((target("avx512f"))) void LobeWeightsAvx512(float* v, std::size_t n)
{
    LobeRegisters<F8, D8>(v, n);
}

}  // namespace

float LobeWeight(float cosine)
{
    double w;
    Lobe(static_cast<double>(cosine), w);
    return static_cast<float>(w);
}

void LobeWeights(float* values, std::size_t n, KernelTier kernels)
{
    switch (UsableKernelTier(kernels)) {
    case KernelTier::kAvx512:
        LobeWeightsAvx512(values, n);
        return;
    case KernelTier::kAvx2:
        LobeWeightsAvx2(values, n);
        return;
    case KernelTier::kGeneric:
        break;
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = LobeWeight(values[i]);
}
